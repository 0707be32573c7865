// Fast exchanges of the AT channel: reading up to the modem's final answer.

#include "core/link/atchannel.h"
#include "core/app/lang.h"

#include <QElapsedTimer>

#include <algorithm>

namespace kiro {

namespace {

constexpr char CR = 13;
constexpr char LF = 10;

bool isHeader(const QByteArray &line)
{
    return line.startsWith("+CMGR:") || line.startsWith("+CMGL:");
}

} // namespace

FinalAnswer FinalAnswerOf(const QByteArray &line)
{
    const QByteArray t = line.trimmed().toUpper();
    if (t == "OK")
        return FinalAnswer::Ok;
    if (t == "ERROR" || t.startsWith("+CMS ERROR") || t.startsWith("+CME ERROR"))
        return FinalAnswer::Error;
    return FinalAnswer::None;
}

ModemAnswer AtChannel::ReadModemAnswer(bool promptEnds, int limitSeconds)
{
    ModemAnswer answer;
    QByteArray segment;          // bytes since the last CR, LF included
    bool bodyNext = false;       // the next segment is a message text
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Cancel, or a line that has talked past the reply limit since the
        // command: the answer ends here (a fast line would otherwise be read
        // on until the time limit).
        if (readRefused())
            return answer;
        const QByteArray c = ReadCharTimed();
        if (c.isEmpty()) {
            silence("the modem's answer");
            return answer;
        }
        answer.heard = true;
        const char ch = c.at(0);
        if (ch != CR) {
            segment += ch;
            if (promptEnds && ch == '>' && QByteArray(segment).replace(LF, QByteArray()) == ">") {
                answer.kind = FinalAnswer::Prompt;
                answer.finalLine = ">";
                step();
                return answer;
            }
            if (segment.size() > 400)
                segment.remove(0, 1);   // no modem line is that long: keep the end
        } else {
            if (bodyNext) {
                // The message text: kept as it came, even empty or "OK".
                answer.lines << QByteArray(segment).replace(LF, QByteArray());
                bodyNext = false;
                step();
            } else {
                const QByteArray line = QByteArray(segment).replace(LF, QByteArray());
                if (!line.isEmpty()) {
                    step();
                    const FinalAnswer kind = FinalAnswerOf(line);
                    if (kind != FinalAnswer::None) {
                        answer.kind = kind;
                        answer.finalLine = line;
                        clearStatus();
                        return answer;
                    }
                    answer.lines << line;
                    bodyNext = isHeader(line);
                }
            }
            segment.clear();
        }
        if (clock.elapsed() / 1000 > limitSeconds) {
            fail(LinkStatus::Unexpected, LangLine(6187, "no final answer after \"%1\" within %2 s")
                                             .arg(QString::fromLatin1(StripLineEnds(m_lastSent).left(40)))
                                             .arg(limitSeconds));
            return answer;
        }
    }
}

ModemAnswer AtChannel::Exchange(const QByteArray &command, bool promptEnds)
{
    if (!SendLine(command))
        return ModemAnswer();
    return ReadModemAnswer(promptEnds);
}

bool AtChannel::WaitQuiet(int quietMs)
{
    // A final answer ("OK") that arrives now is the late end of the
    // exchange before, not traffic on the line: it is passed over.
    QByteArray heard, line;
    auto endLine = [&] {
        if (FinalAnswerOf(line) == FinalAnswer::None)
            heard += line;
        line.clear();
    };
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < quietMs) {
        const QByteArray c = kiro::ReadCharTimed(m_port, int(std::max<qint64>(1, quietMs - clock.elapsed())));
        if (m_port.Failed || !m_port.isOpen())
            return fail(LinkStatus::PortError, LangLine(6050, "the port %1 stopped working").arg(m_port.deviceName()));
        if (c.isEmpty())
            break;
        if (c.at(0) == CR || c.at(0) == LF)
            endLine();
        else
            line += c;
    }
    endLine();
    if (!heard.isEmpty())
        return fail(LinkStatus::Unexpected,
                    LangLine(6206, "the line is busy: the modem sent \"%1\"").arg(QString::fromLatin1(heard.left(40))));
    clearStatus();
    return true;
}

void FinishPendingAnswer(AtChannel &channel)
{
    if (!channel.fastMode())
        return;
    channel.ReadModemAnswer(false, 3);
    channel.clearStatus();
}

void PauseUnlessFast(AtChannel &channel, int units)
{
    if (!channel.fastMode())
        channel.Pause(units);
}

} // namespace kiro
