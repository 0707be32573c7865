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

} // namespace kiro
