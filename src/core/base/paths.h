#pragma once
// File paths joined the way the settings write them.

#include <QString>

namespace kiro {

// Joins with the platform separator, inserted only when neither side has one
// at the seam.
QString JoinPath(const QString &a, const QString &b);

} // namespace kiro
