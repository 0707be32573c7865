#pragma once
// What a device session tells whoever watches it: the gauge, the step under
// way in words ("Reading message 12 of 25") and the time left.
//
// The time left is the sum of two parts. The pauses the sequence still has
// to make are known in advance: a sequence announces them in delay units
// (DeviceSession::expectPauseUnits) and every Pause of the channel counts
// them down. The time spent waiting for answers is not known: it is taken
// from the pace of the last gauge steps (their time less the pauses slept
// in it) times the steps still to come.

#include <QString>

#include <QtGlobal>

#include <deque>

namespace kiro {

struct ProgressReport {
    int step = 0;
    int maximum = 0;
    QString text;           // the step as the installer reads it; empty before the first
    int secondsLeft = -1;   // -1: not known yet
};

// "About 1:25 left" (language text), "" for -1.
QString TimeLeftText(int seconds);

class TimeLeftEstimate
{
public:
    // Known pauses still ahead, replacing what was announced before.
    void expectPauses(qint64 ms);
    // A pause of ms is being slept.
    void paused(qint64 ms);
    // A gauge step was made at nowMs (a steady clock in ms).
    void stepped(qint64 nowMs, int step);
    // The estimate at nowMs, whole seconds rounded up; -1 when nothing is known.
    int secondsLeft(int step, int maximum) const;
    // The time left to show: the estimate, except that it rises by at most
    // MaxRiseSeconds from one reading to the next (a change of pace, say
    // from the phone book to the slower messages, is taken in gradually),
    // and once known it stays known.
    static constexpr int MaxRiseSeconds = 1;
    int reading(int step, int maximum);

private:
    struct Mark {
        qint64 at;
        qint64 paused;   // pauses slept up to then
        int step;
    };
    static constexpr size_t Window = 40;   // the steps the pace is taken from
    qint64 m_pauseLeftMs = 0;
    qint64 m_pausedTotalMs = 0;
    std::deque<Mark> m_marks;
    int m_lastReading = -1;
};

} // namespace kiro
