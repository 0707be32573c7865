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

const std::vector<Command> &Commands()
{
    static const std::vector<Command> commands = {
        {"records", "the record texts a module would store for a configuration file", RunRecords,
         "kiro-cli records --model kiro-a|kiro-i|kiro-g -i FILE [--firmware X.YY]",
         "  --model M         the module model: kiro-a, kiro-i or kiro-g\n"
         "  -i FILE           the configuration file (JSON)\n"
         "  --firmware X.YY   the firmware release (default: the file's Rel_firmware)\n"
         "Example:\n"
         "  kiro-cli records --model kiro-g -i shop.json"},
        {"archive", "list, import, export or delete archived customers", RunArchive,
         "kiro-cli archive list|import|export|delete [SERIAL] [-i FILE] [-o FILE] [--data DIR]",
         "  list              the archived customers, as a JSON array\n"
         "  import -i FILE    saves a configuration file as a new customer; prints its serial\n"
         "  export SERIAL     one customer's configuration (-o FILE: written to FILE)\n"
         "  delete SERIAL     deletes a customer and all its rows\n"
         "  --data DIR        the archive's data folder (default: the DataPath setting)\n"
         "Example:\n"
         "  kiro-cli archive export 12 -o shop.json"},
        {"identify", "the modem identification of a module, as JSON", RunIdentify,
         "kiro-cli identify --model kiro-a|kiro-i|kiro-g --port PATH [--timeout MS]",
         "  --model M         the module model: kiro-a, kiro-i or kiro-g\n"
         "  --port PATH       the serial port (/dev/ttyUSB0, COM3)\n"
         "  --timeout MS      the delay unit in ms (default: the TimeOut setting, 100)\n"
         "Example:\n"
         "  kiro-cli identify --model kiro-i --port /dev/ttyUSB0"},
        {"doctor", "checks that a serial port can be used and says how to fix it", RunDoctor,
         "kiro-cli doctor --port PATH",
         "  --port PATH       the serial port to check\n"
         "Example:\n"
         "  kiro-cli doctor --port /dev/ttyUSB0"},
        {"load", "reads the configuration stored in a module, as configuration JSON", RunLoad,
         "kiro-cli load --model kiro-a|kiro-i|kiro-g --port PATH [-o FILE] [--timeout MS] [--firmware X.YY]",
         "  --model M         the module model: kiro-a, kiro-i or kiro-g\n"
         "  --port PATH       the serial port (/dev/ttyUSB0, COM3)\n"
         "  -o FILE           write the configuration to FILE (default: stdout)\n"
         "  --timeout MS      the delay unit in ms (default: the TimeOut setting, 100)\n"
         "  --firmware X.YY   the firmware release assumed before the probe (KIRO-A; default 1.00)\n"
         "Ctrl+C stops at the next exchange and frees the module (exit 130).\n"
         "Example:\n"
         "  kiro-cli load --model kiro-g --port /dev/ttyUSB0 -o shop.json"},
        {"send", "writes a configuration file into a module", RunSend,
         "kiro-cli send --model kiro-a|kiro-i|kiro-g --port PATH -i FILE [--assign-conditions yes|no] "
         "[--timeout MS] [--firmware X.YY]",
         "  --model M         the module model: kiro-a, kiro-i or kiro-g\n"
         "  --port PATH       the serial port (/dev/ttyUSB0, COM3)\n"
         "  -i FILE           the configuration file (JSON) to write\n"
         "  --assign-conditions yes|no\n"
         "                    KIRO-A: put output conditions that drive no output on their\n"
         "                    default output (yes) or stop before writing (no, the default)\n"
         "  --timeout MS      the delay unit in ms (default: the TimeOut setting, 100)\n"
         "  --firmware X.YY   the firmware release (default: the file's Rel_firmware)\n"
         "Ctrl+C stops at the next exchange, frees the module and says what was\n"
         "written (exit 130; 143 on SIGTERM).\n"
         "Example:\n"
         "  kiro-cli send --model kiro-i --port /dev/ttyUSB0 -i shop.json"},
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

QString CommandHelp(const Command &command)
{
    QString text = QStringLiteral("kiro-cli %1: %2\n").arg(QLatin1String(command.name), QLatin1String(command.summary));
    text += QStringLiteral("\nUsage: %1\n")
                .arg(command.usage ? QString::fromLatin1(command.usage)
                                   : QStringLiteral("kiro-cli %1 [OPTIONS]").arg(QLatin1String(command.name)));
    // The row's help: option lines (indented), notes, then "Example:".
    QStringList options, notes, example;
    bool inExample = false;
    for (const QString &line : QString::fromLatin1(command.help ? command.help : "").split(u'\n')) {
        if (line.isEmpty())
            continue;
        inExample = inExample || line == QLatin1String("Example:");
        (inExample ? example : line.startsWith(QLatin1String("  ")) ? options : notes) << line;
    }
    options << QStringLiteral("  --lang NAME       language of the messages")
            << QStringLiteral("  --help            this text");
    text += QStringLiteral("\nOptions:\n") + options.join(u'\n') + u'\n';
    if (!notes.isEmpty())
        text += u'\n' + notes.join(u'\n') + u'\n';
    if (!example.isEmpty())
        text += u'\n' + example.join(u'\n') + u'\n';
    text += QStringLiteral("\nExit code: 0 success, 1 device or data failure, 2 usage error.\n");
    return text;
}

bool AsksForHelp(const QStringList &args)
{
    return args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"));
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
