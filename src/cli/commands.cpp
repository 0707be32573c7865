#include "cli/commands.h"

#include "core/app/oneline.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace kiro::cli {

int RunRecords(const QStringList &args);   // cmd_records.cpp
int RunArchive(const QStringList &args);   // cmd_archive.cpp
int RunIdentify(const QStringList &args);  // cmd_identify.cpp
int RunDoctor(const QStringList &args);    // cmd_doctor.cpp
int RunLoad(const QStringList &args);      // cmd_load.cpp
int RunSend(const QStringList &args);      // cmd_send.cpp

const std::vector<Command> &Commands()
{
    static const std::vector<Command> commands = {
        {"records", "the record texts a module would store for a configuration file", RunRecords},
        {"archive", "list, import, export or delete archived customers", RunArchive},
        {"identify", "the modem identification of a module, as JSON", RunIdentify},
        {"doctor", "checks that a serial port can be used and says how to fix it", RunDoctor},
        {"load", "reads the configuration stored in a module, as configuration JSON", RunLoad},
        {"send", "writes a configuration file into a module", RunSend},
    };
    return commands;
}

const Command *FindCommand(const QString &name)
{
    for (const Command &c : Commands()) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

QString ProgramFolder()
{
    const QString cwd = QDir::currentPath();
    if (QFileInfo(QDir(cwd).filePath(QStringLiteral("LANGUAGE"))).isDir())
        return cwd;
    return QCoreApplication::applicationDirPath();
}

void Warn(const QString &message)
{
    std::fprintf(stderr, "kiro-cli: %s\n", qPrintable(OneLine(message)));
}

int Fail(int code, const QString &message)
{
    std::fprintf(stderr, "kiro-cli: %s\n", qPrintable(OneLine(message)));
    return code;
}

} // namespace kiro::cli
