// kiro-cli: the desktop program's engine without windows.

#include "cli/commands.h"

#include "core/app/coredumps.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/app/settingsfile.h"
#include "core/link/exchangelog.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <cstdio>

namespace {

void printUsage(FILE *to)
{
    QTextStream out(to);
    out << "Usage: kiro-cli COMMAND [OPTIONS]\n\n"
           "Programs, reads back and checks KIRO-A, KIRO-I and KIRO-G modules.\n\n"
           "Commands:\n";
    for (const kiro::cli::Command &c : kiro::cli::Commands())
        out << "  " << QString::fromLatin1(c.name).leftJustified(10) << ' ' << QString::fromLatin1(c.summary) << '\n';
    out << "\nOptions for every command:\n"
           "  --lang NAME     language of the messages\n"
           "  --log FILE      append the exchanges with the module to FILE (PINs and\n"
           "                  passwords masked), for support\n"
           "  --help          this text; kiro-cli COMMAND --help: the command's options\n"
           "  --version       the program's version\n"
           "\nExit code: 0 success, 1 device or data failure, 2 usage error.\n";
}

} // namespace

int main(int argc, char *argv[])
{
    kiro::DisableCoreDumps();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kiro"));
    QCoreApplication::setApplicationName(QStringLiteral("kiro-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KIRO_VERSION));

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        printUsage(stderr);
        return 2;
    }
    // --log FILE: every device session of the command is appended to FILE as it goes.
    if (const int logAt = args.indexOf(QStringLiteral("--log")); logAt >= 0) {
        QString error;
        if (logAt + 1 >= args.size() || args.at(logAt + 1).isEmpty()) {
            std::fprintf(stderr, "kiro-cli: --log needs a file name\n");
            return 2;
        }
        if (!kiro::SetExchangeLogFile(args.at(logAt + 1), &error)) {
            std::fprintf(stderr, "kiro-cli: cannot write the exchange log %s: %s\n", qPrintable(args.at(logAt + 1)),
                         qPrintable(error));
            return 2;
        }
        args.remove(logAt, 2);
        if (args.isEmpty()) {
            printUsage(stderr);
            return 2;
        }
    }
    // Only in front of a command: "archive export SERIAL --version N" is the command's own.
    if (args.first() == QStringLiteral("--version")) {
        std::printf("kiro-cli %s\n", KIRO_VERSION);
        return 0;
    }
    if (args.first() == QStringLiteral("help") && args.size() > 1) {
        // kiro-cli help COMMAND: the same as kiro-cli COMMAND --help.
        args.removeFirst();
        args.append(QStringLiteral("--help"));
    }
    if (args.first() == QStringLiteral("--help") || args.first() == QStringLiteral("-h")
        || args.first() == QStringLiteral("help")) {
        printUsage(stdout);
        return 0;
    }

    QString name = args.takeFirst();
    // "archive import-tables" is also a command of its own: its help is its own.
    if (name == QStringLiteral("archive") && !args.isEmpty() && args.first() == QStringLiteral("import-tables")
        && kiro::cli::AsksForHelp(args))
        name = args.takeFirst();
    const kiro::cli::Command *command = kiro::cli::FindCommand(name);
    if (!command) {
        std::fprintf(stderr, "kiro-cli: unknown command '%s' (see kiro-cli --help)\n", qPrintable(name));
        return 2;
    }
    if (kiro::cli::AsksForHelp(args)) {
        QTextStream(stdout) << kiro::cli::CommandHelp(*command);
        return 0;
    }

    // Settings and language as the desktop program has them; --lang overrides.
    const QString programFolder = kiro::cli::ProgramFolder();
    kiro::SetEditionTitle(kiro::OemEdition);
    kiro::LoadSettings(programFolder);
    if (!kiro::SettingsFileProblem().isEmpty())
        std::fprintf(stderr, "kiro-cli: %s\n", qPrintable(kiro::SettingsFileProblem()));
    const int langAt = args.indexOf(QStringLiteral("--lang"));
    if (langAt >= 0) {
        if (langAt + 1 >= args.size()) {
            std::fprintf(stderr, "kiro-cli: --lang needs a language name\n");
            return 2;
        }
        kiro::Settings.Language = args.at(langAt + 1);
        args.remove(langAt, 2);
    }
    kiro::LoadLanguageFile(kiro::Settings.Language, kiro::Settings.TipoCentrale == 19);
    return command->run(args);
}
