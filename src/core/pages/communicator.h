#pragma once
// The digital communicator of KIRO-I: receiving-centre numbers, the Contact
// ID codes and send flag of its fourteen events, and the periodic test
// report. Events are 0..13 (grid rows 1..14): 0/1 .. 6/7 activation and
// restore of inputs 1..4, then the pairs 8/9 and 10/11, 12 the periodic
// test report, 13 alone.
//
// The restore event of an input always carries the activation's codes, and
// events 8..13 share event 8's account code.

#include "core/model/image.h"

#include <QList>
#include <QString>

namespace kiro {

constexpr int CommunicatorEvents = 14;
constexpr int PeriodicTestEvent = 12;

enum class EventColumn { Account, Code1, Code2 };

// The events a typed code is copied to besides the one typed in.
QList<int> PairedEvents(int event, EventColumn column);
// Whether the first digit of the event code can be typed (inputs only).
bool EventCode1Editable(int event);
// Whether the Delete key leaves the event's codes as they are in the grid:
// the second row of each input pair and the rows after the inputs.
bool EventCodesKeepDelete(int event);

// The account code stored from the text typed: left-padded with "0" to 4;
// "0000" (an empty cell too) is stored empty.
QString StoredAccountCode(const QString &typed);

// A click on the send cell of an event (KIRO-I 0..13, KIRO-G 0..17);
// nothing for an input with option A or B.
bool ToggleEventSend(Tag_GlobalBuffer &image, int tipoCentrale, int event);
// The same on KIRO-I.
bool ToggleSend(Tag_GlobalBuffer &image, int event);
// The periodic-test group is usable when event 12 is reported.
bool PeriodicTestEnabled(const Tag_GlobalBuffer &image);

// True when the page may not be left: an event is to be reported and no
// receiving-centre number is given.
bool ReportsWithoutNumber(const Tag_GlobalBuffer &image);

// The default event codes of KIRO-A and KIRO-I, events 0..13; account codes
// and send flags untouched.
void WriteDefaultEventCodes(Tag_ComDig &comDig);

// What opening and closing the page does to an image.
void NormaliseCommunicatorPage(Tag_GlobalBuffer &image);

// The caption of an event row in the language of the texts: KIRO-I events
// 0..13, KIRO-G events 0..17 ("Alarm input 2", "Input 2 restore").
QString EventCaption(int tipoCentrale, int event);

} // namespace kiro
