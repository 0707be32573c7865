#pragma once
// The rules of the editing pages applied to a whole configuration: what
// kiro-cli check lists and what --fix leaves. CheckImage names each fault
// once; NormaliseImage repairs what can be repaired the way the pages would
// and then does what opening and closing each page of the device type does.
// The limits of each value (characters, capacity, range, and which models'
// pages hold it to them) come from the field description (fields.h); the
// rules between values are here and in the page rules of core/pages.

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

// Shared by the checks of each model.
// The configuration file's name of an indexed field: "image.Numeri[3].Numero".
QString ImageFieldPath(const char *base, int i, const char *field = nullptr);

// Inputs 1 to 3 with option A or B (KIRO-I and KIRO-G) send no SMS and
// report no event: the fault named per input, and its repair.
void CheckOptionInputs(const Tag_GlobalBuffer &image, QList<ImageProblem> &out);
void ClearOptionInputs(Tag_GlobalBuffer &image);

} // namespace kiro
