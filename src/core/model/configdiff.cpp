#include "core/model/configdiff.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/configfile.h"
#include "core/model/fields.h"

#include <QRegularExpression>

#include <memory>
#include <utility>

namespace kiro {

namespace {

// Every compared value of a configuration with its path, as the file writes it.
using Flat = std::vector<std::pair<QString, QString>>;

template <class T> QString valueText(const T &value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (std::is_same_v<T, TDateTime>)
        return QLatin1Char('"') + DateTimeToText(value) + QLatin1Char('"');
    else if constexpr (std::is_integral_v<T>)
        return QString::number(qint64(value));
    else
        return QLatin1Char('"') + value.text() + QLatin1Char('"');
}

// The bookkeeping of the customer row is no configuration, nor a value the
// configuration of the device type does not hold (the form of the
// first-report times it does not use holds the moment the image was reset).
bool compared(const FieldAt &at)
{
    return at.kept() && at.path != QLatin1String("customer.SerialCli")
        && at.path != QLatin1String("customer.DataUltModifica");
}

Flat flatten(const Tag_Cliente &customer, const Tag_GlobalBuffer &image, int type)
{
    Flat out;
    const auto take = [&](const FieldAt &at, const auto &value) {
        if (compared(at))
            out.emplace_back(at.path, valueText(value));
    };
    ForEachField(customer, type, take);
    ForEachField(image, type, take);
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

// texts: 5660
QString FieldCaptionForWindow(const QString &path)
{
    const int text = FieldCaption(QStringView(path));
    const QString caption = text > 0 ? StripMenuChars(LangText(text)).simplified() : QString();
    if (caption.isEmpty())
        return path;
    static const QRegularExpression index(QStringLiteral("\\[([0-9]+)\\][^\\[]*$"));
    const QRegularExpressionMatch m = index.match(path);
    return m.hasMatch() ? LangText(5660).arg(caption).arg(m.captured(1).toInt() + 1) : caption;
}

bool DiffConfigurationJson(const QByteArray &a, const QByteArray &b, std::vector<FieldDifference> *out, QString *error)
{
    out->clear();
    Tag_Cliente ca, cb;
    auto ia = std::make_unique<Tag_GlobalBuffer>();
    auto ib = std::make_unique<Tag_GlobalBuffer>();
    QString why;
    if (!ReadConfigurationJson(a, ca, *ia, &why)) {
        if (error)
            *error = LangLine(6439, "first configuration: %1").arg(why);
        return false;
    }
    if (!ReadConfigurationJson(b, cb, *ib, &why)) {
        if (error)
            *error = LangLine(6440, "second configuration: %1").arg(why);
        return false;
    }
    *out = DiffConfigurations(ca, *ia, cb, *ib);
    return true;
}

std::vector<FieldDifference> DiffConfigurations(const Tag_Cliente &customerA, const Tag_GlobalBuffer &imageA,
                                                const Tag_Cliente &customerB, const Tag_GlobalBuffer &imageB)
{
    // Two device types: every value is compared.
    const int type = customerA.TipoCentrale == customerB.TipoCentrale ? customerA.TipoCentrale : 0;
    const Flat a = flatten(customerA, imageA, type);
    const Flat b = flatten(customerB, imageB, type);
    std::vector<FieldDifference> out;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].second != b[i].second)
            out.push_back(FieldDifference{a[i].first, FieldDisplayName(a[i].first), a[i].second, b[i].second});
    }
    return out;
}

} // namespace kiro
