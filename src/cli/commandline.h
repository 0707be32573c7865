// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The description of kiro-cli's command line, and what is made from it.
//
// Every command is described once, by a CommandDescription: its name, a summary,
// its arguments, its options (names, value, help), notes, examples and exit
// codes. From that one description come
//   - the parser (QCommandLineParser, plus the checks of required options,
//     choices, number ranges and argument counts): ParseCommandLine;
//   - `kiro-cli --help` and `kiro-cli COMMAND --help`: ProgramHelp, CommandHelp;
//   - the manual page (help2man reads the help texts; packaging/cli-commands-h2m.sh);
//   - the bash completion (`kiro-cli completion bash`): BashCompletion;
// so that none of them can list an option the others do not know.
//
// Adding an option to a command: add one OptionDescription to the command's
// description (the function beside its Run function, cmd_*.cpp), then read
// it in Run with args.isSet("name") / args.value("name"). Adding a command:
// write its description and Run function in a file of its own and add the
// description to the list in commands.cpp. An action of a command
// ("archive export") is a CommandDescription in its parent's `actions`.
//
// Global options (--lang, --log, --quiet, --help, --version) are accepted
// before the command and after it. Every option takes "--opt value" and
// "--opt=value"; "--" ends the options.

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace kiro::cli {

// What a value is: the check the parser makes and what the completion offers.
enum class ValueKind {
    Flag,      // no value
    Text,
    Number,    // a whole number from minimum to maximum
    Choice,    // one of choices (any case; the command reads it in lower case)
    File,      // a file name ("-" is standard input for -i, standard output for -o)
    Folder,
    Port,      // a serial device
    Archive,   // a data folder or a postgresql:// URL
    Command,   // the name of a kiro-cli command (help COMMAND)
};

struct ValueRule {
    ValueKind kind = ValueKind::Flag;
    QStringList choices;
    qint64 minimum = 0;
    qint64 maximum = 0;
};

struct OptionDescription {
    QStringList names;    // {"i", "input"}: -i and --input
    QString valueName;    // "FILE"; empty for a flag
    QString help;
    ValueRule rule;
    bool required = false;

    // The name the command reads the option by: the first long name.
    QString key() const;
    // "-i, --input FILE"
    QString synopsis() const;
    // "-i" for an option with a short name, else "--timeout": how messages name it.
    QString display() const;
};

// Options.
OptionDescription Flag(const QStringList &names, const QString &help);
OptionDescription Value(const QStringList &names, const QString &valueName, ValueKind kind, const QString &help);
OptionDescription Choice(const QStringList &names, const QString &valueName, const QStringList &choices, const QString &help);
OptionDescription Number(const QStringList &names, const QString &valueName, qint64 minimum, qint64 maximum,
                  const QString &help);
OptionDescription Required(OptionDescription option);

struct ArgumentDescription {
    QString name;         // "SERIAL", "DIR"
    QString help;
    ValueRule rule = {ValueKind::Text, {}, 0, 0};
    bool optional = false;
    bool repeats = false; // the last argument only: given any number of times
};

struct ExitCode {
    int code;
    QString meaning;
};

class Arguments;

struct CommandDescription {
    QString name;
    QString summary;
    std::vector<ArgumentDescription> arguments;
    std::vector<OptionDescription> options;
    QStringList notes;                  // paragraphs printed after the options
    QStringList examples;               // whole command lines ("kiro-cli load ...")
    std::vector<ExitCode> exitCodes;    // empty: the usual 0, 1 and 2
    int (*run)(const Arguments &args) = nullptr;
    std::vector<CommandDescription> actions;   // "archive list", "archive export", ...
    QString usageHint;                  // added to its usage errors ("the passphrase is never an argument")
};

// What a command is given: its options by key and its arguments, each
// already checked against the description (required, choices, ranges).
class Arguments
{
public:
    bool isSet(const QString &key) const { return m_values.contains(key); }
    // The option's value (the last one given), or fallback when not given.
    QString value(const QString &key, const QString &fallback = QString()) const;
    QStringList values(const QString &key) const { return m_values.value(key); }
    qint64 number(const QString &key, qint64 fallback = 0) const;
    const QStringList &positional() const { return m_positional; }
    // "load", "archive export": the words that named the command.
    const QString &command() const { return m_command; }

private:
    friend struct Parser;
    QHash<QString, QStringList> m_values;
    QStringList m_positional;
    QString m_command;
};

// The options every command takes, before or after its name.
const std::vector<OptionDescription> &GlobalOptions();
// Those of them a command takes (archive export has a --version of its own);
// null: before the command.
std::vector<OptionDescription> GlobalOptionsOf(const CommandDescription *command);
// Every option the parser of a command accepts: its own, then the global ones.
std::vector<OptionDescription> AcceptedOptions(const CommandDescription *command);

// The commands (commands.cpp).
const std::vector<CommandDescription> &Commands();
// The command named by words ("archive", "export"), or null.
const CommandDescription *FindCommand(const QStringList &words);

struct Invocation {
    enum Action { Run, Help, Version, UsageError };
    Action action = UsageError;
    const CommandDescription *command = nullptr;   // null: the program itself
    Arguments arguments;                    // the command's (Run)
    QString lang;                           // --lang; empty: the setting
    QString log;                            // --log FILE
    bool quiet = false;
    QString error;                          // UsageError: one line
};

// Reads kiro-cli's arguments (without the program name).
Invocation ParseCommandLine(const QStringList &args);

// The help texts, in the form help2man and the completion read.
QString ProgramHelp();
QString CommandHelp(const CommandDescription &command, const QString &path);
// "kiro-cli load --model MODEL [--port PATH] ..."
QString CommandUsage(const CommandDescription &command, const QString &path);
// The bash completion script for kiro-cli.
QString BashCompletion();

} // namespace kiro::cli
