#pragma once
// The control interface of the simulated module: one text command per line
// changes what the module reports, so that a page, a test or a demo can
// watch the change arrive. kiro-sim reads these lines on its standard input;
// a test calls Simulator::control.
//
//   input N on|off        input N (1-4) reads as alarmed (active differs from its polarity) or quiet
//   signal V              controller signal ("7" byte 0, 0-255)
//   csq V                 modem +CSQ level (0-31, 99 unknown)
//   supply V              supply ("7" byte 2, 0-255)
//   alarms V              warning bits ("7" byte 1)
//   status-alarms V       KIRO-G "=" byte 0
//   busy on|off           KIRO-G "=" byte 1 bit 1: the module refuses programming
//   not-ready on|off      "8" byte 1 bit 1
//   pin on|off            the SIM asks for its PIN
//   output N on|off       output N (1-5) state
//   counters SMS TEST     minute counters (KIRO-G: Unix times); -1 answers "ERR"
//   cell K LEVEL          neighbour cell K (1-6) of the cell monitor at LEVEL
//   call RC|MC|DC NUMBER [NAME]   a received, missed or dialled call, listed first
// Values may be written in decimal or as 0x...

#include "simstate.h"

#include <QByteArray>
#include <QString>

namespace kiro::sim {

struct ControlOutcome {
    QString error;              // empty when the line was applied
    bool countersSet = false;   // the minute counters start counting down afresh
};

ControlOutcome ApplyControlLine(SimState &state, const QByteArray &line);

} // namespace kiro::sim
