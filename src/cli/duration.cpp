#include "cli/duration.h"

#include <QRegularExpression>

#include <cmath>

namespace kiro::cli {

std::optional<qint64> ParseDuration(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\s*([0-9]+(?:\\.[0-9]+)?)\\s*(ms|s|m|h|d)?\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString unit = m.captured(2);
    const double scale = unit == QLatin1String("ms") ? 1
                         : unit == QLatin1String("m") ? 60000
                         : unit == QLatin1String("h") ? 3600000
                         : unit == QLatin1String("d") ? 86400000
                                                      : 1000;
    const double ms = m.captured(1).toDouble() * scale;
    // Above a year is a typing slip, not a watch.
    if (!(ms >= 1) || ms > 366.0 * 86400000)
        return std::nullopt;
    return qint64(std::llround(ms));
}

} // namespace kiro::cli
