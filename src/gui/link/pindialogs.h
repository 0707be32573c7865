#pragma once
// The PIN dialogs, and the desktop program's answers to the device link's
// questions (GuiLinkUi).
//
// The PIN field echoes as a password; the typed PIN is handed to the
// device job and kept nowhere else.
//
// The unlock itself runs in the device job (UnlockSimIfNeeded): it asks
// GuiLinkUi::askPin, which shows the dialog on the window thread and
// returns the PIN and the button pressed; a dialog "left open" by the
// unlock (pass-through refused, switch-off refused) is shown again.

#include "core/link/linkui.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kiro::gui {

// Shared look of the two unlock dialogs.
class PinUnlockDialog : public QDialog
{
    Q_OBJECT
public:
    QLabel *Label1 = nullptr;
    QLineEdit *PinEdit = nullptr;      // at most 6 characters, password echo
    QLabel *WarningLabel = nullptr;    // shown after a refused PIN

    QString pin() const;
    bool switchOff() const { return m_switchOff; }
    // A PIN was refused before: warn, and ask before sending another.
    void setAfterRefusal(bool afterRefusal);

protected:
    explicit PinUnlockDialog(QWidget *parent);
    void addButton(QPushButton *button, bool switchOff, int tag);
    void updateButtons();

private:
    void press(bool switchOff);
    QList<QPushButton *> m_buttons;
    bool m_switchOff = false;
    bool m_afterRefusal = false;
};

// Form TfrmSbloccaPin, for KIRO-A and KIRO-I: unlock and switch the PIN
// request off (BitBtn1, tag 10), or unlock only (BitBtn2, tag 20).
class PinUnlockOrSwitchOffDialog : public PinUnlockDialog
{
    Q_OBJECT
public:
    explicit PinUnlockOrSwitchOffDialog(QWidget *parent = nullptr);
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
};

// Form TfrmSbloccaPinKIROG, for KIRO-G: one button that unlocks and
// switches the PIN request off.
class PinUnlockAndSwitchOffDialog : public PinUnlockDialog
{
    Q_OBJECT
public:
    explicit PinUnlockAndSwitchOffDialog(QWidget *parent = nullptr);
    QPushButton *BitBtn1 = nullptr;
};

// Form TfrmPIN: the PIN typed on the status page: digits only, at most 8.
class StatusPinDialog : public QDialog
{
    Q_OBJECT
public:
    explicit StatusPinDialog(QWidget *parent = nullptr);
    QLineEdit *PinE = nullptr;
    QPushButton *OkButton = nullptr;
    QString pin() const;
};

// LinkUi for the desktop program. Calls from the device worker are carried
// to the window thread and wait there for the answer; calls on the window
// thread are answered directly.
class GuiLinkUi : public LinkUi
{
public:
    explicit GuiLinkUi(QWidget *parent = nullptr) : m_parent(parent) {}
    void warn(const QString &text) override;
    void inform(const QString &text) override;
    std::optional<PinEntry> askPin(const PinRequest &request) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace kiro::gui
