#pragma once
// KIRO-A configuration records: the texts a KIRO-A module keeps on its SIM,
// built from a configuration image and parsed back into one. Pure functions:
// no port, no globals except where a caller passes one in.
//
// Where things are stored on the SIM
//   message 1          the module's identification text (never written)
//   messages 2..15     record r (0..13) in message r + 2, stored unsent:
//                        0 AV  voice dialer per input
//                        1 OS  conditions that drive each output
//                        2 IP  polarities, answer mode, call-back, prefix,
//                              digits to remove (BD= only in family 1.1)
//                        3 AS  SMS per input                      (1.1 only)
//                        4 OR  reserved outputs, outputs code, GSM (1.1 only)
//                        5     output command texts                (1.1 only)
//                        6..13 SMS texts 1..8                      (1.1 only)
//   messages 16..40    nothing
//   phone book "SM"    entries 1..8: the numbers of Numeri[0..7], read by
//                      Load; Send clears entries 1..8 and writes every
//                      entry 1..100 whose number is filled
// Family 1.0 (firmware 1.00..1.09) has records 0..2, family 1.1 (1.10..1.19)
// all 14. Any other release is in no family: nothing is built or parsed.
//
// How the Load sequence uses this
//   family = KiroAFamilyOf(ClienteCorrente.Rel_firmware.text());
//   for (int r = 0; r < KiroARecordCount(family); ++r) {
//       QByteArray text = <the line read for message KiroAMessageIndex(r),
//                          with its leading LF, as the modem gave it>;
//       QString problem;
//       if (!ParseRecordKiroA(r, text, image, family, &problem, &ConteggioCondizioni))
//           <report problem; the image keeps its values for that record>
//   }
//   for (int k = 1; k <= KiroAPhoneEntries; ++k)
//       ParsePhoneEntryKiroA(k, <the first non-empty reply line to at+cpbr=k>, image, &problem);
// Pass the text read exactly, leading LF included: a text of at most 5
// characters (LF counted) for records 0..5 means "nothing stored" and is
// ignored (true is returned, the image keeps its values, *problem stays
// empty; IsIgnoredRecordText tells this case apart). A record that is
// short, malformed or a modem error line ("+CMS ERROR: 321" for an empty
// slot) is refused: false, *problem names the record and the fault, and
// none of the image fields the record carries is changed. Parsing never
// reads outside the text.
// ConteggioCondizioni: after the OS and OR records the count passed in is
// set to the number of conditions set over the five outputs.
//
// How the Send sequence uses this
//   (the output-condition questions first: ConditionAssigned,
//    HasReservedOutput, AssignConditionToDefaultOutput in core/model/outputconditions.h)
//   if (auto p = CheckFieldsKiroA(image, firmware)) <refuse: p->message()>
//   KiroARecordSet set = EncodeRecordsKiroA(image, firmware);
//   phone book: for each e in set.phoneBook with e.index <= KiroAPhoneEntries
//     clear entry e.index ("at+cpbw=" + index), then for every entry with a
//     number (1..100) send PhoneBookWriteCommandKiroA(e).
//   messages: store each set.records[i].body() in order (records 0, 1, ...
//     land in messages 2, 3, ... once messages 2..40 are deleted);
//     body() is the text, or a single blank for an empty record.
// Entries 1..8 are the ones a KIRO-A module uses and Load reads back;
// numbers in Numeri[8..99] are written too (entries 9..100), so that
// nothing the configuration holds is lost on the module. CheckFieldsKiroA refuses every value that
// would change the meaning of an AT command, a message body or a record
// (quotes, CR, LF, Ctrl-Z, ESC, NUL, the record's own delimiters, one-digit
// values out of range). Run it on every image before Send, whatever its
// source (pages, archive, configuration file, a Load).
//
// Texts are Windows-1252 bytes as the image holds them, without escaping.

#include "core/model/image.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace kiro {

enum class KiroAFamily : int {
    None = 0,
    F10 = 10,   // firmware 1.00 .. 1.09
    F11 = 11,   // firmware 1.10 .. 1.19
};
KiroAFamily KiroAFamilyOf(const QString &firmware);

enum KiroARecordNumber : int {
    KiroARecordAV = 0,
    KiroARecordOS = 1,
    KiroARecordIP = 2,
    KiroARecordAS = 3,
    KiroARecordOR = 4,
    KiroARecordDescriptions = 5,
    KiroARecordFirstSms = 6,    // records 6..13: TestiSms[1..8]
    KiroARecordLast = 13,
};
constexpr int KiroAPhoneEntries = 8;        // entries in use: cleared before a write, read by Load
constexpr int KiroAPhoneBookWritten = 100;  // entries 1..100 are written when their number is filled
constexpr int KiroALastMessage = 40;     // messages 2..40 are cleared before a write

// Records of a family: 3 (1.0), 14 (1.1), 0 (none).
int KiroARecordCount(KiroAFamily family);
bool KiroARecordExists(int record, KiroAFamily family);
constexpr int KiroAMessageIndex(int record) { return record + 2; }
constexpr int KiroARecordOfMessage(int messageIndex) { return messageIndex - 2; }
// "AV record (message 2)" and so on, for messages.
QString KiroARecordName(int record);

// ---- Building ---------------------------------------------------------------
QByteArray EncodeAvRecord(const Tag_GlobalBuffer &image, KiroAFamily family);
QByteArray EncodeOsRecord(const Tag_GlobalBuffer &image);
QByteArray EncodeIpRecord(const Tag_GlobalBuffer &image, KiroAFamily family);
QByteArray EncodeAsRecord(const Tag_GlobalBuffer &image);
QByteArray EncodeOrRecord(const Tag_GlobalBuffer &image);
QByteArray EncodeDescriptionsRecord(const Tag_GlobalBuffer &image);
// k = 1..8: TestiSms[k] without leading and trailing blanks and control characters.
QByteArray EncodeSmsTextRecord(const Tag_GlobalBuffer &image, int k);
// Any record by number; empty when the record does not exist in the family.
QByteArray BuildRecordKiroA(int record, const Tag_GlobalBuffer &image, KiroAFamily family);

struct KiroARecord {
    int record = 0;          // 0..13
    int messageIndex = 2;    // record + 2
    QByteArray text;         // as built; empty for an empty SMS text
    bool empty = false;      // text is empty: the message holds a single blank
    // What the store command sends as the message body.
    QByteArray body() const { return text.isEmpty() ? QByteArray(" ") : text; }
};

struct KiroAPhoneEntry {
    int index = 1;           // 1..100
    QByteArray number;       // Numero of Numeri[index - 1]; empty: entry stays clear
    QByteArray label;        // "TELNUM" + index
};

struct KiroARecordSet {
    KiroAFamily family = KiroAFamily::None;   // None: firmware in no family, lists empty
    QList<KiroARecord> records;               // storage order
    QList<KiroAPhoneEntry> phoneBook;         // entries 1..100 (number empty: not written)
};
KiroARecordSet EncodeRecordsKiroA(const Tag_GlobalBuffer &image, const QString &firmware);
KiroARecordSet EncodeRecordsKiroA(const Tag_GlobalBuffer &image, KiroAFamily family);

// "at+cpbw=K,NUMBER,,TELNUMK" (no carriage return); "at+cpbw=K" for an empty number.
QByteArray PhoneBookWriteCommandKiroA(const KiroAPhoneEntry &entry);

// ---- Parsing ----------------------------------------------------------------
// Each parser takes the text as read (one leading LF allowed), returns false
// with *problem set when the text cannot be the record, and then leaves the
// image as it was. conditionCount: see the header comment (may be nullptr).
bool ParseAvRecord(QByteArrayView text, Tag_GlobalBuffer &image, KiroAFamily family, QString *problem);
bool ParseOsRecord(QByteArrayView text, Tag_GlobalBuffer &image, QString *problem, int *conditionCount);
bool ParseIpRecord(QByteArrayView text, Tag_GlobalBuffer &image, KiroAFamily family, QString *problem);
bool ParseAsRecord(QByteArrayView text, Tag_GlobalBuffer &image, QString *problem);
bool ParseOrRecord(QByteArrayView text, Tag_GlobalBuffer &image, QString *problem, int *conditionCount);
bool ParseDescriptionsRecord(QByteArrayView text, Tag_GlobalBuffer &image, QString *problem);
bool ParseSmsTextRecord(QByteArrayView text, int k, Tag_GlobalBuffer &image, QString *problem);

// Dispatches on the record number (KiroARecordOfMessage gives it from a
// message index). Refuses a record the family does not have.
bool ParseRecordKiroA(int record, QByteArrayView text, Tag_GlobalBuffer &image, KiroAFamily family,
                      QString *problem, int *conditionCount = nullptr);

// True when the text stands for "nothing stored" for that record (records
// 0..5, at most 5 characters with a leading LF counted); record 4 still
// takes its SC and CG items from such a text.
bool IsIgnoredRecordText(int record, QByteArrayView text);

// The record a text holds by its leading key (AV, OS, IP, AS, OR, any case,
// after an optional LF); -1 when it has none of them (output texts and SMS
// texts carry no key).
int IdentifyRecordKiroA(QByteArrayView text);

// One reply line to "at+cpbr=K": +CPBR: K,"number",type,"TELNUMK". The
// number is the text between the first two double quotes, cut to 20; a line
// without quotes (an empty entry answers only OK) empties the number. A
// modem error, a line with one quote, or a reply for another entry is
// refused and the number kept.
bool ParsePhoneEntryKiroA(int k, QByteArrayView line, Tag_GlobalBuffer &image, QString *problem);

// ---- Checks before sending ---------------------------------------------------
struct FieldProblem {
    QString field;        // "Numeri[3].Numero", "Opzioni.CodUscSms", "TestiSms[2]"
    char character = 0;   // the refused byte; 0 when the problem is not one character
    QString reason;       // plain words: "contains a double quote (0x22)"
    QString message() const { return field + QLatin1Char(' ') + reason; }
};
// The first value of the image (in the order Send writes them) that cannot
// be sent to a KIRO-A module of that firmware, or nullopt. Fields a family
// does not send are not checked.
std::optional<FieldProblem> CheckFieldsKiroA(const Tag_GlobalBuffer &image, const QString &firmware);
std::optional<FieldProblem> CheckFieldsKiroA(const Tag_GlobalBuffer &image, KiroAFamily family);

} // namespace kiro
