// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The commands of kiro-cli and what they share: each command's description
// (commandline.h) is made by a function beside its Run function in its
// cmd_*.cpp file, and commands.cpp lists them. The option sets below are
// the ones several commands take, described once.

#include "cli/commandline.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kiro::cli {

// The descriptions, one per command (cmd_*.cpp).
CommandDescription RecordsCommand();
CommandDescription ArchiveCommand();
CommandDescription ArchiveKeyCommand();   // archive key, an action of archive
CommandDescription IdentifyCommand();
CommandDescription DoctorCommand();
CommandDescription LoadCommand();
CommandDescription SendCommand();
CommandDescription StatusCommand();
CommandDescription CallsCommand();
CommandDescription OutputCommand();
CommandDescription TestCommand();
CommandDescription RemoteCommand();
CommandDescription CheckCommand();
CommandDescription DiffCommand();
CommandDescription ImportTablesCommand();
CommandDescription ReportCommand();
CommandDescription HelpCommand();
CommandDescription CompletionCommand();

// --model kiro-a|kiro-i|kiro-g (required).
OptionDescription ModelOption();
// --model, --port, --timeout and --firmware, which every device command takes.
std::vector<OptionDescription> DeviceOptions(const QString &firmwareHelp = QString());
// --archive URL and --data DIR: which archive a command works on.
std::vector<OptionDescription> ArchiveOptions();
// -i FILE and -o FILE ("-": standard input, standard output).
OptionDescription InputOption(const QString &help, bool required = true);
OptionDescription OutputOption(const QString &help);
// list + more.
std::vector<OptionDescription> With(std::vector<OptionDescription> list, const std::vector<OptionDescription> &more);
// The exit codes 0 (success), 1 (failure) and 2 (a usage error) in a
// command's own words.
std::vector<ExitCode> ExitCodes(const QString &success, const QString &failure);
// The exit codes of a device command that Ctrl+C or SIGTERM can stop.
std::vector<ExitCode> InterruptibleExitCodes(const QString &success);

// The program folder: the current directory when it holds LANGUAGE,
// otherwise the folder of the executable when it does (the build tree),
// otherwise the installation's <prefix>/share/kiro (an installed kiro-cli
// run from anywhere).
QString ProgramFolder();

// Prints a one-line failure on stderr and returns the exit code. A message
// holding line breaks (language texts joined with CR or LF) is printed with
// each break as one space.
int Fail(int code, const QString &message);
// Prints a one-line warning on stderr, breaks joined the same way (not with --quiet).
void Warn(const QString &message);

} // namespace kiro::cli
