#pragma once
// The outputs page: the rules of its two grids (KIRO-A conditions and
// reserved outputs; KIRO-I and KIRO-G events, reserved outputs, timed mode
// and confirmation). The conditions themselves and the reserved-output
// questions of a KIRO-A Send are core/model/outputconditions.h.

#include "core/model/image.h"
#include "core/model/outputconditions.h"

#include <QList>
#include <QString>

namespace kiro {

// True for the models whose outputs the module's conditions drive (the
// conditions grid); the other models' outputs take events, reservation and
// the phone entries' rights (the events grid). Asked of the model
// description: a model whose outputs no phone entry commands.
bool OutputsDrivenByConditions(int tipoCentrale);

// The KIRO-A outputs grid. output is 0..4.
// A click on a condition cell: a clear flag is set only when no output has
// the condition and the output is not reserved; a set flag is cleared.
// Keeps *count and never lets it pass 7. Returns true when the flag changed.
bool ToggleCondition(Tag_GlobalBuffer &image, int output, int condition, int *count);
// Why ToggleCondition leaves a cell as it is: the output is reserved for
// commands, another output (*holder, 0..4) has the condition, or the seven
// conditions are all given; None when the click would change the flag.
enum class ConditionRefusal { None, Reserved, OtherOutput, AllGiven };
ConditionRefusal WhyConditionRefused(const Tag_GlobalBuffer &image, int output, int condition, int count, int *holder);
// A click on the reserve cell: reserving clears the output's conditions
// (lowering *count by each), releasing empties its command text.
void ToggleReserved(Tag_GlobalBuffer &image, int output, int *count);

// A click on an output's polarity cell (every model): 0 <-> 1.
void ToggleOutputPolarity(Tag_GlobalBuffer &image, int output);

// The KIRO-I and KIRO-G outputs grid. output is 0..4.
// A click on an event cell (bit 0..7 of MaskEventiKIRO_I); a reserved output
// takes none. Returns true when the bit changed.
bool ToggleOutputEvent(Tag_GlobalBuffer &image, int output, int bit);
// A click on the reserve cell. Reserving clears the output's events;
// releasing clears its timed mode, on-time, command text and confirmation,
// and takes the output's right away from every phone-book entry in use.
void ToggleReservedOutput(Tag_GlobalBuffer &image, int tipoCentrale, int output);
// A click on the timed cell of a reserved output.
bool ToggleTimed(Tag_GlobalBuffer &image, int output);

// The confirmations an output may have (Conferma values 0..2, in list
// order): none unless reserved; with a command text all three, without one
// "none" and "by call".
QList<int> ConfirmChoices(bool reserved, const QString &commandText);
// Stores a confirmation chosen from the list; a value the list does not
// offer is refused. Returns true when stored.
bool SelectConfirm(Tag_GlobalBuffer &image, int output, int conferma);
// Stores the command text typed for an output of the KIRO-I and KIRO-G
// grid; an output that is not reserved takes none (false). Confirmation by
// SMS needs a command text: emptying the text takes it back to none.
bool StoreCommandText(Tag_GlobalBuffer &image, int output, const QString &text);
// True when a reserved output is confirmed by SMS (Conferma 1) but has no
// command text to confirm: what StoreCommandText never leaves.
bool SmsConfirmationWithoutText(const Tag_Uscita &output);
// The shortest on-time of a timed output (0 stands for "not timed").
constexpr int TimedOnTimeMin = 2;
// The on-time stored from the text typed: a reserved, timed output keeps
// the number held to 2..254 (2 when unreadable); any other output 0.
quint8 StoredTempoOn(const Tag_Uscita &output, const QString &typed);

// What opening and closing the outputs page does to an image (KIRO-I and
// KIRO-G: the on-times held to their range, confirmation by SMS without a
// command text taken back to none).
void NormaliseOutputsPage(Tag_GlobalBuffer &image, const Tag_Cliente &customer);

} // namespace kiro
