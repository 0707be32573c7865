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
                 const AcceptError &acceptError)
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

bool IsEmptySlotError(const ModemAnswer &answer)
{
    const QByteArray line = answer.finalLine.toUpper();
    return line.startsWith("+CMS ERROR") || line.startsWith("+CME ERROR");
}

bool AwaitOk(DeviceSession &session, const QByteArray &command, QString *why, const AcceptError &acceptError)
{
    AtChannel &ch = session.channel();
    if (ch.fastMode())
        return FastCommand(session, command, nullptr, why, acceptError);
    if (ch.SendAndWaitOk(command))
        return true;
    if (why)
        *why = ch.statusText();
    return false;
}

bool SendBlind(DeviceSession &session, const QByteArray &command, BlindSend blind, QString *why,
               const AcceptError &acceptError)
{
    AtChannel &ch = session.channel();
    if (ch.fastMode())
        return FastCommand(session, command, nullptr, why, acceptError);
    for (int i = 0; i < blind.times; ++i) {
        if (!ch.SendLine(command)) {
            if (why)
                *why = ch.statusText();
            return false;
        }
        if (blind.unitsAfter > 0)
            ch.Pause(blind.unitsAfter);
    }
    return true;
}

} // namespace kiro
