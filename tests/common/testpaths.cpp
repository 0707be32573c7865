#include "testpaths.h"

#include "core/app/lang.h"
#include "core/app/settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>

namespace kiro::test {

namespace {
void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString rel = QDir(from).relativeFilePath(file);
        const QString target = QDir(to).filePath(rel);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
    }
}
} // namespace

ProgramFolder::ProgramFolder(bool withMarker)
{
    copyTree(sourceDir() + QStringLiteral("/lang"), m_dir.filePath(QStringLiteral("LANGUAGE")));
    copyTree(sourceDir() + QStringLiteral("/assets/lcd"), m_dir.filePath(QStringLiteral("BITMAP/lcd")));
    QDir(m_dir.path()).mkpath(QStringLiteral("Data"));
    if (withMarker) {
        QFile marker(m_dir.filePath(QStringLiteral("Data/altflag.540")));
        marker.open(QIODevice::WriteOnly);
    }
    SetSettingsFile(settingsFile());
}

QString ProgramFolder::settingsFile() const
{
    return m_dir.filePath(QStringLiteral("settings.ini"));
}

void ProgramFolder::load(const QString &language, int tipoCentrale)
{
    {
        QSettings s(settingsFile(), QSettings::IniFormat);
        s.setValue(QStringLiteral("Miscellaneous/Language"), language);
        s.setValue(QStringLiteral("Miscellaneous/TipoCentrale"), tipoCentrale);
    }
    QSettings store(settingsFile(), QSettings::IniFormat);
    LoadSettings(store, path(), {});
    LoadLanguageFile(Settings.Language, Settings.TipoCentrale == 19);
}

} // namespace kiro::test
