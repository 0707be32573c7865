#pragma once
// KIRO-G transfer: the device sequences that read a configuration out of a
// KIRO-G module (its phone book and the messages of the modem memory "ME")
// and write one into it, all in pass-through to a MOTOROLA modem. The record
// texts, the directory and the phone-book layout are kirog_records.h; the
// Load and Send rows of the command dispatch (LoadKiroG, SendKiroG) wrap
// these sequences into a LoadSendResult.
//
// The pieces KIRO-I shares (phone-book and message listings, storing a
// message, the directory, clearing and writing phone entries) are declared
// here too and used by kiroi_transfer.h.
//
// Images: the reader fills the caller's COPY, which the caller swaps in only
// on success (a failed or cancelled Load leaves the current image as it
// was; there is no separate restore copy to fall back on). The writer works
// on its own copy too: the send-time check advances the periodic times and
// the phone labels become the ones actually stored; both come back in
// LoadSendResult.image with imageChanged.
//
// Read (ReadConfigKiroG): port; handshake 0xC3 and identification; maker
// must be MOTOROLA; "AT" probe; "AT+CPBR=1,200"; "AT" probe; "AT+CMGL=ALL";
// the records found through the directory are parsed (a wrong checksum is
// parsed anyway and reported as a warning); 0xFF; port closed.
//
// Write (WriteConfigKiroG): field checks and send-time check before the
// port; "=" status (programming locked: text 601/612); "8" readiness;
// handshake 0xCC and identification; phone book: "AT+CPBS=\"ME\"", entries
// 1..21 and 101..199 cleared, "at+cpbw=?" text length, numbers and centres;
// records: "AT+CPMS=\"ME\"", SIM identity ("AT+CRSM=176,242"), "AT+CMGD=1,4"
// (must be acknowledged), each non-empty slot stored with "AT+CMGW=" (its
// "+CMGW:" index must be a new positive one), directory entries 1..25;
// always "AT+MIPCLOSE=1", "AT+MIPCALL=0", the clock, "AT+CPMS=\"MT\""; 0xFF.
//
// Every way out of pass-through sends 0xFF (the device worker does it once
// more should a path miss it).

#include "core/link/deviceworker.h"
#include "core/link/identify.h"
#include "core/model/image.h"
#include "core/transfer/fastexchange.h"
#include "core/transfer/loadsend.h"
#include "core/transfer/transfer_records.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace kiro {

// How a KIRO-G or KIRO-I sequence ended.
struct KiroGIOutcome {
    bool ok = true;
    LinkStatus status = LinkStatus::Ok;
    int errorText = 0;        // language text of the box (122, 123, 236, 237, 506, 601, 611), 0 for none
    QString step;             // the step that failed, in plain words
    QString detail;           // why
    QString progress;         // how far a write got
    QStringList warnings;     // read: records missing, malformed or with a wrong checksum
    int recordsDone = 0;      // records parsed or stored
    int recordsTotal = 0;     // records found or to store
    int phoneEntries = 0;     // phone entries read or written
    QStringList differences;  // write with verify: what the module holds otherwise, in plain words
    bool verified = false;    // write: read back and found as sent
};

// Gauge maxima.
constexpr int KiroGLoadGauge = 168;
constexpr int KiroGSendGauge = 582;

// ---- Shared pieces (KIRO-G and KIRO-I) -------------------------------------------------

// Sends the listing command ("AT+CPBR=1,200\r") and keeps each "+CPBR:"
// line (at most PhonebookListMax) until the line goes quiet. Another line
// holding "error" fails it (*why says so).
bool ReadPhonebookListing(DeviceSession &session, const QByteArray &command, std::vector<stRecAgenda> &entries,
                          QString *why);
// "AT+CMGL=ALL\r": each "+CMGL:" header and the line after it (at most
// MessageListMax) until the line goes quiet; an error line fails it.
bool ReadMessageListing(DeviceSession &session, std::vector<stSms> &messages, QString *why);

// Clears phone entries first..last ("at+cpbw=N\r", each acknowledged).
bool ClearPhoneEntries(DeviceSession &session, int first, int last, QString *why);
// "at+cpbw=?\r" and the text length of its reply line (20 when unreadable).
int ReadPhonebookTextLength(DeviceSession &session);
// Writes the entries in order (each acknowledged); a write with a
// numeriIndex stores its label back into image. *done counts the writes made.
bool WritePhoneEntries(DeviceSession &session, const std::vector<PhonebookWrite> &writes, Tag_GlobalBuffer &image,
                       int *done, QString *why);

// Stores one text as a message: "AT+CMGW=\r", the prompt ">", the text and
// Ctrl-Z, the "+CMGW: n" reply and then "OK". *index gets n (-1 when the
// reply holds no number).
bool StoreMessage(DeviceSession &session, const QByteArray &text, qint32 *index, QString *why);
// Fast mode: command ("AT+CMGW=\r", "AT+CMGW=2\r") up to the prompt, the
// text and Ctrl-Z up to the final answer; *index from "+CMGW: n" (-1 when
// there is none). An error answer is tried again (3 tries in all).
bool StoreMessageFast(DeviceSession &session, const QByteArray &command, const QByteArray &text, qint32 *index,
                      QString *why);
// Stores every non-empty slot (pauseUnits before the first) and, when all
// were stored, writes the directory. Each index must be positive and not
// given before (the directory points at it). *stored counts the slots stored.
bool StoreSlotsWithDirectory(DeviceSession &session, SlotArray &slotArray, int pauseUnits, int *stored, QString *step,
                             QString *why);

// The read-back check of a MOTOROLA layout (KIRO-G, KIRO-I): lists the
// phone book ("AT+CPBR=1,200\r") and the messages, and compares every
// write (numbers, labels, directory) and every stored slot (found by its
// Indice). False when the read failed (*why) or anything differs
// (*differences, one plain-words line each, and *why summing them up).
bool VerifyMotorolaKiroGI(DeviceSession &session, const std::vector<PhonebookWrite> &writes,
                          const SlotArray &slotArray, QStringList *differences, QString *why);
// The phone-book part of the check: each write against the entries read.
void ComparePhonebookWrites(const std::vector<PhonebookWrite> &writes, const std::vector<stRecAgenda> &entries,
                            QStringList *differences);
// The plain-words sum of the differences for a failure's detail.
QString DifferencesSummary(const QStringList &differences);
// The listed messages by their index ("+CMGL: n,..."); the first of a
// repeated index counts, an unreadable header is left out.
std::map<int, const stSms *> ListedMessagesByIndex(const std::vector<stSms> &messages);

// Leaves pass-through (0xFF) when it may be on and closes the port.
void EndModuleSession(AtChannel &channel);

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
KiroGIOutcome TransferFailure(AtChannel &channel, DeviceSession &session, int text, const QString &step,
                              const QString &detail);
// How far a write got when storing the records failed: stored of total
// records stored, the directory not complete.
QString StoredRecordsProgress(int stored, int total);
// The closing counts of a read: the records found and parsed, the phone
// entries read.
void CountReadRecords(KiroGIOutcome &o, const SlotTexts &texts, const SlotsParseReport &report, int phoneEntries);

// ---- KIRO-G ----------------------------------------------------------------------------

// image: the caller's copy (start from ResetImage for a fresh Load);
// data: the identification found.
KiroGIOutcome ReadConfigKiroG(DeviceSession &session, Tag_GlobalBuffer &image, TDatiModulo &data,
                              const TransferOptions &options = {});
// image: a copy already checked and advanced (the caller's); gets the labels stored.
// options.verifies(): the phone book and the messages are read back before
// pass-through ends and compared entry by entry and record by record.
KiroGIOutcome WriteConfigKiroG(DeviceSession &session, Tag_GlobalBuffer &image, TDatiModulo &data,
                               const TransferOptions &options = {});

// The dispatch rows.
LoadSendResult LoadKiroG(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &ui);
LoadSendResult SendKiroG(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &ui);

// The module data of the last KIRO-G or KIRO-I Load or Send (identification,
// and for a KIRO-G Send the SIM identity in IdSimGprs, which remote
// programming uses). The job fills it on the device thread; the window
// thread copies it into Dati_Modulo once the job has finished.
TDatiModulo LastTransferModuleData();
void SetLastTransferModuleData(const TDatiModulo &data);

// Shared by the KIRO-G and KIRO-I rows: a LoadSendResult from an outcome.
void ApplyOutcome(LoadSendResult &result, const KiroGIOutcome &outcome);

// The sequence a KIRO-G or KIRO-I row runs (ReadConfigKiroG, WriteConfigKiroI...).
using KiroGISequence = KiroGIOutcome (*)(DeviceSession &session, Tag_GlobalBuffer &image, TDatiModulo &data,
                                         const TransferOptions &options);
// The opening of every row: the result holds the request's firmware, image
// and condition count; skipped is set when another device job is running,
// and the row then returns it as it is.
LoadSendResult StartKiroGIResult(const LoadSendRequest &request);
// A whole Load row: `read` fills a copy of the request's image on a channel
// set to deviceType; the copy is taken only when the read succeeded.
LoadSendResult LoadKiroGI(DeviceSession &session, const LoadSendRequest &request, int deviceType, KiroGISequence read);
// Fills r for a configuration the field check refused (nothing is sent);
// false when there is no problem.
bool RefuseFieldProblem(LoadSendResult &r, const std::optional<RecordFieldProblem> &problem);
// The end of a Send row, once every check passed: `write` sends image (the
// row's checked copy) on a channel set to deviceType; r gets the outcome and
// the image as written.
void FinishSendKiroGI(DeviceSession &session, const LoadSendRequest &request, LoadSendResult &r,
                      Tag_GlobalBuffer &image, int deviceType, KiroGISequence write);

} // namespace kiro
