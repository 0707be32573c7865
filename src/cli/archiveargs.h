#pragma once
// Which archive a kiro-cli command works on.

#include <QString>

namespace kiro::cli {

// --archive URL|DIR first, then --data DIR, then the ArchiveUrl setting, then
// the DataPath setting.
QString ArchiveOf(const QString &archiveOption, const QString &dataOption);

} // namespace kiro::cli
