#pragma once
// What an edit did beyond the cell clicked: one rule may change other
// fields (granting a phone entry the right to command an output reserves
// the output and drops its events; releasing an output takes the right
// away from every entry; the service mark or option A of an input clears
// its texts and recipients). The pages show these lines on their status
// line at once, so nothing changes unannounced.
//
//     const Tag_GlobalBuffer before = image;
//     ToggleOutputRight(image, type, entry, output);
//     const QStringList lines = EditSideEffects(before, image, type);

#include "core/model/image.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kiro {

// One line per output whose reservation changed or whose phone-entry
// rights changed for more than the one entry, and per input whose service
// mark, option or input-4 function changed and that lost recipients,
// texts or messages with it. Empty when the edit touched nothing else.
QStringList EditSideEffects(const Tag_GlobalBuffer &before, const Tag_GlobalBuffer &after, int tipoCentrale);

// 1-based entry numbers as runs: "3-6, 9".
QString EntryRuns(const QList<int> &entries);

} // namespace kiro
