#include "cli/commands.h"

#include "core/app/oneline.h"
#include "core/app/programfolder.h"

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
int RunImportTables(const QStringList &args);   // cmd_importtables.cpp
int RunReport(const QStringList &args);    // cmd_report.cpp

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
        {"archive", "list, import, export, delete, copy archived customers and their history; the office key", RunArchive,
         "kiro-cli archive list|import|export|delete|history|copy|key [SERIAL | create|unlock|change] [-i FILE] [-o FILE] "
         "[--without-secrets] [--data DIR | --archive URL]",
         "  list              the archived customers, as a JSON array\n"
         "  import -i FILE    saves a configuration file as a new customer; prints its serial\n"
         "  export SERIAL     one customer's configuration (-o FILE: written to FILE); a password\n"
         "                    that cannot be read fails it\n"
         "  --without-secrets with export: every password left empty on purpose (said on stderr)\n"
         "  delete SERIAL     deletes a customer and all its rows\n"
         "  history SERIAL    the kept versions of a customer's configuration\n"
         "  export SERIAL --version N   one kept version\n"
         "  copy --from ARCHIVE --to ARCHIVE   copies a whole archive (folder or postgresql://...)\n"
         "  import-tables DIR imports an archive of Paradox tables (see kiro-cli import-tables --help)\n"
         "  key create        gives the archive an office key for its passwords, protected by a\n"
         "                    new office passphrase (typed twice)\n"
         "  key unlock        keeps the archive key for this user once the office passphrase is given\n"
         "  key change        protects the archive key with a new passphrase (the current one first)\n"
         "  --archive URL     a PostgreSQL archive (postgresql://user@host:port/db?sslmode=...&sslrootcert=...,\n"
         "                    or postgresql:///?service=NAME) instead of the data folder\n"
         "  --data DIR        the archive's data folder (default: the DataPath setting)\n"
         "The passphrase is typed on the terminal (not shown) or taken from KIRO_ARCHIVE_PASSPHRASE\n"
         "(key change: the new one from KIRO_ARCHIVE_NEW_PASSPHRASE); never from an argument.\n"
         "The server's password comes from the keyring, ~/.pgpass, PGPASSWORD or the service file.\n"
         "Example:\n"
         "  kiro-cli archive export 12 -o shop.json"},
        {"identify", "the modem identification of a module, as JSON", RunIdentify,
         "kiro-cli identify --model kiro-a|kiro-i|kiro-g --port PATH [--timeout MS]",
         "  --model M         the module model: kiro-a, kiro-i or kiro-g\n"
         "  --port PATH       the serial port (/dev/ttyUSB0, COM3)\n"
         "  --timeout MS      the delay unit in ms (default: the TimeOut setting, 100)\n"
         "Example:\n"
         "  kiro-cli identify --model kiro-i --port /dev/ttyUSB0"},
        {"doctor", "checks that a serial port or an archive's data folder can be used and says how to fix it", RunDoctor,
         "kiro-cli doctor --port PATH | --data DIR",
         "  --port PATH       the serial port to check\n"
         "  --data DIR        the archive's data folder: who may read it, its check, its office key\n"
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
        {"status", "one status reading as JSON (--watch: one line per poll until Ctrl+C)", RunStatus,
         "kiro-cli status --model kiro-a|kiro-i|kiro-g --port PATH [--watch [--csv] [--for DURATION]] [--period MS] "
         "[--timeout MS]",
         "  --model M         the module model: kiro-a, kiro-i or kiro-g\n"
         "  --port PATH       the serial port (/dev/ttyUSB0, COM3)\n"
         "  --watch           one JSON line per poll until Ctrl+C (exit 0)\n"
         "  --csv             with --watch: a CSV header, then one line per poll: time,\n"
         "                    signal, supply (V), network (1/0), inputs and outputs (one\n"
         "                    0/1 each, the first one first)\n"
         "  --for DURATION    with --watch: stop after DURATION (90s, 10m, 2h) and exit 0\n"
         "  --period MS       the time between polls with --watch\n"
         "  --timeout MS      the delay unit in ms (default: the TimeOut setting, 100)\n"
         "A SIM PIN, when the module asks for one, is taken from the KIRO_PIN variable.\n"
         "Example:\n"
         "  kiro-cli status --model kiro-g --port /dev/ttyUSB0 --watch --csv --for 2h > site.csv"},
        {"calls", "the received, missed and dialled call lists, as JSON", RunCalls,
         "kiro-cli calls --model kiro-a|kiro-i|kiro-g --port PATH [--firmware X.YY] [--timeout MS]",
         "  --model M         the module model: kiro-a, kiro-i or kiro-g\n"
         "  --port PATH       the serial port (/dev/ttyUSB0, COM3)\n"
         "  --firmware X.YY   the firmware release (KIRO-A; default 1.00)\n"
         "  --timeout MS      the delay unit in ms (default: the TimeOut setting, 100)\n"
         "Example:\n"
         "  kiro-cli calls --model kiro-g --port /dev/ttyUSB0"},
        {"output", "switches output N on or off and reports the module's answer", RunOutput,
         "kiro-cli output N on|off --model kiro-i|kiro-g --port PATH [--timeout MS]",
         "  N                 the output, 1 to 5\n"
         "  on|off            the state wanted; an output already in it is left alone\n"
         "  --model M         the module model: kiro-i or kiro-g\n"
         "  --port PATH       the serial port (/dev/ttyUSB0, COM3)\n"
         "Example:\n"
         "  kiro-cli output 3 on --model kiro-i --port /dev/ttyUSB0"},
        {"test", "runs the module test and reports the module's answer", RunTest,
         "kiro-cli test --model kiro-i|kiro-g --port PATH [--timeout MS]",
         "  --model M         the module model: kiro-i or kiro-g\n"
         "  --port PATH       the serial port (/dev/ttyUSB0, COM3)\n"
         "Example:\n"
         "  kiro-cli test --model kiro-g --port /dev/ttyUSB0"},
        {"remote", "programs a distant module by SMS through the module on the port", RunRemote,
         "kiro-cli remote --model kiro-i|kiro-g --port PATH --to NUMBER -i FILE "
         "(--reference FILE2 | --customer SERIAL [--data DIR] | --all) [--dry-run] [--pause MS] [--from K]",
         "  --model M         the model of the distant module: kiro-i or kiro-g\n"
         "  --port PATH       the serial port of the module whose modem sends the messages\n"
         "  --to NUMBER       the distant module's phone number (digits, a leading +)\n"
         "  -i FILE           the configuration wanted in the distant module\n"
         "  --reference FILE2 send only what differs from FILE2\n"
         "  --customer SERIAL send only what differs from that archived customer\n"
         "  --all             send every record and phone-book entry\n"
         "  --dry-run         print the command lines and send nothing\n"
         "  --pause MS        the pause between messages (default: TimeOut x 100)\n"
         "  --from K          start at the K-th message (the rest after a refusal)\n"
         "Example:\n"
         "  kiro-cli remote --model kiro-i --port /dev/ttyUSB0 --to +393331234567 -i new.json --reference old.json"},
        {"check", "lists what a configuration file holds that the editing pages would refuse; --fix repairs it", RunCheck,
         "kiro-cli check -i FILE [--fix] [-o FILE]",
         "  -i FILE           the configuration file (JSON)\n"
         "  --fix             write the configuration as the editing pages would leave it\n"
         "  -o FILE           with --fix: write to FILE (default: stdout)\n"
         "Exit 1 when a fault is found (or remains after --fix).\n"
         "Example:\n"
         "  kiro-cli check -i shop.json --fix -o shop-fixed.json"},
        {"diff", "compares two configurations (files or archive:SERIAL[@VERSION]) field by field", RunDiff,
         "kiro-cli diff A B [--data DIR | --archive URL]",
         "  A, B              configuration files, or archive:SERIAL or archive:SERIAL@VERSION\n"
         "  --data DIR        the archive's data folder (default: the DataPath setting)\n"
         "  --archive URL     a PostgreSQL archive (postgresql://...)\n"
         "One line per difference: the field, the value in A, the value in B.\n"
         "Exit 0 when equal, 1 when different, 2 when either cannot be read.\n"
         "Example:\n"
         "  kiro-cli diff archive:12@3 archive:12"},
        {"report", "the configuration sheet of a configuration, as self-contained HTML to print or hand over", RunReport,
         "kiro-cli report -i FILE|archive:SERIAL[@VERSION] [-o FILE] [--installer NAME] [--data DIR | --archive URL]",
         "  -i FILE           a configuration file (JSON; - reads standard input), or\n"
         "                    archive:SERIAL (an archived customer) or archive:SERIAL@VERSION\n"
         "  -o FILE           write the sheet to FILE (default: stdout)\n"
         "  --installer NAME  the installer named on the sheet (default: the InstallerName setting)\n"
         "  --data DIR        the archive's data folder (default: the DataPath setting)\n"
         "  --archive URL     a PostgreSQL archive (postgresql://...)\n"
         "The sheet is in the language of the messages (--lang). The GPRS password and\n"
         "the outputs code are shown as dots.\n"
         "Example:\n"
         "  kiro-cli report -i archive:12 -o shop-sheet.html --lang Italiano"},
        {"import-tables", "imports an archive kept in Paradox tables (Clienti.DB and KIRO\\*.DB)", RunImportTables,
         "kiro-cli import-tables DIR [--data DIR | --archive URL]\n"
         "       kiro-cli archive import-tables DIR [--data DIR | --archive URL]   (the same)",
         "  DIR               the old data folder: Clienti.DB and Clienti.MB, the nine\n"
         "                    configuration tables in its KIRO subfolder (or beside Clienti.DB)\n"
         "  --data DIR        the archive's data folder (default: the DataPath setting)\n"
         "  --archive URL     a PostgreSQL archive (postgresql://...) instead of the data folder\n"
         "Every customer is saved as a new one, each in its own transaction; a name or\n"
         "code the archive holds already is skipped, never overwritten. A damaged table\n"
         "stops the import before anything is saved. The report goes to stdout.\n"
         "Example:\n"
         "  kiro-cli import-tables /media/usb/DATA --data ~/kiro/Data"},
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
    const QString found = LocateProgramFolder(QDir::currentPath(), QCoreApplication::applicationDirPath());
    return found.isEmpty() ? QCoreApplication::applicationDirPath() : found;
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
