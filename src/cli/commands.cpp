#include "cli/commands.h"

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
int RunStatus(const QStringList &args);    // cmd_status.cpp
int RunCalls(const QStringList &args);     // cmd_status.cpp
int RunOutput(const QStringList &args);    // cmd_status.cpp
int RunTest(const QStringList &args);      // cmd_status.cpp
int RunRemote(const QStringList &args);    // cmd_remote.cpp
int RunCheck(const QStringList &args);     // cmd_check.cpp
int RunDiff(const QStringList &args);      // cmd_diff.cpp

const std::vector<Command> &Commands()
{
    static const std::vector<Command> commands = {
        {"records", "the record texts a module would store for a configuration file", RunRecords},
        {"archive", "list, import, export or delete archived customers", RunArchive},
        {"identify", "the modem identification of a module, as JSON", RunIdentify},
        {"doctor", "checks that a serial port can be used and says how to fix it", RunDoctor},
        {"load", "reads the configuration stored in a module, as configuration JSON", RunLoad},
        {"send", "writes a configuration file into a module", RunSend},
        {"status", "one status reading as JSON (--watch: one line per poll until Ctrl+C)", RunStatus},
        {"calls", "the received, missed and dialled call lists, as JSON", RunCalls},
        {"output", "switches output N on or off and reports the module's answer", RunOutput},
        {"test", "runs the module test and reports the module's answer", RunTest},
        {"remote", "programs a distant module by SMS through the module on the port", RunRemote},
        {"check", "lists what a configuration file holds that the editing pages would refuse; --fix repairs it", RunCheck},
        {"diff", "compares two configurations (files or archive:SERIAL[@VERSION]) field by field", RunDiff},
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

int Fail(int code, const QString &message)
{
    std::fprintf(stderr, "kiro-cli: %s\n", qPrintable(message));
    return code;
}

} // namespace kiro::cli
