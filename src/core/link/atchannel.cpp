#include "core/link/atchannel.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/image.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QThread>

#include <atomic>

namespace kiro {

namespace {

constexpr char CR = 13;
constexpr char LF = 10;
constexpr char CtrlZ = 26;
constexpr char Esc = 27;
constexpr int CharTimeOutMs = 2000;
constexpr int HandshakePauseMs = 200;
// The most the readers take after one command before they give up on a
// line that never stops talking. The longest real answer (every stored
// message listed at once) is under 64 KiB.
constexpr qint64 MaxReplyBytes = 256 * 1024;

std::atomic<int> charTimeoutForTests{0};

// Commands that carry a PIN (and their echo) are never repeated in a
// message: what follows the "=" is masked.
QByteArray withoutSecrets(const QByteArray &bytes)
{
    QByteArray out = bytes;
    for (const char *command : {"+CPIN=", "+CLCK=", "+CPWD="}) {
        qsizetype at = 0;
        while ((at = out.indexOf(command, at)) >= 0) {
            const qsizetype start = at + qsizetype(qstrlen(command));
            qsizetype end = start;
            while (end < out.size() && out.at(end) != '\r' && out.at(end) != '\n')
                ++end;
            out.replace(start, end - start, "***");
            at = start + 3;
        }
    }
    return out;
}

// A short printable form of bytes for messages: controls as <hex>.
QString printable(const QByteArray &raw)
{
    const QByteArray bytes = withoutSecrets(raw);
    QString out;
    for (char c : bytes.left(60)) {
        const auto b = quint8(c);
        if (b >= 32 && b < 127)
            out += QChar(b);
        else if (b == CR)
            out += QStringLiteral("<CR>");
        else if (b == LF)
            out += QStringLiteral("<LF>");
        else
            out += QStringLiteral("<%1>").arg(b, 2, 16, QChar(u'0')).toUpper();
    }
    if (bytes.size() > 60)
        out += QStringLiteral("...");
    return out;
}

} // namespace

bool FrameChecksumOk(const Frame &frame, int k)
{
    if (k < 0 || k >= int(frame.bytes.size()))
        return false;
    unsigned sum = 0;
    for (int i = 0; i < k; ++i)
        sum += frame[i];
    return quint8(sum & 0xFF) == frame[k];
}

QByteArray FrameText(const Frame &frame, int start, int count)
{
    QByteArray text;
    for (int i = start; i < start + count && i < int(frame.bytes.size()); ++i) {
        if (i >= 0 && frame[i] >= 32)
            text += char(frame[i]);
    }
    return text.trimmed();
}

QByteArray StripLineEnds(const QByteArray &text)
{
    QByteArray out = text;
    out.replace(CR, QByteArray()).replace(LF, QByteArray());
    return out;
}

bool WaitOkFinished(const QByteArray &reply)
{
    const QByteArray lower = reply.toLower();
    return lower.contains("ok") || lower.contains("error");
}

bool GetReplyFinished(const QByteArray &reply, const QByteArray &command)
{
    return reply.size() > 4 && reply != StripLineEnds(command);
}

bool HoldsMessagePrompt(const QByteArray &heard)
{
    for (const QByteArray &piece : heard.split(CR)) {
        const QByteArray line = QByteArray(piece).replace(LF, QByteArray());
        if (line == ">" || line.startsWith("> "))
            return true;
    }
    return false;
}

FinalAnswerCount CountFinalAnswers(const QByteArray &heard)
{
    FinalAnswerCount count;
    for (const QByteArray &piece : heard.split(CR)) {
        const QByteArray line = QByteArray(piece).replace(LF, QByteArray());
        switch (FinalAnswerOf(line)) {
        case FinalAnswer::Ok: ++count.ok; break;
        case FinalAnswer::Error:
            ++count.error;
            count.lastError = line.trimmed();
            break;
        default: break;
        }
    }
    return count;
}

int ProbeModemResult(const QByteArray &reply)
{
    if (reply.isEmpty())
        return 1;
    return reply.contains("OK") ? 0 : 2;
}

AtChannel::AtChannel(TComm &port, LinkUi *ui)
    : m_port(port), m_ui(ui), m_delayUnit(Settings.TimeOut > 0 ? Settings.TimeOut : 100)
{
    setDeviceType(ClienteCorrente.TipoCentrale);
}

void AtChannel::setDeviceType(int tipoCentrale)
{
    m_deviceType = tipoCentrale;
    const ModelInfo *model = FindModel(tipoCentrale);
    m_addsCr = model && model->channelAddsCr;
}

void AtChannel::SetCharTimeoutForTests(int ms)
{
    charTimeoutForTests = ms > 0 ? ms : 0;
}

int AtChannel::CharTimeoutMs()
{
    const int t = charTimeoutForTests;
    return t > 0 ? t : CharTimeOutMs;
}

void AtChannel::clearStatus()
{
    m_status = LinkStatus::Ok;
    m_statusText.clear();
}

bool AtChannel::fail(LinkStatus status, const QString &text)
{
    m_status = status;
    m_statusText = text;
    return false;
}

void AtChannel::Pause(int units)
{
    if (units <= 0)
        return;
    if (m_pauseHook)
        m_pauseHook(units * m_delayUnit);
    // Slept in slices, so that a cancel is not kept waiting by a long pause.
    const qint64 total = qint64(units) * m_delayUnit;
    QElapsedTimer clock;
    clock.start();
    for (qint64 left = total; left > 0 && !stopRequested(); left = total - clock.elapsed())
        SleepMs(int(std::min<qint64>(left, 50)));
}

void AtChannel::SleepMs(int ms)
{
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

bool AtChannel::stopRequested() const
{
    return (!m_cancelHeld && Flags.CancelRequested.load()) || Flags.ShuttingDown.load();
}

void AtChannel::step()
{
    if (Flags.ProgressActive.load() && m_progress)
        m_progress();
}

bool AtChannel::EnsurePortOpen()
{
    if (!m_port.isOpen()) {
        if (!OpenPort(m_port)) {
            const QString detail = m_port.LastOpenDetail.isEmpty() ? m_port.LastError : m_port.LastOpenDetail;
            if (m_ui) {
                QString text = LangText(119);
                if (!detail.isEmpty())
                    text = text.isEmpty() ? detail : text + QStringLiteral("\n") + detail;
                m_ui->warn(text);
            }
            return fail(LinkStatus::PortError, detail);
        }
    }
    if (m_port.Handle) {
        m_port.Handle->setDataTerminalReady(false);
        m_port.Handle->clearError();
    }
    return true;
}

void AtChannel::ClosePort()
{
    // A message entry is never left open behind a closed port.
    if (m_entryPending)
        EndModemWork();
    m_entryPending = false;
    kiro::ClosePort(m_port);
}

bool AtChannel::writeRaw(const QByteArray &data)
{
    FlushInput(m_port);
    m_lastSent = data;
    m_heard.clear();
    m_readSinceSend = 0;
    if (!WritePort(m_port, data)) {
        if (!m_port.isOpen())
            return fail(LinkStatus::PortError, LangLine(6185, "the port is not open"));
        return fail(LinkStatus::PortError,
                    LangLine(6186, "writing to %1 failed (adapter unplugged?)").arg(m_port.deviceName()));
    }
    return true;
}

bool AtChannel::SendLine(const QByteArray &text)
{
    if (stopRequested())
        return fail(LinkStatus::Cancelled, LangLine(6009, "cancelled"));
    const QByteArray upper = text.toUpper();
    if ((upper.contains("+CMGW") || upper.contains("+CMGS")) && !upper.contains("=?"))
        m_entryPending = true;
    QByteArray data = text;
    if (m_addsCr || data.isEmpty())
        data += CR;
    if (text.size() == 1 && (text.at(0) == Ctl::PassReadMode || text.at(0) == Ctl::PassWriteMode))
        m_passThrough = true;
    if (text.size() == 1 && text.at(0) == Ctl::PassEnd)
        m_passThrough = false;
    const bool ok = writeRaw(data);
    step();
    return ok;
}

bool ControllerFramesIn(QByteArrayView bytes)
{
    for (const char c : bytes) {
        const auto b = quint8(c);
        if (b < 0x20 && b != '\r' && b != '\n')
            return true;
    }
    return false;
}

bool AtChannel::SendLineUnlessController(const QByteArray &text, bool *controller)
{
    *controller = false;
    const qsizetype equals = text.indexOf('=');
    if (equals < 0)
        return SendLine(text);
    if (stopRequested())
        return fail(LinkStatus::Cancelled, LangLine(6009, "cancelled"));
    if (!writeRaw(text.left(equals + 1)))
        return false;
    // A controller answers at once with a frame of 3 bytes and its
    // checksum; a modem echoes text or keeps silent.
    const int firstByteMs = std::max(2 * m_delayUnit, CharTimeoutMs() / 4);
    QByteArray answer;
    while (answer.size() < 4) {
        const QByteArray c = kiro::ReadCharTimed(m_port, answer.isEmpty() ? firstByteMs : std::max(m_delayUnit, 20));
        if (c.isEmpty())
            break;
        answer += c;
    }
    m_heard += answer;
    m_readSinceSend += answer.size();
    if (ControllerFramesIn(answer)) {
        *controller = true;
        return fail(LinkStatus::Unexpected, LangLine(6627, "a controller answered \"%1\" with its status frame")
                                                .arg(QString::fromLatin1(text.left(equals + 1))));
    }
    QByteArray rest = text.mid(equals + 1);
    if (m_addsCr)
        rest += CR;
    // Not writeRaw: the echo of the first part stays for the reply readers.
    m_lastSent = text + (m_addsCr ? QByteArray(1, CR) : QByteArray());
    if (!WritePort(m_port, rest))
        return fail(LinkStatus::PortError,
                    LangLine(6186, "writing to %1 failed (adapter unplugged?)").arg(m_port.deviceName()));
    step();
    return true;
}

bool AtChannel::SendCommandLine(const QByteArray &command)
{
    return SendLine(m_addsCr ? command : command + CR);
}

bool AtChannel::SendMessageBody(const QByteArray &text)
{
    if (stopRequested())
        return fail(LinkStatus::Cancelled, LangLine(6009, "cancelled"));
    const bool ok = writeRaw(text + CtrlZ);
    m_entryPending = false;
    step();
    return ok;
}

void AtChannel::ReleaseLine(int pauseMs)
{
    if (!m_port.isOpen() || m_port.Failed)
        return;
    EndModemWork();
    QByteArray data(1, Ctl::PassEnd);
    if (m_addsCr)
        data += CR;
    writeRaw(data);
    m_passThrough = false;
    SleepMs(pauseMs);
    ReadCharTimed();
}

QByteArray AtChannel::waitChar(int ms)
{
    // Waited in slices so that a stop is seen within one; a wait begun
    // after the stop (the end of the session) takes its time in full. A
    // replayed line answers at once, so it is read in one call.
    constexpr qint64 StopSliceMs = 100;
    if (stopRequested() || m_port.Replay)
        return kiro::ReadCharTimed(m_port, ms);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0)
            return {};
        QByteArray c = kiro::ReadCharTimed(m_port, int(std::min(left, StopSliceMs)));
        if (!c.isEmpty() || m_port.Failed || !m_port.isOpen() || stopRequested())
            return c;
    }
}

QByteArray AtChannel::ReadCharTimed()
{
    QByteArray c = waitChar(CharTimeoutMs());
    if (!c.isEmpty() && m_heard.size() < 200)
        m_heard += c;
    m_readSinceSend += c.size();
    return c;
}

bool AtChannel::listen(int ms, bool untilFinal, QByteArray *heard)
{
    const bool stoppedBefore = stopRequested();
    QElapsedTimer clock;
    clock.start();
    QByteArray line;
    while (clock.elapsed() < ms) {
        if (m_port.Failed || !m_port.isOpen())
            return false;
        const QByteArray c = waitChar(int(std::max<qint64>(1, ms - clock.elapsed())));
        if (c.isEmpty()) {
            if (!stoppedBefore && stopRequested())
                return false;   // stopped while it listened
            continue;
        }
        m_readSinceSend += 1;
        if (m_heard.size() < 200)
            m_heard += c;
        if (heard && heard->size() < MaxReplyBytes)
            *heard += c;
        if (c.at(0) == CR || c.at(0) == LF) {
            if (untilFinal && FinalAnswerOf(line) != FinalAnswer::None)
                return true;
            line.clear();
        } else if (line.size() < 400) {
            line += c;
        }
        if (m_readSinceSend > MaxReplyBytes)
            return false;
    }
    return !untilFinal;
}

void AtChannel::PauseListening(int units, QByteArray *heard)
{
    if (units <= 0)
        return;
    if (m_pauseHook)
        m_pauseHook(units * m_delayUnit);
    listen(units * m_delayUnit, false, heard);
}

bool AtChannel::ListenForFinalAnswer(QByteArray *heard, int limitSeconds)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray line;
    for (;;) {
        if (readRefused())
            return false;
        const QByteArray c = ReadCharTimed();
        if (c.isEmpty()) {
            silence("the modem's answer");
            return false;
        }
        if (heard && heard->size() < MaxReplyBytes)
            *heard += c;
        if (c.at(0) == CR || c.at(0) == LF) {
            if (FinalAnswerOf(line) != FinalAnswer::None) {
                step();
                return true;
            }
            line.clear();
        } else if (line.size() < 400) {
            line += c;
        }
        if (clock.elapsed() / 1000 > limitSeconds)
            return !fail(LinkStatus::Unexpected, LangLine(6187, "no final answer after \"%1\" within %2 s")
                                                     .arg(printable(StripLineEnds(m_lastSent)))
                                                     .arg(limitSeconds));
    }
}

QByteArray AtChannel::DrainAnswers(int quietMs, int limitMs)
{
    QByteArray drained;
    if (!m_port.isOpen() || m_port.Failed)
        return drained;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limitMs) {
        const QByteArray c = kiro::ReadCharTimed(m_port, std::max(1, quietMs));
        if (c.isEmpty())
            break;
        if (drained.size() < MaxReplyBytes)
            drained += c;
    }
    return drained;
}

void AtChannel::EndModemWork()
{
    if (!m_port.isOpen() || m_port.Failed)
        return;
    if (m_entryPending) {
        // ESC alone (no CR, on KIRO-A too): the text typed so far is thrown away.
        writeRaw(QByteArray(1, Esc));
        m_entryPending = false;
        listen(CharTimeoutMs(), true, nullptr);
    }
    DrainAnswers(std::max(m_delayUnit, 1));
}

bool AtChannel::ClearMessageEntry()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (stopRequested())
            return fail(LinkStatus::Cancelled, LangLine(6009, "cancelled"));
        if (!writeRaw(QByteArray(1, Esc)))
            return false;
        m_entryPending = false;
        listen(CharTimeoutMs(), true, nullptr);   // a modem may answer the ESC with OK
        if (!SendCommandLine(QByteArrayLiteral("AT")))
            return false;
        QByteArray answer;
        const bool final = ListenForFinalAnswer(&answer, 5);
        if (final && CountFinalAnswers(answer).ok > 0) {
            DrainAnswers(std::max(m_delayUnit, 1));
            clearStatus();
            return true;
        }
        if (m_port.Failed || !m_port.isOpen())
            return false;
        if (m_heard.isEmpty())
            break;   // a silent line: a second ESC would meet the same silence
    }
    return fail(m_heard.isEmpty() ? LinkStatus::Silent : LinkStatus::Unexpected,
                m_heard.isEmpty() ? LangLine(6188, "no answer to ESC and \"AT\": the line stayed silent")
                                  : LangLine(6189, "no \"OK\" to ESC and \"AT\"; the modem answered \"%1\"")
                                        .arg(printable(m_heard)));
}

bool AtChannel::readRefused()
{
    if (stopRequested())
        return !fail(LinkStatus::Cancelled, LangLine(6009, "cancelled"));
    if (replyTooLong())
        return !fail(LinkStatus::Unexpected,
                     LangLine(6190, "the line never stops talking: more than %1 KiB after \"%2\" (a faulty modem or line?)")
                         .arg(MaxReplyBytes / 1024)
                         .arg(printable(m_lastSent)));
    return false;
}

// Once a reply has passed its limit the readers refuse at once: a loop
// over them must stop there instead of spinning to its own time limit.
bool AtChannel::replyTooLong() const
{
    return m_readSinceSend > MaxReplyBytes;
}

bool AtChannel::silence(const char *what)
{
    if (m_port.Failed || !m_port.isOpen())
        return fail(LinkStatus::PortError,
                    LangLine(6191, "the port %1 stopped working while waiting for %2 (adapter unplugged?)")
                        .arg(m_port.deviceName(), QLatin1String(what)));
    const QString after = m_lastSent.isEmpty() ? QString() : QStringLiteral(" after \"%1\"").arg(printable(m_lastSent));
    if (m_heard.isEmpty())
        return fail(LinkStatus::Silent,
                    LangLine(6192, "no answer%1: the line stayed silent (module off, cable or port wrong?)").arg(after));
    return fail(LinkStatus::Unexpected, LangLine(6193, "unexpected answer%1: \"%2\", then silence while waiting for %3")
                                            .arg(after, printable(m_heard), QLatin1String(what)));
}

bool AtChannel::ReadLine(QByteArray &line)
{
    if (readRefused())
        return false;
    QByteArray gathered;
    for (;;) {
        const QByteArray c = ReadCharTimed();
        if (c.isEmpty())
            return silence("a line");
        const char ch = c.at(0);
        if (ch == LF)
            continue;
        if (ch == CR) {
            if (gathered.isEmpty())
                continue;
            break;
        }
        gathered += ch;
        if (gathered.size() > 64)
            break;
    }
    line = gathered;
    step();
    return true;
}

bool AtChannel::ReadLongLine(QByteArray &line)
{
    if (readRefused())
        return false;
    line.clear();
    for (;;) {
        const QByteArray c = ReadCharTimed();
        if (c.isEmpty())
            return silence("a line");
        const char ch = c.at(0);
        if (ch == LF)
            continue;
        if (ch == CR) {
            if (line.isEmpty())
                continue;
            break;
        }
        line += ch;
        if (line.size() > 160)
            break;
    }
    step();
    return true;
}

bool AtChannel::ReadRawLine(QByteArray &line)
{
    if (readRefused())
        return false;
    line.clear();
    for (;;) {
        const QByteArray c = ReadCharTimed();
        if (c.isEmpty())
            return silence("a line");
        line += c;
        if (c.at(0) == CR || line.size() > 160) {
            line.chop(1);
            break;
        }
    }
    step();
    return true;
}

bool AtChannel::ReadUntilOk(QByteArray &text)
{
    if (readRefused())
        return false;
    text.clear();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const QByteArray c = ReadCharTimed();
        if (c.isEmpty())
            return silence("\"OK\"");
        text += c;
        if (text.right(2).toLower() == "ok" || text.size() > 500 || clock.elapsed() / 1000 > 5)
            break;
    }
    step();
    return true;
}

bool AtChannel::ReadChunk(QByteArray &text)
{
    text.clear();
    while (text.size() <= 32) {
        const QByteArray c = ReadCharTimed();
        if (c.isEmpty())
            break;
        if (c.at(0) != CR && c.at(0) != LF)
            text += c;
    }
    return true;
}

bool AtChannel::ReadFrame(Frame &frame, int n, bool verify)
{
    frame = Frame();
    const int want = std::min(n + 1, int(frame.bytes.size()));
    while (frame.count < want) {
        const QByteArray c = ReadCharTimed();
        if (c.isEmpty())
            break;
        frame.bytes[size_t(frame.count++)] = quint8(c.at(0));
    }
    step();
    if (frame.count == 0)
        return silence("a controller frame");
    if (verify && !FrameChecksumOk(frame, frame.count - 1)) {
        QByteArray got(reinterpret_cast<const char *>(frame.bytes.data()), frame.count);
        return fail(LinkStatus::Unexpected,
                    LangLine(6194, "controller frame with a wrong checksum after \"%1\": %2")
                        .arg(printable(m_lastSent), QString::fromLatin1(got.toHex(' '))));
    }
    return true;
}

bool AtChannel::askController()
{
    if (!SendLine(QByteArray(1, Ctl::Query)))
        return false;
    Frame frame;
    if (!ReadFrame(frame, 3, true))
        return false;
    const QByteArray text = FrameText(frame, 0, 3);
    if (text != "PRG")
        return fail(LinkStatus::Unexpected,
                    LangLine(6195, "the module did not offer pass-through: it answered \"%1\" to \"?\"")
                        .arg(printable(text)));
    return true;
}

bool AtChannel::QueryController()
{
    if (askController())
        return true;
    if (m_status == LinkStatus::Unexpected && (m_heard.contains(CR) || m_heard.contains(LF))) {
        // Modem text where the frame should be: late answers of the session
        // before. Once they are read, "?" is asked once more.
        const QString first = m_statusText;
        DrainAnswers(std::max(m_delayUnit, 50));
        if (askController())
            return true;
        if (m_status == LinkStatus::Unexpected)
            return fail(m_status, LangLine(6196, "%1; asked again: %2").arg(first, m_statusText));
    }
    if (m_status != LinkStatus::Silent)
        return false;   // an answer, if a wrong one: the controller is listening
    // A controller left in pass-through by a session that never ended (a
    // killed program, a pulled cable) hands "?" to the modem. 0xFF, which
    // it answers in any state, brings it back; then "?" is asked once more.
    QByteArray end(1, Ctl::PassEnd);
    if (m_addsCr)
        end += CR;
    if (!writeRaw(end))
        return false;
    m_passThrough = false;
    SleepMs(HandshakePauseMs);
    bool answered = false;
    for (int i = 0; i < 64 && !answered; ++i) {   // modem bytes may come first
        const QByteArray c = ReadCharTimed();
        if (c.isEmpty())
            break;
        answered = c.at(0) == Ctl::PassEnd;
    }
    if (askController())
        return true;
    if (m_status == LinkStatus::Cancelled || m_status == LinkStatus::PortError)
        return false;
    if (answered)
        return fail(LinkStatus::Unexpected,
                    LangLine(6197, "the module answers FF but not \"?\" (controller busy or firmware fault?): %1")
                        .arg(m_statusText));
    if (m_status == LinkStatus::Silent)
        return fail(LinkStatus::Silent,
                    LangLine(6198, "no answer to \"?\" nor to FF: the line stayed silent (module off, cable or port wrong?)"));
    return fail(m_status, LangLine(6199, "no answer to \"?\"; after FF: %1").arg(m_statusText));
}

bool AtChannel::EnterPassThrough(bool writeMode)
{
    if (!QueryController())
        return false;
    if (!SendLine(QByteArray(1, writeMode ? Ctl::PassWriteMode : Ctl::PassReadMode)))
        return false;
    SleepMs(HandshakePauseMs);
    const QByteArray c = ReadCharTimed();
    if (c.isEmpty())
        return silence("the pass-through acknowledgement");
    if (c.at(0) != Ctl::PassAccepted)
        return fail(LinkStatus::Unexpected,
                    LangLine(6200, "the module refused pass-through: it answered %1 instead of FE")
                        .arg(quint8(c.at(0)), 2, 16, QChar(u'0')));
    return true;
}

bool AtChannel::LeavePassThrough()
{
    if (!m_port.isOpen() || m_port.Failed)
        return fail(LinkStatus::PortError, LangLine(6185, "the port is not open"));
    EndModemWork();
    QByteArray data(1, Ctl::PassEnd);
    if (m_addsCr)
        data += CR;
    // Sent even after a cancel: the controller must leave pass-through.
    const bool sent = writeRaw(data);
    m_passThrough = false;
    step();
    if (!sent)
        return false;
    SleepMs(HandshakePauseMs);
    // Modem bytes still on their way may come before the controller's FF.
    QByteArray c;
    for (int i = 0; i < 64; ++i) {
        c = ReadCharTimed();
        if (c.isEmpty() || c.at(0) == Ctl::PassEnd)
            break;
    }
    if (c.isEmpty())
        return silence("the end of pass-through");
    if (c.at(0) != Ctl::PassEnd)
        return fail(LinkStatus::Unexpected, LangLine(6201, "the module answered %1 to the end of pass-through")
                                                .arg(quint8(c.at(0)), 2, 16, QChar(u'0')));
    return true;
}

bool AtChannel::SendAndWaitOk(const QByteArray &command)
{
    if (!SendLine(command))
        return false;
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    bool gotAny = false;
    for (;;) {
        if (stopRequested())
            return fail(LinkStatus::Cancelled, LangLine(6009, "cancelled"));
        gotAny = ReadLine(reply) || gotAny;
        if (WaitOkFinished(reply) || clock.elapsed() / 1000 > 20 || m_port.Failed || replyTooLong())
            break;
    }
    if (reply.toLower().contains("ok")) {
        clearStatus();
        return true;
    }
    if (replyTooLong())
        return !readRefused();   // sets the status: the line never stops talking
    if (m_port.Failed)
        return silence("\"OK\"");
    if (reply.toLower().contains("error"))
        return fail(LinkStatus::Unexpected, LangLine(6150, "the modem answered \"%1\" to \"%2\"")
                                                .arg(printable(reply), printable(StripLineEnds(command))));
    if (!gotAny && m_heard.isEmpty())
        return fail(LinkStatus::Silent, LangLine(6202, "no answer to \"%1\": the line stayed silent")
                                            .arg(printable(StripLineEnds(command))));
    if (m_status == LinkStatus::PortError)
        return false;
    return fail(LinkStatus::Unexpected, LangLine(6203, "no \"OK\" to \"%1\"; the modem answered \"%2\"")
                                            .arg(printable(StripLineEnds(command)), printable(m_heard)));
}

bool AtChannel::SendAndGetReply(const QByteArray &command, QByteArray &reply, bool endOnSilence)
{
    if (!SendLine(command))
        return false;
    QElapsedTimer clock;
    clock.start();
    bool gotAny = false;
    for (;;) {
        if (stopRequested())
            return fail(LinkStatus::Cancelled, LangLine(6009, "cancelled"));
        const bool line = ReadLine(reply);
        gotAny = line || gotAny;
        if (!line && HoldsMessagePrompt(m_heard))
            return fail(LinkStatus::Unexpected,
                        LangLine(6204, "the modem answered \"%1\" with the prompt \"> \" of a message text")
                            .arg(printable(StripLineEnds(command))));
        if (!line && endOnSilence && m_heard.isEmpty())
            break;
        if (GetReplyFinished(reply, command) || clock.elapsed() / 1000 > 20 || m_port.Failed || replyTooLong())
            break;
    }
    if (reply.size() > 4 && !reply.toLower().contains("error")) {
        clearStatus();
        return true;
    }
    if (replyTooLong())
        return !readRefused();
    if (m_port.Failed)
        return silence("a reply");
    if (reply.toLower().contains("error"))
        return fail(LinkStatus::Unexpected, LangLine(6150, "the modem answered \"%1\" to \"%2\"")
                                                .arg(printable(reply), printable(StripLineEnds(command))));
    if (m_status == LinkStatus::PortError)
        return false;
    if (!gotAny && m_heard.isEmpty())
        return fail(LinkStatus::Silent, LangLine(6202, "no answer to \"%1\": the line stayed silent")
                                            .arg(printable(StripLineEnds(command))));
    return fail(LinkStatus::Unexpected, LangLine(6205, "no usable answer to \"%1\"; the modem answered \"%2\"")
                                            .arg(printable(StripLineEnds(command)), printable(m_heard)));
}

int AtChannel::ProbeModem()
{
    SendLine(QByteArrayLiteral("AT\r"));
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    while (reply.isEmpty() && clock.elapsed() / 1000 <= 3 && !stopRequested() && !m_port.Failed) {
        // The pause gives the answer time to come; a fast channel lets the
        // line reader wait for it instead (same answer, read as it arrives).
        if (!m_fastMode)
            Pause(2);
        ReadLine(reply);
    }
    return ProbeModemResult(reply);
}

void AtChannel::SendWakeLines()
{
    SendLine(QByteArray());
    SendLine(QByteArray());
    QByteArray discard;
    ReadLine(discard);
}

bool AtChannel::LineQuiet()
{
    SendWakeLines();
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    ReadLine(line);
    while (line.isEmpty() && Flags.MonitorRunning.load() && !stopRequested()
           && clock.elapsed() / 1000 <= 2 && !m_port.Failed && !replyTooLong())
        ReadLine(line);
    if (m_port.Failed)
        return fail(LinkStatus::PortError, LangLine(6050, "the port %1 stopped working").arg(m_port.deviceName()));
    if (replyTooLong())
        return !readRefused();   // anything but quiet
    if (!line.isEmpty())
        return fail(LinkStatus::Unexpected, LangLine(6206, "the line is busy: the modem sent \"%1\"").arg(printable(line)));
    clearStatus();
    return true;
}

bool AtChannel::ReadMinuteCounters(qint32 &smsMinutes, qint32 &testMinutes, CountersKnown *known)
{
    smsMinutes = 0;
    testMinutes = 0;
    qint32 prevSms = 0, prevTest = 0;
    CountersKnown seen;
    auto readCounter = [this](char command, qint32 &value, bool &valueKnown) {
        valueKnown = false;
        SendLine(QByteArray(1, command));
        // Waits for the frame, protects nothing: a fast channel reads the
        // frame as it arrives (ReadFrame ends on its fourth byte).
        if (!m_fastMode)
            Pause(3);
        Frame frame;
        if (!ReadFrame(frame, 3, false))
            return false;
        if (FrameText(frame, 0, 3) == "ERR") {
            value = 0;
        } else {
            value = qint32(quint32(frame[0]) | (quint32(frame[1]) << 8) | (quint32(frame[2]) << 16)
                           | (quint32(frame[3]) << 24));
            valueKnown = true;
        }
        return true;
    };
    for (;;) {
        bool missing = !readCounter(';', smsMinutes, seen.sms);
        missing = !readCounter('<', testMinutes, seen.test) || missing;
        if (missing || (smsMinutes == prevSms && testMinutes == prevTest) || stopRequested())
            break;
        prevSms = smsMinutes;
        prevTest = testMinutes;
    }
    if (known)
        *known = seen;
    return true;
}

} // namespace kiro
