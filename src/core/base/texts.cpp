#include "core/base/texts.h"

namespace kiro {

namespace {

BaseTextLookups g_lookups;

} // namespace

void SetBaseTextLookups(const BaseTextLookups &lookups)
{
    g_lookups = lookups;
}

QString BaseText(int number, const char *english)
{
    return g_lookups.line ? g_lookups.line(number, english) : QString::fromUtf8(english);
}

QString BaseCount(int number, qint64 count, const char *english)
{
    if (g_lookups.count)
        return g_lookups.count(number, count, english);
    const QString forms = QString::fromUtf8(english);
    const qsizetype bar = forms.indexOf(QLatin1Char('|'));
    return (bar < 0 ? forms : count == 1 ? forms.left(bar) : forms.mid(bar + 1)).arg(count);
}

} // namespace kiro
