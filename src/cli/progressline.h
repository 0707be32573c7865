// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The progress of a device command on stderr, one line that updates in
// place: "load:  42%  Reading message 3 of 14  About 0:25 left". Shown only
// when stderr is a terminal and --quiet is not given; otherwise nothing at
// all is written, so that what kiro-cli prints stays the same for scripts
// and tests.

#include "core/link/progressreport.h"

#include <QString>

namespace kiro::cli {

class ProgressLine
{
public:
    explicit ProgressLine(const QString &name);
    ~ProgressLine();
    void gauge(int step, int maximum);
    void report(const ProgressReport &r);
    // Ends the line (once something was shown).
    void finish();

private:
    void draw();
    QString m_name;
    bool m_terminal = false;
    bool m_drawn = false;
    int m_percent = -1;
    QString m_text;
    int m_secondsLeft = -1;
    QString m_lastLine;
};

} // namespace kiro::cli
