#pragma once
// Where the program finds what lies beside it at run time (LANGUAGE,
// BITMAP/lcd, HELP, the Data marker): a program folder set up by hand and
// made current, the build tree's runtime folder beside the executable, or
// an installation that keeps them in <prefix>/share/kiro beside <prefix>/bin.

#include <QString>

namespace kiro {

// The installation's program folder for an executable in executableDir:
// executableDir/../share/kiro.
QString InstalledProgramFolder(const QString &executableDir);

// The first of currentDir, executableDir and the installed program folder
// that holds a LANGUAGE folder; empty when none does.
QString LocateProgramFolder(const QString &currentDir, const QString &executableDir);

// The data folder used while the "DataPath" setting keeps its default:
// programFolder/Data, except for an installation, whose program folder is
// shared and read-only: there each user keeps the archive in
// <user data folder>/kiro/Data (~/.local/share/kiro/Data).
QString DefaultDataFolder(const QString &programFolder, const QString &executableDir);

} // namespace kiro
