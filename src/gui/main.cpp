#include "gui/app/mainwindow.h"
#include "gui/app/startup.h"
#include "core/app/settings.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kiro"));
    QApplication::setApplicationName(QStringLiteral("Kiro"));
    QApplication::setApplicationVersion(QStringLiteral(KIRO_VERSION));

    // The program folder is the current directory at start-up.
    kiro::gui::InitialiseShell(QDir::currentPath());
    QApplication::setApplicationDisplayName(kiro::ApplicationTitle());
    if (!kiro::gui::RunStartupCheck())
        return 0;

    kiro::gui::TfrmMain window;
    window.show();
    return app.exec();
}
