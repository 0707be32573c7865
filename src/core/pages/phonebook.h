#pragma once
// The telephone page: the phone book, which entries may command each of the
// first four outputs (KIRO-I, KIRO-G), the dialling prefix and the digits
// removed from a caller's number.
//
// The entries allowed to command one output always form one block of
// consecutive entries; granting a right extends the block to the entry
// clicked, and taking it away from an entry inside the block removes the
// whole block. entry is 0-based, output 0..3.

#include "core/model/image.h"

namespace kiro {

constexpr int CommandableOutputs = 4;

// A click on an output-right cell. Nothing on KIRO-A. Granting also makes
// the output reserved, which drops its events. Returns true when the image
// changed.
bool ToggleOutputRight(Tag_GlobalBuffer &image, int tipoCentrale, int entry, int output);

// True when the entries holding an output's right form one block (or none).
bool OutputRightIsBlock(const Tag_GlobalBuffer &image, int tipoCentrale, int output);

// True when entry (0..7) receives the SMS of any input (KIRO-I: the first 7
// inputs, KIRO-G: all 8); never on KIRO-A nor beyond entry 8.
bool IsSmsRecipient(const Tag_GlobalBuffer &image, int tipoCentrale, int entry);

// The digits-to-remove box exists from KIRO-A firmware 1.1 on and on every
// other model.
bool DigitsToRemoveEnabled(const Tag_Cliente &customer);

// What opening and closing the page does to an image: entries after those
// in use lose label and number, CifreRim is held to 0..4 (0 where the box
// is disabled).
void NormalisePhonePage(Tag_GlobalBuffer &image, const Tag_Cliente &customer);

} // namespace kiro
