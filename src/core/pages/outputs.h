#pragma once
// Output conditions: the seven module conditions (FP, FG, BC, BP, MS, CO,
// CI) that may drive an output, and the reserved outputs that no condition
// drives. Each condition drives at most one output, and a reserved output
// has no condition set.
//
// Conditions are known by number, the same numbers the KIRO-A outputs grid
// uses for its columns: 2 FP, 3 FG, 4 BC, 5 BP, 6 MS, 7 CO, 8 CI.
//
// ConteggioCondizioni (core/model/image.h) is the number of condition flags
// set over all five outputs. The routines here that change flags take the
// count to keep up to date as a pointer (pass &ConteggioCondizioni when
// working on ImmagineCorrente, nullptr to leave it alone).
//
// The Send command asks, for each condition c = 2..8 with
// ConditionAssigned(c) false, whether to go on; without a reserved output
// (HasReservedOutput false) a Yes calls AssignConditionToDefaultOutput(c).

#include "core/model/image.h"

#include <QList>
#include <QString>

namespace kiro {

enum OutputCondition : int {
    ConditionFP = 2,
    ConditionFG = 3,
    ConditionBC = 4,
    ConditionBP = 5,
    ConditionMS = 6,
    ConditionCO = 7,
    ConditionCI = 8,
};
constexpr int FirstOutputCondition = ConditionFP;
constexpr int LastOutputCondition = ConditionCI;

// True for the models whose outputs the module's conditions drive (the
// conditions grid); the other models' outputs take events, reservation and
// the phone entries' rights (the events grid). Asked of the model
// description: a model whose outputs no phone entry commands.
bool OutputsDrivenByConditions(int tipoCentrale);

// The flag of a condition in one output; nullptr for a number outside 2..8.
bool *ConditionFlag(Tag_Uscita &output, int condition);
const bool *ConditionFlag(const Tag_Uscita &output, int condition);
// The two-letter code of a condition ("FP" ...); empty outside 2..8.
const char *ConditionCode(int condition);

// Number of conditions set in one output.
int ConditionsSet(const Tag_Uscita &output);
// Clears the seven conditions of an output; returns how many were set.
int ClearConditions(Tag_Uscita &output);

// True when any of the five outputs has the condition set.
bool ConditionAssigned(const Tag_GlobalBuffer &image, int condition);
bool ConditionAssigned(int condition);   // on ImmagineCorrente

// True when firmware is 1.1 or later (firmware read as a decimal number) and
// any output is reserved.
bool HasReservedOutput(const Tag_GlobalBuffer &image, const QString &firmware);
bool HasReservedOutput();   // ImmagineCorrente, ClienteCorrente.Rel_firmware

// The output (1..5) a condition goes to by default: FP 1, FG 2, BC 3, BP and
// MS 4, CO and CI 5; 0 outside 2..8.
int DefaultOutputOfCondition(int condition);

// Sets the condition on its default output unless it is already assigned to
// some output (a condition drives one output at most). Returns true when
// the flag was set; *count, when given, goes up by one then.
bool AssignConditionToDefaultOutput(Tag_GlobalBuffer &image, int condition, int *count);

// The KIRO-A outputs grid. output is 0..4.
// A click on a condition cell: a clear flag is set only when no output has
// the condition and the output is not reserved; a set flag is cleared.
// Keeps *count and never lets it pass 7. Returns true when the flag changed.
bool ToggleCondition(Tag_GlobalBuffer &image, int output, int condition, int *count);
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
// The on-time stored from the text typed: a reserved, timed output keeps
// the number held to 2..254 (2 when unreadable); any other output 0.
quint8 StoredTempoOn(const Tag_Uscita &output, const QString &typed);

// What opening and closing the outputs page does to an image (KIRO-I and
// KIRO-G: the on-times held to their range, confirmation by SMS without a
// command text taken back to none).
void NormaliseOutputsPage(Tag_GlobalBuffer &image, const Tag_Cliente &customer);

} // namespace kiro
