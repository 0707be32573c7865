#pragma once
// The rules of the editing pages applied to a whole configuration: what
// kiro-cli check lists and what --fix leaves. CheckImage names each fault
// once; NormaliseImage repairs what can be repaired the way the pages would
// and then does what opening and closing each page of the device type does.
// The limits of each value (characters, capacity, range, and which models'
// pages hold it to them) come from the field description (fields.h); the
// rules between values are here and in the page rules of core/pages.

#include "core/model/image.h"
#include "core/pages/imageproblem.h"

#include <QList>
#include <QString>

namespace kiro {

QList<ImageProblem> CheckImage(const Tag_GlobalBuffer &image, const Tag_Cliente &customer);

// Repairs and page normalisation. A problem that cannot be repaired without
// inventing a value (events to report with no receiving-centre number) is
// left as it is.
void NormaliseImage(Tag_GlobalBuffer &image, const Tag_Cliente &customer);

} // namespace kiro
