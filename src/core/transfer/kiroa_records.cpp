#include "core/transfer/kiroa_records.h"
#include "core/transfer/recordtexts.h"

#include "core/app/settings.h"
#include "core/model/outputconditions.h"

#include <algorithm>
#include <functional>

namespace kiro {

namespace {

constexpr int InputsKiroA = 4;

// The seven conditions in the order the OS record writes them.
constexpr int OsOrder[7] = {ConditionFP, ConditionFG, ConditionBC, ConditionBP,
                            ConditionCO, ConditionCI, ConditionMS};

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// ASCII search without regard to case.
qsizetype findCi(QByteArrayView hay, QByteArrayView needle, qsizetype from = 0)
{
    const qsizetype n = needle.size();
    for (qsizetype i = std::max<qsizetype>(from, 0); i + n <= hay.size(); ++i) {
        qsizetype j = 0;
        while (j < n && upper(hay[i + j]) == upper(needle[j]))
            ++j;
        if (j == n)
            return i;
    }
    return -1;
}

// At most len characters from pos, never past the end.
QByteArrayView mid(QByteArrayView t, qsizetype pos, qsizetype len)
{
    if (pos >= t.size())
        return {};
    return t.sliced(pos, std::min(len, t.size() - pos));
}

bool startsWithCi(QByteArrayView hay, QByteArrayView prefix)
{
    return hay.size() >= prefix.size() && findCi(hay.first(prefix.size()), prefix) == 0;
}

// Leading and trailing blanks and control characters (bytes up to 0x20) removed.
QByteArrayView trimmed(QByteArrayView t)
{
    qsizetype b = 0;
    qsizetype e = t.size();
    while (b < e && uchar(t[b]) <= 0x20)
        ++b;
    while (e > b && uchar(t[e - 1]) <= 0x20)
        --e;
    return t.sliced(b, e - b);
}

// The record text after the one leading LF the reader leaves in front.
QByteArrayView afterLf(QByteArrayView text)
{
    return (!text.isEmpty() && text[0] == '\n') ? text.sliced(1) : text;
}

// A modem reply that stands in for a record that was not read.
bool isModemError(QByteArrayView text)
{
    const QByteArrayView t = trimmed(text);
    return startsWithCi(t, "+CMS ERROR") || startsWithCi(t, "+CME ERROR")
        || (t.size() == 5 && startsWithCi(t, "ERROR"));
}

// True when the fixed-width field of an item holds the item's end: the item
// is shorter than its format.
bool cutShort(QByteArrayView t, qsizetype from, qsizetype width)
{
    return from + width > t.size() || t.sliced(from, width).contains(';');
}

char digitChar(int value)
{
    return char('0' + std::clamp(value, 0, 9));
}

QByteArray bitString(quint8 mask)
{
    QByteArray s(8, '0');
    for (int k = 0; k < 8; ++k) {
        if (TestBit(mask, k))
            s[k] = '1';
    }
    return s;
}

quint8 readBits(QByteArrayView t, qsizetype at)
{
    quint8 mask = 0;
    for (int k = 0; k < 8; ++k) {
        if (t[at + k] == '1')
            mask = SetBit(mask, k, true);
    }
    return mask;
}

char polarityLetter(quint8 polarity)
{
    return polarity ? 'H' : 'L';
}

quint8 polarityOf(char c)
{
    return upper(c) == 'H' ? 1 : 0;
}

bool fail(QString *problem, int record, const QString &what)
{
    if (problem)
        *problem = KiroARecordName(record) + QStringLiteral(": ") + what;
    return false;
}

void clearProblem(QString *problem)
{
    if (problem)
        problem->clear();
}

// Parses into a copy of the image and assigns it only when the parser
// succeeds, so a refused record leaves every field as it was.
bool parseIntoCopy(Tag_GlobalBuffer &image, const std::function<bool(Tag_GlobalBuffer &)> &parse)
{
    Tag_GlobalBuffer work = image;
    if (!parse(work))
        return false;
    image = std::move(work);
    return true;
}

bool refuseModemError(QByteArrayView text, int record, QString *problem)
{
    if (!isModemError(text))
        return false;
    fail(problem, record,
         RecordText(4878, "no record stored (the modem answered \"%1\")")
             .arg(QString::fromLatin1(trimmed(text).toByteArray())));
    return true;
}

} // namespace

KiroAFamily KiroAFamilyOf(const QString &firmware)
{
    switch (FirmwareFamily(firmware)) {
    case 10: return KiroAFamily::F10;
    case 11: return KiroAFamily::F11;
    default: return KiroAFamily::None;
    }
}

int KiroARecordCount(KiroAFamily family)
{
    switch (family) {
    case KiroAFamily::F10: return 3;
    case KiroAFamily::F11: return 14;
    default: return 0;
    }
}

bool KiroARecordExists(int record, KiroAFamily family)
{
    return record >= 0 && record < KiroARecordCount(family);
}

QString KiroARecordName(int record)
{
    static const char *const items[] = {"AV", "OS", "IP", "AS", "OR"};
    const QString where = QStringLiteral(" (") + RecordText(4866, "message %1").arg(KiroAMessageIndex(record)) + QLatin1Char(')');
    if (record >= 0 && record <= KiroARecordDescriptions)
        return (record == KiroARecordDescriptions ? RecordText(4701, "output texts record")
                                                  : RecordText(4700, "%1 record").arg(QLatin1String(items[record])))
               + where;
    if (record >= KiroARecordFirstSms && record <= KiroARecordLast)
        return RecordText(4865, "SMS text %1 record").arg(record - KiroARecordFirstSms + 1) + where;
    return RecordText(4864, "record %1").arg(record);
}

// ---- Building -------------------------------------------------------------------

QByteArray EncodeAvRecord(const Tag_GlobalBuffer &image, KiroAFamily family)
{
    const bool f11 = family == KiroAFamily::F11;
    QByteArray out;
    for (int i = 0; i < InputsKiroA; ++i) {
        const Tag_Ingresso &in = image.Ingressi[size_t(i)];
        const char d = digitChar(in.Messaggio + 1);
        out += "AV";
        out += char('1' + i);
        out += '=';
        if (f11 && i == 3 && image.Opzioni.CommutaChiama) {
            out += d;
            out += "00000000;";
        } else if (f11 && in.Serv) {
            out += "SERV;";
        } else {
            out += d;
            out += bitString(in.MaskTel);
            out += ';';
        }
    }
    return out;
}

QByteArray EncodeOsRecord(const Tag_GlobalBuffer &image)
{
    QByteArray out;
    for (int i = 0; i < OutputCount; ++i) {
        const Tag_Uscita &u = image.Uscite[size_t(i)];
        out += "OS";
        out += char('1' + i);
        out += '=';
        bool first = true;
        for (int c : OsOrder) {
            if (!*ConditionFlag(u, c))
                continue;
            if (!first)
                out += ',';
            out += ConditionCode(c);
            first = false;
        }
        out += ';';
    }
    return out;
}

QByteArray EncodeIpRecord(const Tag_GlobalBuffer &image, KiroAFamily family)
{
    const Tag_Opzioni &o = image.Opzioni;
    QByteArray out = "IP=";
    for (int i = 0; i < InputsKiroA; ++i)
        out += polarityLetter(image.Ingressi[size_t(i)].Polarita);
    out += ";OP=";
    for (const Tag_Uscita &u : image.Uscite)
        out += polarityLetter(u.Polarita);
    out += ';';
    if (o.Squillo)
        out += "VS=0";
    if (o.Selezione)
        out += "VS=2";
    if (o.Voceinlinea)
        out += "VS=1";
    out += ';';
    out += o.Richiama ? "RC=1;" : "RC=0;";
    if (!o.Prefisso.isEmpty()) {
        out += "PRE=";
        out += o.Prefisso.bytes();
        out += ';';
    }
    if (family == KiroAFamily::F11) {
        out += "BD=";
        out += QByteArray::number(o.CifreRim);
        out += ';';
    }
    return out;
}

QByteArray EncodeAsRecord(const Tag_GlobalBuffer &image)
{
    QByteArray out;
    for (int i = 0; i < InputsKiroA; ++i) {
        const Tag_Ingresso &in = image.Ingressi[size_t(i)];
        out += "AS";
        out += char('1' + i);
        out += '=';
        out += digitChar(in.SmsA);
        out += digitChar(in.SmsR);
        out += bitString(in.MaskSms);
        out += ';';
    }
    return out;
}

QByteArray EncodeOrRecord(const Tag_GlobalBuffer &image)
{
    const Tag_Opzioni &o = image.Opzioni;
    QByteArray out = "OR=";
    for (const Tag_Uscita &u : image.Uscite)
        out += u.OUTRESERV ? '1' : '0';
    out += ";SC=#";
    out.append(trimmed(o.CodUscSms.view()));
    out += "#;CG=";
    if (o.UsaGsm)
        out += '1';
    else if (o.CommutaChiama)
        out += '2';
    out += ';';
    return out;
}

QByteArray EncodeDescriptionsRecord(const Tag_GlobalBuffer &image)
{
    QByteArray out;
    for (const Tag_Uscita &u : image.Uscite) {
        out.append(u.Messaggio.view());
        out += ';';
    }
    return out;
}

QByteArray EncodeSmsTextRecord(const Tag_GlobalBuffer &image, int k)
{
    if (k < 1 || k >= SmsTextCount)
        return {};
    return trimmed(image.TestiSms[size_t(k)].view()).toByteArray();
}

QByteArray BuildRecordKiroA(int record, const Tag_GlobalBuffer &image, KiroAFamily family)
{
    if (!KiroARecordExists(record, family))
        return {};
    switch (record) {
    case KiroARecordAV: return EncodeAvRecord(image, family);
    case KiroARecordOS: return EncodeOsRecord(image);
    case KiroARecordIP: return EncodeIpRecord(image, family);
    case KiroARecordAS: return EncodeAsRecord(image);
    case KiroARecordOR: return EncodeOrRecord(image);
    case KiroARecordDescriptions: return EncodeDescriptionsRecord(image);
    default: return EncodeSmsTextRecord(image, record - KiroARecordFirstSms + 1);
    }
}

KiroARecordSet EncodeRecordsKiroA(const Tag_GlobalBuffer &image, KiroAFamily family)
{
    KiroARecordSet set;
    set.family = family;
    if (family == KiroAFamily::None)
        return set;
    const int n = KiroARecordCount(family);
    for (int r = 0; r < n; ++r) {
        KiroARecord rec;
        rec.record = r;
        rec.messageIndex = KiroAMessageIndex(r);
        rec.text = BuildRecordKiroA(r, image, family);
        rec.empty = rec.text.isEmpty();
        set.records.append(rec);
    }
    for (int k = 1; k <= KiroAPhoneBookWritten; ++k) {
        KiroAPhoneEntry e;
        e.index = k;
        e.number = image.Numeri[size_t(k - 1)].Numero.bytes();
        e.label = "TELNUM" + QByteArray::number(k);
        set.phoneBook.append(e);
    }
    return set;
}

KiroARecordSet EncodeRecordsKiroA(const Tag_GlobalBuffer &image, const QString &firmware)
{
    return EncodeRecordsKiroA(image, KiroAFamilyOf(firmware));
}

QByteArray PhoneBookWriteCommandKiroA(const KiroAPhoneEntry &entry)
{
    QByteArray cmd = "at+cpbw=" + QByteArray::number(entry.index);
    if (!entry.number.isEmpty())
        cmd += ',' + entry.number + ",," + entry.label;
    return cmd;
}

// ---- Parsing --------------------------------------------------------------------

bool IsIgnoredRecordText(int record, QByteArrayView text)
{
    return record >= 0 && record <= KiroARecordDescriptions && text.size() <= 5;
}

int IdentifyRecordKiroA(QByteArrayView text)
{
    const QByteArrayView t = afterLf(text);
    struct Key { const char *key; int record; };
    static const Key keys[] = {{"AV", KiroARecordAV}, {"OS", KiroARecordOS}, {"IP=", KiroARecordIP},
                               {"AS", KiroARecordAS}, {"OR=", KiroARecordOR}};
    for (const Key &k : keys) {
        if (startsWithCi(t, k.key))
            return k.record;
    }
    return -1;
}

bool ParseAvRecord(QByteArrayView text, Tag_GlobalBuffer &image, KiroAFamily family, QString *problem)
{
    clearProblem(problem);
    if (IsIgnoredRecordText(KiroARecordAV, text))
        return true;
    if (refuseModemError(text, KiroARecordAV, problem))
        return false;
    const QByteArrayView t = afterLf(text);
    return parseIntoCopy(image, [&](Tag_GlobalBuffer &w) {
        for (int i = 0; i < InputsKiroA; ++i) {
            Tag_Ingresso &in = w.Ingressi[size_t(i)];
            const QByteArray key = "AV" + QByteArray::number(i + 1);
            const qsizetype p = findCi(t, key);
            if (p < 0)
                return fail(problem, KiroARecordAV, RecordText(4871, "item %1 is missing").arg(QLatin1String(key)));
            if (family == KiroAFamily::F11) {
                const QByteArrayView four = trimmed(mid(t, p + 4, 4));
                if (four.size() == 4 && startsWithCi(four, "SERV")) {
                    in.Serv = true;
                    in.MaskTel = 0;
                    in.Messaggio = 0;
                    continue;
                }
                in.Serv = false;
            }
            if (cutShort(t, p + 4, 9))
                return fail(problem, KiroARecordAV,
                            RecordText(4704, "item %1 is short (a digit and 8 flags expected)").arg(QLatin1String(key)));
            const char d = t[p + 4];
            in.Messaggio = (d >= '1' && d <= '9') ? quint8(d - '1') : 0;
            in.MaskTel = readBits(t, p + 5);
        }
        return true;
    });
}

bool ParseOsRecord(QByteArrayView text, Tag_GlobalBuffer &image, QString *problem, int *conditionCount)
{
    clearProblem(problem);
    if (IsIgnoredRecordText(KiroARecordOS, text))
        return true;
    if (refuseModemError(text, KiroARecordOS, problem))
        return false;
    const QByteArrayView t = afterLf(text);
    const bool ok = parseIntoCopy(image, [&](Tag_GlobalBuffer &w) {
        for (Tag_Uscita &u : w.Uscite)
            ClearConditions(u);
        int owner[LastOutputCondition + 1] = {};
        qsizetype pos = 0;
        for (int i = 0; i < OutputCount; ++i) {
            const qsizetype semi = t.indexOf(';', pos);
            if (semi < 0)
                return fail(problem, KiroARecordOS,
                            RecordText(4706, "the item of output %1 is missing (5 items ending in ';' expected)").arg(i + 1));
            const QByteArrayView piece = t.sliced(pos, semi - pos + 1);
            for (int c : OsOrder) {
                if (piece.indexOf(QByteArrayView(ConditionCode(c))) < 0)
                    continue;
                if (owner[c] != 0)
                    return fail(problem, KiroARecordOS,
                                RecordText(4707, "condition %1 is given to outputs %2 and %3")
                                    .arg(QLatin1String(ConditionCode(c))).arg(owner[c]).arg(i + 1));
                owner[c] = i + 1;
                *ConditionFlag(w.Uscite[size_t(i)], c) = true;
            }
            pos = semi + 1;
        }
        return true;
    });
    if (ok && conditionCount)
        *conditionCount = CountConditions(image);
    return ok;
}

bool ParseIpRecord(QByteArrayView text, Tag_GlobalBuffer &image, KiroAFamily family, QString *problem)
{
    clearProblem(problem);
    if (IsIgnoredRecordText(KiroARecordIP, text))
        return true;
    if (refuseModemError(text, KiroARecordIP, problem))
        return false;
    const QByteArrayView t = afterLf(text);
    return parseIntoCopy(image, [&](Tag_GlobalBuffer &w) {
        const qsizetype ip = findCi(t, "IP=");
        if (ip < 0 || cutShort(t, ip + 3, InputsKiroA))
            return fail(problem, KiroARecordIP, RecordText(4708, "the IP= item with 4 input polarities is missing"));
        const qsizetype op = findCi(t, "OP=");
        if (op < 0 || cutShort(t, op + 3, OutputCount))
            return fail(problem, KiroARecordIP, RecordText(4709, "the OP= item with 5 output polarities is missing"));
        for (int i = 0; i < InputsKiroA; ++i)
            w.Ingressi[size_t(i)].Polarita = polarityOf(t[ip + 3 + i]);
        for (int i = 0; i < OutputCount; ++i)
            w.Uscite[size_t(i)].Polarita = polarityOf(t[op + 3 + i]);

        Tag_Opzioni &o = w.Opzioni;
        const qsizetype vs = findCi(t, "VS=");
        if (vs >= 0 && vs + 3 < t.size()) {
            switch (t[vs + 3]) {
            case '0': o.Squillo = 1; o.Voceinlinea = 0; o.Selezione = 0; break;
            case '1': o.Voceinlinea = 1; o.Squillo = 0; o.Selezione = 0; break;
            case '2': o.Selezione = 1; o.Voceinlinea = 0; o.Squillo = 0; break;
            default: break;
            }
        }
        const qsizetype rc = findCi(t, "RC=");
        if (rc >= 0 && rc + 3 < t.size()) {
            if (t[rc + 3] == '0')
                o.Richiama = 0;
            else if (t[rc + 3] == '1')
                o.Richiama = 1;
        }
        // The prefix item is written only when there is a prefix, so its
        // absence means none.
        const qsizetype pre = findCi(t, "PRE=");
        if (pre >= 0) {
            const QByteArrayView value = mid(t, pre + 4, 4);
            const qsizetype semi = value.indexOf(';');
            o.Prefisso = semi >= 0 ? value.first(semi) : value;
        } else {
            o.Prefisso.clear();
        }
        if (family == KiroAFamily::F11) {
            const qsizetype bd = findCi(t, "BD=");
            if (bd >= 0)
                o.CifreRim = (bd + 3 < t.size() && isDigit(t[bd + 3])) ? t[bd + 3] - '0' : 0;
        }
        return true;
    });
}

bool ParseAsRecord(QByteArrayView text, Tag_GlobalBuffer &image, QString *problem)
{
    clearProblem(problem);
    if (IsIgnoredRecordText(KiroARecordAS, text))
        return true;
    if (refuseModemError(text, KiroARecordAS, problem))
        return false;
    const QByteArrayView t = afterLf(text);
    return parseIntoCopy(image, [&](Tag_GlobalBuffer &w) {
        for (int i = 0; i < InputsKiroA; ++i) {
            Tag_Ingresso &in = w.Ingressi[size_t(i)];
            const QByteArray key = "AS" + QByteArray::number(i + 1);
            const qsizetype p = findCi(t, key);
            if (p < 0)
                return fail(problem, KiroARecordAS, RecordText(4871, "item %1 is missing").arg(QLatin1String(key)));
            if (cutShort(t, p + 4, 10))
                return fail(problem, KiroARecordAS,
                            RecordText(4705, "item %1 is short (2 digits and 8 flags expected)").arg(QLatin1String(key)));
            in.SmsA = isDigit(t[p + 4]) ? quint8(t[p + 4] - '0') : 0;
            in.SmsR = isDigit(t[p + 5]) ? quint8(t[p + 5] - '0') : 0;
            in.MaskSms = readBits(t, p + 6);
        }
        return true;
    });
}

bool ParseOrRecord(QByteArrayView text, Tag_GlobalBuffer &image, QString *problem, int *conditionCount)
{
    clearProblem(problem);
    if (refuseModemError(text, KiroARecordOR, problem))
        return false;
    const bool full = !IsIgnoredRecordText(KiroARecordOR, text);
    const QByteArrayView t = afterLf(text);
    const bool ok = parseIntoCopy(image, [&](Tag_GlobalBuffer &w) {
        if (full) {
            if (!startsWithCi(t, "OR="))
                return fail(problem, KiroARecordOR, RecordText(4710, "the text does not begin with OR="));
            if (cutShort(t, 3, OutputCount))
                return fail(problem, KiroARecordOR, RecordText(4711, "the OR= item is short (5 flags expected)"));
            for (int i = 0; i < OutputCount; ++i) {
                Tag_Uscita &u = w.Uscite[size_t(i)];
                if (t[3 + i] != '0') {
                    ClearConditions(u);
                    u.OUTRESERV = true;
                } else {
                    u.OUTRESERV = false;
                }
            }
        }
        Tag_Opzioni &o = w.Opzioni;
        const qsizetype h1 = t.indexOf('#');
        if (h1 >= 0) {
            const qsizetype h2 = t.indexOf('#', h1 + 1);
            if (h2 < 0)
                return fail(problem, KiroARecordOR, RecordText(4712, "the outputs code has no closing '#'"));
            o.CodUscSms = t.sliced(h1 + 1, h2 - h1 - 1);
        }
        const qsizetype cg = t.indexOf("CG=");
        if (cg >= 0) {
            const char d = cg + 3 < t.size() ? t[cg + 3] : '\0';
            Tag_Ingresso &in4 = w.Ingressi[3];
            if (d == '1') {
                o.UsaGsm = 1;
                o.CommutaChiama = 0;
                in4.Serv = false;
            } else if (d == '2') {
                o.UsaGsm = 0;
                o.CommutaChiama = 1;
                in4.Serv = false;
                in4.MaskTel = 1;
            } else {
                o.UsaGsm = 0;
                o.CommutaChiama = 0;
            }
        }
        return true;
    });
    if (ok && conditionCount)
        *conditionCount = CountConditions(image);
    return ok;
}

bool ParseDescriptionsRecord(QByteArrayView text, Tag_GlobalBuffer &image, QString *problem)
{
    clearProblem(problem);
    if (IsIgnoredRecordText(KiroARecordDescriptions, text))
        return true;
    if (refuseModemError(text, KiroARecordDescriptions, problem))
        return false;
    const QByteArrayView t = afterLf(text);
    if (t.count(';') < OutputCount)
        return fail(problem, KiroARecordDescriptions, RecordText(4713, "fewer than 5 texts ending in ';'"));
    return parseIntoCopy(image, [&](Tag_GlobalBuffer &w) {
        qsizetype pos = 0;
        for (int i = 0; i < OutputCount; ++i) {
            const qsizetype semi = t.indexOf(';', pos);
            w.Uscite[size_t(i)].Messaggio = t.sliced(pos, semi - pos);
            pos = semi + 1;
        }
        return true;
    });
}

bool ParseSmsTextRecord(QByteArrayView text, int k, Tag_GlobalBuffer &image, QString *problem)
{
    clearProblem(problem);
    const int record = KiroARecordFirstSms + k - 1;
    if (k < 1 || k >= SmsTextCount)
        return fail(problem, record, RecordText(4714, "there is no SMS text %1").arg(k));
    if (text.isEmpty())
        return true;
    if (refuseModemError(text, record, problem))
        return false;
    FixedText<140> &entry = image.TestiSms[size_t(k)];
    entry = trimmed(text);
    // The modem's header line caught instead of the text.
    if (findCi(entry.view(), "CMGR") >= 0)
        entry.clear();
    return true;
}

bool ParseRecordKiroA(int record, QByteArrayView text, Tag_GlobalBuffer &image, KiroAFamily family,
                      QString *problem, int *conditionCount)
{
    clearProblem(problem);
    if (family == KiroAFamily::None)
        return fail(problem, record, RecordText(4715, "the firmware release is in no KIRO-A family"));
    if (!KiroARecordExists(record, family))
        return fail(problem, record, RecordText(4716, "does not exist in firmware family %1")
                                         .arg(family == KiroAFamily::F10 ? QStringLiteral("1.0") : QStringLiteral("1.1")));
    switch (record) {
    case KiroARecordAV: return ParseAvRecord(text, image, family, problem);
    case KiroARecordOS: return ParseOsRecord(text, image, problem, conditionCount);
    case KiroARecordIP: return ParseIpRecord(text, image, family, problem);
    case KiroARecordAS: return ParseAsRecord(text, image, problem);
    case KiroARecordOR: return ParseOrRecord(text, image, problem, conditionCount);
    case KiroARecordDescriptions: return ParseDescriptionsRecord(text, image, problem);
    default: return ParseSmsTextRecord(text, record - KiroARecordFirstSms + 1, image, problem);
    }
}

bool ParsePhoneEntryKiroA(int k, QByteArrayView line, Tag_GlobalBuffer &image, QString *problem)
{
    clearProblem(problem);
    const QString name = RecordText(4867, "phone-book entry %1").arg(k);
    auto refuse = [&](const QString &what) {
        if (problem)
            *problem = name + QStringLiteral(": ") + what;
        return false;
    };
    if (k < 1 || k > int(image.Numeri.size()))
        return refuse(RecordText(4717, "there is no such entry"));
    const QByteArrayView t = trimmed(line);
    if (findCi(t, "ERROR") >= 0 && t.indexOf('"') < 0)
        return refuse(RecordText(4718, "the modem answered \"%1\"").arg(QString::fromLatin1(t.toByteArray())));
    const qsizetype q1 = t.indexOf('"');
    if (q1 < 0) {
        image.Numeri[size_t(k - 1)].Numero.clear();
        return true;
    }
    const qsizetype q2 = t.indexOf('"', q1 + 1);
    if (q2 < 0)
        return refuse(RecordText(4719, "the number has no closing double quote"));
    if (!startsWithCi(t, "+CPBR:"))
        return refuse(RecordText(4720, "the reply does not begin with +CPBR:"));
    qsizetype p = 6;
    while (p < t.size() && t[p] == ' ')
        ++p;
    int index = 0;
    bool haveIndex = false;
    while (p < t.size() && isDigit(t[p]) && index < 100000) {
        index = index * 10 + (t[p] - '0');
        haveIndex = true;
        ++p;
    }
    if (haveIndex && index != k)
        return refuse(RecordText(4721, "the reply is for entry %1").arg(index));
    image.Numeri[size_t(k - 1)].Numero = t.sliced(q1 + 1, q2 - q1 - 1);
    return true;
}

// ---- Checks before sending --------------------------------------------------------

namespace {

QString characterName(char c)
{
    const uchar u = uchar(c);
    const QString hex = QStringLiteral("0x") + QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    switch (c) {
    case '"': return RecordText(4752, "a double quote") + QStringLiteral(" (%1)").arg(hex);
    case '\r': return RecordText(4749, "a carriage return") + QStringLiteral(" (%1)").arg(hex);
    case '\n': return RecordText(4748, "a line feed") + QStringLiteral(" (%1)").arg(hex);
    case '\x1a': return QStringLiteral("Ctrl-Z (%1)").arg(hex);
    case '\x1b': return QStringLiteral("ESC (%1)").arg(hex);
    case '\0': return RecordText(4725, "a NUL byte") + QStringLiteral(" (%1)").arg(hex);
    default: return QStringLiteral("'%1' (%2)").arg(QChar(Cp1252ToUnicode(u))).arg(hex);
    }
}

// Where a text goes, as the problem names it.
QString contextName(const char *context)
{
    const QByteArrayView c(context);
    if (c == "a phone-book command")
        return RecordText(4727, "a phone-book command");
    if (c == "the IP record")
        return RecordText(4728, "the %1 record").arg(QStringLiteral("IP"));
    if (c == "the OR record")
        return RecordText(4728, "the %1 record").arg(QStringLiteral("OR"));
    if (c == "the output texts record")
        return RecordText(4729, "the output texts record");
    if (c == "a stored message")
        return RecordText(4730, "a stored message");
    return QString::fromLatin1(context);
}

// Bytes that end or cut a command line or a message body on the modem.
constexpr char LineBreakers[] = {'"', '\r', '\n', '\x1a', '\x1b', '\0'};

std::optional<FieldProblem> checkText(const QString &field, QByteArrayView value, QByteArrayView delimiters,
                                      const char *context)
{
    for (char c : value) {
        const bool breaker = std::find(std::begin(LineBreakers), std::end(LineBreakers), c) != std::end(LineBreakers);
        if (breaker || delimiters.contains(c)) {
            FieldProblem p;
            p.field = field;
            p.character = c;
            p.reason = RecordText(4726, "contains %1, which cannot go into %2").arg(characterName(c), contextName(context));
            return p;
        }
    }
    return std::nullopt;
}

std::optional<FieldProblem> checkRange(const QString &field, int value, int low, int high)
{
    if (value >= low && value <= high)
        return std::nullopt;
    FieldProblem p;
    p.field = field;
    p.reason = RecordText(4731, "is %1, out of range %2..%3").arg(value).arg(low).arg(high);
    return p;
}

} // namespace

std::optional<FieldProblem> CheckFieldsKiroA(const Tag_GlobalBuffer &image, KiroAFamily family)
{
    const bool f11 = family != KiroAFamily::F10;   // no family: check everything
    std::optional<FieldProblem> p;

    // Phone book: at+cpbw=K,NUMBER,,TELNUMK with the number unquoted.
    for (int i = 0; i < KiroAPhoneBookWritten; ++i) {
        if ((p = checkText(QStringLiteral("Numeri[%1].Numero").arg(i), image.Numeri[size_t(i)].Numero.view(),
                           ",;", "a phone-book command")))
            return p;
    }
    // AV: the voice message as one digit 1..9.
    for (int i = 0; i < InputsKiroA; ++i) {
        if ((p = checkRange(QStringLiteral("Ingressi[%1].Messaggio").arg(i), image.Ingressi[size_t(i)].Messaggio, 0, 8)))
            return p;
    }
    // IP: PRE=prefix; and, in family 1.1, BD=digit;
    if ((p = checkText(QStringLiteral("Opzioni.Prefisso"), image.Opzioni.Prefisso.view(), ";=", "the IP record")))
        return p;
    if (!f11)
        return std::nullopt;
    if ((p = checkRange(QStringLiteral("Opzioni.CifreRim"), image.Opzioni.CifreRim, 0, 9)))
        return p;
    // AS: two single digits per input.
    for (int i = 0; i < InputsKiroA; ++i) {
        const Tag_Ingresso &in = image.Ingressi[size_t(i)];
        if ((p = checkRange(QStringLiteral("Ingressi[%1].SmsA").arg(i), in.SmsA, 0, 9))
            || (p = checkRange(QStringLiteral("Ingressi[%1].SmsR").arg(i), in.SmsR, 0, 9)))
            return p;
    }
    // OR: SC=#code#;CG=..; the reader takes the code between the first two
    // '#' and the first "CG=" in the text.
    if ((p = checkText(QStringLiteral("Opzioni.CodUscSms"), trimmed(image.Opzioni.CodUscSms.view()), ";#=",
                       "the OR record")))
        return p;
    // Output texts: items separated by ';'.
    for (int i = 0; i < OutputCount; ++i) {
        if ((p = checkText(QStringLiteral("Uscite[%1].Messaggio").arg(i), image.Uscite[size_t(i)].Messaggio.view(),
                           ";#", "the output texts record")))
            return p;
    }
    // SMS texts: a message body each, as sent (trimmed).
    for (int k = 1; k < SmsTextCount; ++k) {
        const QString field = QStringLiteral("TestiSms[%1]").arg(k);
        const QByteArrayView body = trimmed(image.TestiSms[size_t(k)].view());
        if ((p = checkText(field, body, {}, "a stored message")))
            return p;
        if (findCi(body, "CMGR") >= 0) {
            FieldProblem cmgr;
            cmgr.field = field;
            cmgr.reason = RecordText(4732, "contains \"CMGR\", which reading it back takes for a modem header");
            return cmgr;
        }
        if (isModemError(body)) {
            FieldProblem err;
            err.field = field;
            err.reason = RecordText(4733, "reads like a modem error reply");
            return err;
        }
    }
    return std::nullopt;
}

std::optional<FieldProblem> CheckFieldsKiroA(const Tag_GlobalBuffer &image, const QString &firmware)
{
    return CheckFieldsKiroA(image, KiroAFamilyOf(firmware));
}

} // namespace kiro
