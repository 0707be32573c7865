#include "core/transfer/kiroi_records.h"
#include "core/transfer/recordtexts.h"

#include <algorithm>
#include <cmath>

namespace kiro {

using namespace recordparse;

namespace {

const std::vector<EventItem> &eventItemsKiroI()
{
    static const std::vector<EventItem> items = {
        {'A', 0, EventItemKind::AccountAndCode}, {'B', 2, EventItemKind::AccountAndCode},
        {'C', 4, EventItemKind::AccountAndCode}, {'D', 6, EventItemKind::AccountAndCode},
        {'E', 8, EventItemKind::PairCode},       {'F', 10, EventItemKind::PairCode},
        {'G', 12, EventItemKind::SingleFirst},   {'H', 13, EventItemKind::SingleFirst},
    };
    return items;
}

RecordParseResult refuse(const QString &name, const QString &what)
{
    return RecordParseResult{false, true, name + QStringLiteral(": ") + what};
}

RecordParseResult parseIp(QByteArrayView text, Tag_GlobalBuffer &image, const QString &name)
{
    Tag_GlobalBuffer copy = image;
    const QString head = ParseIpRecordHead(text, copy);
    if (!head.isEmpty())
        return refuse(name, head);
    const qsizetype t = FindItem(text, "T:");
    const auto credit = t < 0 ? std::nullopt : LeadingDecimal(text.sliced(t + 2));
    if (!credit || *credit > 255)
        return refuse(name, RecordText(4873, "item %1 is missing or not a number").arg(QStringLiteral("T:")));
    const qsizetype p = Find(text, ";P", t);
    if (p < 0 || p + 2 >= text.size())
        return refuse(name, RecordText(4734, "the priority is missing"));
    const qsizetype r = FindItem(text, "R:", p);
    const auto digits = r < 0 ? std::nullopt : Chars(text.sliced(r + 2), 1, 1);
    const auto remove = digits ? Decimal(*digits) : std::nullopt;
    if (!remove)
        return refuse(name, RecordText(4874, "item %1 is missing or not a digit").arg(QStringLiteral("R:")));
    const auto prefix = Between(text, ";P:", ";", r);
    if (!prefix)
        return refuse(name, RecordText(4871, "item %1 is missing").arg(QStringLiteral("P:")));
    Tag_Opzioni &o = copy.Opzioni;
    o.ControlloCredito = quint8(*credit);
    o.ControlloCreditoAttivo = *credit != 0;
    o.Priorita = text[p + 2] == 'A' ? 1 : 0;
    o.CifreRim = qint32(*remove);
    o.Prefisso = *prefix;
    image = copy;
    return {};
}

qint64 wholeSeconds(TDateTime t)
{
    return qint64(std::floor(t * 86400.0 + 1e-6));
}

// Seconds (since 1899-12-30) of the date of `date` at the hour and minute of `time`.
qint64 momentOf(TDateTime date, TDateTime time)
{
    const qint64 day = qint64(std::floor(date));
    qint64 inDay = qint64(std::llround((time - std::floor(time)) * 86400.0)) % 86400;
    return day * 86400 + inDay / 3600 * 3600 + inDay / 60 % 60 * 60;
}

qint64 minutesUntil(qint64 moment, TDateTime now)
{
    const double diff = double(moment) - now * 86400.0;
    if (diff <= 0)
        return 0;
    return std::min<qint64>(qint64(diff) / 60, 999999);
}

} // namespace

std::optional<FreeTextSlot> KiroIFreeTextOfSlot(int slot)
{
    if (slot < KiroISlotFirstText || slot > KiroISlotLastText)
        return std::nullopt;
    const int k = slot - KiroISlotFirstText;
    return FreeTextSlot{k / 2, k % 2 == 1};
}

namespace {

// " (slot N)" after a record's name.
QString inSlot(int slot)
{
    return QStringLiteral(" (") + RecordText(4868, "slot %1").arg(slot + 1) + QLatin1Char(')');
}

} // namespace

QString KiroISlotName(int slot)
{
    switch (slot) {
    case KiroISlotOutputs: return RecordText(4700, "%1 record").arg(QStringLiteral("O")) + inSlot(slot);
    case KiroISlotInputs: return RecordText(4702, "input record") + inSlot(slot);
    case KiroISlotIP: return RecordText(4700, "%1 record").arg(QStringLiteral("IP")) + inSlot(slot);
    case KiroISlotEvents: return RecordText(4703, "event record") + inSlot(slot);
    default: break;
    }
    if (const auto t = KiroIFreeTextOfSlot(slot)) {
        return (t->restore ? RecordText(4870, "restore text of input %1") : RecordText(4869, "activation text of input %1"))
                   .arg(t->input + 1)
               + inSlot(slot);
    }
    return RecordText(4868, "slot %1").arg(slot + 1);
}

// ---- Building ---------------------------------------------------------------------------

QByteArray EncodeOutputsRecordKiroI(const Tag_GlobalBuffer &image)
{
    return EncodeOutputsRecord(image);
}

QByteArray EncodeInputsRecordKiroI(const Tag_GlobalBuffer &image)
{
    return EncodeInputsRecord(image, KiroIInputs);
}

QByteArray EncodeIpRecordKiroI(const Tag_GlobalBuffer &image)
{
    const Tag_Opzioni &o = image.Opzioni;
    return EncodeIpRecordHead(image) + ";" + EncodeCreditItem(o) + ";P" + (o.Priorita ? 'A' : 'I')
        + ";R:" + QByteArray::number(o.CifreRim) + ";P:" + TrimBlanksBytes(o.Prefisso.view()) + ';';
}

QByteArray EncodeEventRecordKiroI(const Tag_GlobalBuffer &image)
{
    return EncodeEventRecord(image, eventItemsKiroI());
}

SlotArray EncodeRecordsKiroI(const Tag_GlobalBuffer &image)
{
    SlotArray slotArray{};
    slotArray[KiroISlotOutputs].Testo = EncodeOutputsRecordKiroI(image);
    slotArray[KiroISlotInputs].Testo = EncodeInputsRecordKiroI(image);
    slotArray[KiroISlotIP].Testo = EncodeIpRecordKiroI(image);
    slotArray[KiroISlotEvents].Testo = EncodeEventRecordKiroI(image);
    for (int slot = KiroISlotFirstText; slot <= KiroISlotLastText; ++slot) {
        slotArray[size_t(slot)].Testo = EncodeFreeTextSlot(image, *KiroIFreeTextOfSlot(slot));
    }
    return slotArray;
}

// ---- Parsing -----------------------------------------------------------------------------

RecordParseResult ParseRecordKiroI(int slot, QByteArrayView text, Tag_GlobalBuffer &image)
{
    text = StripLineEnds(text);
    const QString name = KiroISlotName(slot);
    if (const auto t = KiroIFreeTextOfSlot(slot)) {
        ApplyFreeTextSlot(image, *t, text);
        return {};
    }
    switch (slot) {
    case KiroISlotOutputs: return ParseOutputsRecord(text, image, name);
    case KiroISlotInputs: return ParseInputsRecord(text, image, KiroIInputs, name);
    case KiroISlotIP: return parseIp(text, image, name);
    case KiroISlotEvents: return ParseEventRecord(text, image, eventItemsKiroI(), name);
    default: return refuse(name, RecordText(4877, "no such slot"));
    }
}

SlotsParseReport ParseSlotsKiroI(const SlotTexts &texts, Tag_GlobalBuffer &image)
{
    return ParseSlots(texts, image, KiroISlotLastText, ParseRecordKiroI);
}

SlotTexts CollectSlotTextsKiroIMotorola(const std::vector<stRecAgenda> &entries, const std::vector<stSms> &messages)
{
    return CollectSlotTextsByDirectory(entries, messages, KiroISlotFirstText, KiroISlotLastText);
}

void ApplyPhonebookKiroI(const std::vector<stRecAgenda> &entries, KiroIMaker maker, Tag_GlobalBuffer &image)
{
    FixedText<20> *centres[4] = {&image.ComDig.Numero1, &image.ComDig.Numero2, &image.ComDig.Numero3,
                                 &image.ComDig.Numero4};
    const int numbersFrom = maker == KiroIMaker::Motorola ? 101 : 1;
    const int centresFrom = maker == KiroIMaker::Motorola ? 196 : 96;
    for (const stRecAgenda &e : entries) {
        if (e.Indice < 0)
            continue;
        if (maker == KiroIMaker::Motorola && e.Nome.startsWith("PX"))
            continue;
        if (e.Indice == KiroIPhoneEntry100) {
            image.Opzioni.CodUscSms = QByteArrayView(e.Nome).sliced(std::min<qsizetype>(1, e.Nome.size()));
        } else if (e.Indice >= numbersFrom && e.Indice < numbersFrom + 95) {
            Tag_Numero &n = image.Numeri[size_t(e.Indice - numbersFrom)];
            n.Descrizione = e.Nome;
            n.Numero = e.Numero;
        } else if (e.Indice >= centresFrom && e.Indice < centresFrom + 4) {
            *centres[e.Indice - centresFrom] = e.Numero;
        }
    }
}

// ---- Phone entry 100 and the periodic times ---------------------------------------------

qint64 MinutesUntilFirstSmsKiroI(const Tag_GlobalBuffer &image, TDateTime now)
{
    return minutesUntil(momentOf(image.Opzioni.SMSDataPrimo, image.Opzioni.SMSOraPrimo), now);
}

qint64 MinutesUntilFirstTestKiroI(const Tag_GlobalBuffer &image, TDateTime now)
{
    return minutesUntil(momentOf(image.ComDig.SegDataPrimo, image.ComDig.SegOraPrimo), now);
}

QByteArray Entry100NumberKiroI(const Tag_GlobalBuffer &image, TDateTime now)
{
    return PadNumber(MinutesUntilFirstSmsKiroI(image, now), 6) + PadNumber(MinutesUntilFirstTestKiroI(image, now), 6);
}

QByteArray Entry100LabelKiroI(const Tag_GlobalBuffer &image)
{
    return '#' + TrimBlanksBytes(image.Opzioni.CodUscSms.view());
}

std::vector<PhonebookWrite> PhonebookWritesKiroI(const Tag_GlobalBuffer &image, KiroIMaker maker, int textLength,
                                                 TDateTime now)
{
    std::vector<PhonebookWrite> writes;
    if (maker == KiroIMaker::Motorola) {
        writes = PhonebookWritesKiroG(image, textLength);
    } else {
        for (int i = 0; i < 95; ++i) {
            const Tag_Numero &n = image.Numeri[size_t(i)];
            if (TrimBlanksBytes(n.Numero.view()).isEmpty())
                continue;
            writes.push_back({i + 1, n.Numero.bytes(), n.Descrizione.bytes(), -1});
        }
        const FixedText<20> *centres[4] = {&image.ComDig.Numero1, &image.ComDig.Numero2, &image.ComDig.Numero3,
                                           &image.ComDig.Numero4};
        for (int k = 0; k < 4; ++k) {
            if (TrimBlanksBytes(centres[k]->view()).isEmpty())
                continue;
            writes.push_back({96 + k, centres[k]->bytes(), "CONTACT ID " + QByteArray::number(k + 1), -1});
        }
    }
    writes.push_back({KiroIPhoneEntry100, Entry100NumberKiroI(image, now), Entry100LabelKiroI(image), -1});
    return writes;
}

qint64 ReportStepMinutesKiroI(qint64 intervalMinutes)
{
    return std::max<qint64>(5, intervalMinutes);
}

TDateTime FirstReportFromCounterKiroI(qint64 minutes, qint64 intervalMinutes, TDateTime now)
{
    // The counter holds the whole minutes left: the report falls in the
    // minute after them, so it is kept as the end of that minute (what a
    // Send of the same date writes back). 0 is a report due now: the next
    // one comes one interval later.
    qint64 at = wholeSeconds(now) / 60 * 60 + (std::max<qint64>(0, minutes) + 1) * 60;
    if (minutes <= 0)
        at += ReportStepMinutesKiroI(intervalMinutes) * 60;
    return double(at) / 86400.0;
}

namespace {

// Sets the date and time fields from a counter, unless they already hold a
// moment the counter agrees with (within the minute a count leaves open).
void applyCounter(TDateTime &date, TDateTime &time, qint64 minutes, qint64 interval, TDateTime now)
{
    const TDateTime t = FirstReportFromCounterKiroI(minutes, interval, now);
    const qint64 held = momentOf(date, time);
    if (std::llabs(held - wholeSeconds(t)) <= 60)
        return;
    date = t;
    time = t;
}

} // namespace

void ApplyMinuteCountersKiroI(Tag_GlobalBuffer &image, qint64 smsMinutes, qint64 testMinutes, TDateTime now)
{
    if (smsMinutes >= 0)
        applyCounter(image.Opzioni.SMSDataPrimo, image.Opzioni.SMSOraPrimo, smsMinutes, image.Opzioni.SMSIntervallo,
                     now);
    if (testMinutes >= 0)
        applyCounter(image.ComDig.SegDataPrimo, image.ComDig.SegOraPrimo, testMinutes, image.ComDig.SegIntervallo,
                     now);
}

// ---- Before sending ------------------------------------------------------------------------

bool SendTimeCheckKiroI(const Tag_GlobalBuffer &image, TDateTime now)
{
    if (image.Ingressi[6].SMSAttiv.isEmpty())
        return true;
    const qint64 moment = momentOf(image.Opzioni.SMSDataPrimo, image.Opzioni.SMSOraPrimo);
    return wholeSeconds(now) < moment;
}

std::optional<TDateTime> NextFirstSmsKiroI(const Tag_GlobalBuffer &image, TDateTime now)
{
    if (SendTimeCheckKiroI(image, now))
        return std::nullopt;
    const qint64 moment = momentOf(image.Opzioni.SMSDataPrimo, image.Opzioni.SMSOraPrimo);
    const qint64 step = ReportStepMinutesKiroI(image.Opzioni.SMSIntervallo) * 60;
    const qint64 steps = (wholeSeconds(now) - moment) / step + 1;
    return double(moment + steps * step) / 86400.0;
}

std::optional<RecordFieldProblem> CheckFieldsKiroI(const Tag_GlobalBuffer &image)
{
    if (auto p = CheckPhonebookFields(image))
        return p;
    if (auto p = CheckTextField(QStringLiteral("Opzioni.CodUscSms"), image.Opzioni.CodUscSms.view()))
        return p;
    return CheckSharedRecordFields(image, KiroIEventRows, KiroIInputs, KiroIInputs - 1);
}

bool SendRecordTextsKiroI(const Tag_GlobalBuffer &image, TDateTime now, QList<QByteArray> *texts, QString *error)
{
    if (!SendTimeCheckKiroI(image, now)) {
        *error = RecordText(4735, "%1 is not in the future (the first periodic SMS would be in the past)")
                     .arg(QStringLiteral("Opzioni.SMSDataPrimo"));
        return false;
    }
    if (const auto p = CheckFieldsKiroI(image)) {
        *error = p->message();
        return false;
    }
    for (const TSMS &slot : EncodeRecordsKiroI(image)) {
        if (!TrimBlanksBytes(slot.Testo).isEmpty())
            texts->append(slot.Testo);
    }
    return true;
}

} // namespace kiro
