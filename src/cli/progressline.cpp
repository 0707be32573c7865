// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progressline.h"

#include "cli/streams.h"

#include <algorithm>
#include <cstdio>

namespace kiro::cli {

ProgressLine::ProgressLine(const QString &name)
    : m_name(name), m_terminal(ShowProgress())
{
}

ProgressLine::~ProgressLine()
{
    finish();
}

void ProgressLine::gauge(int step, int maximum)
{
    if (!m_terminal || maximum <= 0)
        return;
    m_percent = std::min(100, step * 100 / maximum);
    draw();
}

void ProgressLine::report(const ProgressReport &r)
{
    if (!m_terminal)
        return;
    if (r.maximum > 0)
        m_percent = std::min(100, r.step * 100 / r.maximum);
    m_text = r.text;
    m_secondsLeft = r.secondsLeft;
    draw();
}

void ProgressLine::draw()
{
    QString line = QStringLiteral("%1: ").arg(m_name);
    if (m_percent >= 0)
        line += QStringLiteral("%1%").arg(m_percent, 3);
    if (!m_text.isEmpty())
        line += QStringLiteral("  ") + m_text;
    if (const QString left = TimeLeftText(m_secondsLeft); !left.isEmpty())
        line += QStringLiteral("  ") + left;
    if (line == m_lastLine)
        return;
    m_lastLine = line;
    // Back to the start of the line, the new text, the rest of the old one erased.
    std::fprintf(stderr, "\r%s\033[K", line.toLocal8Bit().constData());
    std::fflush(stderr);
    m_drawn = true;
}

void ProgressLine::finish()
{
    if (m_drawn)
        std::fprintf(stderr, "\n");
    m_drawn = false;
}

} // namespace kiro::cli
