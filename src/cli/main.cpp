// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-cli: the desktop program's engine without windows. The commands and
// their options are described in the cli/cmd_*.cpp files (commandline.h).

#include "cli/commands.h"
#include "cli/streams.h"

#include "core/app/coredumps.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/app/settingsfile.h"
#include "core/link/exchangelog.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// --lang NAME: one of the installed languages, in any case; empty when it is none.
QString installedLanguage(const QString &name, QStringList *installed)
{
    *installed = kiro::AvailableLanguages();
    if (installed->isEmpty())
        *installed << QStringLiteral("English");   // the texts built into the program
    for (const QString &l : *installed) {
        if (l.compare(name, Qt::CaseInsensitive) == 0)
            return l;
    }
    return QString();
}

} // namespace

int main(int argc, char *argv[])
{
    kiro::DisableCoreDumps();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kiro"));
    QCoreApplication::setApplicationName(QStringLiteral("kiro-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KIRO_VERSION));
    using namespace kiro::cli;

    // Settings and language as the desktop program has them (--lang
    // overrides), read first so that help and usage errors come in the
    // installer's language too; the command line is read again in it.
    const QStringList arguments = app.arguments().mid(1);
    Invocation call = ParseCommandLine(arguments);
    const QString programFolder = ProgramFolder();
    kiro::SetEditionTitle(kiro::OemEdition);
    kiro::LoadSettings(programFolder);
    QStringList installed;
    // A command line that does not parse still names its language.
    QString asked = call.lang;
    for (qsizetype i = 0; asked.isEmpty() && i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--lang") && i + 1 < arguments.size())
            asked = arguments[i + 1];
        else if (arguments[i].startsWith(QLatin1String("--lang=")))
            asked = arguments[i].mid(7);
    }
    const QString language = asked.isEmpty() ? QString() : installedLanguage(asked, &installed);
    if (!language.isEmpty())
        kiro::Settings.Language = language;
    kiro::LoadLanguageFile(kiro::Settings.Language, kiro::Settings.TipoCentrale == 19);
    call = ParseCommandLine(arguments);

    switch (call.action) {
    case Invocation::UsageError:
        return Fail(2, call.error);
    case Invocation::Version:
        PrintText(QStringLiteral("kiro-cli %1\n").arg(QStringLiteral(KIRO_VERSION)));
        return 0;
    case Invocation::Help:
        PrintText(call.command ? CommandHelp(*call.command, call.arguments.command()) : ProgramHelp());
        return 0;
    case Invocation::Run:
        break;
    }
    SetQuiet(call.quiet);

    if (!kiro::SettingsFileProblem().isEmpty())
        Warn(kiro::SettingsFileProblem());
    if (!call.lang.isEmpty() && language.isEmpty())
        return Fail(2, kiro::LangLine(7266, "--lang: no language '%1' is installed (installed: %2)")
                           .arg(call.lang, installed.join(QStringLiteral(", "))));

    // --log FILE: every device session of the command is appended to FILE as it goes.
    if (!call.log.isEmpty()) {
        QString error;
        if (!kiro::SetExchangeLogFile(call.log, &error))
            return Fail(2, kiro::LangLine(7267, "cannot write the exchange log %1: %2").arg(call.log, error));
    }
    return call.command->run(call.arguments);
}
