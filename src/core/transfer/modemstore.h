#pragma once
// The modem's phone book and message store as the KIRO-I and KIRO-G
// sequences use them, in pass-through, with either maker's layout
// (motorola_layout.h, ericsson_layout.h): listing the phone book and the
// messages, clearing and writing phone entries, storing a message in fast
// mode, and comparing what was read back with what was written. Each
// function works in the channel's mode (fastexchange.h).

#include "core/link/deviceworker.h"
#include "core/model/image.h"
#include "core/transfer/nothingheld.h"
#include "core/transfer/sequence.h"
#include "core/transfer/transfer_records.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace kiro {

// Sends the listing command ("AT+CPBR=1,200\r") and keeps each "+CPBR:"
// line (at most PhonebookListMax) until the line goes quiet. Another line
// holding "error" fails it (*why says so); so does a listing that does not
// end with the modem's "OK".
bool ReadPhonebookListing(DeviceSession &session, const QByteArray &command, std::vector<stRecAgenda> &entries,
                          QString *why);
// The phone book listed once more (command as for ReadPhonebookListing)
// after a Load read it as entries: a digit lost or changed on the line
// inside a number or a label leaves a line that still reads as a valid
// entry, and only a second listing shows it. The second listing ends on
// the modem's final answer whatever the mode. False with *why when the
// listing failed or a line differs (the first one that does, both readings).
bool ConfirmPhonebookListing(DeviceSession &session, const QByteArray &command,
                             const std::vector<stRecAgenda> &entries, QString *why);
// Why a phone book read twice fails a Load: the first reply that differs,
// as read the first and the second time.
QString PhonebookReadsDiffer(const QByteArray &first, const QByteArray &second);
// The listing of a modem's layout ("AT+CPBR=1,200\r" MOTOROLA, "AT+CPBR=1,100\r"
// ERICSSON) confirmed; *failure (box text `text`) names the step otherwise.
bool ConfirmLayoutPhonebook(DeviceSession &session, ModemLayout layout, const std::vector<stRecAgenda> &entries,
                            int text, TransferOutcome *failure);
// "AT+CMGL=ALL\r": each "+CMGL:" header and the line after it (at most
// MessageListMax) until the line goes quiet; an error line fails it.
bool ReadMessageListing(DeviceSession &session, std::vector<stSms> &messages, QString *why);
// The same with the listing command given (a KIRO-A line, whose channel ends
// each command itself, sends "AT+CMGL=ALL").
bool ReadMessageListing(DeviceSession &session, const QByteArray &command, std::vector<stSms> &messages,
                        QString *why);

// Clears phone entries first..last ("at+cpbw=N\r", each acknowledged).
bool ClearPhoneEntries(DeviceSession &session, int first, int last, QString *why);
// "at+cpbw=?\r" and the text length of its reply line (20 when unreadable).
int ReadPhonebookTextLength(DeviceSession &session);
// Writes the entries in order (each acknowledged); a write with a
// numeriIndex stores its label back into image. *done counts the writes made.
bool WritePhoneEntries(DeviceSession &session, const std::vector<PhonebookWrite> &writes, Tag_GlobalBuffer &image,
                       int *done, QString *why);

// Fast mode, every model (KIRO-A too): command ("AT+CMGW=\r", "AT+CMGW=2\r",
// "at+cmgw=,,\"STO UNSENT\"") up to the prompt, the text and Ctrl-Z up to
// the final answer; *index from "+CMGW: n" (-1 when there is none). An
// error answer is tried again (3 tries in all); a missing answer may hide a
// stored message and ends the store.
bool StoreMessageFast(DeviceSession &session, const QByteArray &command, const QByteArray &text, qint32 *index,
                      QString *why);

// Compatible mode: the store command (its prompt ">" read as one chunk),
// then the text and Ctrl-Z, whose reply line comes back in *reply. False
// with *why: a missing prompt is named with the command, then consequence
// when given, else what the modem answered instead.
bool SendMessageText(DeviceSession &session, const QByteArray &command, const QByteArray &text, QByteArray *reply,
                     QString *why, const QString &consequence = QString());

// The phone-book part of a read-back: each write against the entries read.
void ComparePhonebookWrites(const std::vector<PhonebookWrite> &writes, const std::vector<stRecAgenda> &entries,
                            QStringList *differences);
// The listed messages by their index ("+CMGL: n,..."); the first of a
// repeated index counts, an unreadable header is left out.
std::map<int, const stSms *> ListedMessagesByIndex(const std::vector<stSms> &messages);

// The read-back of a Send, once the Send's session has let the module go:
// a session of its own (the port, the handshake in read mode), the checks
// of `compare` made with fast exchanges (each listing up to the modem's
// final answer), the module let go again. Nothing is written. On success
// out.verified is set; otherwise out becomes the failure: text 4500 with
// out.differences when the module holds otherwise, 123 when it could not be
// read back (the counts and warnings of out kept).
using ReadBackCompare = std::function<bool(DeviceSession &session, QStringList *differences, QString *why)>;
void ReadBackAfterSend(DeviceSession &session, const ReadBackCompare &compare, TransferOutcome &out);

// The records a Load could not read (refused, or a checksum that does not
// match), for a failure's detail.
QString UnreadRecords(const SlotsParseReport &report);

// The end of a read, once the texts are parsed: a plain warning for each
// kind of settings (slotKind of the record slot 0..lastRecord) the module
// did not hold, each kind once; the parse problems, the records found and
// parsed and the phone entries read.
void FinishRead(TransferOutcome &o, const SlotTexts &texts, const SlotsParseReport &report, int phoneEntries,
                int lastRecord, SettingsKind (*slotKind)(int));

} // namespace kiro
