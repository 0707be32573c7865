#pragma once
// Paths of the source tree and the build's program folder for the tests,
// and a scratch program folder laid out like an installation.

#include <QString>
#include <QTemporaryDir>

namespace kiro::test {

inline QString sourceDir() { return QStringLiteral(KIRO_SOURCE_DIR); }
inline QString runtimeDir() { return QStringLiteral(KIRO_RUNTIME_DIR); }
inline QString simProgram() { return QStringLiteral(KIRO_SIM_PROGRAM); }
inline QString cliProgram() { return QStringLiteral(KIRO_CLI_PROGRAM); }

// A fresh program folder in a temporary directory: LANGUAGE copied from the
// source tree, Data with its marker, an isolated settings file. Use it as
//   ProgramFolder pf; kiro::LoadSettings(pf.settings(), pf.path(), {});
class ProgramFolder
{
public:
    explicit ProgramFolder(bool withMarker = true);
    QString path() const { return m_dir.path(); }
    QString settingsFile() const;
    bool isValid() const { return m_dir.isValid(); }
    // Loads settings from the isolated file and the language texts.
    void load(const QString &language = QStringLiteral("English"), int tipoCentrale = 21);

private:
    QTemporaryDir m_dir;
};

} // namespace kiro::test
