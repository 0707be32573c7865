#pragma once
// The AT command channel: the primitives every exchange with the module is
// built on. Controller commands (single bytes answered by 3-byte frames with
// an additive checksum, and the pass-through handshake) and AT command lines
// to the modem share one serial line.
//
// An AtChannel works on one TComm and is created and used on one thread
// (the device worker's). Every primitive blocks that thread and reports by
// its result; after a failure status() and statusText() say what happened:
// a silent line, an answer that was not the one expected, a cancelled
// exchange or a port that failed. Pauses are multiples of the delay unit
// (the TimeOut setting, ms); every awaited byte waits at most the character
// time-out (2 s). Waiting loops with a limit of L seconds end after L + 1
// whole seconds.

#include "core/link/comm.h"
#include "core/link/linkui.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <functional>

namespace kiro {

enum class LinkStatus {
    Ok,
    Silent,       // nothing came within the time allowed
    Unexpected,   // the module or modem answered, but not what was expected
    Cancelled,    // the user cancelled, or the program is closing
    PortError,    // the port could not be opened or stopped working (unplugged adapter)
};

// Controller command bytes.
namespace Ctl {
constexpr char Query = '?';
constexpr char PassReadMode = char(0xC3);
constexpr char PassWriteMode = char(0xCC);
constexpr char PassAccepted = char(0xFE);
constexpr char PassEnd = char(0xFF);
}

// A controller reply: up to 101 bytes, zero-filled before each read.
struct Frame {
    std::array<quint8, 101> bytes{};
    int count = 0;   // bytes read
    quint8 operator[](int i) const { return bytes[size_t(i)]; }
};

// Pure helpers (no I/O).
// The sum of bytes 0 to k - 1, modulo 256, equals byte k.
bool FrameChecksumOk(const Frame &frame, int k);
// Bytes start .. start + count - 1 that are 32 or above, blanks trimmed.
QByteArray FrameText(const Frame &frame, int start, int count);
// The command as the modem echoes it: CR and LF removed.
QByteArray StripLineEnds(const QByteArray &text);
// Does SendAndWaitOk stop on this reply? (contains "ok" or "error", any case)
bool WaitOkFinished(const QByteArray &reply);
// Does SendAndGetReply stop on this reply? (longer than 4 and not the echo)
bool GetReplyFinished(const QByteArray &reply, const QByteArray &command);
// ProbeModem's result for the reply gathered: 1 none, 0 "OK", 2 anything else.
int ProbeModemResult(const QByteArray &reply);

// How a fast exchange ended: on "OK", on an error result ("ERROR",
// "+CMS ERROR: n", "+CME ERROR: n"), on the "> " prompt of a message
// store, or with no final answer (silence, port failure, cancel).
enum class FinalAnswer { None, Ok, Error, Prompt };

// What the modem sent up to its final answer. lines holds each line
// without CR and LF, empty lines left out, except that the line right after
// a "+CMGR:" or "+CMGL:" header is the message text, kept as it came
// (empty text included, its leading LF kept, never taken for a final
// answer even when it reads "OK").
struct ModemAnswer {
    FinalAnswer kind = FinalAnswer::None;
    QList<QByteArray> lines;
    QByteArray finalLine;   // the line that ended it ("OK", "+CMS ERROR: 321", ">")
    bool heard = false;     // any byte came
    bool ok() const { return kind == FinalAnswer::Ok; }
};
// Is this line (CR and LF removed) a final result code?
FinalAnswer FinalAnswerOf(const QByteArray &line);
// Does what a modem sent hold the prompt of a message entry ("> " at the
// start of a line)? A modem still taking a message text answers every CR
// with it.
bool HoldsMessagePrompt(const QByteArray &heard);
// The final answer lines ("OK", errors) in what a modem sent.
struct FinalAnswerCount {
    int ok = 0;
    int error = 0;
    QByteArray lastError;   // the last error line
};
FinalAnswerCount CountFinalAnswers(const QByteArray &heard);
// Whether bytes heard on a KIRO-A line hold what only a controller sends
// (binary frames: control bytes other than CR and LF); a KIRO-A modem
// answers in text.
bool ControllerFramesIn(QByteArrayView bytes);

class AtChannel
{
public:
    explicit AtChannel(TComm &port, LinkUi *ui = nullptr);
    AtChannel(const AtChannel &) = delete;
    AtChannel &operator=(const AtChannel &) = delete;

    TComm &port() { return m_port; }
    LinkUi *ui() const { return m_ui; }
    void setUi(LinkUi *ui) { m_ui = ui; }

    // The device type decides whether SendLine appends CR (the model's
    // channelAddsCr); starts as the current customer's.
    int deviceType() const { return m_deviceType; }
    void setDeviceType(int tipoCentrale);
    bool addsCr() const { return m_addsCr; }
    // The delay unit in ms; starts as the TimeOut setting.
    int delayUnit() const { return m_delayUnit; }
    void setDelayUnit(int ms) { m_delayUnit = ms > 0 ? ms : 1; }

    // The character time-out (2000 ms). Tests that do not check the 2-s
    // limit itself shorten it; 0 restores it.
    static void SetCharTimeoutForTests(int ms);
    static int CharTimeoutMs();

    // Called once per line sent or read while the ProgressActive flag is set.
    void setProgressCallback(std::function<void()> step) { m_progress = std::move(step); }
    // Called with the length of every Pause before it is slept (the time-left estimate).
    void setPauseCallback(std::function<void(int ms)> pause) { m_pauseHook = std::move(pause); }

    // The first bytes that came since the last write (for messages and for
    // telling what kind of answer came).
    QByteArray heardSinceSend() const { return m_heard; }

    LinkStatus status() const { return m_status; }
    QString statusText() const { return m_statusText; }
    void clearStatus();

    // Pauses of k delay units (cut short once the user cancelled or the
    // program is closing), and fixed pauses.
    void Pause(int units);
    static void SleepMs(int ms);

    // Opens the port when it is closed; on failure warns with text 119 and
    // the reason, and returns false. DTR is cleared in every case.
    bool EnsurePortOpen();
    void ClosePort();

    // Sending. SendLine appends CR on KIRO-A and to an empty text, flushes
    // the input and writes. Refused (false, Cancelled) once the user
    // cancelled or the program is closing.
    bool SendLine(const QByteArray &text);
    // A command ending in one CR on every model: SendLine, with the CR
    // added here where the channel does not add it.
    bool SendCommandLine(const QByteArray &command);
    // SendLine for the first commands of a KIRO-A session, where the line
    // may lead to a controller instead of a modem: text up to and with its
    // "=" goes first, and the first bytes that come back are looked at
    // before the rest is sent. A controller answers "=" with its status
    // frame and would take the digit after it for an output command, so
    // then the rest is not sent: false with *controller set (the frame is
    // in heard()). A modem gets the same bytes as from SendLine, with at
    // most a short pause after the "=" when it sends nothing back.
    bool SendLineUnlessController(const QByteArray &text, bool *controller);
    bool SendMessageBody(const QByteArray &text);

    // One byte, or empty after the character time-out, or at once when a
    // stop (Ctrl+C, Cancel) is asked for while it waits.
    QByteArray ReadCharTimed();

    // Line readers. Each refuses (false) once the user cancelled, and once
    // more than 256 KiB came after the last command (a line that never
    // stops talking); each line is cut at its length.
    bool ReadLine(QByteArray &line);        // cut at 65; line untouched on silence
    bool ReadLongLine(QByteArray &line);    // cut at 161; partial text kept on silence
    bool ReadRawLine(QByteArray &line);     // LF kept; ends at CR or beyond 160
    bool ReadUntilOk(QByteArray &text);     // until "ok", 500 characters or 5 s
    bool ReadChunk(QByteArray &text);       // up to 33 characters other than CR/LF; always true
    bool ReadFrame(Frame &frame, int n, bool verify);

    // "?" answered by the frame "PRG": the start of every controller
    // session. When "?" gets no answer at all it sends 0xFF (which a
    // controller left in pass-through answers) and asks once more; a failure
    // then tells a module that answers FF from a silent line.
    bool QueryController();

    // Pass-through to the modem (KIRO-I, KIRO-G): QueryController, then the mode byte.
    bool EnterPassThrough(bool writeMode);
    bool LeavePassThrough();
    // True from the moment a mode byte was sent until 0xFF was sent.
    bool passThroughMayBeOn() const { return m_passThrough; }
    // Sends 0xFF whatever the cancel state, so the controller leaves
    // pass-through; used on every exit path of a controller session.
    // pauseMs is the wait before the controller's echo is read (and dropped).
    // Before it, a pending message entry is cancelled and what the modem
    // still sends is read (EndModemWork).
    void ReleaseLine(int pauseMs = 200);

    // Message entry: from a store or send command ("+CMGW", "+CMGS") until
    // the text's Ctrl-Z or an ESC the modem may be taking a message text, in
    // which every later command would become part of it.
    bool messageEntryMayBeOn() const { return m_entryPending; }
    // The modem refused the store command: no message entry is pending.
    void noteMessageEntryRefused() { m_entryPending = false; }
    // What every session does before it lets the module go (0xFF, or the
    // port closed on KIRO-A): a pending message entry is ended with ESC
    // (nothing is stored) and the modem's answer read, then the answers the
    // modem still sends are read until the line is quiet for a delay unit,
    // so that none is left for the next session. Ignores the cancel
    // request; nothing is sent when no entry is pending.
    void EndModemWork();
    // A modem met in message entry (a program killed while it stored a
    // message left it there): ESC, then "AT" and its answer read up to OK,
    // at most twice. True when the modem answered OK. Sent only when
    // a session's first command met the prompt or no answer at all; a line
    // that stays silent through the first try is not tried again.
    bool ClearMessageEntry();
    // Reads and drops what the line still sends until it has been quiet for
    // quietMs (at most limitMs in all). Ignores the cancel request. Returns
    // what came.
    QByteArray DrainAnswers(int quietMs, int limitMs = 2000);
    // A pause of units delay units during which what the modem sends is
    // kept (appended to *heard) instead of being left to the flush of the
    // next command: the answers of the commands a sequence sends without
    // waiting. The pause is as long as Pause(units).
    void PauseListening(int units, QByteArray *heard);
    // Reads on until a final answer line ("OK", an error) has come or the
    // line stays silent for the character time-out, at most limitSeconds in
    // all; what came is appended to *heard. True when a final answer came.
    bool ListenForFinalAnswer(QByteArray *heard, int limitSeconds = 20);

    // AT command operations.
    bool SendAndWaitOk(const QByteArray &command);
    // The reply line (longer than 4, not the echo) within 20 s. A modem
    // that answers with the prompt of a message text fails it at once; with
    // endOnSilence a line that stays silent for the character time-out
    // after the command ends it (the first command of a session, where a
    // modem that hears nothing is not worth 20 s).
    bool SendAndGetReply(const QByteArray &command, QByteArray &reply, bool endOnSilence = false);
    int ProbeModem();
    void SendWakeLines();
    bool LineQuiet();
    // The controller's two minute counters (periodic SMS, test report); a
    // counter that answered "ERR" or nothing reads 0 and, when known is
    // given, leaves its flag false.
    struct CountersKnown {
        bool sms = false;
        bool test = false;
    };
    bool ReadMinuteCounters(qint32 &smsMinutes, qint32 &testMinutes, CountersKnown *known = nullptr);
    // The first bytes that came since the last line was sent.
    QByteArray heard() const { return m_heard; }

    // Sets the status (for operations built on the primitives); returns false.
    bool fail(LinkStatus status, const QString &text);

    // Fast exchanges (atfast.cpp). In fast mode the transfers end each
    // exchange on the modem's final answer instead of fixed pauses and
    // silences; the primitives above behave as always.
    bool fastMode() const { return m_fastMode; }
    void setFastMode(bool on) { m_fastMode = on; }
    // Reads what the modem sends until its final answer (promptEnds: also
    // the "> " prompt), each byte waiting at most the character time-out,
    // the whole at most limitSeconds. Sets the status on a missing answer.
    ModemAnswer ReadModemAnswer(bool promptEnds, int limitSeconds = 20);
    // SendLine, then ReadModemAnswer.
    ModemAnswer Exchange(const QByteArray &command, bool promptEnds = false);
    // Listens for quietMs: false (status set) when anything but line ends
    // came, or the port failed.
    bool WaitQuiet(int quietMs);

private:
    bool stopRequested() const;
    bool askController();
    bool readRefused();
    bool replyTooLong() const;
    void step();
    bool writeRaw(const QByteArray &data);
    // Reads for at most ms; stops early after a final answer line when
    // untilFinal, and (false) when a stop is asked for while it reads; a
    // stop asked for before it began does not shorten it (the session's own
    // ending listens in full). What came is appended to *heard.
    bool listen(int ms, bool untilFinal, QByteArray *heard);
    // One byte within ms, waited for in slices so that a stop asked for
    // meanwhile ends the wait (empty) at once.
    QByteArray waitChar(int ms);
    bool silence(const char *what);
    static int wholeSecondsSince(qint64 startMs);

    TComm &m_port;
    LinkUi *m_ui = nullptr;
    int m_deviceType;
    bool m_addsCr = false;
    int m_delayUnit;
    std::function<void()> m_progress;
    std::function<void(int)> m_pauseHook;
    LinkStatus m_status = LinkStatus::Ok;
    QString m_statusText;
    QByteArray m_lastSent;   // the last text sent, for messages
    QByteArray m_heard;      // what came since it was sent (first bytes), for messages
    bool m_passThrough = false;
    bool m_entryPending = false;  // a store or send command went out, its text did not
    qint64 m_readSinceSend = 0;   // bytes read since the last write
    bool m_fastMode = false;
};

// Pauses units delay units in compatible mode only (a pause that waits for
// an answer fast mode reads instead).
void PauseUnlessFast(AtChannel &channel, int units);

// Fast mode only: reads the rest of an answer whose first lines a
// compatible primitive took (SendAndGetReply stops at the reply line; its
// "OK" follows), so that the next exchange does not take that "OK" for its
// own. The compatible sequences wait a pause there instead.
void FinishPendingAnswer(AtChannel &channel);

} // namespace kiro
