#include "core/link/progressreport.h"

#include "core/app/lang.h"

#include <algorithm>

namespace kiro {

QString TimeLeftText(int seconds)
{
    if (seconds < 0)
        return QString();
    const QString time = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return LangText(4834).arg(time);
}

void TimeLeftEstimate::expectPauses(qint64 ms)
{
    m_pauseLeftMs = std::max<qint64>(0, ms);
}

void TimeLeftEstimate::paused(qint64 ms)
{
    if (ms <= 0)
        return;
    m_pausedTotalMs += ms;
    m_pauseLeftMs = std::max<qint64>(0, m_pauseLeftMs - ms);
}

void TimeLeftEstimate::stepped(qint64 nowMs, int step)
{
    if (!m_marks.empty() && step < m_marks.back().step) {
        m_marks.clear();   // the gauge started again
        m_lastReading = -1;
    }
    m_marks.push_back(Mark{nowMs, m_pausedTotalMs, step});
    while (m_marks.size() > Window)
        m_marks.pop_front();
}

int TimeLeftEstimate::secondsLeft(int step, int maximum) const
{
    double waitLeftMs = 0;
    bool paceKnown = false;
    if (maximum > 0 && m_marks.size() >= 3) {
        const Mark &first = m_marks.front();
        const Mark &last = m_marks.back();
        const int steps = last.step - first.step;
        if (steps > 0) {
            const qint64 active = std::max<qint64>(0, (last.at - first.at) - (last.paused - first.paused));
            const double pace = double(active) / steps;
            waitLeftMs = pace * std::max(0, maximum - step);
            paceKnown = true;
        }
    }
    if (!paceKnown && m_pauseLeftMs <= 0)
        return -1;
    const double total = double(m_pauseLeftMs) + waitLeftMs;
    return int((total + 999) / 1000);
}

int TimeLeftEstimate::reading(int step, int maximum)
{
    const int estimate = secondsLeft(step, maximum);
    if (estimate < 0)
        return m_lastReading;
    if (m_lastReading >= 0 && estimate > m_lastReading + MaxRiseSeconds)
        m_lastReading += MaxRiseSeconds;
    else
        m_lastReading = estimate;
    return m_lastReading;
}

} // namespace kiro
