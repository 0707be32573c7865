#include "core/remote/remotesend.h"

#include "core/app/lang.h"
#include "core/link/identify.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>

namespace kiro {

namespace {

constexpr char CtrlZ = 26;
constexpr char Esc = 27;
constexpr int PauseSliceMs = 50;

// Lines of what the modem sent, CR and LF as separators, blanks trimmed.
QList<QByteArray> AnswerLines(const QByteArray &heard)
{
    QList<QByteArray> lines;
    for (QByteArray line : heard.split('\n')) {
        line.replace('\r', "");
        line = line.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

// A final error result of the modem ("ERROR", "+CMS ERROR: n", "+CME ERROR: n").
bool IsErrorLine(const QByteArray &line)
{
    const QByteArray upper = line.toUpper();
    return upper == "ERROR" || upper.startsWith("+CMS ERROR") || upper.startsWith("+CME ERROR");
}

enum class Wait { Done, Error, Silent, Cancelled, PortFailed };

// Reads until finished(heard) says so, the modem reports an error, the
// limit of whole seconds passes or the user cancels.
// honourCancel false: a message went out and its answer is awaited even
// after Cancel, so that it is counted right.
Wait ReadUntil(DeviceSession &s, int limitS, const std::function<bool(const QByteArray &)> &finished,
               QByteArray *heard, QByteArray *errorLine, bool honourCancel = true)
{
    AtChannel &ch = s.channel();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (honourCancel && s.cancelled())
            return Wait::Cancelled;
        const QByteArray c = ch.ReadCharTimed();
        if (!c.isEmpty()) {
            heard->append(c);
            if (finished(*heard))
                return Wait::Done;
            if (c == "\n" || c == "\r") {
                for (const QByteArray &line : AnswerLines(*heard)) {
                    if (IsErrorLine(line)) {
                        *errorLine = line;
                        return Wait::Error;
                    }
                }
            }
        } else if (ch.port().Failed || !ch.port().isOpen()) {
            return Wait::PortFailed;
        }
        if (clock.elapsed() / 1000 > limitS)
            return Wait::Silent;
    }
}

// Waits ms, in slices, so that Cancel is heard.
bool PauseCancellable(DeviceSession &s, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (s.cancelled())
            return false;
        AtChannel::SleepMs(int(std::min<qint64>(PauseSliceMs, ms - clock.elapsed())));
    }
    return !s.cancelled();
}

} // namespace

bool IsUsableRemoteNumber(QByteArrayView number)
{
    if (number.isEmpty() || number.size() > 35)
        return false;
    for (qsizetype i = 0; i < number.size(); ++i) {
        const char c = number.at(i);
        const bool ok = (c >= '0' && c <= '9') || c == '*' || c == '#' || (c == '+' && i == 0);
        if (!ok)
            return false;
    }
    return true;
}

QByteArray RemoteNumberOf(const QString &typed)
{
    QString compact = typed;
    compact.remove(QLatin1Char(' '));
    return compact.toLatin1();
}

int RemotePauseMs(const RemoteSendRequest &request, int delayUnitMs)
{
    return request.pauseMs >= 0 ? request.pauseMs : delayUnitMs * 100;
}

int RemoteSendEstimateSeconds(int lines, int pauseMs)
{
    constexpr int ExchangeMs = 2000;
    return int((qint64(std::max(0, lines)) * (std::max(0, pauseMs) + ExchangeMs) + 999) / 1000);
}

QString RemoteSendResult::summary() const
{
    // texts: 4400-4406
    QString text = LangText(4400).arg(sent).arg(total);
    const int message = sent + 1;
    switch (stop) {
    case RemoteSendStop::Done:
        break;
    case RemoteSendStop::PortFailed:
    case RemoteSendStop::NoModem:
        text += QLatin1Char(' ') + LangText(237);
        if (!linkText.isEmpty())
            text += QStringLiteral(" (%1)").arg(linkText);
        break;
    case RemoteSendStop::NoPrompt:
        text += QLatin1Char(' ') + LangText(122) + QLatin1Char(' ') + LangText(4402).arg(message);
        if (!modemAnswer.isEmpty())
            text += QStringLiteral(" \"%1\"").arg(QString::fromLatin1(modemAnswer));
        break;
    case RemoteSendStop::Refused:
        text += QLatin1Char(' ') + LangText(4401).arg(message).arg(QString::fromLatin1(modemAnswer));
        break;
    case RemoteSendStop::NoAnswer:
        text += QLatin1Char(' ') + LangText(4403).arg(message);
        break;
    case RemoteSendStop::Cancelled:
        text += QLatin1Char(' ') + LangText(4404).arg(message);
        break;
    case RemoteSendStop::LinkFailed:
        text += QLatin1Char(' ') + LangText(4405).arg(message).arg(linkText);
        break;
    }
    return text;
}

RemoteSendResult SendRemoteCommands(DeviceSession &s, const RemoteSendRequest &request)
{
    RemoteSendResult r;
    r.total = int(request.lines.size());
    r.sent = std::clamp(request.firstLine, 0, r.total);
    AtChannel &ch = s.channel();
    s.setProgressMaximum(r.total);
    s.setProgress(r.sent);

    if (!ch.EnsurePortOpen()) {
        r.stop = RemoteSendStop::PortFailed;
        r.linkText = ch.statusText();
        return r;
    }
    TDatiModulo modem;
    if (!ch.EnterPassThrough(false)) {
        r.stop = ch.status() == LinkStatus::Cancelled ? RemoteSendStop::Cancelled : RemoteSendStop::NoModem;
        r.linkText = ch.statusText();
        return r;
    }
    if (QueryModemIdentity(ch, modem) == 0) {
        r.stop = ch.status() == LinkStatus::Cancelled ? RemoteSendStop::Cancelled : RemoteSendStop::NoModem;
        r.linkText = ch.statusText().isEmpty() ? LangLine(6292, "the modem did not answer") : ch.statusText();
        ch.LeavePassThrough();
        return r;
    }
    r.maker = modem.Costruttore;
    ch.clearStatus();

    const int pauseMs = RemotePauseMs(request, ch.delayUnit());
    const QByteArray command = "AT+CMGS=\"" + request.number + "\"\r";
    while (r.sent < r.total) {
        if (s.cancelled()) {
            r.stop = RemoteSendStop::Cancelled;
            break;
        }
        // The command, then the prompt.
        if (!ch.SendLine(command)) {
            r.stop = ch.status() == LinkStatus::Cancelled ? RemoteSendStop::Cancelled : RemoteSendStop::LinkFailed;
            r.linkText = ch.statusText();
            break;
        }
        QByteArray heard;
        QByteArray errorLine;
        Wait w = ReadUntil(
            s, request.promptWaitS, [](const QByteArray &h) { return h.contains('>'); }, &heard, &errorLine);
        if (w != Wait::Done) {
            r.modemAnswer = w == Wait::Error ? errorLine : AnswerLines(heard).join(' ');
            r.stop = w == Wait::Cancelled    ? RemoteSendStop::Cancelled
                : w == Wait::Error           ? RemoteSendStop::Refused
                : w == Wait::PortFailed      ? RemoteSendStop::LinkFailed
                                             : RemoteSendStop::NoPrompt;
            if (w == Wait::PortFailed)
                r.linkText = LangLine(6050, "the port %1 stopped working").arg(ch.port().deviceName());
            if (w == Wait::Silent || w == Wait::Cancelled) {
                // A prompt that comes late must not take what follows as message text.
                WritePort(ch.port(), QByteArray(1, Esc));
            }
            break;
        }
        // The text and Ctrl-Z, then the final answer.
        heard.clear();
        if (!WritePort(ch.port(), request.lines.at(r.sent) + CtrlZ)) {
            r.stop = RemoteSendStop::LinkFailed;
            r.linkText = LangLine(6186, "writing to %1 failed (adapter unplugged?)").arg(ch.port().deviceName());
            break;
        }
        w = ReadUntil(
            s, request.answerWaitS,
            [](const QByteArray &h) {
                const QList<QByteArray> lines = AnswerLines(h);
                return (h.endsWith('\n') || h.endsWith('\r')) && !lines.isEmpty() && lines.last().toUpper() == "OK";
            },
            &heard, &errorLine, false);
        if (w == Wait::Done) {
            ++r.sent;
            s.setProgress(r.sent);
            if (!PauseCancellable(s, pauseMs)) {
                if (r.sent < r.total)
                    r.stop = RemoteSendStop::Cancelled;
                break;
            }
            continue;
        }
        r.modemAnswer = w == Wait::Error ? errorLine : AnswerLines(heard).join(' ');
        r.stop = w == Wait::Error        ? RemoteSendStop::Refused
            : w == Wait::PortFailed      ? RemoteSendStop::LinkFailed
            : w == Wait::Cancelled       ? RemoteSendStop::Cancelled
                                         : RemoteSendStop::NoAnswer;
        if (w == Wait::PortFailed)
            r.linkText = LangLine(6050, "the port %1 stopped working").arg(ch.port().deviceName());
        break;
    }
    ch.clearStatus();
    ch.LeavePassThrough();
    return r;
}

} // namespace kiro
