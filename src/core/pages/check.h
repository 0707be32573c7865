#pragma once
// The rules of the editing pages applied to a whole configuration: what
// kiro-cli check lists and what --fix leaves. CheckImage names each fault
// once; NormaliseImage repairs what can be repaired the way the pages would
// and then does what opening and closing each page of the device type does.

#include "core/model/image.h"

#include <QList>
#include <QString>

namespace kiro {

struct ImageProblem {
    QString path;    // "image.Uscite[1].FP", as the configuration file names it
    QString value;   // the value found, as the file writes it
    QString rule;    // the rule broken, in plain words
    friend bool operator==(const ImageProblem &, const ImageProblem &) = default;
};

QList<ImageProblem> CheckImage(const Tag_GlobalBuffer &image, const Tag_Cliente &customer);

// Repairs and page normalisation. A problem that cannot be repaired without
// inventing a value (events to report with no receiving-centre number) is
// left as it is.
void NormaliseImage(Tag_GlobalBuffer &image, const Tag_Cliente &customer);

} // namespace kiro
