#include "simmodule.h"

#include <algorithm>

namespace kiro::sim {

Module::Module(SimState &state, const Faults &faults, const Behaviour &behaviour)
    : m_state(state), m_faults(faults), m_modem(state, behaviour, [this](const QByteArray &line) { return countCommand(line, true); }),
      m_minuteMs(behaviour.minuteMs > 0 ? behaviour.minuteMs : 60000)
{
    m_counterClock.start();
    m_modem.setLoseWrite(faults.loseWrite);
}

qint64 Module::countedDown(qint64 value) const
{
    // KIRO-A and KIRO-I count minutes down to the next event; KIRO-G
    // reports the event's time itself, which does not move.
    if (value <= 0 || m_state.model == Model::KiroG)
        return value;
    return std::max<qint64>(0, value - m_counterClock.elapsed() / m_minuteMs);
}

QByteArray Module::frame(quint8 b0, quint8 b1, quint8 b2, bool badChecksum)
{
    const quint8 sum = quint8(b0 + b1 + b2 + (badChecksum ? 1 : 0));
    QByteArray f;
    f.append(char(b0)).append(char(b1)).append(char(b2)).append(char(sum));
    return f;
}

QByteArray Module::digitsFrame(const QByteArray &digits, bool badChecksum)
{
    const QByteArray d = digits.leftJustified(3, '0', true);
    return frame(quint8(d.at(0)), quint8(d.at(1)), quint8(d.at(2)), badChecksum);
}

QByteArray Module::counterFrame(qint64 value) const
{
    if (value < 0)
        return frame('E', 'R', 'R', m_faults.badChecksum);
    const quint32 v = quint32(value);
    QByteArray f;
    for (int i = 0; i < 4; ++i)
        f.append(char((v >> (8 * i)) & 0xff));
    return f;
}

CommandFate Module::countCommand(const QByteArray &atLine, bool modem)
{
    if (m_hangupDue || (modem ? modemSilent() : controllerSilent())) {
        m_events << "silent: " + (atLine.isEmpty() ? QByteArray("controller command") : atLine);
        return CommandFate::Silent;
    }
    ++m_commands;
    if (modem)
        m_lastModemCommand = atLine;
    if (m_faults.hangupAfter > 0 && m_commands >= m_faults.hangupAfter) {
        m_hangupDue = true;
        m_events << "hang-up after command " + QByteArray::number(m_commands);
    }
    if (modem && matchesCommand(atLine, m_faults.errorOn)) {
        m_events << "ERROR to " + atLine;
        return CommandFate::AnswerError;
    }
    return CommandFate::Answer;
}

void Module::feed(const QByteArray &bytes, QList<OutChunk> &out)
{
    for (char c : bytes) {
        if (m_hangupDue)
            return;
        if (m_state.model == Model::KiroA) {
            if (!modemSilent())       // a dead modem does not even echo
                m_modem.feed(c, out);
            continue;
        }
        const quint8 b = quint8(c);
        if (m_passThrough) {
            if (b == 0xFF) {
                m_passThrough = false;
                if (countCommand({}, false) != CommandFate::Silent)
                    out.append({QByteArray(1, char(0xFF)), true});
            } else if (!modemSilent()) {
                m_modem.feed(c, out);
            }
            continue;
        }
        controllerByte(b, out);
    }
}

void Module::controllerByte(quint8 b, QList<OutChunk> &out)
{
    if (b == '\r' || b == '\n')
        return;   // line ends between commands are not commands
    const bool afterQuery = m_afterQuery;
    m_afterQuery = false;
    const bool bad = m_faults.badChecksum;
    Controller &k = m_state.controller;
    QByteArray reply;
    bool known = true;
    bool enterPass = false;
    switch (b) {
    case 0xC3:
    case 0xCC:
        if (afterQuery) {
            reply = QByteArray(1, char(m_faults.modeReply >= 0 ? m_faults.modeReply : 0xFE));
            enterPass = m_faults.modeReply < 0 || m_faults.modeReply == 0xFE;
        } else {
            known = false;   // a mode byte counts only right after "?"
        }
        break;
    case 0xFF: reply = QByteArray(1, char(0xFF)); break;
    case '?':
        reply = frame('P', 'R', 'G', bad);
        m_afterQuery = true;
        break;
    case '=': reply = frame(k.statusAlarms, k.status, 0, bad); break;
    case ';': reply = counterFrame(countedDown(k.smsCounter)); break;
    case '<': reply = counterFrame(countedDown(k.testCounter)); break;
    case '5': reply = digitsFrame(k.versionG, bad); break;
    case '6': reply = digitsFrame(k.version, bad); break;
    case '7': reply = frame(k.signal, k.alarms, k.supply, bad); break;
    case '8': {
        const quint8 opts = quint8((k.inputOptions & 0xFC) | (m_state.sim.pinRequired ? 1 : 0) | (k.notReady ? 2 : 0));
        reply = frame(k.inputs, opts, k.outputTimes[0], bad);
        break;
    }
    case '9': reply = frame(k.outputTimes[1], k.outputTimes[2], k.outputTimes[3], bad); break;
    case ':': reply = frame(k.outputState, k.outputPolarity, k.outputTimers, bad); break;
    case '0': case '1': case '2': case '3': case '4':
        k.outputState ^= quint8(1u << (b - '0'));
        reply = frame(k.outputState, k.outputPolarity, k.outputTimers, bad);
        break;
    case 0xC6: reply = frame('O', 'K', ' ', bad); break;   // module test
    case 'U':                                             // GSM module restart: no answer
        m_modem.powerUp();
        break;
    case 0xAA:                                            // factory defaults: no answer
        k.outputState = 0;
        break;
    default:
        known = false;
        break;
    }
    if (!known)
        return;
    if (countCommand({}, false) == CommandFate::Silent)
        return;
    if (enterPass)
        m_passThrough = true;
    if (!reply.isEmpty())
        out.append({reply, true});
}

} // namespace kiro::sim
