#include "gui/toolkit/messagebox.h"

#include "core/app/settings.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>

namespace kiro::gui {

int ShowMessageBox(const QString &text, MessageKind kind, int buttons, int helpContext, QWidget *parent, int defaultButton)
{
    if (helpContext == 1)
        return 0;
    // Unattended runs (scripts, tests on the offscreen platform) cannot answer
    // a modal box: the text goes to stderr and the default button is taken.
    if (qEnvironmentVariable("KIRO_NONINTERACTIVE") == QLatin1String("1")) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        if (defaultButton && (buttons & defaultButton))
            return defaultButton;
        for (int button : {MessageButton::Ok, MessageButton::Yes, MessageButton::No, MessageButton::Cancel}) {
            if (buttons & button)
                return button;
        }
        return MessageButton::Ok;
    }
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
    if (defaultButton && (buttons & defaultButton)) {
        box.setDefaultButton(QMessageBox::StandardButton(defaultButton));
        if (defaultButton == MessageButton::No)
            box.setEscapeButton(QMessageBox::No);
    }
    const int result = box.exec();
    if (overridden)
        QGuiApplication::restoreOverrideCursor();
    return result;
}

} // namespace kiro::gui
