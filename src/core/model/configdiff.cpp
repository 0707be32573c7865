#include "core/model/configdiff.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/configfile.h"
#include "core/model/fields.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <utility>

namespace kiro {

namespace {

using Flat = std::vector<std::pair<QString, QString>>;

QString valueText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return QLatin1Char('"') + v.toString() + QLatin1Char('"');
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Null:
        return QStringLiteral("null");
    default:
        return QString();
    }
}

void flatten(const QString &path, const QJsonValue &v, Flat &out)
{
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            flatten(path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key(), it.value(), out);
    } else if (v.isArray()) {
        const QJsonArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i)
            flatten(path + QStringLiteral("[%1]").arg(i), a.at(i), out);
    } else {
        out.emplace_back(path, valueText(v));
    }
}

bool compared(const QString &path)
{
    return path.startsWith(QLatin1String("customer.")) || path.startsWith(QLatin1String("image."))
        ? path != QLatin1String("customer.SerialCli") && path != QLatin1String("customer.DataUltModifica")
        : false;
}

// The first-report times exist twice in the image: as date and time for
// KIRO-A and KIRO-I, as Unix seconds for KIRO-G. The form a device type does
// not use holds the moment the image was reset, not configuration.
bool unusedBy(const QString &path, int type)
{
    static const char *const kiroGOnly[] = {"image.Opzioni.SMSDataOraPrimo", "image.Opzioni.SegDataOraPrimo"};
    static const char *const otherOnly[] = {"image.Opzioni.SMSDataPrimo", "image.Opzioni.SMSOraPrimo",
                                            "image.ComDig.SegDataPrimo", "image.ComDig.SegOraPrimo"};
    if (type == DeviceKiroG) {
        for (const char *p : otherOnly)
            if (path == QLatin1String(p))
                return true;
    } else if (type == DeviceKiroA || type == DeviceKiroI) {
        for (const char *p : kiroGOnly)
            if (path == QLatin1String(p))
                return true;
    }
    return false;
}

int typeOf(const Flat &f)
{
    for (const auto &[path, value] : f)
        if (path == QLatin1String("customer.TipoCentrale"))
            return value.toInt();
    return 0;
}

bool parse(const QByteArray &json, Flat *out, QString *error)
{
    // Through the reader first: the same checks as every configuration file.
    Tag_Cliente c;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    if (!ReadConfigurationJson(json, c, *image, error))
        return false;
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    flatten(QString(), doc.object(), *out);
    return true;
}

std::vector<FieldDifference> diffFlat(const Flat &a, const Flat &b)
{
    QHash<QString, QString> inB;
    for (const auto &[path, value] : b)
        inB.insert(path, value);
    const int type = typeOf(a) == typeOf(b) ? typeOf(a) : 0;
    QHash<QString, bool> seen;
    std::vector<FieldDifference> out;
    for (const auto &[path, value] : a) {
        if (!compared(path) || unusedBy(path, type))
            continue;
        seen.insert(path, true);
        const auto it = inB.constFind(path);
        const QString other = it == inB.constEnd() ? QString() : it.value();
        if (other != value)
            out.push_back(FieldDifference{path, FieldDisplayName(path), value, other});
    }
    for (const auto &[path, value] : b) {
        if (compared(path) && !unusedBy(path, type) && !seen.contains(path))
            out.push_back(FieldDifference{path, FieldDisplayName(path), QString(), value});
    }
    return out;
}

} // namespace

QString FieldDisplayName(const QString &path)
{
    const int text = FieldCaption(QStringView(path));
    const QString caption = text > 0 ? StripMenuChars(LangText(text)).simplified() : QString();
    if (caption.isEmpty())
        return path;
    return QStringLiteral("%1 (%2)").arg(caption, path);
}

bool DiffConfigurationJson(const QByteArray &a, const QByteArray &b, std::vector<FieldDifference> *out, QString *error)
{
    out->clear();
    Flat fa, fb;
    QString why;
    if (!parse(a, &fa, &why)) {
        if (error)
            *error = QStringLiteral("first configuration: %1").arg(why);
        return false;
    }
    if (!parse(b, &fb, &why)) {
        if (error)
            *error = QStringLiteral("second configuration: %1").arg(why);
        return false;
    }
    *out = diffFlat(fa, fb);
    return true;
}

std::vector<FieldDifference> DiffConfigurations(const Tag_Cliente &customerA, const Tag_GlobalBuffer &imageA,
                                                const Tag_Cliente &customerB, const Tag_GlobalBuffer &imageB)
{
    Flat fa, fb;
    flatten(QString(), QJsonDocument::fromJson(WriteConfigurationJson(customerA, imageA)).object(), fa);
    flatten(QString(), QJsonDocument::fromJson(WriteConfigurationJson(customerB, imageB)).object(), fb);
    return diffFlat(fa, fb);
}

} // namespace kiro
