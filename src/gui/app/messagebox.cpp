#include "gui/app/messagebox.h"

#include "core/app/settings.h"

#include <QApplication>
#include <QGuiApplication>

namespace kiro::gui {

int ShowMessageBox(const QString &text, MessageKind kind, int buttons, int helpContext, QWidget *parent)
{
    if (helpContext == 1)
        return 0;
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case MessageKind::Warning: icon = QMessageBox::Warning; break;
    case MessageKind::Error: icon = QMessageBox::Critical; break;
    case MessageKind::Information: icon = QMessageBox::Information; break;
    case MessageKind::Confirmation: icon = QMessageBox::Question; break;
    }
    // Plain arrow while the box is up, the caller's cursor afterwards.
    const bool overridden = QGuiApplication::overrideCursor() != nullptr;
    if (overridden)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::StandardButtons(buttons), parent);
    const int result = box.exec();
    if (overridden)
        QGuiApplication::restoreOverrideCursor();
    return result;
}

} // namespace kiro::gui
