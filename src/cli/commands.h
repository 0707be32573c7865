#pragma once
// The commands of kiro-cli. Each command is one entry of the table in
// commands.cpp; it parses its own arguments and returns the exit code.
// `kiro-cli COMMAND --help` prints the row's usage and help text; a row
// without them still gets its summary.

#include <QString>
#include <QStringList>

#include <vector>

namespace kiro::cli {

struct Command {
    const char *name;
    const char *summary;
    int (*run)(const QStringList &args);
    // The command's usage line ("kiro-cli load --model ..."); may be null.
    const char *usage = nullptr;
    // Its options, one per line, and one example; may be null.
    const char *help = nullptr;
};

const std::vector<Command> &Commands();
const Command *FindCommand(const QString &name);

// The text of `kiro-cli NAME --help`: summary, usage, options, example.
QString CommandHelp(const Command &command);
// True when the arguments of a command ask for its help (--help or -h).
bool AsksForHelp(const QStringList &args);

// The program folder: the current directory when it holds LANGUAGE,
// otherwise the folder of the executable when it does (the build tree),
// otherwise the installation's <prefix>/share/kiro (an installed kiro-cli
// run from anywhere).
QString ProgramFolder();

// Prints a one-line failure on stderr and returns the exit code. A message
// holding line breaks (language texts joined with CR or LF) is printed with
// each break as one space.
int Fail(int code, const QString &message);
// Prints a one-line notice on stderr, breaks joined the same way.
void Warn(const QString &message);

} // namespace kiro::cli
