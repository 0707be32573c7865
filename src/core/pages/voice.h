#pragma once
// The voice dialer of KIRO-A: which recorded message each input plays, the
// descriptions of the eight messages, and how the module behaves when a
// called party answers. The input grid's clicks are in core/pages/inputs.h.

#include "core/model/image.h"

#include <QString>
#include <QStringList>

namespace kiro {

enum class AnswerMode { VoiceOnLine = 0, Ring = 1, Selection = 2 };

// The message chosen in an input's list, by its text: the first description
// with that text wins. Nothing is stored for a disabled input nor for input
// 4 while it switches to GSM. Returns true when stored.
bool SelectVoiceMessage(Tag_GlobalBuffer &image, int input, const QString &description);
// The drop-down list: the eight descriptions in order.
QStringList VoiceMessageList(const Tag_GlobalBuffer &image);
// The list position an input shows: its Messaggio, or 0 outside the list.
int ShownVoiceMessage(const Tag_GlobalBuffer &image, int input);

// The answer mode the page shows: the last of the three set, VoiceOnLine
// when none is.
AnswerMode ShownAnswerMode(const Tag_GlobalBuffer &image);
// Exactly one of Voceinlinea, Squillo, Selezione becomes 1.
void StoreAnswerMode(Tag_GlobalBuffer &image, AnswerMode mode);

// What opening and closing the page does to an image.
void NormaliseVoicePage(Tag_GlobalBuffer &image, const Tag_Cliente &customer);

} // namespace kiro
