#pragma once
// Rules shared by the editing pages of every model: the click guard of the
// grids, the range guard of numeric edits, the firmware test, and intervals
// shown as days, hours and minutes.

#include "core/model/image.h"

#include <QString>

namespace kiro {

// A grid click that only follows keyboard navigation or a wheel turn must
// not toggle a cell: the arrow keys and the wheel set the guard, moving the
// mouse over the grid clears it, and a click while it is set does nothing.
struct ClickGuard {
    bool IgnoreNextClick = false;
    void keyPressed(int key);    // Qt key code; the four arrow keys set the guard
    void wheelTurned() { IgnoreNextClick = true; }
    void mouseMoved() { IgnoreNextClick = false; }
    bool clickAllowed() const { return !IgnoreNextClick; }
};

// The numeric range guard of an edit: the text trimmed of spaces, read as a
// decimal number (unreadable or empty counts as -1); below min becomes min,
// above max becomes max. replaced tells the edit to show text, beep and
// select it all.
struct ClampResult {
    bool replaced = false;
    int value = 0;
    QString text;
};
ClampResult ClampEditValue(const QString &text, int min, int max);

// A number typed into an edit, trimmed; fallback when it cannot be read.
int ReadEditNumber(const QString &text, int fallback);

// Firmware 1.1 or later: the release, read as a decimal number, is at least 1.1.
bool Firmware11(const Tag_Cliente &customer);

// Minutes between periodic messages as the page shows them.
struct Interval {
    int days = 0;
    int hours = 0;
    int minutes = 0;
};
Interval SplitInterval(quint32 minutes);
// days x 1440 + hours x 60 + minutes; each text trimmed, unreadable counts as 0.
quint32 JoinInterval(const QString &days, const QString &hours, const QString &minutes);
// The range guards of the three interval boxes.
constexpr int MaxIntervalDays = 693;
constexpr int MaxIntervalHours = 99;
constexpr int MaxIntervalMinutes = 99;
// What the three boxes leave of a stored interval (each box held to its range).
quint32 NormaliseMinutesInterval(quint32 minutes);

// The hint of a phone-book entry (0..7) in the recipient columns of the
// pages: "description[number]".
QString EntryHint(const Tag_GlobalBuffer &image, int entry);

} // namespace kiro
