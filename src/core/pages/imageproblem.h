#pragma once
// What the checks of the models share: a problem found in a configuration,
// the configuration file's name of an indexed field, and the rule of the
// inputs with option A or B. CheckImage (check.h) gathers the problems;
// kirog_check.h holds the KIRO-G pages' part.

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

// The configuration file's name of an indexed field: "image.Numeri[3].Numero".
QString ImageFieldPath(const char *base, int i, const char *field = nullptr);

// Inputs 1 to 3 with option A or B (KIRO-I and KIRO-G) send no SMS and
// report no event: the fault named per input, and its repair.
void CheckOptionInputs(const Tag_GlobalBuffer &image, QList<ImageProblem> &out);
void ClearOptionInputs(Tag_GlobalBuffer &image);

} // namespace kiro
