#pragma once
// The rules of the KIRO-G pages (GPRS, SMS, communicator) applied to a
// whole configuration, for CheckImage and NormaliseImage. The password is
// never quoted in a problem: its value is given as "(hidden)".

#include "core/pages/imageproblem.h"

namespace kiro {

void CheckKiroG(const Tag_GlobalBuffer &image, QList<ImageProblem> &out);
void NormaliseKiroG(Tag_GlobalBuffer &image);

} // namespace kiro
