#pragma once
// The commands of kiro-cli. Each command is one entry of the table in
// commands.cpp; it parses its own arguments and returns the exit code.

#include <QString>
#include <QStringList>

#include <vector>

namespace kiro::cli {

struct Command {
    const char *name;
    const char *summary;
    int (*run)(const QStringList &args);
};

const std::vector<Command> &Commands();
const Command *FindCommand(const QString &name);

// The program folder: the current directory when it holds LANGUAGE,
// otherwise the folder of the executable (an installed kiro-cli run from anywhere).
QString ProgramFolder();

// Prints a one-line failure on stderr and returns the exit code.
int Fail(int code, const QString &message);

} // namespace kiro::cli
