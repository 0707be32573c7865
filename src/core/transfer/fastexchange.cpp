#include "core/transfer/fastexchange.h"

namespace kiro {

QString QuotedForMessage(const QByteArray &text)
{
    QString out;
    for (char c : text.left(60)) {
        const auto b = quint8(c);
        if (b >= 32 && b < 127)
            out += QChar(b);
        else if (b >= 160)
            out += QChar(b);
        else
            out += QStringLiteral("<%1>").arg(b, 2, 16, QChar(u'0')).toUpper();
    }
    if (text.size() > 60)
        out += QStringLiteral("...");
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString FastFailure(AtChannel &channel, const QByteArray &command, const ModemAnswer &answer, int tries)
{
    const QString cmd = QuotedForMessage(StripLineEnds(command));
    const QString times = tries > 1 ? QStringLiteral(" (%1 tries)").arg(tries) : QString();
    if (answer.kind == FinalAnswer::Error)
        return QStringLiteral("the modem answered %1 to %2%3")
            .arg(QuotedForMessage(answer.finalLine), cmd, times);
    if (channel.status() == LinkStatus::Cancelled)
        return QStringLiteral("cancelled");
    if (channel.port().Failed || !channel.port().isOpen())
        return channel.statusText().isEmpty() ? QStringLiteral("the port stopped working") : channel.statusText();
    if (!answer.heard)
        return QStringLiteral("no answer to %1%2: the line stayed silent").arg(cmd, times);
    return QStringLiteral("no final answer to %1%2 (%3)").arg(cmd, times, channel.statusText());
}

bool FastCommand(DeviceSession &session, const QByteArray &command, ModemAnswer *answer, QString *why,
                 const std::function<bool(const ModemAnswer &)> &acceptError)
{
    AtChannel &ch = session.channel();
    ModemAnswer a;
    int tries = 0;
    while (tries < FastCommandTries) {
        ++tries;
        a = ch.Exchange(command);
        if (a.ok() || (a.kind == FinalAnswer::Error && acceptError && acceptError(a))) {
            ch.clearStatus();
            if (answer)
                *answer = a;
            return true;
        }
        if (session.cancelled() || ch.port().Failed || !ch.port().isOpen())
            break;
    }
    if (answer)
        *answer = a;
    if (why)
        *why = FastFailure(ch, command, a, tries);
    if (ch.status() == LinkStatus::Ok)
        ch.fail(LinkStatus::Unexpected, why ? *why : QString());
    return false;
}

} // namespace kiro
