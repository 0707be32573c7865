#include "core/app/programfolder.h"

#include "core/base/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kiro {

namespace {

bool holdsLanguageFolder(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(QDir(folder).filePath(QStringLiteral("LANGUAGE"))).isDir();
}

bool sameFolder(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

QString InstalledProgramFolder(const QString &executableDir)
{
    if (executableDir.isEmpty())
        return {};
    return QDir::cleanPath(executableDir + QStringLiteral("/../share/kiro"));
}

QString LocateProgramFolder(const QString &currentDir, const QString &executableDir)
{
    for (const QString &folder : {currentDir, executableDir, InstalledProgramFolder(executableDir)}) {
        if (holdsLanguageFolder(folder))
            return folder;
    }
    return {};
}

QString DefaultDataFolder(const QString &programFolder, const QString &executableDir)
{
    const QString installed = InstalledProgramFolder(executableDir);
    if (!installed.isEmpty() && sameFolder(programFolder, installed)) {
        const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!userData.isEmpty())
            return QDir::toNativeSeparators(userData + QStringLiteral("/kiro/Data"));
    }
    return JoinPath(programFolder, QStringLiteral("Data"));
}

} // namespace kiro
