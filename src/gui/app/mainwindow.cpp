#include "gui/app/mainwindow.h"

#include "core/app/settings.h"
#include "core/model/image.h"

#include <QLabel>

namespace kiro::gui {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ApplicationTitle() + QStringLiteral(" - ") + ProductName(ClienteCorrente.TipoCentrale));
    auto *label = new QLabel(ProductName(ClienteCorrente.TipoCentrale), this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
    resize(800, 600);
}

} // namespace kiro::gui
