#pragma once
// The simulated module: on KIRO-I and KIRO-G the micro-controller with its
// one-byte commands, 3-byte frames and pass-through to the modem; on KIRO-A
// the line goes straight to the modem. Counts commands for the faults that
// act after the N-th command.

#include "simfaults.h"
#include "simmodem.h"
#include "simstate.h"

#include <QElapsedTimer>

#include <utility>

namespace kiro::sim {

class Module
{
public:
    Module(SimState &state, const Faults &faults, const Behaviour &behaviour = {});

    // Processes bytes from the program; replies are appended to out.
    void feed(const QByteArray &bytes, QList<OutChunk> &out);

    bool passThrough() const { return m_passThrough; }
    // The modem takes a message text (after AT+CMGW or AT+CMGS, until Ctrl-Z or ESC).
    bool inTextEntry() const { return m_modem.inTextEntry(); }
    int commands() const { return m_commands; }
    // The last AT command line the modem took (as it came, without CR).
    QByteArray lastModemCommand() const { return m_lastModemCommand; }
    bool hangupDue() const { return m_hangupDue; }
    bool silent() const { return m_faults.silentAfter > 0 && m_commands >= m_faults.silentAfter; }
    bool modemSilent() const { return silent(); }
    bool controllerSilent() const { return silent() && !m_faults.modemOnly; }
    // Other faults from now on (the state, pass-through included, stays).
    void setFaults(const Faults &faults) { m_faults = faults; }
    // Fault events and messages sent since the last call, for the exchange log.
    QByteArrayList takeEvents()
    {
        m_events += m_modem.takeEvents();
        return std::exchange(m_events, {});
    }

    // A controller frame: three bytes and their additive checksum.
    static QByteArray frame(quint8 b0, quint8 b1, quint8 b2, bool badChecksum = false);
    // The minute counters count down from now on.
    void restartCounterClock() { m_counterClock.start(); }

    // A version frame: three digit characters (short texts padded with "0").
    static QByteArray digitsFrame(const QByteArray &digits, bool badChecksum = false);

private:
    void controllerByte(quint8 byte, QList<OutChunk> &out);
    CommandFate countCommand(const QByteArray &atLine, bool modem);
    QByteArray counterFrame(qint64 value) const;
    qint64 countedDown(qint64 value) const;

    SimState &m_state;
    Faults m_faults;
    Modem m_modem;
    bool m_passThrough = false;
    bool m_afterQuery = false;
    int m_commands = 0;
    QByteArray m_lastModemCommand;
    bool m_hangupDue = false;
    QByteArrayList m_events;
    int m_minuteMs;
    QElapsedTimer m_counterClock;
};

} // namespace kiro::sim
