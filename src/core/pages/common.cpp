#include "core/pages/common.h"

#include "core/app/settings.h"

#include <Qt>

#include <algorithm>

namespace kiro {

void ClickGuard::keyPressed(int key)
{
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down)
        IgnoreNextClick = true;
}

int ReadEditNumber(const QString &text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : fallback;
}

ClampResult ClampEditValue(const QString &text, int min, int max)
{
    ClampResult r;
    const int v = ReadEditNumber(text, -1);
    r.value = v;
    r.text = text;
    if (v < min) {
        r.value = min;
        r.replaced = true;
    } else if (v > max) {
        r.value = max;
        r.replaced = true;
    }
    if (r.replaced)
        r.text = QString::number(r.value);
    return r;
}

bool Firmware11(const Tag_Cliente &customer)
{
    return FirmwareAtLeast(customer.Rel_firmware.text(), 1.10);
}

Interval SplitInterval(quint32 minutes)
{
    return {int(minutes / 1440), int((minutes % 1440) / 60), int(minutes % 60)};
}

quint32 JoinInterval(const QString &days, const QString &hours, const QString &minutes)
{
    const auto part = [](const QString &s) { return quint32(std::max(0, ReadEditNumber(s, 0))); };
    return part(days) * 1440 + part(hours) * 60 + part(minutes);
}

quint32 NormaliseMinutesInterval(quint32 minutes)
{
    const Interval i = SplitInterval(minutes);
    return quint32(std::min(i.days, MaxIntervalDays)) * 1440 + quint32(i.hours) * 60 + quint32(i.minutes);
}

QString EntryHint(const Tag_GlobalBuffer &image, int entry)
{
    const Tag_Numero &n = image.Numeri[size_t(entry)];
    return n.Descrizione.text() + QLatin1Char('[') + n.Numero.text() + QLatin1Char(']');
}

} // namespace kiro
