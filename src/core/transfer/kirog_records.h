#pragma once
// KIRO-G configuration records: the texts a KIRO-G module keeps in its
// modem memory ("ME"), built from a configuration image and parsed back,
// and the phone-book layout around them. Pure functions: no port, no
// globals; "now" is always passed in (local date and time).
//
// What the module holds
//   message store   25 slots, each one stored message (empty slots are not stored):
//                     0 O record       outputs 1..4
//                     1 input record   inputs A..H
//                     2 IP record      polarities, options, periods, codes
//                     3 event record   communicator events A..K
//                     4 R record       GPRS receivers and account
//                     5 S record       SIM identity, access points, caller ids
//                     6 + 2i, 7 + 2i   activation / restore text of input i + 1 (i = 0..6)
//                    20                activation text of input 8 (the periodic message)
//                   Slots 0..5 end in "!" + a three-digit checksum; free texts have none.
//   phone book      1..25    directory: entry n, number = index of the message
//                            holding slot n - 1, text "PX" + n
//                   101..195 Numeri[0..94]: Numero, Descrizione cut to the modem's text length
//                   196..199 ComDig.Numero1..4, text "CONTACT ID 1".."CONTACT ID 4"
//
// How the Load sequence uses this (the AT commands are listed in
// notes for the link layer; all exchanges in pass-through)
//   1. list the phone book ("AT+CPBR=1,200\r"): for each reply line holding
//      "+CPBR:" (at most PhonebookListMax), entries.push_back(ParsePhonebookLine(line));
//      then ApplyPhonebookKiroG(entries, image).
//   2. list the messages ("AT+CMGL=ALL\r"): each "+CMGL:" line and the line
//      after it become one stSms (at most MessageListMax).
//   3. SlotTexts texts = CollectSlotTextsKiroG(entries, messages);
//      SlotsParseReport report = ParseSlotsKiroG(texts, image);
//      report.suspect(): the Load is suspect; report.problems names the
//      records (checksum mismatches are parsed anyway, malformed records
//      leave their fields as they were).
// How the Send sequence uses this
//   0. if (auto p = CheckFieldsKiroG(image)) refuse with p->message();
//      SendTimeCheckKiroG(image, now) (advances the periodic times).
//   1. phone book: text length = ParsePhonebookTextLength(<reply line to
//      "at+cpbw=?\r">); for each w in PhonebookWritesKiroG(image, length):
//      send PhonebookWriteCommand(w); on success, when w.numeriIndex >= 0,
//      image.Numeri[w.numeriIndex].Descrizione = w.label.
//   2. identity = IdSimGprs(<"AT+CRSM=176,242\r" answered>, <its reply>, image);
//      SlotArray slotArray = EncodeRecordsKiroG(image, identity, true, now);
//      for each slot with a non-empty Testo: "AT+CMGW=\r", wait ">", send
//      MessageBody(slot.Testo), slot.Indice = ParseStoredIndex(reply).
//   3. for each w in DirectoryWrites(slotArray): send PhonebookWriteCommand(w).
//   4. ClockCommand(now).
// Remote programming: EncodeRecordsKiroG(image, PadSimIdentity(id), false, now)
// gives the same records without free texts; encode the current and the
// reference image with the same now (the IP record's D and M items depend on
// it when APN is empty).

#include "core/model/image.h"
#include "core/transfer/transfer_records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace kiro {

enum KiroGSlot : int {
    KiroGSlotOutputs = 0,
    KiroGSlotInputs = 1,
    KiroGSlotIP = 2,
    KiroGSlotEvents = 3,
    KiroGSlotR = 4,
    KiroGSlotS = 5,
    KiroGSlotFirstText = 6,
    KiroGSlotLastText = 20,
};
constexpr int KiroGInputs = 8;
constexpr int KiroGSimIdentityLength = 21;

std::optional<FreeTextSlot> KiroGFreeTextOfSlot(int slot);
// "O record", "IP record", "activation text of input 3", ...
QString KiroGSlotName(int slot);

// ---- Building -----------------------------------------------------------------
// Each record with its "!" checksum.
QByteArray EncodeOutputsRecordKiroG(const Tag_GlobalBuffer &image);
QByteArray EncodeInputsRecordKiroG(const Tag_GlobalBuffer &image);
// The D and M items carry SegDataOraPrimo and SMSDataOraPrimo as they are
// when APN is not empty, else moved by U(2000-01-01 00:00) - U(now).
QByteArray EncodeIpRecordKiroG(const Tag_GlobalBuffer &image, TDateTime now);
QByteArray EncodeEventRecordKiroG(const Tag_GlobalBuffer &image);
QByteArray EncodeRRecordKiroG(const Tag_GlobalBuffer &image);
QByteArray EncodeSRecordKiroG(const Tag_GlobalBuffer &image, QByteArrayView simIdentity);

// The 25 slots. full (sending): the identity is used as given and slots 6..20
// hold the free texts; not full (remote programming): the identity is
// left-padded with "0" to 21 and slots 6..20 stay empty. Indice is 0 in all.
SlotArray EncodeRecordsKiroG(const Tag_GlobalBuffer &image, QByteArrayView simIdentity, bool full,
                             TDateTime now);

// ---- Parsing --------------------------------------------------------------------
// One slot's text. Records 0..5: a wrong or missing checksum is reported
// (checksumOk false, problem set) and the record is parsed anyway; a record
// that cannot be read is refused (ok false) and the image keeps its fields.
RecordParseResult ParseRecordKiroG(int slot, QByteArrayView text, Tag_GlobalBuffer &image);
// Every slot that has a text, in slot order.
SlotsParseReport ParseSlotsKiroG(const SlotTexts &texts, Tag_GlobalBuffer &image);
// Without an APN a Send stores the first-report times counted from
// 2000-01-01 instead of from now (EncodeIpRecordKiroG); a Load of such an
// IP record turns them back into moments from now, so that Load, Send,
// Load gives the same times.
void UndoEmptyApnShiftKiroG(Tag_GlobalBuffer &image, TDateTime now);

// The text of each slot found through the directory: records 1..6 by entry
// number, free texts by the names "PX7".."PX21"; only directory entries
// (1..25) count. nullopt for a slot without entry or without message.
SlotTexts CollectSlotTextsKiroG(const std::vector<stRecAgenda> &entries, const std::vector<stSms> &messages);

// Phone numbers back into the image: entries 101..195 give Numeri[0..94]
// (Descrizione and Numero), 196..199 give ComDig.Numero1..4; entries whose
// text starts with "PX" are directory entries and skipped.
void ApplyPhonebookKiroG(const std::vector<stRecAgenda> &entries, Tag_GlobalBuffer &image);

// The phone-book writes of a Send, after the directory (1..21) and entries
// 101..199 have been cleared: numbers at 101 + position, centres at 196..199.
std::vector<PhonebookWrite> PhonebookWritesKiroG(const Tag_GlobalBuffer &image, int textLength);

// ---- SIM identity -----------------------------------------------------------------
// The identity the S record carries on a Send: the reply to "AT+CRSM=176,242"
// from its 12th character, left-padded with "0" to 21 (21 zeros when the
// command failed); 21 zeros as well when events go over GPRS and the
// receiver address is 0.0.0.0, DNIS is twelve "0" or Account ten "0".
QByteArray IdSimGprs(bool replyOk, QByteArrayView reply, const Tag_GlobalBuffer &image);
// Left-padded with "0" to 21 characters (a longer identity stays whole).
QByteArray PadSimIdentity(QByteArrayView identity);

// ---- Before sending -----------------------------------------------------------------
// Moves the first periodic message (when input 8's activation text is in
// use) and the first test report (when ComDig.Eventi[15].Invia is set) on
// their grid of intervals (at least 5 minutes) until each lies more than a
// minute after now. False (image unchanged, *problem set) only when a time
// would leave the 32-bit range.
bool SendTimeCheckKiroG(Tag_GlobalBuffer &image, TDateTime now, QString *problem = nullptr);

// The first value Send would write that cannot go to a KIRO-G module: a
// character that would end or split an AT command, a message or a record
// item, a phone label the reader would take for a directory entry, or a
// number wider than its field. nullopt when the image can be sent.
std::optional<RecordFieldProblem> CheckFieldsKiroG(const Tag_GlobalBuffer &image);

// The texts a Send would store, in storage order, empty slots left out, for
// an image as it stands (kiro-cli records): the field checks, the send-time
// check on a copy, and the SIM identity of a module that gives none (21
// zeros). False with *error (field path and fault) when the image cannot be sent.
bool SendRecordTextsKiroG(const Tag_GlobalBuffer &image, TDateTime now, QList<QByteArray> *texts, QString *error);

// The parts of those checks KIRO-I shares: the phone book written (numbers
// of Numeri[0..94] with their labels, the four centres) and the fields of
// the O, IP-head, event and free-text records (eventRows rows, inputs
// activation texts, restoreTexts restore texts).
std::optional<RecordFieldProblem> CheckPhonebookFields(const Tag_GlobalBuffer &image);
std::optional<RecordFieldProblem> CheckSharedRecordFields(const Tag_GlobalBuffer &image, int eventRows, int inputs,
                                                          int restoreTexts);

} // namespace kiro
