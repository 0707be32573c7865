// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands.h"

#include "cli/streams.h"

#include "core/app/oneline.h"
#include "core/app/programfolder.h"
#include "core/app/lang.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace kiro::cli {

const std::vector<CommandDescription> &Commands()
{
    // In the order of kiro-cli --help, in the language of the messages:
    // described again when that changes (main reads the settings after a
    // first look at the command line, then reads it again).
    static std::vector<CommandDescription> commands;
    static QString language;
    if (commands.empty() || language != CurrentLanguage()) {
        language = CurrentLanguage();
        commands = {
            LoadCommand(),   SendCommand(),  IdentifyCommand(), StatusCommand(),  CallsCommand(),
            OutputCommand(), TestCommand(),  RemoteCommand(),   DoctorCommand(),  RecordsCommand(),
            CheckCommand(),  DiffCommand(),  ReportCommand(),   ArchiveCommand(), ImportTablesCommand(),
            HelpCommand(),   CompletionCommand(),
        };
    }
    return commands;
}

OptionDescription ModelOption()
{
    return Required(Choice({QStringLiteral("model")}, QStringLiteral("MODEL"),
                           {QStringLiteral("kiro-a"), QStringLiteral("kiro-i"), QStringLiteral("kiro-g")},
                           LangLine(7236, "the module model: kiro-a, kiro-i or kiro-g")));
}

std::vector<OptionDescription> DeviceOptions(const QString &firmwareHelp)
{
    return {
        ModelOption(),
        Value({QStringLiteral("port")}, QStringLiteral("PATH"), ValueKind::Port,
              LangLine(7237, "the serial port (/dev/ttyUSB0, COM3; default: the saved port, the one the "
                             "desktop program uses; kiro-cli doctor names it)")),
        Number({QStringLiteral("timeout")}, QStringLiteral("MS"), 1, 60000,
               LangLine(7238, "the delay unit in ms (default: the TimeOut setting, 100)")),
        Value({QStringLiteral("firmware")}, QStringLiteral("X.YY"), ValueKind::Text,
              firmwareHelp.isEmpty()
                  ? LangLine(7239, "the firmware release assumed before the probe (KIRO-A; default 1.00)")
                  : firmwareHelp),
    };
}

std::vector<OptionDescription> ArchiveOptions()
{
    return {
        Value({QStringLiteral("data")}, QStringLiteral("DIR"), ValueKind::Folder,
              LangLine(7240, "the archive's data folder (default: the ArchiveUrl setting, else the DataPath "
                             "setting)")),
        Value({QStringLiteral("archive")}, QStringLiteral("URL"), ValueKind::Archive,
              LangLine(7241, "a PostgreSQL archive (postgresql://...) or a data folder, in place of --data; a "
                             "password written in it is shown to every user in the list of processes (keep it in "
                             "~/.pgpass, PGPASSWORD or the keyring)")),
    };
}

OptionDescription InputOption(const QString &help, bool required)
{
    OptionDescription o = Value({QStringLiteral("i"), QStringLiteral("input")}, QStringLiteral("FILE"), ValueKind::File,
                         help + LangLine(7242, "; \"-\" is standard input"));
    o.required = required;
    return o;
}

OptionDescription OutputOption(const QString &help)
{
    return Value({QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("FILE"), ValueKind::File,
                 help + LangLine(7243, ", whole or not at all; \"-\" (the default) is standard output"));
}

std::vector<OptionDescription> With(std::vector<OptionDescription> list, const std::vector<OptionDescription> &more)
{
    list.insert(list.end(), more.begin(), more.end());
    return list;
}

std::vector<ExitCode> ExitCodes(const QString &success, const QString &failure)
{
    return {{0, success}, {1, failure}, {2, LangLine(7244, "a usage error")}};
}

std::vector<ExitCode> InterruptibleExitCodes(const QString &success)
{
    std::vector<ExitCode> codes =
        ExitCodes(success, LangLine(7245, "the module, the port or a file failed (one line naming the step)"));
    codes.push_back({130, LangLine(7246, "stopped by Ctrl+C at the next exchange, the module released (143: by SIGTERM)")});
    return codes;
}

namespace {

int runHelp(const Arguments &args)
{
    if (args.positional().isEmpty()) {
        PrintText(ProgramHelp());
        return 0;
    }
    const CommandDescription *command = FindCommand(args.positional());
    if (!command)
        return Fail(2, LangLine(7247, "help: no command '%1' (see kiro-cli --help)").arg(args.positional().join(u' ')));
    PrintText(CommandHelp(*command, args.positional().join(u' ')));
    return 0;
}

int runCompletion(const Arguments &)
{
    PrintText(BashCompletion());
    return 0;
}

} // namespace

CommandDescription HelpCommand()
{
    return {.name = QStringLiteral("help"),
            .summary = LangLine(7248, "the help of a command (the same as kiro-cli COMMAND --help)"),
            .arguments = {{QStringLiteral("COMMAND"), LangLine(7249, "the command"), {ValueKind::Command, {}, 0, 0}, true},
                          {QStringLiteral("ACTION"),
                           LangLine(7250, "the action of a command that has actions (archive export, "
                                          "archive key create)"),
                           {ValueKind::Text, {}, 0, 0},
                           true,
                           true}},
            .examples = {QStringLiteral("kiro-cli help archive export")},
            .run = runHelp};
}

CommandDescription CompletionCommand()
{
    return {.name = QStringLiteral("completion"),
            .summary = LangLine(7251, "prints the bash completion script of kiro-cli"),
            .arguments = {{QStringLiteral("SHELL"), LangLine(7252, "the shell: bash (the default)"),
                           {ValueKind::Choice, {QStringLiteral("bash")}, 0, 0}, true}},
            .notes = {LangLine(7253, "The packages install it; to try it in a shell: source <(kiro-cli completion bash).")},
            .examples = {QStringLiteral("kiro-cli completion bash")},
            .run = runCompletion};
}

QString ProgramFolder()
{
    const QString found = LocateProgramFolder(QDir::currentPath(), QCoreApplication::applicationDirPath());
    return found.isEmpty() ? QCoreApplication::applicationDirPath() : found;
}

void Warn(const QString &message)
{
    if (!Quiet())
        std::fprintf(stderr, "kiro-cli: %s\n", qPrintable(OneLine(message)));
}

int Fail(int code, const QString &message)
{
    std::fprintf(stderr, "kiro-cli: %s\n", qPrintable(OneLine(message)));
    return code;
}

} // namespace kiro::cli
