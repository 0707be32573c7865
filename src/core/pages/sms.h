#pragma once
// The SMS and inputs page of KIRO-A and KIRO-I. The KIRO-A input grid uses
// the rules of core/pages/inputs.h; this holds the SMS texts, the KIRO-I
// input grid (rows 0..6: inputs 1..4, then three further messages, the last
// of them the periodic message) with its options A and B on inputs 1..3,
// the periodic message and the credit check.

#include "core/model/image.h"

#include <QString>

namespace kiro {

constexpr int KiroIMessageRows = 7;
constexpr int PeriodicRow = 6;
constexpr int KiroIOptionRows = 3;
constexpr int SmsTextLength = 120;

// What an SMS text slot keeps of a typed text: cut to 120, then trimmed.
QString StoredSmsText(const QString &typed);
// What a KIRO-I input text keeps: trimmed, cut to 100.
QString StoredInputText(const QString &typed);

// The SMS grid of KIRO-I and KIRO-G: a row per input the model uses.
// Option A or B locks a row's recipients and texts.
bool RowOptionSet(const Tag_GlobalBuffer &image, int tipoCentrale, int row);
// A click on a recipient cell (bit 0..7: phone entries 1..8); not while
// the row has option A or B.
bool ToggleRecipient(Tag_GlobalBuffer &image, int tipoCentrale, int row, int bit);

// KIRO-I grid clicks.
bool OptionSet(const Tag_GlobalBuffer &image, int row);
// Polarity of inputs 1..4; input 3 keeps 0 while option B is set.
bool ToggleKiroIPolarity(Tag_GlobalBuffer &image, int row);
bool ToggleKiroIRecipient(Tag_GlobalBuffer &image, int row, int bit);
// option 1 = A (ServKIRO_I_1), 2 = B (ServKIRO_I_2), rows 0..2. Setting B
// also sets A (on input 3 polarity becomes 0). A row with an option loses
// its recipients and texts, and its two communicator events are not sent.
bool ToggleKiroIOption(Tag_GlobalBuffer &image, int row, int option);

// The periodic-message group is usable when the periodic message has a
// text; its first date and time when input 1 has no option besides.
bool PeriodicGroupEnabled(const Tag_GlobalBuffer &image);
bool PeriodicFirstDateEnabled(const Tag_GlobalBuffer &image);

// The credit-check interval stored: held to 1..255 (1 when unreadable)
// while the check is on, 0 when it is off.
quint8 StoredCreditInterval(bool active, const QString &typed);
// The range the interval box accepts while typing.
constexpr int CreditIntervalMin = 1;
constexpr int CreditIntervalMax = 255;

// What opening and closing the page does to an image.
void NormaliseSmsPage(Tag_GlobalBuffer &image, const Tag_Cliente &customer);

// The caption of a message row of the KIRO-I and KIRO-G input grids in the
// language of the texts (KIRO-I rows 0..6, KIRO-G rows 0..7).
QString MessageRowCaption(int tipoCentrale, int row);
// The language text that names option A (1) or B (2) of input row 0..2;
// 0 for an option the model does not have (B of KIRO-G input 1).
int InputOptionText(int tipoCentrale, int row, int option);

} // namespace kiro
