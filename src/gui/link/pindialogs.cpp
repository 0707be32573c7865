#include "gui/link/pindialogs.h"

#include "gui/toolkit/messagebox.h"
#include "core/app/lang.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QThread>
#include <QVBoxLayout>

namespace kiro::gui {

namespace {

constexpr Qt::WindowFlags NoCloseIcon = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// Runs f on the window thread and waits for it.
template <typename F> void onWindowThread(F f)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        f();
    else
        QMetaObject::invokeMethod(app, f, Qt::BlockingQueuedConnection);
}

QLineEdit *passwordField(QWidget *parent, int maxLength)
{
    auto *edit = new QLineEdit(parent);
    edit->setMaxLength(maxLength);
    edit->setEchoMode(QLineEdit::Password);
    // Never offered to input-method history or the clipboard.
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    return edit;
}

} // namespace

// ---- Unlock dialogs -----------------------------------------------------------

PinUnlockDialog::PinUnlockDialog(QWidget *parent) : QDialog(parent, NoCloseIcon)
{
    setWindowTitle(LangText(232));
    Label1 = new QLabel(LangText(231), this);
    Label1->setWordWrap(true);
    PinEdit = passwordField(this, 6);
    PinEdit->setObjectName(QStringLiteral("PinEdit"));
    Label1->setBuddy(PinEdit);
    WarningLabel = new QLabel(LangText(3101), this);
    WarningLabel->setWordWrap(true);
    WarningLabel->setStyleSheet(QStringLiteral("color: #a00000;"));
    WarningLabel->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(PinEdit);
    layout->addWidget(WarningLabel);
    layout->addLayout(new QHBoxLayout);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(PinEdit, &QLineEdit::textChanged, this, [this] { updateButtons(); });
}

void PinUnlockDialog::addButton(QPushButton *button, bool switchOff, int tag)
{
    button->setProperty("tag", tag);
    button->setAutoDefault(false);
    static_cast<QHBoxLayout *>(layout()->itemAt(layout()->count() - 1)->layout())->addWidget(button);
    m_buttons << button;
    connect(button, &QPushButton::clicked, this, [this, switchOff] { press(switchOff); });
    updateButtons();
}

void PinUnlockDialog::updateButtons()
{
    const bool enough = PinEdit->text().size() > 3;
    for (QPushButton *b : m_buttons)
        b->setEnabled(enough);
}

QString PinUnlockDialog::pin() const
{
    return PinEdit->text().trimmed();
}

void PinUnlockDialog::setAfterRefusal(bool afterRefusal)
{
    m_afterRefusal = afterRefusal;
    WarningLabel->setVisible(afterRefusal);
}

void PinUnlockDialog::press(bool switchOff)
{
    if (PinEdit->text().size() <= 3)
        return;
    if (m_afterRefusal
        && ShowMessageBox(LangText(3102), MessageKind::Confirmation, MessageButton::Yes | MessageButton::No, 0, this)
               != MessageButton::Yes)
        return;
    m_switchOff = switchOff;
    accept();
}

PinUnlockOrSwitchOffDialog::PinUnlockOrSwitchOffDialog(QWidget *parent) : PinUnlockDialog(parent)
{
    setObjectName(QStringLiteral("frmSbloccaPin"));
    BitBtn1 = new QPushButton(LangText(521), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(LangText(233), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    addButton(BitBtn1, true, 10);
    addButton(BitBtn2, false, 20);
}

PinUnlockAndSwitchOffDialog::PinUnlockAndSwitchOffDialog(QWidget *parent) : PinUnlockDialog(parent)
{
    setObjectName(QStringLiteral("frmSbloccaPinKIROG"));
    BitBtn1 = new QPushButton(LangText(233), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    addButton(BitBtn1, true, 10);
}

// ---- Status-page PIN -----------------------------------------------------------

StatusPinDialog::StatusPinDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPIN"));
    setWindowTitle(QStringLiteral("PIN"));
    PinE = passwordField(this, 8);
    PinE->setObjectName(QStringLiteral("PinE"));
    PinE->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), PinE));
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    OkButton->setEnabled(false);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(PinE);
    layout->addWidget(OkButton);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(PinE, &QLineEdit::textChanged, this, [this](const QString &t) { OkButton->setEnabled(t.size() > 3); });
    connect(OkButton, &QPushButton::clicked, this, [this] {
        if (PinE->text().size() > 3)
            accept();
    });
}

QString StatusPinDialog::pin() const
{
    return PinE->text();
}

// ---- GuiLinkUi -------------------------------------------------------------------

void GuiLinkUi::warn(const QString &text)
{
    onWindowThread([this, text] { ShowMessageBox(text, MessageKind::Warning, MessageButton::Ok, 0, m_parent); });
}

void GuiLinkUi::inform(const QString &text)
{
    onWindowThread([this, text] { ShowMessageBox(text, MessageKind::Information, MessageButton::Ok, 0, m_parent); });
}

std::optional<PinEntry> GuiLinkUi::askPin(const PinRequest &request)
{
    std::optional<PinEntry> answer;
    onWindowThread([&] {
        PinUnlockDialog *dialog = nullptr;
        if (request.kind == PinDialogKind::KiroG)
            dialog = new PinUnlockAndSwitchOffDialog(m_parent);
        else
            dialog = new PinUnlockOrSwitchOffDialog(m_parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->setAfterRefusal(request.afterRefusal);
        if (dialog->exec() == QDialog::Accepted)
            answer = PinEntry{dialog->pin(), dialog->switchOff()};
        // The field is cleared before the dialog goes, so the PIN lingers nowhere.
        dialog->PinEdit->clear();
        delete dialog;
    });
    return answer;
}

} // namespace kiro::gui
