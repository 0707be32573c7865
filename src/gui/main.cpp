// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/mainwindow.h"
#include "gui/app/quitsignals.h"
#include "gui/app/startup.h"
#include "core/app/lang.h"
#include "core/app/coredumps.h"
#include "core/app/programfolder.h"
#include "core/app/settings.h"
#include "core/link/comm.h"
#include "core/model/image.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <cstring>

namespace {

// True when the arguments ask only for --help or --version, which are
// answered without a display (before the window system starts).
bool asksForText(int argc, char *argv[])
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        for (const char *form : {"-h", "--help", "-?", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argv[i], form) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    kiro::DisableCoreDumps();
    QCommandLineParser options;
    options.setApplicationDescription(kiro::LangLine(6520, "Programs and watches KIRO-A, KIRO-I and KIRO-G modules."));
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  kiro::LangLine(6521, "Serial port for this run (the saved port is left as it is)."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption model(QStringLiteral("model"),
                                   kiro::LangLine(6522, "Device type for this run: kiro-a, kiro-i or kiro-g."),
                                   QStringLiteral("MODEL"));
    options.addOption(port);
    options.addOption(model);
    QCoreApplication::setOrganizationName(QStringLiteral("Kiro"));
    QCoreApplication::setApplicationName(QStringLiteral("Kiro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KIRO_VERSION));
    if (asksForText(argc, argv)) {
        QCoreApplication text(argc, argv);
        // The window system's own options (-platform ...) are unknown here: not an error.
        options.parse(QCoreApplication::arguments());
        if (options.isSet(QStringLiteral("version")))
            options.showVersion();   // both end the program
        options.showHelp();
    }

    QApplication app(argc, argv);
    // Ties the windows to the installed desktop entry (packaging/org.kiro.Kiro.desktop).
    QApplication::setDesktopFileName(QStringLiteral("org.kiro.Kiro"));
    options.process(app);

    // The program folder is the current directory at start-up when it holds
    // the language folder; a program started from the desktop menu finds
    // its installation's folder instead.
    const QString programFolder = kiro::LocateProgramFolder(QDir::currentPath(), QCoreApplication::applicationDirPath());
    kiro::gui::InitialiseShell(programFolder.isEmpty() ? QDir::currentPath() : programFolder);
    if (options.isSet(model)) {
        const kiro::ModelInfo *named = kiro::FindModelByName(options.value(model));
        const kiro::ModelInfo &row = named ? *named : kiro::ModelOf(kiro::Model::KiroA);
        kiro::ClienteCorrente.TipoCentrale = row.code;
        // A model whose releases come in families keeps the release of the settings.
        if (!row.firmwareFamilies)
            kiro::ClienteCorrente.Rel_firmware = row.defaultRelease();
    }
    if (options.isSet(port))
        kiro::PortInUse = options.value(port);
    kiro::SetupModulePort();
    if (!kiro::gui::RunStartupCheck())
        return 0;

    kiro::gui::MainWindow window;
    kiro::gui::CatchQuitSignals();
    window.show();
    return app.exec();
}
