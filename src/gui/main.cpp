#include "gui/app/mainwindow.h"
#include "gui/app/quitsignals.h"
#include "gui/app/startup.h"
#include "core/app/coredumps.h"
#include "core/app/programfolder.h"
#include "core/app/settings.h"
#include "core/link/comm.h"
#include "core/model/image.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

int main(int argc, char *argv[])
{
    kiro::DisableCoreDumps();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kiro"));
    QApplication::setApplicationName(QStringLiteral("Kiro"));
    QApplication::setApplicationVersion(QStringLiteral(KIRO_VERSION));
    // Ties the windows to the installed desktop entry (packaging/org.kiro.Kiro.desktop).
    QApplication::setDesktopFileName(QStringLiteral("org.kiro.Kiro"));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Programs and watches KIRO-A, KIRO-I and KIRO-G modules."));
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Serial port for this run (the saved port is left as it is)."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption model(QStringLiteral("model"),
                                   QStringLiteral("Device type for this run: kiro-a, kiro-i or kiro-g."),
                                   QStringLiteral("MODEL"));
    options.addOption(port);
    options.addOption(model);
    options.process(app);

    // The program folder is the current directory at start-up when it holds
    // the language folder; a program started from the desktop menu finds
    // its installation's folder instead.
    const QString programFolder = kiro::LocateProgramFolder(QDir::currentPath(), QCoreApplication::applicationDirPath());
    kiro::gui::InitialiseShell(programFolder.isEmpty() ? QDir::currentPath() : programFolder);
    if (options.isSet(model)) {
        const QString m = options.value(model).toLower();
        const int type = m == QStringLiteral("kiro-i") ? kiro::DeviceKiroI
                       : m == QStringLiteral("kiro-g") ? kiro::DeviceKiroG : kiro::DeviceKiroA;
        kiro::ClienteCorrente.TipoCentrale = quint8(type);
        if (type == kiro::DeviceKiroI)
            kiro::ClienteCorrente.Rel_firmware = "1.00";
        else if (type == kiro::DeviceKiroG)
            kiro::ClienteCorrente.Rel_firmware = "2.10";
    }
    if (options.isSet(port))
        kiro::PortInUse = options.value(port);
    kiro::SetupModulePort();
    if (!kiro::gui::RunStartupCheck())
        return 0;

    kiro::gui::TfrmMain window;
    kiro::gui::CatchQuitSignals();
    window.show();
    return app.exec();
}
