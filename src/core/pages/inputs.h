#pragma once
// The input rules of KIRO-A that the voice dialer and the SMS page share:
// polarity, the disabled (service) mark, the calls and SMS recipients of an
// input, and the two functions of input 4 that exclude each other: switching
// the line to GSM (UsaGsm) and switching and calling (CommutaChiama). Both
// functions and the service mark exist from firmware 1.1 on.
//
// input is 0..3 (inputs 1..4), bit 0..7 (phone-book entries 1..8).

#include "core/model/image.h"

namespace kiro {

constexpr int Input4 = 3;

// With firmware 1.1: UsaGsm set clears input 4's message, masks, SMS choices
// and service mark, and CommutaChiama. Older firmware: UsaGsm becomes 0.
void ApplyUsaGsm(Tag_GlobalBuffer &image, bool firmware11);
// With firmware 1.1: CommutaChiama set gives input 4 message 0, calls to
// entry 1 only, no SMS, no service mark, and clears UsaGsm. Older: 0.
void ApplyCommutaChiama(Tag_GlobalBuffer &image, bool firmware11);

// Clicks on input 4's two function cells; nothing before firmware 1.1.
// Returns true when the image changed.
bool ToggleUsaGsm(Tag_GlobalBuffer &image, bool firmware11);
// Clearing CommutaChiama also clears input 4's calls.
bool ToggleCommutaChiama(Tag_GlobalBuffer &image, bool firmware11);

// The disabled mark: before firmware 1.1 it is only ever cleared. Setting it
// clears the input's calls, SMS recipients, message and SMS choices (and on
// input 4 both functions).
void ToggleService(Tag_GlobalBuffer &image, int input, bool firmware11);

// True when the recipient cells of an input take no clicks: the input is
// disabled, or it is input 4 with one of its functions set.
bool RecipientsLocked(const Tag_GlobalBuffer &image, int input);
// A click on a call (MaskTel) or SMS (MaskSms) recipient cell.
bool ToggleCall(Tag_GlobalBuffer &image, int input, int bit);
bool ToggleSmsRecipient(Tag_GlobalBuffer &image, int input, int bit);

// A click on the polarity cell: 0 <-> 1.
void ToggleInputPolarity(Tag_GlobalBuffer &image, int input);

// The KIRO-A SMS choices of an input (index 0..8 into TestiSms); not stored
// for input 4 while UsaGsm is set.
bool SelectSmsOnActivation(Tag_GlobalBuffer &image, int input, int slot);
bool SelectSmsOnRestore(Tag_GlobalBuffer &image, int input, int slot);

} // namespace kiro
