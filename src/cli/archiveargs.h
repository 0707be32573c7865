#pragma once
// Which archive a kiro-cli command works on.

#include <QByteArray>
#include <QtGlobal>

#include "core/model/image.h"
#include <QString>

#include "core/model/archive.h"

namespace kiro::cli {

// --archive URL|DIR first, then --data DIR, then the ArchiveUrl setting, then
// the DataPath setting.
QString ArchiveOf(const QString &archiveOption, const QString &dataOption);

// A customer's configuration file as it stands (version 0) or one of its kept
// versions. Returns 0, or the exit code with the message printed (a password
// that cannot be read fails it, unless secrets is LoadSecrets::Omitted).
// Fields no table keeps take the defaults of resetTime (negative: now).
int ArchivedConfiguration(Archive &archive, qint32 serial, qint32 version, QByteArray *json, TDateTime resetTime = -1,
                          LoadSecrets secrets = LoadSecrets::Required);

} // namespace kiro::cli
