#include "gui/app/mainwindow.h"

#include "gui/app/logopage.h"
#include "core/app/settings.h"
#include "core/model/image.h"

namespace kiro::gui {

TfrmMain::TfrmMain(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ProductName(ClienteCorrente.TipoCentrale));
    setCentralWidget(new TfrmLogo(this));
    resize(800, 600);
}

} // namespace kiro::gui
