#include "core/base/paths.h"

#include <QDir>

namespace kiro {

QString JoinPath(const QString &a, const QString &b)
{
    auto isSep = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    if ((!a.isEmpty() && isSep(a.back())) || (!b.isEmpty() && isSep(b.front())))
        return a + b;
    return a + QDir::separator() + b;
}

} // namespace kiro
