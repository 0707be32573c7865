#include "core/transfer/fastexchange.h"
#include "core/app/lang.h"

namespace kiro {

namespace {

// How long the answer to a command sent without waiting is read for, at most.
constexpr int AnswerWaitSeconds = 20;

} // namespace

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
    const QString times = tries > 1 ? LangLine(6544, " (%1 tries)").arg(tries) : QString();
    if (answer.kind == FinalAnswer::Error)
        return LangLine(6023, "the modem answered %1 to %2%3")
            .arg(QuotedForMessage(answer.finalLine), cmd, times);
    if (channel.status() == LinkStatus::Cancelled)
        return LangLine(6009, "cancelled");
    if (channel.port().Failed || !channel.port().isOpen())
        return channel.statusText().isEmpty() ? LangLine(6024, "the port stopped working") : channel.statusText();
    if (!answer.heard)
        return LangLine(6025, "no answer to %1%2: the line stayed silent").arg(cmd, times);
    return LangLine(6026, "no final answer to %1%2 (%3)").arg(cmd, times, channel.statusText());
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

QString BlindAnswers::why(int times) const
{
    if (error > 0)
        return times > 1 ? LangLine(6027, "the modem answered %1 to each of the %2 tries")
                               .arg(QuotedForMessage(lastError))
                               .arg(times)
                         : LangLine(6028, "the modem answered %1").arg(QuotedForMessage(lastError));
    return LangLine(6029, "no answer from the modem");
}

bool IsNoSuchRecordAnswer(const QByteArray &finalLine)
{
    const QByteArray t = finalLine.trimmed().toUpper().replace(' ', QByteArray());
    return t == "+CMSERROR:321" || t == "+CMEERROR:21" || t == "+CMEERROR:22";
}

bool SendBlind(DeviceSession &session, const QByteArray &command, BlindSend blind, QString *why,
               const AcceptError &acceptError, BlindAnswers *answers)
{
    AtChannel &ch = session.channel();
    if (ch.fastMode()) {
        ModemAnswer a;
        bool ok = false;
        if (blind.retried) {
            ok = FastCommand(session, command, &a, why, acceptError);
        } else {
            a = ch.Exchange(command);
            ok = a.ok() || (a.kind == FinalAnswer::Error && acceptError && acceptError(a));
            if (!ok && why)
                *why = FastFailure(ch, command, a, 1);
        }
        if (answers) {
            answers->ok += a.ok() ? 1 : 0;
            if (a.kind == FinalAnswer::Error) {
                ++answers->error;
                answers->lastError = a.finalLine;
            }
        }
        return ok;
    }
    QByteArray heard;
    for (int i = 0; i < blind.times; ++i) {
        if (!ch.SendLine(command)) {
            if (why)
                *why = ch.statusText();
            return false;
        }
        if (!answers)
            ch.Pause(blind.unitsAfter);
        else
            ch.PauseListening(blind.unitsAfter, &heard);
    }
    if (!answers)
        return true;
    FinalAnswerCount count = CountFinalAnswers(heard);
    if (count.ok == 0 && count.ok + count.error < blind.times && !session.cancelled()) {
        ch.ListenForFinalAnswer(&heard, AnswerWaitSeconds);
        ch.clearStatus();
        count = CountFinalAnswers(heard);
    }
    answers->ok += count.ok;
    answers->error += count.error;
    if (!count.lastError.isEmpty())
        answers->lastError = count.lastError;
    if (session.cancelled()) {
        if (why)
            *why = LangLine(6009, "cancelled");
        return false;
    }
    return true;
}

} // namespace kiro
