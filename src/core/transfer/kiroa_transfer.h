#pragma once
// KIRO-A transfer: the device sequences that read a configuration out of a
// KIRO-A module (its SIM messages 2..15 and phone-book entries 1..8) and
// write one into it (messages 2..15, phone-book entries 1..100 whose number
// is filled). The record texts themselves are built and parsed by
// kiroa_records.h; the Load and Send commands around these sequences (the
// firmware probe, the ModuleOnline condition, the output questions, the
// language texts of the error boxes) are in loadsend.h.
//
// Every function works on the session's channel (KIRO-A line: the channel
// appends CR to every text) and on an image passed in by the caller: the
// reader fills a COPY that the caller swaps in only on success, the writer
// never changes the image. Each function returns a TransferOutcome that says
// whether it worked and, when not, at which step and why.
//
// Reading (ReadConfigKiroA, family 1.0 reads messages 2..4, family 1.1
// messages 2..15):
//   port, idle line, "ATH", 30 units, idle line; then per record "ATE0",
//   3 units, "at+cmgr=M", 10 units, raw lines (5 units after each) until
//   the text after the "+CMGR:" header; then per phone entry 1 unit,
//   "at+cpbr=K", 4 units, the first non-empty line; port closed.
//   A record that is missing or malformed becomes a warning naming it; a
//   module that stops answering, or a port that fails, fails the read.
//
// Writing (WriteConfigKiroA): port, idle line, "ATH", 10 units, idle line;
//   messages 2..40 deleted (each "at+cmgd=N" five times, 1 unit after
//   each); "at+cpbs=\"SM\"", 3 units; 5 units; phone entries 1..8 cleared
//   (five times, 1 unit) and the filled ones of 1..100 written (five times,
//   3 units);
//   2 units, "at+cmgf=1", 3 units; 2 units; per record 4 units and
//   StoreRecordKiroA; two wake lines; port closed. The cancel request is
//   tested between the steps. A failed store, a wrong "+CMGW:" index (record
//   r must land in message r + 2) or a failed port ends the write with the
//   step's text and how far it got; writing again completes the module.
//   The answers of the fivefold phone-book commands are read from the
//   pauses between them: an entry that got no OK is named in notWritten and
//   fails the write once the records are stored.

#include "core/link/deviceworker.h"
#include "core/model/image.h"
#include "core/transfer/kiroa_records.h"
#include "core/transfer/sequence.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kiro {

// Gauge maxima of the two sequences by family (0 for no family).
int KiroALoadGaugeMaximum(KiroAFamily family);   // 36 / 95
int KiroASendGaugeMaximum(KiroAFamily family);   // 119 / 328

// The whole-seconds limits of the waiting loops: a record's text (20), a
// phone entry (21), the answer to a stored message (20), the store prompt
// (1). Tests that do not check them shorten them; 0 restores them.
struct KiroAWaitLimits {
    int recordSeconds = 20;
    int phoneSeconds = 21;
    int storeSeconds = 20;
    int promptSeconds = 1;
};
void SetKiroAWaitLimitsForTests(const KiroAWaitLimits *limits);
KiroAWaitLimits CurrentKiroAWaitLimits();

// ---- Reading ----------------------------------------------------------------

// Reads one stored message: the text line that follows its "+CMGR:" header,
// with its leading LF, as the record parsers take it. An error line
// ("+CMS ERROR: 321" for an empty slot) is returned as it came. *heard is
// false when nothing at all came within the limit.
QByteArray ReadStoredRecordKiroA(DeviceSession &session, int messageIndex, bool *heard = nullptr);

// Reads phone-book entries 1..8 into image.Numeri[0..7].Numero; *lines
// (may be null) gets each entry's reply line as it was taken.
TransferOutcome ReadPhoneNumbersKiroA(DeviceSession &session, Tag_GlobalBuffer &image,
                                      QByteArrayList *lines = nullptr);

// The read sequence from the port on (the firmware probe is the caller's).
// image is the caller's copy; *conditionCount (may be null) gets the
// recount of the output conditions. With confirmPhoneBook the entries are
// read a second time once the records are in (each up to the modem's final
// answer, whatever the mode), and a reply that differs
// fails the read: a digit lost or changed on the line inside a number still
// makes a valid number.
TransferOutcome ReadConfigKiroA(DeviceSession &session, KiroAFamily family, Tag_GlobalBuffer &image,
                             int *conditionCount = nullptr, bool confirmPhoneBook = true);

// ---- Writing ----------------------------------------------------------------

// "at+cmgd=N" five times for N = 2..40, 1 unit after each (fast: once,
// an empty message's error counting as deleted). False with *step and
// *why when sending failed or was cancelled.
bool DeleteMessagesKiroA(DeviceSession &session, QString *step, QString *why);
// Clears entries 1..8 and writes the filled ones of 1..100 (five times
// each; fast: once, checked). False with *step and *why when sending failed.
// With notWritten (compatible mode), the answers that came during the
// pauses decide: an entry without one OK among them is named there
// ("phone-book entry 3 not written (the modem answered "ERROR" to each of
// the 5 tries)") and the sequence goes on with the next.
bool WritePhoneNumbersKiroA(DeviceSession &session, const KiroARecordSet &set, QString *step, QString *why,
                            QStringList *notWritten = nullptr);
// Stores one record as an unsent message: "at+cmgw=,,\"STO UNSENT\"", the
// prompt, the body with Ctrl-Z, then "+CMGW: <index>" and OK. The index must
// be expectedIndex (0: not checked). *why says what went wrong.
bool StoreRecordKiroA(DeviceSession &session, const QByteArray &text, int expectedIndex, QString *why);

// The write sequence from the port on (the probe and the questions are the
// caller's). The image is checked with CheckFieldsKiroA by the caller.
TransferOutcome WriteConfigKiroA(DeviceSession &session, KiroAFamily family, const Tag_GlobalBuffer &image);

// ---- Fast mode and verification ------------------------------------------------
//
// The sequences above run in the channel's mode (fastexchange.h). Fast
// read: port, idle line (a short listen), "ATH" up to its OK, idle line;
// per record "ATE0" and "at+cmgr=M" each up to the final answer; per
// phone entry "at+cpbr=K" up to the final answer; port closed. Fast write:
// the same commands as the compatible one, each sent once and checked
// ("at+cmgd=N" on an empty message may answer "+CMS ERROR", which counts as
// deleted); the pauses that wait for answers are gone.

// Reads back what a Send of image stored (messages 2..15 or 2..4, phone
// entries 1..8 and every filled entry up to 100), in a session of its own
// after the Send's, each exchange up to the modem's final answer (fast
// readers, whatever the Send's mode), and compares it record by record and
// entry by entry. ok is false when the read-back failed or anything differs;
// differences then names each record or entry in plain words.
TransferOutcome VerifyConfigKiroA(DeviceSession &session, KiroAFamily family, const Tag_GlobalBuffer &image);

} // namespace kiro
