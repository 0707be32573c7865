#pragma once
// Which archive a kiro-cli command works on.

#include <QByteArray>
#include <QtGlobal>

#include "core/model/image.h"
#include <QString>

namespace kiro {
class Archive;
}

namespace kiro::cli {

// --archive URL|DIR first, then --data DIR, then the ArchiveUrl setting, then
// the DataPath setting.
QString ArchiveOf(const QString &archiveOption, const QString &dataOption);

// A customer's configuration file as it stands (version 0) or one of its kept
// versions. Returns 0, or the exit code with the message printed.
// Fields no table keeps take the defaults of resetTime (negative: now).
int ArchivedConfiguration(Archive &archive, qint32 serial, qint32 version, QByteArray *json, TDateTime resetTime = -1);

} // namespace kiro::cli
