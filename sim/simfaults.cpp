#include "simfaults.h"

namespace kiro::sim {

QByteArray ByteFaults::apply(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        ++m_sent;
        if (m_faults.dropByte > 0 && m_sent == m_faults.dropByte)
            continue;
        if (m_faults.corruptByte > 0 && m_sent == m_faults.corruptByte)
            c = char(~quint8(c));
        out.append(c);
    }
    return out;
}

namespace {
QByteArray commandKey(const QByteArray &text)
{
    QByteArray k = text.trimmed().toUpper();
    return k.startsWith("AT") ? k.mid(2) : k;
}
} // namespace

const QByteArrayList *cannedReply(const QByteArray &line, const Behaviour &behaviour)
{
    const QByteArray l = commandKey(line);
    for (const auto &[key, lines] : behaviour.replies) {
        const QByteArray want = commandKey(key);
        if (!want.isEmpty() && l.startsWith(want))
            return &lines;
    }
    return nullptr;
}

bool matchesCommand(const QByteArray &line, const QByteArrayList &names)
{
    QByteArray l = line.trimmed().toUpper();
    if (l.startsWith("AT"))
        l = l.mid(2);
    for (const QByteArray &n : names) {
        QByteArray want = n.trimmed().toUpper();
        if (want.startsWith("AT"))
            want = want.mid(2);
        if (!want.isEmpty() && l.startsWith(want))
            return true;
    }
    return false;
}

} // namespace kiro::sim
