#pragma once
// The transfer records shared by the KIRO-G and KIRO-I transfers, and the
// pieces of their record language that both models use: number and bit
// fields, the "!" checksum, the O (outputs) and input records, phone-book
// lines and the AT texts built from them. Pure functions: no port, no
// globals. The model-specific records are in kirog_records.h and
// kiroi_records.h; the header comment of kirog_records.h tells how the Load
// and Send sequences use all of them.
//
// Texts are Windows-1252 bytes as the image holds them (QByteArray), never
// converted. Every parser checks its bounds: a record that is short or
// malformed is refused with a problem text that names it, and the image
// fields it carries keep their values (the parser works on a copy and
// assigns it on success).

#include "core/model/image.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace kiro {

// ---- Transfer records --------------------------------------------------------

// One message to store. The encoders fill 25 of them (slots); Indice is the
// message index the modem gave when the text was stored (0 = not stored,
// -1 = the modem's answer held no number).
struct TSMS {
    QByteArray Testo;
    qint32 Indice = 0;
};

// One phone-book line read back ("+CPBR: 7,\"12\",129,\"PX7\"").
struct stRecAgenda {
    QByteArray Riga;      // the raw reply line
    qint32 Indice = -1;   // entry number; -1 when unreadable
    QByteArray Numero;    // number field, without quotes
    QByteArray Nome;      // text field, without quotes
};

// One listed message: the "+CMGL:" header line and the line after it.
struct stSms {
    QByteArray Intestazione;
    QByteArray Testo;
};

constexpr int SlotCount = 25;
constexpr int PhonebookListMax = 200;   // lines kept from one phone-book listing
constexpr int MessageListMax = 200;     // messages kept from one listing
constexpr int DirectoryEntries = 25;    // phone-book entries 1..25: "PX" + n
constexpr int FreeTextMax = 100;        // a free text read back is cut to this

using SlotArray = std::array<TSMS, SlotCount>;
// Text read for each slot; nullopt when the module holds nothing for it.
using SlotTexts = std::array<std::optional<QByteArray>, SlotCount>;

// ---- Parse results -----------------------------------------------------------

struct RecordParseResult {
    bool ok = true;           // false: refused, the image keeps the record's fields
    bool checksumOk = true;   // KIRO-G: false when the "!" checksum is wrong or missing (still parsed)
    QString problem;          // names the record and the fault; empty when all is well
};

// What parsing the texts of a whole Load gave.
struct SlotsParseReport {
    QStringList problems;     // one line per record reported, in slot order
    QList<int> refused;       // slots whose text was refused (image untouched)
    QList<int> badChecksum;   // slots parsed although their checksum did not match
    int parsed = 0;           // slots whose text was applied
    // The Load is to be marked suspect and the problems shown.
    bool suspect() const { return !refused.isEmpty() || !badChecksum.isEmpty(); }
};

// ---- Field checks ------------------------------------------------------------

struct RecordFieldProblem {
    QString field;        // "Ingressi[2].SMSAttiv", "Numeri[0].Descrizione", "Port"
    char character = 0;   // the refused byte; 0 when the problem is not one character
    QString reason;       // plain words: "contains a double quote (0x22)"
    QString message() const { return field + QLatin1Char(' ') + reason; }
};

// Characters no sent text may hold: NUL, LF, CR, Ctrl-Z (ends a message
// body), ESC (cancels it) and the double quote (delimits AT arguments).
inline constexpr QByteArrayView ForbiddenEverywhere("\0\n\r\x1A\x1B\"", 6);

// The first byte of text found in ForbiddenEverywhere or in extra; nullopt
// when the text may be sent.
std::optional<RecordFieldProblem> CheckTextField(const QString &field, QByteArrayView text,
                                                 QByteArrayView extra = {});
// A number that must fit its fixed-width field: lo..hi inclusive.
std::optional<RecordFieldProblem> CheckNumberField(const QString &field, qint64 value, qint64 lo, qint64 hi);

// ---- Record language helpers ------------------------------------------------

// Bounds-checked reading of record texts, for the parsers of both models.
namespace recordparse {
// Position of key at or after from; -1 when absent.
qsizetype Find(QByteArrayView text, QByteArrayView key, qsizetype from = 0);
// count characters from the 1-based position pos1; nullopt when the text is shorter.
std::optional<QByteArrayView> Chars(QByteArrayView text, qsizetype pos1, qsizetype count);
// The text after the first start (searched from `from`) up to the next end
// after it; nullopt when either is missing. *after (optional) receives the
// position of end.
std::optional<QByteArrayView> Between(QByteArrayView text, QByteArrayView start, QByteArrayView end,
                                      qsizetype from = 0, qsizetype *after = nullptr);
// A decimal number made only of digits (1 to 18 of them), blanks around allowed.
std::optional<qint64> Decimal(QByteArrayView text);
// The digits at the start of text (at least one); nullopt when it starts otherwise.
std::optional<qint64> LeadingDecimal(QByteArrayView text);
} // namespace recordparse

// Decimal, left-padded with "0" to width; a wider number stays whole.
QByteArray PadNumber(qint64 value, int width);
// Blanks (spaces) removed at both ends.
QByteArray TrimBlanksBytes(QByteArrayView text);
// text trimmed of blanks, left-padded with "0" to width (a longer text stays whole).
QByteArray TrimPadZero(QByteArrayView text, int width);
// b0..b7: "1" for each set bit, bit 0 first.
QByteArray BitString(quint8 value);
QByteArray Flag(bool on);   // "1" / "0"

// The "!" checksum: sum of the byte values of body, modulo 256.
int RecordChecksum(QByteArrayView body);
// body + "!" + the checksum as three digits.
QByteArray AppendChecksum(const QByteArray &body);
// True when text ends with "!" + three digits equal to the checksum of
// everything before that "!" (the last one in the text).
bool ChecksumMatches(QByteArrayView text);

// ---- O record and input record (same text on KIRO-G and KIRO-I) ------------

// First and last (1-based) phone-book positions of the first unbroken run of
// entries 1..95 whose Uscite byte has bit `output` (0-based) set; {0, 0} when none.
std::pair<int, int> OutputRightRange(const Tag_GlobalBuffer &image, int output);

// "O1=H;E:10000000;O2=..." for outputs 1 to 4, without checksum.
QByteArray EncodeOutputsRecord(const Tag_GlobalBuffer &image);
// "A=10,10000000;B=..." for inputs A.. (inputCount letters), without checksum.
QByteArray EncodeInputsRecord(const Tag_GlobalBuffer &image, int inputCount);

// name: how problems name the record ("O record").
RecordParseResult ParseOutputsRecord(QByteArrayView text, Tag_GlobalBuffer &image, const QString &name);
RecordParseResult ParseInputsRecord(QByteArrayView text, Tag_GlobalBuffer &image, int inputCount,
                                    const QString &name);

// ---- Event record -------------------------------------------------------------

// One item of the event record: its key letter, the row it starts at
// (ComDig.Eventi) and its form.
enum class EventItemKind {
    AccountAndCode,   // K:ff,UUUU;CCC;   rows r, r+1: flags, account code and event code of row r
    PairCode,         // K:ff,CC;         rows r, r+1: flags, CodiceEvento2 of row r
    SingleFirst,      // K:f0,CC;         row r alone, its flag first
    SingleSecond,     // K:0f,CC;         row r alone, its flag second
};
struct EventItem {
    char key;
    int row;
    EventItemKind kind;
};
QByteArray EncodeEventRecord(const Tag_GlobalBuffer &image, const std::vector<EventItem> &items);
RecordParseResult ParseEventRecord(QByteArrayView text, Tag_GlobalBuffer &image,
                                   const std::vector<EventItem> &items, const QString &name);

// ---- IP record, the items both models share ----------------------------------
// "IP:" polarities of inputs 1..4 ";IS:" option pairs of inputs 1..3 + "00"
// ";MP:" SMSIntervallo ",DP:" SegIntervallo ";C2:" account code of row 8.
QByteArray EncodeIpRecordHead(const Tag_GlobalBuffer &image);
// Reads those items into image; an empty text on success, else the fault.
QString ParseIpRecordHead(QByteArrayView text, Tag_GlobalBuffer &image);
// The "T:" item: the credit-check interval in days, 0 when the check is
// off (the module checks whenever the item is not 0, whatever interval
// the image keeps for the check switched off).
QByteArray EncodeCreditItem(const Tag_Opzioni &options);
// The first position of key at the start of text or right after a ";"; -1 when absent.
qsizetype FindItem(QByteArrayView text, QByteArrayView key, qsizetype from = 0);

// text without the CR and LF characters a reader may leave at either end.
QByteArrayView StripLineEnds(QByteArrayView text);

// A free text as stored: blanks trimmed (empty: not stored).
QByteArray EncodeFreeText(QByteArrayView text);

// Which free text a slot holds: input 0-based, restore false = activation text.
struct FreeTextSlot {
    int input = 0;
    bool restore = false;
};
// The text the slot stores: its input's text, as EncodeFreeText gives it.
QByteArray EncodeFreeTextSlot(const Tag_GlobalBuffer &image, FreeTextSlot slot);
// A text read back for the slot, cut to FreeTextMax, into its input.
void ApplyFreeTextSlot(Tag_GlobalBuffer &image, FreeTextSlot slot, QByteArrayView text);

// The storage layout of a modem's maker, from the maker text of its
// identification: "MOTOROLA" or "ERICSSON" anywhere in it (any case, the
// first when both); nullopt for any other maker. A model serves the
// layouts of its row (ModelInfo::layouts).
std::optional<ModemLayout> ModemLayoutOf(const QString &costruttore);

// ---- Phone book ----------------------------------------------------------------

// Splits one "+CPBR:" line: Indice is the number after "+CPBR:" (up to the
// first ","), Numero the text between the first two double quotes, Nome the
// text between the third and fourth. A line that cannot be split keeps
// Indice -1 (and empty fields); Riga always holds the line.
stRecAgenda ParsePhonebookLine(QByteArrayView line);

// The first entry whose Indice equals key read as an integer (byNumber) or
// whose Nome equals key exactly; -1 when none.
int FindPhonebookEntry(const std::vector<stRecAgenda> &entries, QByteArrayView key, bool byNumber);

// The first listed message whose header is "+CMGL: " + index followed by ","
// or the end of the line (so "+CMGL: 1" does not find message 12); -1 when none.
int FindListedMessage(const std::vector<stSms> &messages, QByteArrayView index);

// The message a directory entry (Indice 1..25) points to, or nullopt when the
// directory has no such entry or the listing no such message.
std::optional<QByteArray> DirectoryText(const std::vector<stRecAgenda> &entries,
                                        const std::vector<stSms> &messages, int entry);
std::optional<QByteArray> DirectoryTextByName(const std::vector<stRecAgenda> &entries,
                                              const std::vector<stSms> &messages, int entry);

// What a Load's own reads show of the model that wrote the store, when it
// is not the one loading: records with a "!" checksum or an IP record
// with a "V:" item (only a KIRO-G stores them), the records of a KIRO-I
// (no checksum, no "V:") where a KIRO-G is loaded, or a KIRO-A
// identification text ("KIRO... rev ...") in message 1 (message1: its text,
// empty when not read). type: the model's device code; why: what showed it.
struct OtherModel {
    int type = 0;
    QString why;
};
std::optional<OtherModel> OtherModelOfStore(int loadingType, const SlotTexts &texts, QByteArrayView message1);
// The text of message 1 among the messages a listing read (empty: not there).
QByteArray FirstMessageText(const std::vector<stSms> &messages);

// The text of each slot 0..lastSlot found through the directory: the
// records (slots before firstText) by the entry number slot + 1, the free
// texts by the name "PX" + (slot + 1). nullopt for a slot without entry or
// without message.
SlotTexts CollectSlotTextsByDirectory(const std::vector<stRecAgenda> &entries, const std::vector<stSms> &messages,
                                      int firstText, int lastSlot);

// Parses every slot 0..lastSlot that has a text, in slot order, with the
// model's parser; refused records and wrong checksums are counted.
using SlotParser = RecordParseResult (*)(int slot, QByteArrayView text, Tag_GlobalBuffer &image);
SlotsParseReport ParseSlots(const SlotTexts &texts, Tag_GlobalBuffer &image, int lastSlot, SlotParser parse);

// One phone-book write the Send makes, in order.
struct PhonebookWrite {
    int entry = 0;
    QByteArray number;
    QByteArray label;
    int numeriIndex = -1;   // >= 0: after the write succeeded, Numeri[numeriIndex].Descrizione = label
};

// "at+cpbw=N,\"NUMBER\",,\"LABEL\"\r".
QByteArray PhonebookWriteCommand(int entry, QByteArrayView number, QByteArrayView label);
QByteArray PhonebookWriteCommand(const PhonebookWrite &w);
// "at+cpbw=N\r" (clears entry N).
QByteArray PhonebookClearCommand(int entry);
// The label length from the reply line to "at+cpbw=?": the number after its
// last ","; 20 when there is no line, it ends in "," or holds no number there.
int ParsePhonebookTextLength(QByteArrayView line);
// Description padded with blanks to 20, cut to textLength, trailing blanks removed.
QByteArray PhonebookLabel(QByteArrayView description, int textLength);

// Directory writes after the messages are stored: entry N (1..25) with the
// Indice of slot N - 1 when it is > 0, label "PX" + N.
std::vector<PhonebookWrite> DirectoryWrites(const SlotArray &slotArray);

// ---- Message store ---------------------------------------------------------------

// The body sent after the "AT+CMGW" prompt: the text followed by Ctrl-Z.
QByteArray MessageBody(QByteArrayView text);
// The index in a "+CMGW: N" reply; -1 when the reply holds none.
qint32 ParseStoredIndex(QByteArrayView reply);
// "AT+CCLK=\"yy/MM/dd,hh:mm:ss\"\r" for a local date and time.
QByteArray ClockCommand(TDateTime localNow);

} // namespace kiro
