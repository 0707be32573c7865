#include "core/model/configfile.h"

#include "core/app/lang.h"
#include "core/base/boundedread.h"
#include "core/model/fields.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSaveFile>
#include <QSet>
#include <QTime>

#include <cmath>
#include <limits>
#include <type_traits>

namespace kiro {

namespace {

const QDate kEpoch(1899, 12, 30);

// A number of the file as it was written there, as near as its value tells:
// the shortest text that reads back to it, the exponent without "+" and
// leading zeros ("1e300", "70000", "1.5", "-2e-7").
QString numberAsWritten(double d)
{
    QString s = QString::number(d, 'g', QLocale::FloatingPointShortest);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e < 0)
        return s;
    qsizetype digits = e + 1;
    QString exponent;
    if (s.at(digits) == QLatin1Char('-'))
        exponent = QStringLiteral("-");
    if (s.at(digits) == QLatin1Char('-') || s.at(digits) == QLatin1Char('+'))
        ++digits;
    while (digits < s.size() - 1 && s.at(digits) == QLatin1Char('0'))
        ++digits;
    return s.left(e + 1) + exponent + s.mid(digits);
}

template <class T> struct IsFixedText : std::false_type {};
template <int N> struct IsFixedText<FixedText<N>> : std::true_type {};
template <class T> using IsArray = fielddetail::IsStdArray<T>;

// ---- writer --------------------------------------------------------------------

struct Writer {
    QJsonObject obj;

    template <class T> static QJsonValue toJson(const T &value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            return value;
        } else if constexpr (std::is_integral_v<T>) {
            return qint64(value);
        } else if constexpr (std::is_same_v<T, TDateTime>) {
            return DateTimeToText(value);
        } else if constexpr (IsFixedText<T>::value) {
            return value.text();
        } else if constexpr (IsArray<T>::value) {
            QJsonArray a;
            for (auto &e : value)
                a.append(toJson(e));
            return a;
        } else {
            Writer w;
            VisitFields(w, value);
            return w.obj;
        }
    }
    template <class T> void operator()(const char *key, const T &value)
    {
        obj.insert(QLatin1String(key), toJson(value));
    }
    template <class T> void operator()(const char *key, const T &value, const FieldShape &)
    {
        obj.insert(QLatin1String(key), toJson(value));
    }
};

// ---- reader --------------------------------------------------------------------

// What the reader says is wrong with a file: LangLine, in the installer's
// language, one line each.
// A text longer than its field is cut to what the field holds, and each
// cut is noted by its path.
// texts: 4722-4724 4755 4756 4764-4776 4880

struct Reader {
    const QJsonObject &obj;
    QString path;
    QString *error;
    QStringList *notes;
    QSet<QString> seen;

    bool failed() const { return !error->isEmpty(); }
    void fail(const QString &where, const QString &what)
    {
        if (error->isEmpty())
            *error = where + QStringLiteral(": ") + what;
    }

    template <class T> void read(const QString &where, const QJsonValue &json, T &value)
    {
        if (failed())
            return;
        if constexpr (std::is_same_v<T, bool>) {
            if (!json.isBool())
                return fail(where, LangLine(4722, "expected true or false"));
            value = json.toBool();
        } else if constexpr (std::is_integral_v<T>) {
            if (!json.isDouble())
                return fail(where, LangLine(4723, "expected an integer"));
            const double d = json.toDouble();
            constexpr auto lo = double(std::numeric_limits<T>::min());
            constexpr auto hi = double(std::numeric_limits<T>::max());
            if (d != std::floor(d))
                return fail(where, LangLine(4724, "%1 is not an integer").arg(numberAsWritten(d)));
            if (d < lo || d > hi)
                return fail(where, LangLine(4755, "%1 is out of range %2..%3")
                                       .arg(numberAsWritten(d)).arg(qint64(lo)).arg(qint64(hi)));
            value = T(d);
        } else if constexpr (std::is_same_v<T, TDateTime>) {
            if (!json.isString())
                return fail(where, LangLine(4756, "expected a date-time text YYYY-MM-DDTHH:MM:SS"));
            if (!TextToDateTime(json.toString(), &value))
                return fail(where, LangLine(4764, "\"%1\" is not a date-time YYYY-MM-DDTHH:MM:SS").arg(json.toString()));
        } else if constexpr (IsFixedText<T>::value) {
            if (!json.isString())
                return fail(where, LangLine(4765, "expected a text"));
            const QString s = json.toString();
            const Cp1252Result r = EncodeCp1252(s);
            if (!r.ok())
                return fail(where, LangLine(4766, "the character U+%1 cannot be stored (Windows-1252)")
                                       .arg(QString::number(uint(r.badChar), 16).toUpper().rightJustified(4, QLatin1Char('0'))));
            if (!value.assign(r.bytes) && notes)
                notes->append(where + QStringLiteral(": ")
                              + LangLine(4880, "a text of %1 characters, cut to the %2 the field holds")
                                    .arg(s.size()).arg(T::Capacity));
        } else if constexpr (IsArray<T>::value) {
            if (!json.isArray())
                return fail(where, LangLine(4767, "expected an array"));
            const QJsonArray a = json.toArray();
            if (size_t(a.size()) != value.size())
                return fail(where, LangLine(4768, "expected %1 elements, found %2").arg(value.size()).arg(a.size()));
            for (qsizetype i = 0; i < a.size(); ++i)
                read(where + QStringLiteral("[%1]").arg(i), a.at(i), value[size_t(i)]);
        } else {
            if (!json.isObject())
                return fail(where, LangLine(4769, "expected an object"));
            const QJsonObject sub = json.toObject();
            Reader r{sub, where, error, notes, {}};
            VisitFields(r, value);
            r.finish();
        }
    }

    template <class T> void operator()(const char *key, T &value, const FieldShape &)
    {
        (*this)(key, value);
    }
    template <class T> void operator()(const char *key, T &value)
    {
        const QString k = QLatin1String(key);
        seen.insert(k);
        const QString where = path.isEmpty() ? k : path + QLatin1Char('.') + k;
        if (!obj.contains(k))
            return fail(where, LangLine(4770, "missing"));
        read(where, obj.value(k), value);
    }

    void finish()
    {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            if (!seen.contains(it.key()))
                return fail(path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key(), LangLine(4771, "unknown key"));
        }
    }
};

} // namespace

QString DateTimeToText(TDateTime t)
{
    if (!std::isfinite(t))
        t = 0;
    qint64 seconds = std::llround(t * 86400.0);
    qint64 days = seconds / 86400;
    qint64 rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const QDate d = kEpoch.addDays(days);
    const QTime tm = QTime(0, 0).addSecs(int(rest));
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + tm.toString(QStringLiteral("HH:mm:ss"));
}

bool TextToDateTime(const QString &text, TDateTime *t)
{
    if (text.size() != 19 || text[10] != QLatin1Char('T'))
        return false;
    const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime tm = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    if (!d.isValid() || !tm.isValid())
        return false;
    *t = double(kEpoch.daysTo(d)) + double(tm.msecsSinceStartOfDay() / 1000) / 86400.0;
    return true;
}

QByteArray WriteConfigurationJson(const Tag_Cliente &customer, const Tag_GlobalBuffer &image)
{
    QJsonObject root;
    root.insert(QStringLiteral("format"), QStringLiteral("kiro-configuration"));
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("customer"), Writer::toJson(customer));
    root.insert(QStringLiteral("image"), Writer::toJson(image));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool ReadConfigurationJson(const QByteArray &json, Tag_Cliente &customer, Tag_GlobalBuffer &image,
                           QString *error, QStringList *notes, QStringList *faults)
{
    QString err;
    QStringList cuts;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull()) {
        err = LangLine(4772, "not a JSON document: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
    } else if (!doc.isObject()) {
        err = LangLine(4773, "not a configuration: expected a JSON object");
    }
    Tag_Cliente c;
    auto g = std::make_unique<Tag_GlobalBuffer>();
    if (err.isEmpty()) {
        const QJsonObject root = doc.object();
        if (root.value(QStringLiteral("format")).toString() != QStringLiteral("kiro-configuration"))
            err = QStringLiteral("format: ") + LangLine(4774, "expected \"%1\"").arg(QStringLiteral("kiro-configuration"));
        else if (root.value(QStringLiteral("version")).toInt(-1) != 1)
            err = QStringLiteral("version: ") + LangLine(4775, "only version %1 is known").arg(1);
        else {
            Reader r{root, QString(), &err, &cuts, {}};
            r.seen = {QStringLiteral("format"), QStringLiteral("version")};
            r("customer", c);
            r("image", *g);
            r.finish();
        }
    }
    if (err.isEmpty() && !IsKnownDeviceType(c.TipoCentrale))
        err = QStringLiteral("customer.TipoCentrale: ")
              + LangLine(4776, "%1 is not a device type (21, 22 or 19)").arg(c.TipoCentrale);
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return false;
    }
    customer = c;
    image = *g;
    if (notes)
        *notes = cuts;
    if (faults)
        *faults = FieldFaultLines(image, customer.TipoCentrale);
    return true;
}

bool WriteFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile f(path);
    // The new file takes the temporary file's permissions: the user's only,
    // also where an older file of that name was open to others.
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || f.write(data) != data.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    return true;
}

bool ReadConfigurationFile(const QString &path, Tag_Cliente *customer, Tag_GlobalBuffer *image, QString *error,
                           QStringList *notes, QStringList *faults)
{
    QByteArray json;
    if (!ReadFileLimited(path, MaxConfigurationFileSize, LangLine(6405, "configuration file"), &json, error))
        return false;
    QString why;
    if (ReadConfigurationJson(json, *customer, *image, &why, notes, faults))
        return true;
    *error = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) + QStringLiteral(": ") + why;
    return false;
}

bool WriteConfigurationFile(const QString &path, const Tag_Cliente &customer, const Tag_GlobalBuffer &image,
                            QString *error)
{
    return WriteFileAtomically(path, WriteConfigurationJson(customer, image), error);
}

} // namespace kiro
