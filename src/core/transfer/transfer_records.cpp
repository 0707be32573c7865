#include "core/transfer/transfer_records.h"
#include "core/transfer/recordtexts.h"

#include "core/app/settings.h"
#include "core/app/lang.h"

#include <QDate>

#include <algorithm>

#include <cmath>

namespace kiro {

// ---- Bounds-checked reading ----------------------------------------------------

namespace recordparse {

qsizetype Find(QByteArrayView text, QByteArrayView key, qsizetype from)
{
    if (from < 0 || from > text.size())
        return -1;
    return text.indexOf(key, from);
}

std::optional<QByteArrayView> Chars(QByteArrayView text, qsizetype pos1, qsizetype count)
{
    if (pos1 < 1 || count < 0 || pos1 - 1 + count > text.size())
        return std::nullopt;
    return text.sliced(pos1 - 1, count);
}

std::optional<QByteArrayView> Between(QByteArrayView text, QByteArrayView start, QByteArrayView end,
                                      qsizetype from, qsizetype *after)
{
    const qsizetype s = Find(text, start, from);
    if (s < 0)
        return std::nullopt;
    const qsizetype b = s + start.size();
    const qsizetype e = Find(text, end, b);
    if (e < 0)
        return std::nullopt;
    if (after)
        *after = e;
    return text.sliced(b, e - b);
}

std::optional<qint64> Decimal(QByteArrayView text)
{
    qsizetype a = 0;
    qsizetype b = text.size();
    while (a < b && text[a] == ' ')
        ++a;
    while (b > a && text[b - 1] == ' ')
        --b;
    if (b == a || b - a > 18)
        return std::nullopt;
    qint64 v = 0;
    for (qsizetype i = a; i < b; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::optional<qint64> LeadingDecimal(QByteArrayView text)
{
    qsizetype n = 0;
    while (n < text.size() && n < 18 && text[n] >= '0' && text[n] <= '9')
        ++n;
    if (n == 0)
        return std::nullopt;
    return Decimal(text.first(n));
}

} // namespace recordparse

using namespace recordparse;

// ---- Field checks ------------------------------------------------------------------

namespace {

QString describeByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    QString name;
    switch (u) {
    case 0x00: name = RecordText(4747, "a NUL character"); break;
    case 0x0A: name = RecordText(4748, "a line feed"); break;
    case 0x0D: name = RecordText(4749, "a carriage return"); break;
    case 0x1A: name = RecordText(4750, "a Ctrl-Z"); break;
    case 0x1B: name = RecordText(4751, "an ESC"); break;
    case '"': name = RecordText(4752, "a double quote"); break;
    default: name = QStringLiteral("\"%1\"").arg(QChar(Cp1252ToUnicode(u))); break;
    }
    return RecordText(4753, "contains %1 (0x%2)").arg(name).arg(u, 2, 16, QLatin1Char('0'));
}

} // namespace

std::optional<RecordFieldProblem> CheckTextField(const QString &field, QByteArrayView text, QByteArrayView extra)
{
    for (const char c : text) {
        if (ForbiddenEverywhere.contains(c) || extra.contains(c))
            return RecordFieldProblem{field, c, describeByte(c)};
    }
    return std::nullopt;
}

std::optional<RecordFieldProblem> CheckNumberField(const QString &field, qint64 value, qint64 lo, qint64 hi)
{
    if (value >= lo && value <= hi)
        return std::nullopt;
    return RecordFieldProblem{field, 0,
                              RecordText(4754, "is %1, outside %2 to %3").arg(value).arg(lo).arg(hi)};
}

// ---- Record language helpers -------------------------------------------------------

QByteArray PadNumber(qint64 value, int width)
{
    QByteArray digits = QByteArray::number(value < 0 ? -value : value);
    if (digits.size() < width - (value < 0 ? 1 : 0))
        digits = QByteArray(width - (value < 0 ? 1 : 0) - digits.size(), '0') + digits;
    return value < 0 ? '-' + digits : digits;
}

QByteArray TrimBlanksBytes(QByteArrayView text)
{
    qsizetype a = 0;
    qsizetype b = text.size();
    while (a < b && text[a] == ' ')
        ++a;
    while (b > a && text[b - 1] == ' ')
        --b;
    return text.sliced(a, b - a).toByteArray();
}

QByteArray TrimPadZero(QByteArrayView text, int width)
{
    QByteArray t = TrimBlanksBytes(text);
    if (t.size() < width)
        t.prepend(QByteArray(width - t.size(), '0'));
    return t;
}

QByteArray BitString(quint8 value)
{
    QByteArray s(8, '0');
    for (int k = 0; k < 8; ++k) {
        if (TestBit(value, k))
            s[k] = '1';
    }
    return s;
}

QByteArray Flag(bool on)
{
    return on ? QByteArray("1") : QByteArray("0");
}

int RecordChecksum(QByteArrayView body)
{
    unsigned sum = 0;
    for (const char c : body)
        sum += static_cast<unsigned char>(c);
    return int(sum % 256);
}

QByteArray AppendChecksum(const QByteArray &body)
{
    return body + '!' + PadNumber(RecordChecksum(body), 3);
}

bool ChecksumMatches(QByteArrayView text)
{
    const qsizetype mark = text.lastIndexOf('!');
    if (mark < 0)
        return false;
    QByteArrayView tail = text.sliced(mark + 1);
    while (!tail.isEmpty() && (tail.back() == ' ' || tail.back() == '\r' || tail.back() == '\n'))
        tail.chop(1);
    if (tail.size() != 3)
        return false;
    const auto value = Decimal(tail);
    return value && *value == RecordChecksum(text.first(mark));
}

// ---- O record and input record ---------------------------------------------------

std::pair<int, int> OutputRightRange(const Tag_GlobalBuffer &image, int output)
{
    constexpr int inUse = 95;
    int first = 0;
    int last = 0;
    for (int i = 0; i < inUse; ++i) {
        const bool has = TestBit(image.Numeri[size_t(i)].Uscite, output);
        if (has && first == 0)
            first = i + 1;
        if (has)
            last = i + 1;
        else if (first != 0)
            break;
    }
    return {first, last};
}

QByteArray EncodeOutputsRecord(const Tag_GlobalBuffer &image)
{
    QByteArray r;
    for (int n = 1; n <= 4; ++n) {
        const Tag_Uscita &u = image.Uscite[size_t(n - 1)];
        r += 'O' + QByteArray::number(n) + '=' + (u.Polarita ? "H;" : "L;");
        if (u.OUTRESERV) {
            const auto [first, last] = OutputRightRange(image, n - 1);
            r += "M:" + u.Messaggio.bytes().left(8) + ',' + QByteArray::number(u.Conferma) + ';'
                + PadNumber(first, 2) + '-' + PadNumber(last, 2) + ','
                + (u.Tipo ? PadNumber(u.TempoOn, 3) : QByteArray("255")) + ';';
        } else {
            r += "E:" + BitString(u.MaskEventiKIRO_I) + ';';
        }
    }
    return r;
}

QByteArray EncodeInputsRecord(const Tag_GlobalBuffer &image, int inputCount)
{
    QByteArray r;
    for (int i = 0; i < inputCount; ++i) {
        const Tag_Ingresso &in = image.Ingressi[size_t(i)];
        r += char('A' + i);
        r += '=' + Flag(!EncodeFreeText(in.SMSAttiv.view()).isEmpty())
            + Flag(!EncodeFreeText(in.SMSRipr.view()).isEmpty()) + ',' + BitString(in.MaskSms) + ';';
    }
    return r;
}

namespace {

RecordParseResult refused(const QString &name, const QString &what)
{
    return RecordParseResult{false, true, name + QStringLiteral(": ") + what};
}

// The piece of text from key up to nextKey (or the end); nullopt when key is missing.
std::optional<QByteArrayView> pieceFrom(QByteArrayView text, const QByteArray &key, const QByteArray &nextKey)
{
    const qsizetype p = Find(text, key);
    if (p < 0)
        return std::nullopt;
    qsizetype e = nextKey.isEmpty() ? -1 : Find(text, nextKey, p + key.size());
    if (e < 0)
        e = text.size();
    return text.sliced(p, e - p);
}

} // namespace

RecordParseResult ParseOutputsRecord(QByteArrayView text, Tag_GlobalBuffer &image, const QString &name)
{
    Tag_GlobalBuffer copy = image;
    for (int n = 1; n <= 4; ++n) {
        const QByteArray key = 'O' + QByteArray::number(n) + '=';
        const QByteArray next = 'O' + QByteArray::number(n + 1) + '=';
        const auto found = pieceFrom(text, key, next);
        if (!found)
            return refused(name, RecordText(4871, "item %1 is missing").arg(QStringLiteral("O%1").arg(n)));
        const QByteArrayView piece = *found;
        if (piece.size() < 6)
            return refused(name, RecordText(4872, "item %1 is too short").arg(QStringLiteral("O%1").arg(n)));
        Tag_Uscita &u = copy.Uscite[size_t(n - 1)];
        u.Polarita = piece[3] == 'L' ? 0 : 1;
        const char kind = piece[5];
        if (kind == 'E') {
            if (piece.size() < 15)
                return refused(name, RecordText(4757, "event mask of O%1 is too short").arg(n));
            u.OUTRESERV = false;
            quint8 mask = 0;
            for (int k = 0; k < 8; ++k)
                mask = SetBit(mask, k, piece[7 + k] != '0');
            u.MaskEventiKIRO_I = mask;
        } else if (kind == 'M') {
            const qsizetype comma = Find(piece, ",", 7);
            if (comma < 0 || comma + 1 >= piece.size())
                return refused(name, RecordText(4758, "command text of O%1 is not closed").arg(n));
            const char confirm = piece[comma + 1];
            if (confirm < '0' || confirm > '9')
                return refused(name, RecordText(4759, "confirmation of O%1 is not a digit").arg(n));
            const qsizetype semi = Find(piece, ";", comma + 1);
            const auto range = semi < 0 ? std::nullopt : Chars(piece.sliced(semi + 1), 1, 5);
            if (!range)
                return refused(name, RecordText(4760, "phone range of O%1 is too short").arg(n));
            const auto first = Decimal(range->first(2));
            const auto last = Decimal(range->sliced(3, 2));
            if (!first || !last)
                return refused(name, RecordText(4761, "phone range of O%1 is not a number").arg(n));
            const qsizetype comma2 = Find(piece, ",", semi + 1);
            if (comma2 < 0)
                return refused(name, RecordText(4762, "on-time of O%1 is missing").arg(n));
            u.OUTRESERV = true;
            u.Messaggio = piece.sliced(7, comma - 7);
            u.Conferma = quint8(confirm - '0');
            if (*first >= 1 && *first <= *last) {
                for (qint64 e = *first; e <= *last && e <= qint64(copy.Numeri.size()); ++e) {
                    quint8 &bits = copy.Numeri[size_t(e - 1)].Uscite;
                    bits = SetBit(bits, n - 1, true);
                }
            }
            const auto time = Chars(piece.sliced(comma2 + 1), 1, 3);
            const auto value = time ? Decimal(*time) : std::nullopt;
            // 255 (or no number) means "not timed": the image keeps on-time 0
            // for it, as the outputs page does; the record sent is the same.
            const bool timed = value && *value < 255;
            u.Tipo = timed ? 1 : 0;
            u.TempoOn = timed ? quint8(*value) : quint8(0);
        }
    }
    image = copy;
    return {};
}

RecordParseResult ParseInputsRecord(QByteArrayView text, Tag_GlobalBuffer &image, int inputCount,
                                    const QString &name)
{
    Tag_GlobalBuffer copy = image;
    for (int i = 0; i < inputCount; ++i) {
        const QByteArray key = QByteArray(1, char('A' + i)) + '=';
        const QByteArray next = i + 1 < inputCount ? QByteArray(1, char('A' + i + 1)) + '=' : QByteArray();
        const auto piece = pieceFrom(text, key, next);
        if (!piece)
            return refused(name, RecordText(4871, "item %1 is missing").arg(QChar('A' + i)));
        const auto bits = Chars(*piece, 6, 8);
        if (!bits)
            return refused(name, RecordText(4872, "item %1 is too short").arg(QChar('A' + i)));
        quint8 mask = 0;
        for (int k = 0; k < 8; ++k)
            mask = SetBit(mask, k, (*bits)[k] == '1');
        copy.Ingressi[size_t(i)].MaskSms = mask;
    }
    image = copy;
    return {};
}

// ---- Event record ----------------------------------------------------------------

qsizetype FindItem(QByteArrayView text, QByteArrayView key, qsizetype from)
{
    for (qsizetype p = Find(text, key, from); p >= 0; p = Find(text, key, p + 1)) {
        if (p == 0 || text[p - 1] == ';')
            return p;
    }
    return -1;
}

namespace {
QByteArray eventCode(const Tag_Evento &e)
{
    return TrimPadZero(e.CodiceEvento1.view(), 1) + TrimPadZero(e.CodiceEvento2.view(), 2);
}
} // namespace

QByteArray EncodeEventRecord(const Tag_GlobalBuffer &image, const std::vector<EventItem> &items)
{
    const auto &rows = image.ComDig.Eventi;
    QByteArray r;
    for (const EventItem &item : items) {
        const Tag_Evento &e = rows[size_t(item.row)];
        r += item.key;
        r += ':';
        switch (item.kind) {
        case EventItemKind::AccountAndCode:
            r += Flag(e.Invia) + Flag(rows[size_t(item.row + 1)].Invia) + ','
                + TrimPadZero(e.CodiceUtente.view(), 4) + ';' + eventCode(e) + ';';
            break;
        case EventItemKind::PairCode:
            r += Flag(e.Invia) + Flag(rows[size_t(item.row + 1)].Invia) + ','
                + TrimPadZero(e.CodiceEvento2.view(), 2) + ';';
            break;
        case EventItemKind::SingleFirst:
            r += Flag(e.Invia) + "0," + TrimPadZero(e.CodiceEvento2.view(), 2) + ';';
            break;
        case EventItemKind::SingleSecond:
            r += "0" + Flag(e.Invia) + ',' + TrimPadZero(e.CodiceEvento2.view(), 2) + ';';
            break;
        }
    }
    return r;
}

RecordParseResult ParseEventRecord(QByteArrayView text, Tag_GlobalBuffer &image,
                                   const std::vector<EventItem> &items, const QString &name)
{
    std::vector<qsizetype> starts;
    for (const EventItem &item : items) {
        const qsizetype p = FindItem(text, QByteArray(1, item.key) + ':');
        if (p < 0)
            return refused(name, RecordText(4871, "item %1 is missing").arg(QString(QChar(item.key)) + QLatin1Char(':')));
        starts.push_back(p);
    }
    Tag_GlobalBuffer copy = image;
    auto &rows = copy.ComDig.Eventi;
    for (size_t i = 0; i < items.size(); ++i) {
        const EventItem &item = items[i];
        qsizetype end = text.size();
        if (i + 1 < items.size() && starts[i + 1] > starts[i])
            end = starts[i + 1];
        const QByteArrayView piece = text.sliced(starts[i], end - starts[i]);
        const bool withAccount = item.kind == EventItemKind::AccountAndCode;
        if (piece.size() < (withAccount ? 13 : 7))
            return refused(name, RecordText(4872, "item %1 is too short").arg(QString(QChar(item.key)) + QLatin1Char(':')));
        const bool pair = withAccount || item.kind == EventItemKind::PairCode;
        Tag_Evento &first = rows[size_t(item.row)];
        switch (item.kind) {
        case EventItemKind::AccountAndCode:
        case EventItemKind::PairCode:
            first.Invia = piece[2] != '0';
            rows[size_t(item.row + 1)].Invia = piece[3] != '0';
            break;
        case EventItemKind::SingleFirst:
            first.Invia = piece[2] != '0';
            break;
        case EventItemKind::SingleSecond:
            first.Invia = piece[3] != '0';
            break;
        }
        for (int r = item.row; r <= item.row + (pair ? 1 : 0); ++r) {
            Tag_Evento &e = rows[size_t(r)];
            if (withAccount) {
                // The module keeps an empty account code as "0000": the
                // image keeps it empty, as a new configuration has it.
                const QByteArrayView account = piece.sliced(5, 4);
                e.CodiceUtente = account == QByteArrayView("0000") ? QByteArrayView() : account;
                e.CodiceEvento1 = piece.sliced(10, 1);
                e.CodiceEvento2 = piece.sliced(11, 2);
            } else {
                e.CodiceEvento2 = piece.sliced(5, 2);
            }
        }
    }
    image = copy;
    return {};
}

// ---- IP record head ------------------------------------------------------------------

QByteArray EncodeCreditItem(const Tag_Opzioni &options)
{
    return "T:" + PadNumber(options.ControlloCreditoAttivo ? options.ControlloCredito : 0, 2);
}

QByteArray EncodeIpRecordHead(const Tag_GlobalBuffer &image)
{
    QByteArray r = "IP:";
    for (int i = 0; i < 4; ++i)
        r += image.Ingressi[size_t(i)].Polarita ? 'H' : 'L';
    r += ";IS:";
    for (int i = 0; i < 3; ++i)
        r += Flag(image.Ingressi[size_t(i)].ServKIRO_I_1) + Flag(image.Ingressi[size_t(i)].ServKIRO_I_2);
    r += "00;MP:" + PadNumber(image.Opzioni.SMSIntervallo, 6) + ",DP:" + PadNumber(image.ComDig.SegIntervallo, 6)
        + ";C2:" + TrimPadZero(image.ComDig.Eventi[8].CodiceUtente.view(), 4);
    return r;
}

QString ParseIpRecordHead(QByteArrayView text, Tag_GlobalBuffer &image)
{
    const qsizetype ip = FindItem(text, "IP:");
    const auto pol = ip < 0 ? std::nullopt : Chars(text.sliced(ip + 3), 1, 4);
    if (!pol)
        return RecordText(4763, "item %1 is missing or short").arg(QStringLiteral("IP:"));
    const qsizetype is = FindItem(text, "IS:");
    const auto flags = is < 0 ? std::nullopt : Chars(text.sliced(is + 3), 1, 8);
    if (!flags)
        return RecordText(4763, "item %1 is missing or short").arg(QStringLiteral("IS:"));
    const qsizetype mp = FindItem(text, "MP:");
    const auto sms = mp < 0 ? std::nullopt : LeadingDecimal(text.sliced(mp + 3));
    if (!sms || *sms > 0xFFFFFFFF)
        return RecordText(4873, "item %1 is missing or not a number").arg(QStringLiteral("MP:"));
    const qsizetype dp = Find(text, ",DP:");
    const auto seg = dp < 0 ? std::nullopt : LeadingDecimal(text.sliced(dp + 4));
    if (!seg || *seg > 0xFFFFFFFF)
        return RecordText(4873, "item %1 is missing or not a number").arg(QStringLiteral("DP:"));
    const qsizetype c2 = FindItem(text, "C2:");
    const auto code = c2 < 0 ? std::nullopt : Chars(text.sliced(c2 + 3), 1, 4);
    if (!code)
        return RecordText(4763, "item %1 is missing or short").arg(QStringLiteral("C2:"));

    for (int i = 0; i < 4; ++i) {
        Tag_Ingresso &in = image.Ingressi[size_t(i)];
        in.Polarita = (*pol)[i] == 'H' ? 1 : 0;
        in.ServKIRO_I_1 = (*flags)[2 * i] != '0';
        in.ServKIRO_I_2 = (*flags)[2 * i + 1] != '0';
    }
    image.Opzioni.SMSIntervallo = quint32(*sms);
    image.ComDig.SegIntervallo = quint32(*seg);
    if (*code == QByteArrayView("0000"))
        image.ComDig.Eventi[8].CodiceUtente.clear();
    else
        image.ComDig.Eventi[8].CodiceUtente = *code;
    return {};
}

QByteArrayView StripLineEnds(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == '\r' || text.front() == '\n'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == '\r' || text.back() == '\n'))
        text.chop(1);
    return text;
}

QByteArray EncodeFreeText(QByteArrayView text)
{
    return TrimBlanksBytes(text);
}

QByteArray EncodeFreeTextSlot(const Tag_GlobalBuffer &image, FreeTextSlot slot)
{
    const Tag_Ingresso &in = image.Ingressi[size_t(slot.input)];
    return EncodeFreeText(slot.restore ? in.SMSRipr.view() : in.SMSAttiv.view());
}

void ApplyFreeTextSlot(Tag_GlobalBuffer &image, FreeTextSlot slot, QByteArrayView text)
{
    Tag_Ingresso &in = image.Ingressi[size_t(slot.input)];
    (slot.restore ? in.SMSRipr : in.SMSAttiv) = text.first(std::min<qsizetype>(text.size(), FreeTextMax));
}

// ---- Phone book -------------------------------------------------------------------

std::optional<ModemLayout> ModemLayoutOf(const QString &costruttore)
{
    const QString upper = costruttore.toUpper();
    if (upper.contains(QLatin1String("MOTOROLA")))
        return ModemLayout::Motorola;
    if (upper.contains(QLatin1String("ERICSSON")))
        return ModemLayout::Ericsson;
    return std::nullopt;
}

stRecAgenda ParsePhonebookLine(QByteArrayView line)
{
    stRecAgenda e;
    e.Riga = line.toByteArray();
    const qsizetype tag = line.indexOf("+CPBR:");
    if (tag < 0)
        return e;
    const QByteArrayView rest = line.sliced(tag + 6);
    const qsizetype q1 = rest.indexOf('"');
    qsizetype end = rest.indexOf(',');
    if (end < 0 || (q1 >= 0 && q1 < end))
        end = q1 >= 0 ? q1 : rest.size();
    const auto number = Decimal(rest.first(end));
    if (!number || *number > 0x7FFFFFFF)
        return e;
    e.Indice = qint32(*number);
    if (q1 < 0)
        return e;
    const qsizetype q2 = rest.indexOf('"', q1 + 1);
    if (q2 < 0) {
        e.Numero = rest.sliced(q1 + 1).toByteArray();
        return e;
    }
    e.Numero = rest.sliced(q1 + 1, q2 - q1 - 1).toByteArray();
    const qsizetype q3 = rest.indexOf('"', q2 + 1);
    const qsizetype q4 = q3 < 0 ? -1 : rest.indexOf('"', q3 + 1);
    if (q4 >= 0)
        e.Nome = rest.sliced(q3 + 1, q4 - q3 - 1).toByteArray();
    return e;
}

int FindPhonebookEntry(const std::vector<stRecAgenda> &entries, QByteArrayView key, bool byNumber)
{
    std::optional<qint64> number;
    if (byNumber) {
        number = Decimal(key);
        if (!number)
            return -1;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const stRecAgenda &e = entries[i];
        if (byNumber ? (e.Indice >= 0 && e.Indice == *number) : (e.Indice >= 0 && e.Nome == key))
            return int(i);
    }
    return -1;
}

int FindListedMessage(const std::vector<stSms> &messages, QByteArrayView index)
{
    const QByteArray trimmed = TrimBlanksBytes(index);
    if (trimmed.isEmpty())
        return -1;
    const QByteArray key = "+CMGL: " + trimmed;
    for (size_t i = 0; i < messages.size(); ++i) {
        const QByteArray &h = messages[i].Intestazione;
        for (qsizetype p = h.indexOf(key); p >= 0; p = h.indexOf(key, p + 1)) {
            const qsizetype after = p + key.size();
            if (after == h.size() || h[after] == ',' || h[after] == ' ' || h[after] == '\r')
                return int(i);
        }
    }
    return -1;
}

namespace {
std::optional<QByteArray> messageOf(const std::vector<stRecAgenda> &entries, const std::vector<stSms> &messages,
                                    int found)
{
    if (found < 0)
        return std::nullopt;
    const stRecAgenda &e = entries[size_t(found)];
    if (e.Indice < 1 || e.Indice > DirectoryEntries)
        return std::nullopt;
    const int m = FindListedMessage(messages, e.Numero);
    if (m < 0)
        return std::nullopt;
    return messages[size_t(m)].Testo;
}
} // namespace

std::optional<QByteArray> DirectoryText(const std::vector<stRecAgenda> &entries,
                                        const std::vector<stSms> &messages, int entry)
{
    return messageOf(entries, messages, FindPhonebookEntry(entries, QByteArray::number(entry), true));
}

std::optional<QByteArray> DirectoryTextByName(const std::vector<stRecAgenda> &entries,
                                              const std::vector<stSms> &messages, int entry)
{
    return messageOf(entries, messages, FindPhonebookEntry(entries, "PX" + QByteArray::number(entry), false));
}

namespace {

bool endsInChecksum(QByteArrayView text)
{
    text = StripLineEnds(text);
    if (text.size() < 4 || text[text.size() - 4] != '!')
        return false;
    for (qsizetype i = text.size() - 3; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

bool isKiroAIdentification(QByteArrayView text)
{
    text = StripLineEnds(text);
    return text.startsWith("KIRO") && text.contains("rev");
}

} // namespace

QByteArray FirstMessageText(const std::vector<stSms> &messages)
{
    for (const stSms &m : messages) {
        const QByteArray header = m.Intestazione.trimmed();
        const qsizetype colon = header.indexOf(':');
        if (colon >= 0 && header.mid(colon + 1).trimmed().startsWith("1,"))
            return m.Testo;
    }
    return QByteArray();
}

std::optional<OtherModel> OtherModelOfStore(int loadingType, const SlotTexts &texts, QByteArrayView message1)
{
    if (loadingType != DeviceKiroA && (isKiroAIdentification(message1)
                                       || (texts[0] && isKiroAIdentification(*texts[0])))) {
        const QByteArray text = StripLineEnds(message1.isEmpty() ? QByteArrayView(*texts[0]) : message1).toByteArray();
        return OtherModel{DeviceKiroA, LangLine(6181, "message 1 holds the identification text \"%1\", which only "
                                                      "a KIRO-A keeps")
                                           .arg(QString::fromLatin1(text.left(40)))};
    }
    bool anyRecord = false, checksums = false;
    for (int slot = 0; slot <= 3; ++slot) {
        if (!texts[size_t(slot)])
            continue;
        anyRecord = true;
        if (endsInChecksum(*texts[size_t(slot)]))
            checksums = true;
    }
    const bool ipWithV = texts[2] && QByteArrayView(*texts[2]).contains(";V:");
    if (loadingType == DeviceKiroI && (checksums || ipWithV)) {
        return OtherModel{DeviceKiroG, checksums ? LangLine(6182, "its records end in a \"!\" checksum, which only a "
                                                                  "KIRO-G stores")
                                                 : LangLine(6183, "its IP record holds a \"V:\" item, which only a "
                                                                  "KIRO-G stores")};
    }
    if (loadingType == DeviceKiroG && anyRecord && !checksums && texts[2] && !ipWithV) {
        return OtherModel{DeviceKiroI, LangLine(6184, "its records have no \"!\" checksum and its IP record no "
                                                      "\"V:\" item, as a KIRO-I stores them")};
    }
    return std::nullopt;
}

SlotTexts CollectSlotTextsByDirectory(const std::vector<stRecAgenda> &entries, const std::vector<stSms> &messages,
                                      int firstText, int lastSlot)
{
    SlotTexts texts{};
    for (int slot = 0; slot <= lastSlot; ++slot) {
        texts[size_t(slot)] = slot < firstText ? DirectoryText(entries, messages, slot + 1)
                                               : DirectoryTextByName(entries, messages, slot + 1);
    }
    return texts;
}

SlotsParseReport ParseSlots(const SlotTexts &texts, Tag_GlobalBuffer &image, int lastSlot, SlotParser parse)
{
    SlotsParseReport report;
    for (int slot = 0; slot <= lastSlot; ++slot) {
        const auto &text = texts[size_t(slot)];
        if (!text)
            continue;
        const RecordParseResult r = parse(slot, *text, image);
        if (!r.problem.isEmpty())
            report.problems << r.problem;
        if (!r.ok) {
            report.refused << slot;
            continue;
        }
        ++report.parsed;
        if (!r.checksumOk)
            report.badChecksum << slot;
    }
    return report;
}

QByteArray PhonebookWriteCommand(int entry, QByteArrayView number, QByteArrayView label)
{
    return "at+cpbw=" + QByteArray::number(entry) + ",\"" + number.toByteArray() + "\",,\""
        + label.toByteArray() + "\"\r";
}

QByteArray PhonebookWriteCommand(const PhonebookWrite &w)
{
    return PhonebookWriteCommand(w.entry, w.number, w.label);
}

QByteArray PhonebookClearCommand(int entry)
{
    return "at+cpbw=" + QByteArray::number(entry) + '\r';
}

int ParsePhonebookTextLength(QByteArrayView line)
{
    const qsizetype comma = line.lastIndexOf(',');
    if (comma < 0)
        return 20;
    QByteArrayView tail = line.sliced(comma + 1);
    while (!tail.isEmpty() && (tail.back() == '\r' || tail.back() == '\n'))
        tail.chop(1);
    const auto v = Decimal(tail);
    if (!v || *v < 1 || *v > 255)
        return 20;
    return int(*v);
}

QByteArray PhonebookLabel(QByteArrayView description, int textLength)
{
    QByteArray label = description.toByteArray();
    if (label.size() < 20)
        label += QByteArray(20 - label.size(), ' ');
    label = label.left(std::max(0, textLength));
    while (!label.isEmpty() && label.back() == ' ')
        label.chop(1);
    return label;
}

std::vector<PhonebookWrite> DirectoryWrites(const SlotArray &slotArray)
{
    std::vector<PhonebookWrite> writes;
    for (int n = 1; n <= SlotCount; ++n) {
        const TSMS &s = slotArray[size_t(n - 1)];
        if (s.Indice > 0)
            writes.push_back({n, QByteArray::number(s.Indice), "PX" + QByteArray::number(n), -1});
    }
    return writes;
}

// ---- Message store -------------------------------------------------------------------

QByteArray MessageBody(QByteArrayView text)
{
    return text.toByteArray() + '\x1A';
}

qint32 ParseStoredIndex(QByteArrayView reply)
{
    const qsizetype tag = reply.indexOf("+CMGW:");
    if (tag < 0)
        return -1;
    QByteArrayView rest = reply.sliced(tag + 6);
    while (!rest.isEmpty() && rest.front() == ' ')
        rest = rest.sliced(1);
    const auto v = LeadingDecimal(rest);
    if (!v || *v > 0x7FFFFFFF)
        return -1;
    return qint32(*v);
}

QByteArray ClockCommand(TDateTime localNow)
{
    qint64 seconds = std::llround(localNow * 86400.0);
    qint64 days = seconds / 86400;
    qint64 inDay = seconds % 86400;
    if (inDay < 0) {
        inDay += 86400;
        --days;
    }
    const QDate date = QDate(1899, 12, 30).addDays(days);
    auto two = [](qint64 v) { return PadNumber(v, 2); };
    return "AT+CCLK=\"" + two(date.year() % 100) + '/' + two(date.month()) + '/' + two(date.day()) + ','
        + two(inDay / 3600) + ':' + two(inDay / 60 % 60) + ':' + two(inDay % 60) + "\"\r";
}

} // namespace kiro
