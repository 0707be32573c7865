#pragma once
// The modal message box every window uses.

#include <QMessageBox>
#include <QString>

class QWidget;

namespace kiro::gui {

enum class MessageKind { Warning, Error, Information, Confirmation };
namespace MessageButton {
constexpr int Ok = QMessageBox::Ok;
constexpr int Yes = QMessageBox::Yes;
constexpr int No = QMessageBox::No;
constexpr int Cancel = QMessageBox::Cancel;
}

// Shows a modal box and returns the button pressed (QMessageBox::StandardButton).
// helpContext 1 shows nothing and returns 0. defaultButton (one of buttons)
// is the one Enter presses; 0 leaves the box's own choice. A question about
// something that cannot be undone passes MessageButton::No.
int ShowMessageBox(const QString &text, MessageKind kind, int buttons, int helpContext = 0,
                   QWidget *parent = nullptr, int defaultButton = 0);

} // namespace kiro::gui
