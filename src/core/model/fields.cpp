#include "core/model/fields.h"

#include "core/base/cp1252.h"
#include "core/model/configfile.h"
#include "core/app/lang.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QRegularExpression>

#include <algorithm>
#include <deque>
#include <memory>

namespace kiro {

namespace {

template <class T> struct TextCapacity : std::integral_constant<int, 0> {};
template <int N> struct TextCapacity<FixedText<N>> : std::integral_constant<int, N> {};

// Collects the rows of the description, each with its path pattern.
struct TableBuilder {
    std::vector<FieldInfo> *rows;
    std::deque<QByteArray> *paths;   // the texts the rows' paths point into
    QByteArray prefix;               // "", "Numeri[]", "customer"

    QByteArray pathOf(const char *key) const { return prefix.isEmpty() ? QByteArray(key) : prefix + '.' + key; }

    template <class T> void operator()(const char *key, T &member)
    {
        if constexpr (fielddetail::IsStdArray<T>::value) {
            TableBuilder inner{rows, paths, pathOf(key) + "[]"};
            VisitFields(inner, member[0]);
        } else {
            TableBuilder inner{rows, paths, pathOf(key)};
            VisitFields(inner, member);
        }
    }
    template <class T> void operator()(const char *key, T &, const FieldShape &shape)
    {
        QByteArray path = pathOf(key);
        int storage = TextCapacity<T>::value;
        if constexpr (fielddetail::IsStdArray<T>::value) {
            path += "[]";
            storage = TextCapacity<typename T::value_type>::value;
        }
        paths->push_back(path);
        for (int k = 0; k < shape.count; ++k) {
            FieldInfo row = shape.rows[size_t(k)];
            row.path = paths->back().constData();
            row.storage = storage;
            rows->push_back(row);
        }
    }
};

std::vector<FieldInfo> buildTable()
{
    static std::deque<QByteArray> paths;
    std::vector<FieldInfo> rows;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    TableBuilder forImage{&rows, &paths, {}};
    VisitFields(forImage, *image);
    Tag_Cliente customer;
    TableBuilder forCustomer{&rows, &paths, "customer"};
    VisitFields(forCustomer, customer);
    return rows;
}

bool isText(const FieldInfo &f)
{
    return f.kind == FieldKind::Text;
}

} // namespace

// The bits follow the order of the models.
static_assert(ForKiroA == 1u << unsigned(Model::KiroA) && ForKiroI == 1u << unsigned(Model::KiroI)
              && ForKiroG == 1u << unsigned(Model::KiroG) && ForAll == (1u << ModelCount) - 1);

unsigned DeviceBit(int tipoCentrale)
{
    const ModelInfo *m = FindModel(tipoCentrale);
    return m ? 1u << unsigned(m->model) : ForAll;
}

int FieldRows::count(int tipoCentrale) const
{
    const ModelInfo *m = FindModel(tipoCentrale);
    if (!m || !(models & (1u << unsigned(m->model))))
        return 0;
    switch (per) {
    case Count::Fixed: return fixed;
    case Count::PhoneEntries: return m->phoneEntries;
    case Count::Inputs: return m->inputs;
    case Count::EventRows: return m->eventRows;
    case Count::VoiceMessages: return m->voiceMessages;
    }
    return 0;
}

bool FieldRows::covers(int tipoCentrale, int index) const
{
    const int n = count(tipoCentrale);
    if (index < 0)
        return n > 0;
    return index >= first && index < first + n;
}

bool ArchivedBy(const FieldInfo &field, int tipoCentrale)
{
    return (field.archived & (1u << unsigned(ModelOf(tipoCentrale).model))) != 0;
}

const FieldInfo &FieldShape::forModel(int tipoCentrale) const
{
    const unsigned bit = DeviceBit(tipoCentrale);
    for (int k = 0; k < count; ++k) {
        if (rows[size_t(k)].devices & bit)
            return rows[size_t(k)];
    }
    return rows[0];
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

QString FieldCharsText(FieldChars chars)
{
    switch (chars) {
    case FieldChars::Any: return LangLine(6441, "printable Windows-1252 characters");
    case FieldChars::Digits: return QStringLiteral("digits");
    case FieldChars::PlusDigits: return LangLine(6442, "\"+\" and digits");
    case FieldChars::DialDigits: return QStringLiteral("digits, \"*\" and \",\"");
    case FieldChars::CentreDigits: return QStringLiteral("digits, \"*\", \"+\" and \",\"");
    case FieldChars::Alnum: return LangLine(6443, "letters A-Z and digits");
    case FieldChars::AlnumSpace: return LangLine(6444, "letters A-Z, digits and spaces");
    case FieldChars::HexUpper: return LangLine(6445, "hexadecimal digits 0-9 and A-F");
    case FieldChars::SmsText: return LangLine(6446, "letters, digits, spaces and common punctuation (no [ \\ ] ^ _ ` { } ~ nor accents)");
    case FieldChars::Login: return LangLine(6447, "printable Windows-1252 characters but the space, \"!\", \"$\", \",\", \";\" and the pound sign");
    }
    return {};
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
    case FieldChars::Digits: return LangLine(6448, "digits only");
    case FieldChars::PlusDigits: return LangLine(6449, "digits and + only");
    case FieldChars::DialDigits: return LangLine(6547, "digits, * and , only");
    case FieldChars::CentreDigits: return LangLine(6548, "digits, *, + and , only");
    default: return LangLine(6450, "no control characters");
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
            return LangLine(6451, "%1 read as \"%2\", which a module cannot hold (%3)")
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

QString TextFault(const FieldInfo &field, const QString &text)
{
    int dropped = 0, cut = 0;
    CleanFieldText(field, text, &dropped, &cut);
    if (dropped)
        return LangLine(6452, "holds only %1").arg(FieldCharsText(field.chars));
    if (cut)
        return LangLine(6291, "holds at most %1 characters").arg(field.capacity);
    return {};
}

QString NumberFault(const FieldInfo &field, qint64 value)
{
    if (value < field.min || value > field.max)
        return LangLine(6453, "must be %1 to %2").arg(field.min).arg(field.max);
    return {};
}

QStringList FieldFaultLines(const Tag_GlobalBuffer &image, int tipoCentrale)
{
    QStringList lines;
    ForEachFieldFault(image, tipoCentrale, [&](const QString &path, const QString &value, const QString &rule) {
        lines << path + QStringLiteral(": ") + value + QStringLiteral(": ") + rule;
    });
    return lines;
}

FieldInfo WithModuleCapacities(const FieldInfo &field, const ModuleCapacities &module)
{
    FieldInfo f = field;
    if (f.moduleLimit == ModuleLimit::PhonebookLabel && module.phonebookLabel > 0)
        f.capacity = std::min(f.capacity, module.phonebookLabel);
    return f;
}

FieldInfo FieldForEditor(QStringView path, int tipoCentrale, const ModuleCapacities &module)
{
    if (const FieldInfo *f = FindField(path, tipoCentrale))
        return WithModuleCapacities(*f, module);
    return FieldInfo{"", 0, FieldKind::Text, 0, FieldChars::Any, 0, 0, 0};
}

FieldInput CheckFieldInput(const FieldInfo &field, const QString &text)
{
    if (isText(field))
        return FieldTextValid(field, text) ? FieldInput::Acceptable : FieldInput::Invalid;
    if (text.isEmpty() || (text == QLatin1String("-") && field.min < 0))
        return FieldInput::Intermediate;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok)
        return FieldInput::Invalid;
    if (v > field.max || (v < field.min && (v < 0 || field.min <= 0)))
        return FieldInput::Invalid;
    if (v < field.min)
        return FieldInput::Intermediate;   // more digits may reach the minimum
    return FieldInput::Acceptable;
}

QString FixFieldInput(const FieldInfo &field, const QString &text, int *dropped, int *cut)
{
    if (isText(field))
        return CleanFieldText(field, text, dropped, cut);
    if (dropped)
        *dropped = 0;
    if (cut)
        *cut = 0;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return QString::number(ok ? std::clamp(v, field.min, field.max) : std::clamp<qint64>(0, field.min, field.max));
}

} // namespace kiro
