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
// A password written in --archive draws a warning (see WarnOfPasswordInAddress).
QString ArchiveOf(const QString &archiveOption, const QString &dataOption);

// Warns on stderr when an archive given on the command line holds a
// password: the process list shows it to every user of the computer.
void WarnOfPasswordInAddress(const QString &where);

// A customer's configuration file as it stands (version 0) or one of its kept
// versions. Returns 0, or the exit code with the message printed (a password
// that cannot be read fails it, unless secrets is LoadSecrets::Omitted).
// Fields no table keeps take the defaults of resetTime (negative: now).
int ArchivedConfiguration(Archive &archive, qint32 serial, qint32 version, QByteArray *json, TDateTime resetTime = -1,
                          LoadSecrets secrets = LoadSecrets::Required);

} // namespace kiro::cli
