#include "core/model/fields.h"

#include "core/base/cp1252.h"
#include "core/model/configfile.h"
#include "core/model/image.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QRegularExpression>

namespace kiro {

namespace {

constexpr FieldKind T = FieldKind::Text;
constexpr FieldKind N = FieldKind::Number;
constexpr FieldKind F = FieldKind::Flag;
constexpr FieldKind D = FieldKind::DateTime;
constexpr FieldChars Any = FieldChars::Any;

FieldInfo text(const char *path, int caption, int capacity, FieldChars chars = Any, unsigned devices = ForAll)
{
    return {path, caption, T, capacity, chars, 0, 0, 0, devices};
}
FieldInfo number(const char *path, int caption, qint64 min, qint64 max, qint64 def = 0, unsigned devices = ForAll)
{
    return {path, caption, N, 0, Any, min, max, def, devices};
}
FieldInfo flag(const char *path, int caption, qint64 def = 0)
{
    return {path, caption, F, 0, Any, 0, 1, def, ForAll};
}
FieldInfo date(const char *path, int caption)
{
    return {path, caption, D, 0, Any, 0, 0, 0, ForAll};
}

// The longest interval the days, hours and minutes boxes can give.
constexpr qint64 kMaxInterval = 693 * 1440 + 99 * 60 + 99;

// texts: 26 27 28 29 31 32 34 35 36 37 38 39 41 42 43 44 47 49 56 63 64 65 66 67 68 69 81
// texts: 166 170 171 173 174 185 186 187 188 189 197 198 199 204 205 206 207 300 302 303 304
// texts: 508 509 510 511 512 513 515 516 517 519 520 521 522 523
std::vector<FieldInfo> buildTable()
{
    return {
        text("Numeri[].Descrizione", 27, 20),
        text("Numeri[].Numero", 28, 20, FieldChars::PlusDigits),
        flag("Numeri[].Avvisatore", 173),
        number("Numeri[].Uscite", 174, 0, 255),
        text("Messaggi[]", 29, 20),

        number("Ingressi[].Polarita", 31, 0, 1, 1),
        number("Ingressi[].Messaggio", 32, 0, 7),
        number("Ingressi[].MaskTel", 64, 0, 255),
        number("Ingressi[].MaskSms", 63, 0, 255),
        number("Ingressi[].SmsA", 67, 0, 8),
        number("Ingressi[].SmsR", 68, 0, 8),
        flag("Ingressi[].Serv", 166),
        text("Ingressi[].SMSAttiv", 67, 100),
        text("Ingressi[].SMSRipr", 68, 100),
        flag("Ingressi[].ServKIRO_I_1", 185),
        flag("Ingressi[].ServKIRO_I_2", 185),

        number("Uscite[].Polarita", 31, 0, 1, 1),
        flag("Uscite[].FP", 34),
        flag("Uscite[].FG", 35),
        flag("Uscite[].BC", 36),
        flag("Uscite[].BP", 37),
        flag("Uscite[].CO", 38),
        flag("Uscite[].CI", 39),
        flag("Uscite[].MS", 56),
        flag("Uscite[].OUTRESERV", 65),
        text("Uscite[].Messaggio", 81, 10, FieldChars::AlnumSpace, ForKiroA),
        text("Uscite[].Messaggio", 81, 8, FieldChars::Alnum, ForKiroI | ForKiroG),
        number("Uscite[].MaskEventiKIRO_I", 47, 0, 255),
        number("Uscite[].Tipo", 197, 0, 1),
        number("Uscite[].TempoOn", 198, 0, 254),
        number("Uscite[].Conferma", 199, 0, 2),

        number("Opzioni.Voceinlinea", 41, 0, 1, 1),
        number("Opzioni.Squillo", 42, 0, 1),
        number("Opzioni.Selezione", 43, 0, 1),
        text("Opzioni.Prefisso", 44, 4, FieldChars::Digits),
        number("Opzioni.Richiama", 49, 0, 1),
        text("Opzioni.CodUscSms", 69, 4, FieldChars::AlnumSpace),
        number("Opzioni.CifreRim", 66, 0, 4),
        number("Opzioni.UsaGsm", 170, 0, 1),
        number("Opzioni.CommutaChiama", 171, 0, 1),
        text("Opzioni.NtelChiamataADT", 186, 20, FieldChars::DialDigits),
        date("Opzioni.SMSDataPrimo", 187),
        date("Opzioni.SMSOraPrimo", 188),
        number("Opzioni.SMSIntervallo", 189, 0, kMaxInterval),
        flag("Opzioni.ControlloCreditoAttivo", 205),
        number("Opzioni.ControlloCredito", 206, 0, 255, 1),
        number("Opzioni.Priorita", 207, 0, 1),
        text("Opzioni.StringaControllo", 204, 7),
        number("Opzioni.SegDataOraPrimo", 187, INT32_MIN, INT32_MAX),
        number("Opzioni.SMSDataOraPrimo", 187, INT32_MIN, INT32_MAX),

        text("TestiSms[]", 63, 120, FieldChars::SmsText),

        text("ComDig.Numero1", 300, 20, FieldChars::CentreDigits),
        text("ComDig.Numero2", 300, 20, FieldChars::CentreDigits),
        text("ComDig.Numero3", 300, 20, FieldChars::CentreDigits),
        text("ComDig.Numero4", 300, 20, FieldChars::CentreDigits),
        text("ComDig.Eventi[].CodiceUtente", 302, 4, FieldChars::HexUpper),
        text("ComDig.Eventi[].CodiceEvento1", 303, 1, FieldChars::HexUpper),
        text("ComDig.Eventi[].CodiceEvento2", 303, 2, FieldChars::HexUpper),
        number("ComDig.Eventi[].Invia", 304, 0, 1),
        date("ComDig.SegDataPrimo", 187),
        date("ComDig.SegOraPrimo", 188),
        number("ComDig.SegIntervallo", 189, 0, UINT32_MAX),

        // The GPRS settings (KIRO-G).
        number("IP[]", 509, 0, 255),
        number("IP2[]", 523, 0, 255),
        number("Port2", 510, 0, 65535),
        number("Port", 510, 0, 65535),
        text("APN", 508, 32, FieldChars::Login),
        text("APN2", 522, 32, FieldChars::Login),
        text("CID1", 515, 16, FieldChars::PlusDigits),
        text("CID2", 516, 16, FieldChars::PlusDigits),
        number("Super", 520, 0, 99900),
        flag("SuperAttiva", 519),
        flag("CIDPresenti", 513),
        text("Account", 517, 10, FieldChars::HexUpper),
        text("DNIS", 517, 12, FieldChars::HexUpper),
        text("SIM", 0, 21),
        flag("InviaSuGPRS", 521),
        text("UserName", 511, 32, FieldChars::Login),
        text("Pwd", 512, 32, FieldChars::Login),
    };
}

} // namespace

unsigned DeviceBit(int tipoCentrale)
{
    switch (tipoCentrale) {
    case DeviceKiroA: return ForKiroA;
    case DeviceKiroI: return ForKiroI;
    case DeviceKiroG: return ForKiroG;
    default: return ForAll;
    }
}

const std::vector<FieldInfo> &Fields()
{
    static const std::vector<FieldInfo> table = buildTable();
    return table;
}

QString FieldPattern(QStringView path)
{
    QString p = path.toString();
    if (p.startsWith(QLatin1String("image.")))
        p.remove(0, 6);
    static const QRegularExpression index(QStringLiteral("\\[[0-9]*\\]"));
    p.replace(index, QStringLiteral("[]"));
    return p;
}

const FieldInfo *FindField(QStringView path, int tipoCentrale)
{
    const QString p = FieldPattern(path);
    const unsigned bit = DeviceBit(tipoCentrale);
    const FieldInfo *first = nullptr;
    for (const FieldInfo &f : Fields()) {
        if (p != QLatin1String(f.path))
            continue;
        if (f.devices & bit)
            return &f;
        if (!first)
            first = &f;
    }
    return first;
}

int FieldCaption(QStringView path)
{
    const FieldInfo *f = FindField(path);
    return f ? f->caption : 0;
}

bool FieldCharAllowed(FieldChars chars, QChar ch)
{
    const char16_t c = ch.unicode();
    const bool digit = c >= u'0' && c <= u'9';
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    switch (chars) {
    case FieldChars::Any:
        return c >= 32 && c != 127 && UnicodeToCp1252(c).has_value() && !(c >= 0x80 && c < 0xA0);
    case FieldChars::Digits: return digit;
    case FieldChars::PlusDigits: return digit || c == u'+';
    case FieldChars::DialDigits: return digit || c == u'*' || c == u',';
    case FieldChars::CentreDigits: return digit || c == u'*' || c == u'+' || c == u',';
    case FieldChars::Alnum: return digit || letter;
    case FieldChars::AlnumSpace: return digit || letter || c == u' ';
    case FieldChars::HexUpper: return digit || (c >= u'A' && c <= u'F');
    case FieldChars::SmsText: return (c >= 32 && c <= 90) || (c >= 97 && c <= 122);
    case FieldChars::Login:
        return FieldCharAllowed(FieldChars::Any, ch) && c != u' ' && c != u'!' && c != u'$' && c != u','
               && c != u';' && c != 0xA3;
    }
    return false;
}

QString CleanFieldText(const FieldInfo &field, const QString &text, int *dropped, int *cut)
{
    QString out;
    out.reserve(text.size());
    int d = 0;
    for (QChar ch : text) {
        if (FieldCharAllowed(field.chars, ch))
            out.append(ch);
        else
            ++d;
    }
    int c = 0;
    if (field.capacity > 0 && out.size() > field.capacity) {
        c = int(out.size()) - field.capacity;
        out.truncate(field.capacity);
    }
    if (dropped)
        *dropped = d;
    if (cut)
        *cut = c;
    return out;
}

bool FieldTextValid(const FieldInfo &field, const QString &text)
{
    int d = 0, c = 0;
    CleanFieldText(field, text, &d, &c);
    return d == 0 && c == 0;
}

namespace {

bool isNumberClass(FieldChars chars)
{
    return chars == FieldChars::Digits || chars == FieldChars::PlusDigits || chars == FieldChars::DialDigits
           || chars == FieldChars::CentreDigits;
}

QString ruleWords(FieldChars chars)
{
    switch (chars) {
    case FieldChars::Digits: return QStringLiteral("digits only");
    case FieldChars::PlusDigits: return QStringLiteral("digits and + only");
    case FieldChars::DialDigits: return QStringLiteral("digits, * and , only");
    case FieldChars::CentreDigits: return QStringLiteral("digits, *, + and , only");
    default: return QStringLiteral("no control characters");
    }
}

// The printable form of a value for the message: controls as <hex>.
QString shownValue(const QString &value)
{
    QString out;
    for (QChar c : value)
        out += c.unicode() < 32 ? QStringLiteral("<%1>").arg(c.unicode(), 2, 16, QChar(u'0')).toUpper() : QString(c);
    return out;
}

std::optional<QString> firstProblem(const QJsonValue &before, const QJsonValue &after, const QString &path,
                                    int tipoCentrale)
{
    if (after.isObject()) {
        const QJsonObject a = after.toObject();
        const QJsonObject b = before.toObject();
        for (auto it = a.begin(); it != a.end(); ++it) {
            const QString sub = path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key();
            if (auto p = firstProblem(b.value(it.key()), it.value(), sub, tipoCentrale))
                return p;
        }
        return std::nullopt;
    }
    if (after.isArray()) {
        const QJsonArray a = after.toArray();
        const QJsonArray b = before.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (auto p = firstProblem(i < b.size() ? b.at(i) : QJsonValue(), a.at(i),
                                      QStringLiteral("%1[%2]").arg(path).arg(i), tipoCentrale))
                return p;
        }
        return std::nullopt;
    }
    if (!after.isString() || after == before)
        return std::nullopt;
    const FieldInfo *field = FindField(path, tipoCentrale);
    if (!field || field->kind != FieldKind::Text)
        return std::nullopt;
    const QString value = after.toString();
    const QString inner = value.trimmed();
    const bool number = isNumberClass(field->chars);
    for (QChar c : inner) {
        if (number ? !FieldCharAllowed(field->chars, c) : c.unicode() < 32)
            return QStringLiteral("%1 read as \"%2\", which a module cannot hold (%3)")
                .arg(path, shownValue(value), ruleWords(number ? field->chars : FieldChars::Any));
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> LoadedFieldProblem(const Tag_GlobalBuffer &before, const Tag_GlobalBuffer &after,
                                          int tipoCentrale)
{
    Tag_Cliente customer;
    customer.TipoCentrale = quint8(tipoCentrale);
    const QJsonObject b = QJsonDocument::fromJson(WriteConfigurationJson(customer, before)).object();
    const QJsonObject a = QJsonDocument::fromJson(WriteConfigurationJson(customer, after)).object();
    return firstProblem(b.value(QStringLiteral("image")), a.value(QStringLiteral("image")), QString(), tipoCentrale);
}

} // namespace kiro
