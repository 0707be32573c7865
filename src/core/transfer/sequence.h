#pragma once
// What every transfer sequence (KIRO-A, KIRO-I, KIRO-G) is made of besides
// its commands: how it ends (TransferOutcome), how a failed step is
// described, and how the module is let go. The commands themselves and the
// two modes are fastexchange.h; the step texts transfersteps.h.

#include "core/link/deviceworker.h"
#include "core/link/identify.h"
#include "core/transfer/fastexchange.h"
#include "core/transfer/transfersteps.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kiro {

// The boxes of the KIRO-I and KIRO-G sequences' common failures, and how
// long a reply is waited for.
// texts: 122 123 4500
constexpr int TextModuleLoadFailed = 122;
constexpr int TextModuleSendFailed = 123;
constexpr int TextNotAsSent = 4500;   // a read-back found the module otherwise
constexpr int ReplyWaitSeconds = 20;

// How a sequence ended.
struct TransferOutcome {
    bool ok = true;
    LinkStatus status = LinkStatus::Ok;
    // KIRO-I, KIRO-G: the language text of the box (122, 123, 236, 237,
    // 506, 601, 611), 0 for none. KIRO-A: the command layer picks its text.
    int errorText = 0;
    // KIRO-A: the port could not be opened or the line was not idle: the
    // module is not there for the PC (the command clears ModuleOnline and
    // shows its "does not answer" text).
    bool lineNotReady = false;
    QString step;             // the step that failed, in plain words: "storing record 5 of 14 (message 7)"
    QString detail;           // why, in plain words (the channel's status text)
    QString progress;         // how far a write got
    QStringList warnings;     // read: records and entries the module does not hold; write: what was
                              // done but not as asked (the module clock not set)
    QStringList differences;  // write with verify: what the module holds otherwise, in plain words
    QStringList notWritten;   // write: entries or records the modem did not acknowledge, in plain words
    bool verified = false;    // write: read back and found as sent
    int recordsDone = 0;      // records read, parsed or stored
    int recordsTotal = 0;     // records found or to store
    int phoneEntries = 0;     // phone entries read or written
    int phonebookLabel = 0;   // write: the label length the module reported (0: not asked)
    int otherModel = 0;       // read: the device code of the model the store shows, when not the one loading
    bool alreadyHeld = false; // changes only: nothing differed, nothing was written
    QStringList moduleChanged; // changes only: fields where the module differs from the Load it was edited from

    // step: detail (progress)
    QString message() const;
};

// True when the port has failed or is no longer open.
bool TransferPortGone(AtChannel &channel);
// Why a channel primitive failed: the channel's status text, or fallback
// when it has none.
QString TransferReason(AtChannel &channel, const QString &fallback = QString());
// Sets *why (when given) to text and returns false: `return
// TransferRefuse(why, ...)` ends a step that failed.
bool TransferRefuse(QString *why, const QString &text);
// The outcome of a failed step: Cancelled (no box) when the session was
// cancelled; otherwise the channel's status (PortError when the port is
// gone, Unexpected when the channel holds none) with box text `text`.
TransferOutcome TransferFailure(AtChannel &channel, DeviceSession &session, int text, const QString &step,
                                const QString &detail);

// The failure of a Load whose store shows another model (OtherModelOfStore):
// nothing of it is taken. The session is not ended here.
TransferOutcome OtherModelFailure(int otherModel, const QString &why);

// A modem line in messages: printable ASCII as it is, CR as "<CR>", LF
// left out, other bytes as "<hex>"; at most its first 60 bytes.
QString ShownLine(const QByteArray &bytes);

// How far a write got when storing the records failed: stored of total
// records stored, the directory not complete.
QString StoredRecordsProgress(int stored, int total);
// The plain-words sum of a read-back's differences for a failure's detail.
QString DifferencesSummary(const QStringList &differences);

// After IdentifyModem: the modem gave no maker because it did not answer
// AT+CGMI (a silent or hung-up line, a modem that could not be cleared of
// a message text); the channel's status text says so. Such a modem is
// named as not answering, never as an unsupported one.
bool ModemSilentAtIdentification(AtChannel &channel, const TDatiModulo &data);

// The read-back after a Send reads the way fast mode does (each listing up
// to the modem's final answer), whatever mode the Send ran in:
//     ScopedFastMode fast(channel);
class ScopedFastMode
{
public:
    explicit ScopedFastMode(AtChannel &channel) : m_channel(channel), m_was(channel.fastMode())
    {
        channel.setFastMode(true);
    }
    ~ScopedFastMode() { m_channel.setFastMode(m_was); }
    ScopedFastMode(const ScopedFastMode &) = delete;
    ScopedFastMode &operator=(const ScopedFastMode &) = delete;

private:
    AtChannel &m_channel;
    bool m_was;
};

// The controller's word before a KIRO-G write: the "=" status frame (bit 1 of its
// second byte: programming locked; a missing frame counts as status 0) and
// the "8" readiness (a KIRO-G module programs anyway: only the exchange
// counts). Failed: cancelled or the port gone; *step names the exchange.
enum class KiroGWriteStatus { Ready, Locked, Failed };
KiroGWriteStatus CheckWriteStatusKiroG(DeviceSession &session, QString *step);
QString KiroGRefusesProgramming();   // "the module refuses programming"

// The same check as a write's first step: nothing when the module may be
// written, else how the write ends, made by its own stop(text, step, detail)
// (lockedText for a locked module, failedText for a failed exchange).
template <class Stop>
std::optional<TransferOutcome> RefuseUnlessKiroGWritable(DeviceSession &session, int failedText, int lockedText, Stop stop)
{
    QString step;
    switch (CheckWriteStatusKiroG(session, &step)) {
    case KiroGWriteStatus::Ready:
        return std::nullopt;
    case KiroGWriteStatus::Failed:
        return stop(failedText, step, TransferReason(session.channel()));
    case KiroGWriteStatus::Locked:
        break;
    }
    TransferOutcome o = stop(lockedText, step, KiroGRefusesProgramming());
    o.status = LinkStatus::Unexpected;
    return o;
}

// Lets the module go: a pending message entry ended and the modem's late
// answers read (AtChannel::EndModemWork), 0xFF when pass-through may be on,
// the port closed.
void EndModuleSession(AtChannel &channel);

} // namespace kiro
