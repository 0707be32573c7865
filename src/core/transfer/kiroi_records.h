#pragma once
// KIRO-I configuration records. The record language is the KIRO-G one
// (kirog_records.h) with seven inputs, fourteen event rows (keys A..H), an IP
// record without the V:, C:, D:, M: and U: items, no R and S records and no
// checksums. Pure functions: no port, no globals; "now" is passed in.
//
// Slots (25, 17 used)
//   0 O record, 1 input record (A..G), 2 IP record, 3 event record (A..H)
//   4 + 2i  activation text of input i + 1 (i = 0..6)
//   5 + 2i  restore text of input i + 1 (i = 0..5)
// Where they are kept depends on the modem's maker:
//   MOTOROLA  messages anywhere in the store, found through the phone-book
//             directory (memory "MT") entries 1..25: number = message index,
//             text "PX" + (slot + 1); numbers at 101..195, centres at
//             196..199, labels cut to the modem's text length.
//   ERICSSON  message n holds slot n - 1 (all 25 written, empty ones too, so
//             that the indexes line up); numbers at 1..95, centres at 96..99,
//             labels whole; no directory.
//   Both      phone entry 100: number = minutes until the first periodic SMS
//             (6 digits) + minutes until the first test report (6 digits),
//             text "#" + Opzioni.CodUscSms.
//
// How the Load sequence uses this
//   before the handshake: ApplyMinuteCountersKiroI(image, <SMS minutes>, <test minutes>, now)
//   MOTOROLA: entries from "AT+CPBR=1,200\r" (ParsePhonebookLine per "+CPBR:"
//             line), ApplyPhonebookKiroI(entries, KiroIMaker::Motorola, image);
//             messages from "AT+CMGL=ALL\r";
//             texts = CollectSlotTextsKiroIMotorola(entries, messages).
//   ERICSSON: entries from "AT+CPBR=1,100\r", ApplyPhonebookKiroI(entries,
//             KiroIMaker::Ericsson, image); texts[n - 1] = the text line
//             after the "+CMGR:" header of "AT+CMGR=n\r" (n = 1..25), when there is one.
//   SlotsParseReport report = ParseSlotsKiroI(texts, image);
// How the Send sequence uses this
//   if (!SendTimeCheckKiroI(image, now)) <warning 506, nothing is sent>
//   if (auto p = CheckFieldsKiroI(image)) <refuse with p->message()>
//   phone book: PhonebookWritesKiroI(image, maker, textLength, now), each sent
//     with PhonebookWriteCommand (entry 100 last; its answer counts too).
//   messages: SlotArray slotArray = EncodeRecordsKiroI(image); MOTOROLA stores
//     the non-empty slots and then DirectoryWrites(slotArray); ERICSSON
//     stores every slot 0..24 in order, empty ones included.
// Remote programming uses EncodeRecordsKiroI(image) as it is.

#include "core/model/image.h"
#include "core/transfer/kirog_records.h"
#include "core/transfer/transfer_records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace kiro {

// The storage layouts of the makers KIRO-I knows (the model row's layouts).
using KiroIMaker = ModemLayout;
inline std::optional<ModemLayout> KiroIMakerOf(const QString &costruttore)
{
    return ModemLayoutOf(costruttore);
}

enum KiroISlot : int {
    KiroISlotOutputs = 0,
    KiroISlotInputs = 1,
    KiroISlotIP = 2,
    KiroISlotEvents = 3,
    KiroISlotFirstText = 4,
    KiroISlotLastText = 16,
};
constexpr int KiroIInputs = 7;
constexpr int KiroIEventRows = 14;
constexpr int KiroIPhoneEntry100 = 100;

std::optional<FreeTextSlot> KiroIFreeTextOfSlot(int slot);
QString KiroISlotName(int slot);

// ---- Building --------------------------------------------------------------------
QByteArray EncodeOutputsRecordKiroI(const Tag_GlobalBuffer &image);
QByteArray EncodeInputsRecordKiroI(const Tag_GlobalBuffer &image);
QByteArray EncodeIpRecordKiroI(const Tag_GlobalBuffer &image);
QByteArray EncodeEventRecordKiroI(const Tag_GlobalBuffer &image);
// Slots 0..16 filled (free texts trimmed; empty when not used), 17..24 empty.
SlotArray EncodeRecordsKiroI(const Tag_GlobalBuffer &image);

// ---- Parsing -----------------------------------------------------------------------
RecordParseResult ParseRecordKiroI(int slot, QByteArrayView text, Tag_GlobalBuffer &image);
SlotsParseReport ParseSlotsKiroI(const SlotTexts &texts, Tag_GlobalBuffer &image);
// MOTOROLA: records through directory entries 1..4, free texts by the
// names "PX5".."PX17".
SlotTexts CollectSlotTextsKiroIMotorola(const std::vector<stRecAgenda> &entries,
                                        const std::vector<stSms> &messages);
// Phone numbers, centres and the outputs code back into the image.
void ApplyPhonebookKiroI(const std::vector<stRecAgenda> &entries, KiroIMaker maker, Tag_GlobalBuffer &image);

// ---- Phone entry 100 and the periodic times -------------------------------------------
// Minutes from now until the first periodic SMS (date of SMSDataPrimo, hour
// and minute of SMSOraPrimo) and until the first test report (SegDataPrimo,
// SegOraPrimo); 0 for a moment not in the future; at most 999999.
qint64 MinutesUntilFirstSmsKiroI(const Tag_GlobalBuffer &image, TDateTime now);
qint64 MinutesUntilFirstTestKiroI(const Tag_GlobalBuffer &image, TDateTime now);
QByteArray Entry100NumberKiroI(const Tag_GlobalBuffer &image, TDateTime now);
QByteArray Entry100LabelKiroI(const Tag_GlobalBuffer &image);

// The phone-book writes of a Send, after the entries were cleared
// (MOTOROLA: 1..17 and 101..199; ERICSSON: 1..99), entry 100 last.
std::vector<PhonebookWrite> PhonebookWritesKiroI(const Tag_GlobalBuffer &image, KiroIMaker maker, int textLength,
                                                 TDateTime now);

// The module's minute counters read before a Load, applied once the
// records (and so the intervals) are in the image: a counter that was read
// (not negative) sets the first periodic SMS (or test report) date and
// time, both to the same moment, kept to the minute:
// FirstReportFromCounterKiroI; a moment the image already holds is kept
// when it lies within a minute of that (the count leaves the minute open,
// so the date a Send wrote comes back as it was). A negative counter
// (unread, "ERR") keeps the image's value.
void ApplyMinuteCountersKiroI(Tag_GlobalBuffer &image, qint64 smsMinutes, qint64 testMinutes, TDateTime now);
// The moment a counter of `minutes` whole minutes left gives: the end of the
// minute after them, counted from the start of now's minute (a Send of that
// moment writes the same count back). A counter of 0 says a report is due
// now; the moment is then the next one the interval gives,
// ReportStepMinutesKiroI(intervalMinutes) later.
TDateTime FirstReportFromCounterKiroI(qint64 minutes, qint64 intervalMinutes, TDateTime now);
// The step from one periodic report to the next: the interval, at least 5 minutes.
qint64 ReportStepMinutesKiroI(qint64 intervalMinutes);

// ---- Before sending ----------------------------------------------------------------------
// False when the periodic message is in use (input 7's activation text) and
// its first moment is not after now: the caller shows language text 506 and
// sends nothing.
bool SendTimeCheckKiroI(const Tag_GlobalBuffer &image, TDateTime now);
// When SendTimeCheckKiroI refuses the image: the first moment after now
// that the periodic SMS interval gives from the first date
// (ReportStepMinutesKiroI steps); else nothing.
std::optional<TDateTime> NextFirstSmsKiroI(const Tag_GlobalBuffer &image, TDateTime now);
// As CheckFieldsKiroG for the fields a KIRO-I Send writes.
std::optional<RecordFieldProblem> CheckFieldsKiroI(const Tag_GlobalBuffer &image);

// The texts a Send would store, in storage order, empty slots left out
// (kiro-cli records). False with *error when the send-time check or a field
// check refuses the image.
bool SendRecordTextsKiroI(const Tag_GlobalBuffer &image, TDateTime now, QList<QByteArray> *texts, QString *error);

} // namespace kiro
