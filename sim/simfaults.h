#pragma once
// Faults the simulator can inject, as a real line and modem produce them.
// Each one leads to a failure the program's link layer can see: a late
// reply, a frame or line with a byte missing or changed, a frame whose
// checksum does not add up, a module that stops answering, an "ERROR"
// reply, or the line going away.

#include <QByteArray>
#include <QByteArrayList>

#include <utility>
#include <vector>

namespace kiro::sim {

struct Faults
{
    int delayMs = 0;            // every reply waits this long (echo does not)
    qint64 dropByte = 0;        // the N-th byte sent (1-based) is left out; 0 = off
    qint64 corruptByte = 0;     // the N-th byte sent has its bits inverted; 0 = off
    bool badChecksum = false;   // controller frames carry checksum + 1
    int silentAfter = 0;        // after the N-th command nothing more is answered; 0 = off
    bool modemOnly = false;     // with silentAfter: only the modem falls silent (no echo, no
                                // answer), the controller goes on answering
    QByteArrayList errorOn;     // AT commands (prefix, any case, "AT" optional) answered "ERROR"
    int hangupAfter = 0;        // after answering the N-th command the line is closed; 0 = off
    int modeReply = -1;         // controller answers the mode byte with this byte instead of 0xFE
                                // and stays out of pass-through; -1 = off
    int promptDelayMs = 0;      // the prompt of a message text ("> ") waits this long (a modem that is
                                // slow to take a message); 0 = off
    int loseWrite = 0;          // the N-th message stored (AT+CMGW) is answered "+CMGW: n" and OK but
                                // kept nowhere; its index stays taken; 0 = off
};

// Behaviour choices that are not faults: echo at power-up, canned replies.
struct Behaviour
{
    int echo = -1;              // modem echo at power-up: -1 as the model does, 0 off, 1 on
    // Canned replies: an AT command line matching the key (prefix, any case,
    // "AT" optional) is answered with these lines followed by "OK"; a last
    // line containing "ERROR" replaces the "OK".
    std::vector<std::pair<QByteArray, QByteArrayList>> replies;
    int minuteMs = 60000;       // a minute of the counters' count-down (shorter in tests and demos)
    int refuseSms = 0;          // the N-th message given to +CMGS is answered "+CMS ERROR: 500"; 0 = off
};

// Applies the byte faults to the output stream; counts bytes across calls.
class ByteFaults
{
public:
    explicit ByteFaults(const Faults &faults) : m_faults(faults) {}
    QByteArray apply(const QByteArray &bytes);
    qint64 sent() const { return m_sent; }

private:
    Faults m_faults;
    qint64 m_sent = 0;
};

// True when the AT command line matches one of the names (prefix match,
// case-insensitive, with or without the leading "AT").
bool matchesCommand(const QByteArray &line, const QByteArrayList &names);
// The canned reply for an AT command line, or null.
const QByteArrayList *cannedReply(const QByteArray &line, const Behaviour &behaviour);

} // namespace kiro::sim
