#include "simcontrol.h"

#include <QList>

namespace kiro::sim {

namespace {

bool number(const QByteArray &text, qint64 low, qint64 high, qint64 *value)
{
    bool ok = false;
    const qint64 v = text.startsWith("0x") || text.startsWith("0X") ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok);
    if (!ok || v < low || v > high)
        return false;
    *value = v;
    return true;
}

bool onOff(const QByteArray &text, bool *value)
{
    if (text == "on" || text == "1") {
        *value = true;
        return true;
    }
    if (text == "off" || text == "0") {
        *value = false;
        return true;
    }
    return false;
}

void setBit(quint8 &byte, int bit, bool on)
{
    byte = on ? quint8(byte | (1u << bit)) : quint8(byte & ~(1u << bit));
}

} // namespace

ControlOutcome ApplyControlLine(SimState &state, const QByteArray &line)
{
    ControlOutcome out;
    const QList<QByteArray> w = line.simplified().split(' ');
    const QByteArray cmd = w.value(0).toLower();
    Controller &k = state.controller;
    qint64 v = 0, n = 0;
    bool on = false;
    auto bad = [&out, &line](const char *usage) {
        out.error = QStringLiteral("cannot read \"%1\" (%2)").arg(QString::fromLatin1(line.trimmed()), QLatin1String(usage));
        return out;
    };
    if (cmd == "input") {
        if (w.size() != 3 || !number(w[1], 1, 4, &n) || !onOff(w[2].toLower(), &on))
            return bad("input N on|off, N 1-4");
        const int b = int(n - 1);
        const bool polarity = (k.inputs >> (4 + b)) & 1;
        setBit(k.inputs, b, polarity != on);
    } else if (cmd == "signal" || cmd == "supply" || cmd == "alarms" || cmd == "status-alarms") {
        if (w.size() != 2 || !number(w[1], 0, 255, &v))
            return bad("a value 0-255");
        quint8 &field = cmd == "signal" ? k.signal : cmd == "supply" ? k.supply : cmd == "alarms" ? k.alarms : k.statusAlarms;
        field = quint8(v);
    } else if (cmd == "csq") {
        if (w.size() != 2 || !number(w[1], 0, 99, &v))
            return bad("csq 0-31 or 99");
        state.identity.signal = int(v);
    } else if (cmd == "busy" || cmd == "not-ready" || cmd == "pin") {
        if (w.size() != 2 || !onOff(w[1].toLower(), &on))
            return bad("on or off");
        if (cmd == "busy") {
            setBit(k.status, 1, on);
        } else if (cmd == "not-ready") {
            k.notReady = on;
        } else {
            state.sim.pinRequired = on;
            if (on)
                state.sim.pinEnabled = true;
        }
    } else if (cmd == "output") {
        if (w.size() != 3 || !number(w[1], 1, 5, &n) || !onOff(w[2].toLower(), &on))
            return bad("output N on|off, N 1-5");
        setBit(k.outputState, int(n - 1), on);
    } else if (cmd == "counters") {
        qint64 sms = 0, test = 0;
        if (w.size() != 3 || !number(w[1], -1, 0xffffffffLL, &sms) || !number(w[2], -1, 0xffffffffLL, &test))
            return bad("counters SMS TEST");
        k.smsCounter = sms;
        k.testCounter = test;
        out.countersSet = true;
    } else if (cmd == "cell") {
        if (w.size() != 3 || !number(w[1], 1, 6, &n) || !number(w[2], 0, 99, &v))
            return bad("cell K LEVEL, K 1-6");
        while (state.cells.size() < size_t(n))
            state.cells.push_back(Cell{int(500 + state.cells.size()), 0});
        state.cells[size_t(n - 1)].level = int(v);
    } else if (cmd == "call") {
        const QByteArray book = w.value(1).toUpper();
        if (w.size() < 3 || (book != "RC" && book != "MC" && book != "DC"))
            return bad("call RC|MC|DC NUMBER [NAME]");
        // The newest call is listed first: the others move one place down.
        std::map<int, PhoneEntry> &list = state.calls[book];
        std::map<int, PhoneEntry> moved;
        for (const auto &[index, entry] : list)
            moved[index + 1] = entry;
        PhoneEntry e;
        e.number = w[2];
        e.type = w[2].startsWith('+') ? 145 : 129;
        e.text = w.mid(3).join(' ');
        moved[1] = e;
        list = moved;
    } else {
        return bad("unknown command; see sim/README.md");
    }
    return out;
}

} // namespace kiro::sim
