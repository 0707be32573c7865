#pragma once
// The SMS and communicator pages of KIRO-G: what differs from the KIRO-I
// layouts of core/pages/sms.h and core/pages/communicator.h, whose rules
// they share.
//
// SMS grid rows 0..7: inputs 1..4, then mains failure (4), tamper (5), low
// battery (6) and the periodic message (7). Options A and B exist on inputs
// 1..3, option B not on input 1.
//
// Communicator events 0..17: 0/1 .. 6/7 activation and restore of inputs
// 1..4, the pairs 8/9, 10/11, 12/13, the periodic test report 14, then 15,
// 16 and 17 alone. Events 8..17 share event 8's account code.
//
// Intervals are whole multiples of 5 minutes, at least 30. The first
// periodic message and the first test report are kept as the Unix seconds
// of the local wall-clock reading (see FirstReportSeconds).

#include "core/model/image.h"
#include "core/pages/common.h"
#include "core/pages/communicator.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

namespace kiro {

constexpr int KiroGMessageRows = 8;
constexpr int KiroGPeriodicRow = 7;
constexpr int KiroGEvents = 18;
constexpr int KiroGPeriodicTestEvent = 14;
constexpr int KiroGIntervalStep = 5;
constexpr int KiroGIntervalMin = 30;
constexpr int BalanceCodeLength = 7;

// Intervals: rounded to 5 minutes (a remainder of 0-2 down, 3-4 up), then
// at least 30.
quint32 NormaliseInterval(quint32 minutes);
// The same on the three boxes of a page (each trimmed, unreadable = 0).
Interval NormaliseInterval(const QString &days, const QString &hours, const QString &minutes);
bool IntervalValid(quint32 minutes);

// The first periodic message and the first test report. The module counts
// in local wall-clock time without zones, so the value is the wall-clock
// reading counted as seconds from 1970-01-01 00:00 (what the module reads
// back as the same date and time). No time-zone or daylight-saving rule
// enters: a reading skipped when clocks go forward is kept as typed, and a
// reading that occurs twice when clocks go back has its one value. Seconds
// are dropped.
qint32 FirstReportSeconds(QDate date, QTime time);
QDate FirstReportDate(qint32 seconds);
QTime FirstReportTime(qint32 seconds);   // hour and minute

// Option A (1) and B (2) of inputs 1..3 (rows 0..2). Option B of input 1
// does not exist. Setting B on input 2 sets A too; a click on A of input 1
// or 2 while its B is set clears B. Whatever the new state, the row's
// recipients and texts are cleared and its two communicator events are
// not sent.
bool KiroGOptionAvailable(int row, int option);
bool ToggleKiroGOption(Tag_GlobalBuffer &image, int row, int option);
bool KiroGOptionSet(const Tag_GlobalBuffer &image, int row);
// Polarity of inputs 1..4; input 1 keeps it while its option B is set.
bool ToggleKiroGPolarity(Tag_GlobalBuffer &image, int row);
// Recipients of rows 0..7; not while the row has option A or B.
bool ToggleKiroGRecipient(Tag_GlobalBuffer &image, int row, int bit);

// The periodic group is usable when the periodic message (row 8) has a
// text; its first date and time when besides input 2 has no option A.
bool KiroGPeriodicGroupEnabled(const Tag_GlobalBuffer &image);
bool KiroGPeriodicFirstDateEnabled(const Tag_GlobalBuffer &image);

// What an input text keeps on KIRO-G: as on KIRO-I (trimmed, cut to 100),
// without "!" and ";", which the module's records cannot carry.
QString StoredKiroGInputText(const QString &typed);

// The balance query code: typed with "#", "*" and the digits, stored
// left-padded with spaces to 7, shown trimmed.
bool BalanceCodeCharAllowed(QChar ch);
QString StoredBalanceCode(const QString &typed);

// The event codes typed on the KIRO-G communicator: "0" is refused (the
// receiving protocol writes the digit 0 as "A"), lower case becomes upper
// case; account codes take "0" too. A null QChar: refused.
QChar KiroGEventCodeKey(EventColumn column, QChar ch);
QList<int> KiroGPairedEvents(int event, EventColumn column);
// A click on the send cell; nothing for an input with option A or B.
bool ToggleKiroGSend(Tag_GlobalBuffer &image, int event);
bool KiroGPeriodicTestEnabled(const Tag_GlobalBuffer &image);
// The page may not be left (text 505): an event is to be reported, the
// events do not go over GPRS and no receiving-centre number is given.
bool KiroGReportsToNowhere(const Tag_GlobalBuffer &image);
// The default event codes of KIRO-G, events 0..17.
void WriteKiroGDefaultEventCodes(Tag_ComDig &comDig);

// What opening and closing each page does to an image.
void NormaliseKiroGSmsPage(Tag_GlobalBuffer &image);
void NormaliseKiroGCommunicatorPage(Tag_GlobalBuffer &image);

} // namespace kiro
