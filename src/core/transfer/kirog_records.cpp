#include "core/transfer/kirog_records.h"
#include "core/transfer/recordtexts.h"

#include <algorithm>
#include <limits>

namespace kiro {

using namespace recordparse;

namespace {

// U(2000-01-01 00:00): the module's clock counts from there when it has no network time.
constexpr qint64 kUnix2000 = 946684800;

const std::vector<EventItem> &eventItemsKiroG()
{
    static const std::vector<EventItem> items = {
        {'A', 0, EventItemKind::AccountAndCode}, {'B', 2, EventItemKind::AccountAndCode},
        {'C', 4, EventItemKind::AccountAndCode}, {'D', 6, EventItemKind::AccountAndCode},
        {'E', 8, EventItemKind::PairCode},       {'F', 10, EventItemKind::PairCode},
        {'G', 12, EventItemKind::PairCode},      {'H', 14, EventItemKind::SingleFirst},
        {'I', 15, EventItemKind::SingleSecond},  {'J', 16, EventItemKind::SingleFirst},
        {'K', 17, EventItemKind::SingleSecond},
    };
    return items;
}

QByteArray hex32(qint64 value)
{
    const quint32 v = quint32(quint64(value) & 0xFFFFFFFFu);
    return QByteArray::number(v, 16).toUpper().rightJustified(8, '0');
}

std::optional<qint32> parseHex32(QByteArrayView text)
{
    const auto digits = Chars(text, 1, 8);
    if (!digits)
        return std::nullopt;
    quint32 v = 0;
    for (const char c : *digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return std::nullopt;
        v = (v << 4) | quint32(d);
    }
    return qint32(v);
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
    Tag_Opzioni &o = copy.Opzioni;

    const qsizetype v = FindItem(text, "V:");
    const auto gprs = v < 0 ? std::nullopt : Chars(text.sliced(v + 2), 1, 1);
    if (!gprs)
        return refuse(name, RecordText(4871, "item %1 is missing").arg(QStringLiteral("V:")));
    const qsizetype t = FindItem(text, "T:");
    const auto credit = t < 0 ? std::nullopt : LeadingDecimal(text.sliced(t + 2));
    if (!credit || *credit > 255)
        return refuse(name, RecordText(4873, "item %1 is missing or not a number").arg(QStringLiteral("T:")));
    qsizetype priorityAt = -1;
    const qsizetype c = FindItem(text, "C:");
    const auto balance = c < 0 ? std::nullopt : Between(text, "C:", ";P", c, &priorityAt);
    if (!balance || priorityAt + 2 >= text.size())
        return refuse(name, RecordText(4736, "item C: or the priority is missing"));
    const char priority = text[priorityAt + 2];
    const qsizetype d = FindItem(text, "D:");
    const auto first = d < 0 ? std::nullopt : parseHex32(text.sliced(d + 2));
    const qsizetype m = FindItem(text, "M:");
    const auto sms = m < 0 ? std::nullopt : parseHex32(text.sliced(m + 2));
    if (!first || !sms)
        return refuse(name, RecordText(4737, "item D: or M: is missing or not hexadecimal"));
    const qsizetype r = FindItem(text, "R:");
    const auto digits = r < 0 ? std::nullopt : Chars(text.sliced(r + 2), 1, 1);
    const auto remove = digits ? Decimal(*digits) : std::nullopt;
    if (!remove)
        return refuse(name, RecordText(4874, "item %1 is missing or not a digit").arg(QStringLiteral("R:")));
    const auto prefix = Between(text, ";P:", ";");
    if (!prefix)
        return refuse(name, RecordText(4871, "item %1 is missing").arg(QStringLiteral("P:")));

    copy.InviaSuGPRS = (*gprs)[0] == '1';
    o.ControlloCredito = quint8(*credit);
    o.ControlloCreditoAttivo = *credit != 0;
    o.StringaControllo = *balance;
    o.Priorita = priority == 'A' ? 1 : 0;
    o.SegDataOraPrimo = *first;
    o.SMSDataOraPrimo = *sms;
    o.CifreRim = qint32(*remove);
    o.Prefisso = *prefix;
    image = copy;
    return {};
}

RecordParseResult parseR(QByteArrayView text, Tag_GlobalBuffer &image, const QString &name)
{
    const qsizetype start = FindItem(text, "R:");
    const auto fixed = start < 0 ? std::nullopt : Chars(text.sliced(start + 2), 1, 37);
    if (!fixed)
        return refuse(name, RecordText(4738, "the addresses are missing or short"));
    Tag_GlobalBuffer copy = image;
    auto number = [&](int pos1, int count) { return Decimal(fixed->sliced(pos1 - 1, count)); };
    for (int k = 0; k < 4; ++k) {
        const auto a = number(1 + 3 * k, 3);
        const auto b = number(20 + 3 * k, 3);
        if (!a || !b || *a > 255 || *b > 255)
            return refuse(name, RecordText(4739, "an address octet is not a number from 0 to 255"));
        copy.IP[size_t(k)] = quint8(*a);
        copy.IP2[size_t(k)] = quint8(*b);
    }
    const auto port = number(14, 5);
    const auto port2 = number(33, 5);
    if (!port || !port2)
        return refuse(name, RecordText(4740, "a port is not a number"));
    copy.Port = qint32(*port);
    copy.Port2 = qint32(*port2);

    qsizetype comma = -1;
    const auto account = Between(text, ";A:", ",", start, &comma);
    qsizetype dnisEnd = -1;
    const auto dnis = account ? Between(text, ",", ";", comma, &dnisEnd) : std::nullopt;
    if (!dnis)
        return refuse(name, RecordText(4871, "item %1 is missing").arg(QStringLiteral("A:")));
    qsizetype userEnd = -1;
    const auto user = Between(text, ";U:", ";P:", dnisEnd, &userEnd);
    if (!user)
        return refuse(name, RecordText(4741, "item U: or P: is missing"));
    const qsizetype superAt = Find(text, ";S", userEnd + 3);
    if (superAt >= 0) {
        const auto pwd = Between(text, "P:", ";S", userEnd);
        const auto super = Between(text, "S:", ";!", superAt);
        const auto value = super ? Decimal(*super) : std::nullopt;
        if (!pwd || !value || *value > 0x7FFFFFFF)
            return refuse(name, RecordText(4742, "item S: is not a number or not closed by \";!\""));
        copy.Pwd = *pwd;
        copy.Super = qint32(*value);
        copy.SuperAttiva = true;
    } else {
        const auto pwd = Between(text, "P:", ";!", userEnd);
        if (!pwd)
            return refuse(name, RecordText(4743, "item P: is not closed by \";!\""));
        copy.Pwd = *pwd;
        copy.Super = 0;
        copy.SuperAttiva = false;
    }
    copy.Account = *account;
    copy.DNIS = *dnis;
    copy.UserName = *user;
    image = copy;
    return {};
}

RecordParseResult parseS(QByteArrayView text, Tag_GlobalBuffer &image, const QString &name)
{
    const qsizetype start = FindItem(text, "S:");
    if (start < 0)
        return refuse(name, RecordText(4871, "item %1 is missing").arg(QStringLiteral("S:")));
    qsizetype at = start;
    const auto sim = Between(text, "S:", ";A:", at, &at);
    const auto apn = sim ? Between(text, ";A:", ";B:", at, &at) : std::nullopt;
    const auto apn2 = apn ? Between(text, ";B:", ";N:", at, &at) : std::nullopt;
    const auto cid1 = apn2 ? Between(text, ";N:", ";P:", at, &at) : std::nullopt;
    const auto cid2 = cid1 ? Between(text, ";P:", ";!", at, &at) : std::nullopt;
    if (!cid2)
        return refuse(name, RecordText(4744, "the items S:, A:, B:, N:, P: and \";!\" are not all there in order"));
    image.SIM = *sim;
    image.APN = *apn;
    image.APN2 = *apn2;
    image.CID1 = *cid1;
    image.CID2 = *cid2;
    image.CIDPresenti = !image.CID1.isEmpty() || !image.CID2.isEmpty();
    return {};
}

} // namespace

std::optional<FreeTextSlot> KiroGFreeTextOfSlot(int slot)
{
    if (slot < KiroGSlotFirstText || slot > KiroGSlotLastText)
        return std::nullopt;
    const int k = slot - KiroGSlotFirstText;
    return FreeTextSlot{k / 2, k % 2 == 1};
}

QString KiroGSlotName(int slot)
{
    switch (slot) {
    case KiroGSlotOutputs: return RecordText(4700, "%1 record").arg(QStringLiteral("O")) + QStringLiteral(" (PX1)");
    case KiroGSlotInputs: return RecordText(4702, "input record") + QStringLiteral(" (PX2)");
    case KiroGSlotIP: return RecordText(4700, "%1 record").arg(QStringLiteral("IP")) + QStringLiteral(" (PX3)");
    case KiroGSlotEvents: return RecordText(4703, "event record") + QStringLiteral(" (PX4)");
    case KiroGSlotR: return RecordText(4700, "%1 record").arg(QStringLiteral("R")) + QStringLiteral(" (PX5)");
    case KiroGSlotS: return RecordText(4700, "%1 record").arg(QStringLiteral("S")) + QStringLiteral(" (PX6)");
    default: break;
    }
    if (const auto t = KiroGFreeTextOfSlot(slot)) {
        return (t->restore ? RecordText(4870, "restore text of input %1") : RecordText(4869, "activation text of input %1"))
                   .arg(t->input + 1)
               + QStringLiteral(" (PX%1)").arg(slot + 1);
    }
    return RecordText(4868, "slot %1").arg(slot);
}

// ---- Building ---------------------------------------------------------------------

QByteArray EncodeOutputsRecordKiroG(const Tag_GlobalBuffer &image)
{
    return AppendChecksum(EncodeOutputsRecord(image));
}

QByteArray EncodeInputsRecordKiroG(const Tag_GlobalBuffer &image)
{
    return AppendChecksum(EncodeInputsRecord(image, KiroGInputs));
}

QByteArray EncodeIpRecordKiroG(const Tag_GlobalBuffer &image, TDateTime now)
{
    const Tag_Opzioni &o = image.Opzioni;
    qint64 first = o.SegDataOraPrimo;
    qint64 sms = o.SMSDataOraPrimo;
    if (TrimBlanksBytes(image.APN.view()).isEmpty()) {
        const qint64 shift = kUnix2000 - DateTimeToUnix(now);
        first += shift;
        sms += shift;
    }
    QByteArray r = EncodeIpRecordHead(image);
    r += ";V:" + Flag(image.InviaSuGPRS) + ";" + EncodeCreditItem(o) + ";C:"
        + TrimBlanksBytes(o.StringaControllo.view()) + ";P" + (o.Priorita ? 'A' : 'I') + ";D:" + hex32(first)
        + ";M:" + hex32(sms) + ";U:" + o.CodUscSms.bytes() + ";R:" + QByteArray::number(o.CifreRim)
        + ";P:" + TrimBlanksBytes(o.Prefisso.view()) + ';';
    return AppendChecksum(r);
}

void UndoEmptyApnShiftKiroG(Tag_GlobalBuffer &image, TDateTime now)
{
    if (!TrimBlanksBytes(image.APN.view()).isEmpty())
        return;
    const qint64 shift = DateTimeToUnix(now) - kUnix2000;
    image.Opzioni.SegDataOraPrimo = qint32(image.Opzioni.SegDataOraPrimo + shift);
    image.Opzioni.SMSDataOraPrimo = qint32(image.Opzioni.SMSDataOraPrimo + shift);
}

QByteArray EncodeEventRecordKiroG(const Tag_GlobalBuffer &image)
{
    return AppendChecksum(EncodeEventRecord(image, eventItemsKiroG()));
}

QByteArray EncodeRRecordKiroG(const Tag_GlobalBuffer &image)
{
    QByteArray r = "R:";
    for (quint8 octet : image.IP)
        r += PadNumber(octet, 3);
    r += ',' + PadNumber(image.Port, 5) + ';';
    for (quint8 octet : image.IP2)
        r += PadNumber(octet, 3);
    r += ',' + PadNumber(image.Port2, 5) + ";A:" + image.Account.bytes() + ',' + image.DNIS.bytes()
        + ";U:" + image.UserName.bytes() + ";P:" + image.Pwd.bytes();
    r += image.SuperAttiva ? ";S:" + PadNumber(image.Super, 5) + ';' : QByteArray(";");
    return AppendChecksum(r);
}

QByteArray EncodeSRecordKiroG(const Tag_GlobalBuffer &image, QByteArrayView simIdentity)
{
    return AppendChecksum("S:" + simIdentity.toByteArray() + ";A:" + image.APN.bytes() + ";B:"
                          + image.APN2.bytes() + ";N:" + image.CID1.bytes() + ";P:" + image.CID2.bytes()
                          + ';');
}

SlotArray EncodeRecordsKiroG(const Tag_GlobalBuffer &image, QByteArrayView simIdentity, bool full,
                             TDateTime now)
{
    SlotArray slotArray{};
    slotArray[KiroGSlotOutputs].Testo = EncodeOutputsRecordKiroG(image);
    slotArray[KiroGSlotInputs].Testo = EncodeInputsRecordKiroG(image);
    slotArray[KiroGSlotIP].Testo = EncodeIpRecordKiroG(image, now);
    slotArray[KiroGSlotEvents].Testo = EncodeEventRecordKiroG(image);
    slotArray[KiroGSlotR].Testo = EncodeRRecordKiroG(image);
    slotArray[KiroGSlotS].Testo =
        EncodeSRecordKiroG(image, full ? simIdentity.toByteArray() : PadSimIdentity(simIdentity));
    if (full) {
        for (int slot = KiroGSlotFirstText; slot <= KiroGSlotLastText; ++slot)
            slotArray[size_t(slot)].Testo = EncodeFreeTextSlot(image, *KiroGFreeTextOfSlot(slot));
    }
    return slotArray;
}

// ---- Parsing ------------------------------------------------------------------------

RecordParseResult ParseRecordKiroG(int slot, QByteArrayView text, Tag_GlobalBuffer &image)
{
    text = StripLineEnds(text);
    const QString name = KiroGSlotName(slot);
    if (const auto t = KiroGFreeTextOfSlot(slot)) {
        ApplyFreeTextSlot(image, *t, text);
        return {};
    }
    RecordParseResult result;
    switch (slot) {
    case KiroGSlotOutputs: result = ParseOutputsRecord(text, image, name); break;
    case KiroGSlotInputs: result = ParseInputsRecord(text, image, KiroGInputs, name); break;
    case KiroGSlotIP: result = parseIp(text, image, name); break;
    case KiroGSlotEvents: result = ParseEventRecord(text, image, eventItemsKiroG(), name); break;
    case KiroGSlotR: result = parseR(text, image, name); break;
    case KiroGSlotS: result = parseS(text, image, name); break;
    default: return refuse(name, RecordText(4877, "no such slot"));
    }
    if (!ChecksumMatches(text)) {
        result.checksumOk = false;
        const QString fault = text.contains('!') ? RecordText(4875, "the checksum does not match")
                                                 : RecordText(4876, "the checksum is missing");
        result.problem = result.problem.isEmpty() ? name + QStringLiteral(": ") + fault
                                                  : result.problem + QStringLiteral("; ") + fault;
    }
    return result;
}

SlotsParseReport ParseSlotsKiroG(const SlotTexts &texts, Tag_GlobalBuffer &image)
{
    return ParseSlots(texts, image, KiroGSlotLastText, ParseRecordKiroG);
}

SlotTexts CollectSlotTextsKiroG(const std::vector<stRecAgenda> &entries, const std::vector<stSms> &messages)
{
    return CollectSlotTextsByDirectory(entries, messages, KiroGSlotFirstText, KiroGSlotLastText);
}

void ApplyPhonebookKiroG(const std::vector<stRecAgenda> &entries, Tag_GlobalBuffer &image)
{
    for (const stRecAgenda &e : entries) {
        if (e.Indice < 0 || e.Nome.startsWith("PX"))
            continue;
        if (e.Indice >= 101 && e.Indice <= 195) {
            Tag_Numero &n = image.Numeri[size_t(e.Indice - 101)];
            n.Descrizione = e.Nome;
            n.Numero = e.Numero;
        } else if (e.Indice >= 196 && e.Indice <= 199) {
            FixedText<20> *centres[4] = {&image.ComDig.Numero1, &image.ComDig.Numero2, &image.ComDig.Numero3,
                                         &image.ComDig.Numero4};
            *centres[e.Indice - 196] = e.Numero;
        }
    }
}

std::vector<PhonebookWrite> PhonebookWritesKiroG(const Tag_GlobalBuffer &image, int textLength)
{
    std::vector<PhonebookWrite> writes;
    for (int i = 0; i < 95; ++i) {
        const Tag_Numero &n = image.Numeri[size_t(i)];
        if (TrimBlanksBytes(n.Numero.view()).isEmpty())
            continue;
        writes.push_back({101 + i, n.Numero.bytes(), PhonebookLabel(n.Descrizione.view(), textLength), i});
    }
    const FixedText<20> *centres[4] = {&image.ComDig.Numero1, &image.ComDig.Numero2, &image.ComDig.Numero3,
                                       &image.ComDig.Numero4};
    for (int k = 0; k < 4; ++k) {
        if (TrimBlanksBytes(centres[k]->view()).isEmpty())
            continue;
        writes.push_back({196 + k, centres[k]->bytes(), "CONTACT ID " + QByteArray::number(k + 1), -1});
    }
    return writes;
}

// ---- SIM identity -------------------------------------------------------------------------

QByteArray PadSimIdentity(QByteArrayView identity)
{
    QByteArray id = identity.toByteArray();
    if (id.size() < KiroGSimIdentityLength)
        id.prepend(QByteArray(KiroGSimIdentityLength - id.size(), '0'));
    return id;
}

QByteArray IdSimGprs(bool replyOk, QByteArrayView reply, const Tag_GlobalBuffer &image)
{
    const QByteArray zeros(KiroGSimIdentityLength, '0');
    const bool noAddress = image.IP == std::array<quint8, 4>{0, 0, 0, 0};
    if (image.InviaSuGPRS
        && (noAddress || image.DNIS == QByteArrayView(QByteArray(12, '0'))
            || image.Account == QByteArrayView(QByteArray(10, '0'))))
        return zeros;
    if (!replyOk)
        return zeros;
    QByteArrayView tail = reply.size() > 11 ? reply.sliced(11) : QByteArrayView();
    while (!tail.isEmpty() && (tail.back() == '\r' || tail.back() == '\n'))
        tail.chop(1);
    return PadSimIdentity(tail);
}

// ---- Before sending -------------------------------------------------------------------------

namespace {

// Moves t forward by whole steps until it lies more than a minute after now.
bool advance(qint32 &t, qint64 stepMinutes, qint64 now)
{
    const qint64 step = std::max<qint64>(5, stepMinutes) * 60;
    const qint64 start = t;
    if (start > now + 60)
        return true;
    const qint64 steps = (now + 60 - start) / step + 1;
    const qint64 moved = start + steps * step;
    if (moved > std::numeric_limits<qint32>::max())
        return false;
    t = qint32(moved);
    return true;
}

} // namespace

bool SendTimeCheckKiroG(Tag_GlobalBuffer &image, TDateTime now, QString *problem)
{
    const qint64 nowUnix = DateTimeToUnix(now);
    Tag_GlobalBuffer copy = image;
    if (!image.Ingressi[7].SMSAttiv.isEmpty()
        && !advance(copy.Opzioni.SMSDataOraPrimo, copy.Opzioni.SMSIntervallo, nowUnix)) {
        if (problem)
            *problem = RecordText(4745, "%1 cannot be moved past now").arg(QStringLiteral("Opzioni.SMSDataOraPrimo"));
        return false;
    }
    if (image.ComDig.Eventi[15].Invia
        && !advance(copy.Opzioni.SegDataOraPrimo, copy.ComDig.SegIntervallo, nowUnix)) {
        if (problem)
            *problem = RecordText(4745, "%1 cannot be moved past now").arg(QStringLiteral("Opzioni.SegDataOraPrimo"));
        return false;
    }
    image = copy;
    return true;
}

// ---- Field checks -----------------------------------------------------------------------------

namespace {

// Characters that split the items of a record ("!" also closes it before the checksum).
constexpr QByteArrayView kRecordDelims(";!,");
constexpr QByteArrayView kEventDelims(";!,:");
constexpr QByteArrayView kCommandDelims(";!,=");
constexpr QByteArrayView kFreeTextDelims(";!");

} // namespace

std::optional<RecordFieldProblem> CheckPhonebookFields(const Tag_GlobalBuffer &image)
{
    for (int i = 0; i < 95; ++i) {
        const Tag_Numero &n = image.Numeri[size_t(i)];
        if (TrimBlanksBytes(n.Numero.view()).isEmpty())
            continue;
        const QString path = QStringLiteral("Numeri[%1].").arg(i);
        if (auto p = CheckTextField(path + QStringLiteral("Numero"), n.Numero.view()))
            return p;
        if (auto p = CheckTextField(path + QStringLiteral("Descrizione"), n.Descrizione.view()))
            return p;
        if (n.Descrizione.view().startsWith("PX"))
            return RecordFieldProblem{path + QStringLiteral("Descrizione"), 0,
                                      RecordText(4746, "starts with \"PX\", which marks the module's directory entries")};
    }
    const FixedText<20> *centres[4] = {&image.ComDig.Numero1, &image.ComDig.Numero2, &image.ComDig.Numero3,
                                       &image.ComDig.Numero4};
    for (int k = 0; k < 4; ++k) {
        if (auto p = CheckTextField(QStringLiteral("ComDig.Numero%1").arg(k + 1), centres[k]->view()))
            return p;
    }
    return std::nullopt;
}

std::optional<RecordFieldProblem> CheckSharedRecordFields(const Tag_GlobalBuffer &image, int eventRows, int inputs,
                                                          int restoreTexts)
{
    for (int n = 0; n < 4; ++n) {
        const Tag_Uscita &u = image.Uscite[size_t(n)];
        if (!u.OUTRESERV)
            continue;
        const QString path = QStringLiteral("Uscite[%1].").arg(n);
        if (auto p = CheckTextField(path + QStringLiteral("Messaggio"), u.Messaggio.view().first(std::min(8, u.Messaggio.size())),
                                    kCommandDelims))
            return p;
        if (auto p = CheckNumberField(path + QStringLiteral("Conferma"), u.Conferma, 0, 9))
            return p;
        if (u.Tipo) {
            // 255 in the record means "no on-time".
            if (auto p = CheckNumberField(path + QStringLiteral("TempoOn"), u.TempoOn, 0, 254))
                return p;
        }
    }
    const Tag_Opzioni &o = image.Opzioni;
    if (auto p = CheckNumberField(QStringLiteral("Opzioni.SMSIntervallo"), o.SMSIntervallo, 0, 999999))
        return p;
    if (auto p = CheckNumberField(QStringLiteral("ComDig.SegIntervallo"), image.ComDig.SegIntervallo, 0, 999999))
        return p;
    if (auto p = CheckNumberField(QStringLiteral("Opzioni.CifreRim"), o.CifreRim, 0, 9))
        return p;
    if (auto p = CheckTextField(QStringLiteral("Opzioni.Prefisso"), o.Prefisso.view(), kRecordDelims))
        return p;
    for (int r = 0; r < eventRows; ++r) {
        const Tag_Evento &e = image.ComDig.Eventi[size_t(r)];
        const QString path = QStringLiteral("ComDig.Eventi[%1].").arg(r);
        if (auto p = CheckTextField(path + QStringLiteral("CodiceUtente"), e.CodiceUtente.view(), kEventDelims))
            return p;
        if (auto p = CheckTextField(path + QStringLiteral("CodiceEvento1"), e.CodiceEvento1.view(), kEventDelims))
            return p;
        if (auto p = CheckTextField(path + QStringLiteral("CodiceEvento2"), e.CodiceEvento2.view(), kEventDelims))
            return p;
    }
    for (int i = 0; i < inputs; ++i) {
        const Tag_Ingresso &in = image.Ingressi[size_t(i)];
        const QString path = QStringLiteral("Ingressi[%1].").arg(i);
        if (auto p = CheckTextField(path + QStringLiteral("SMSAttiv"), in.SMSAttiv.view(), kFreeTextDelims))
            return p;
        if (i < restoreTexts) {
            if (auto p = CheckTextField(path + QStringLiteral("SMSRipr"), in.SMSRipr.view(), kFreeTextDelims))
                return p;
        }
    }
    return std::nullopt;
}

std::optional<RecordFieldProblem> CheckFieldsKiroG(const Tag_GlobalBuffer &image)
{
    if (auto p = CheckPhonebookFields(image))
        return p;
    if (auto p = CheckSharedRecordFields(image, EventRowCount, KiroGInputs, KiroGInputs - 1))
        return p;
    const Tag_Opzioni &o = image.Opzioni;
    if (auto p = CheckTextField(QStringLiteral("Opzioni.StringaControllo"), o.StringaControllo.view(), kRecordDelims))
        return p;
    if (auto p = CheckTextField(QStringLiteral("Opzioni.CodUscSms"), o.CodUscSms.view(), kRecordDelims))
        return p;
    if (auto p = CheckNumberField(QStringLiteral("Port"), image.Port, 0, 65535))
        return p;
    if (auto p = CheckNumberField(QStringLiteral("Port2"), image.Port2, 0, 65535))
        return p;
    if (image.SuperAttiva) {
        if (auto p = CheckNumberField(QStringLiteral("Super"), image.Super, 0, 99999))
            return p;
    }
    struct Text { const char *name; QByteArrayView value; };
    const Text texts[] = {
        {"Account", image.Account.view()}, {"DNIS", image.DNIS.view()},   {"UserName", image.UserName.view()},
        {"Pwd", image.Pwd.view()},         {"APN", image.APN.view()},     {"APN2", image.APN2.view()},
        {"CID1", image.CID1.view()},       {"CID2", image.CID2.view()},
    };
    for (const Text &t : texts) {
        if (auto p = CheckTextField(QString::fromLatin1(t.name), t.value, kRecordDelims))
            return p;
    }
    return std::nullopt;
}

bool SendRecordTextsKiroG(const Tag_GlobalBuffer &image, TDateTime now, QList<QByteArray> *texts, QString *error)
{
    if (const auto p = CheckFieldsKiroG(image)) {
        *error = p->message();
        return false;
    }
    Tag_GlobalBuffer copy = image;
    if (!SendTimeCheckKiroG(copy, now, error))
        return false;
    const SlotArray slotArray = EncodeRecordsKiroG(copy, IdSimGprs(false, {}, copy), true, now);
    for (const TSMS &slot : slotArray) {
        if (!TrimBlanksBytes(slot.Testo).isEmpty())
            texts->append(slot.Testo);
    }
    return true;
}

} // namespace kiro
