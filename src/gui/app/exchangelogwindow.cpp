#include "gui/app/exchangelogwindow.h"

#include "gui/toolkit/messagebox.h"
#include "core/app/lang.h"
#include "core/link/exchangelog.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kiro::gui {

namespace {
const char *const CommandName = "mExchangeLog";
const char *const WindowName = "frmExchangeLog";
}

ExchangeLogWindow::ExchangeLogWindow(QWidget *parent) : QDialog(parent, Qt::Window)
{
    setObjectName(QLatin1String(WindowName));
    setModal(false);
    memLog = new QPlainTextEdit(this);
    memLog->setObjectName(QStringLiteral("memLog"));
    memLog->setReadOnly(true);
    memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    btnRefresh = new QPushButton(this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnSave = new QPushButton(this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnRefresh, &QPushButton::clicked, this, &ExchangeLogWindow::refresh);
    connect(btnSave, &QPushButton::clicked, this, &ExchangeLogWindow::onSaveClicked);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnRefresh);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(memLog);
    layout->addLayout(buttons);
    resize(760, 420);
    applyTexts();
    refresh();
}

void ExchangeLogWindow::applyTexts()
{
    setWindowTitle(LangText(4841));
    btnRefresh->setText(LangText(4847));
    btnSave->setText(LangText(4842));
    btnClose->setText(LangText(4843));
}

void ExchangeLogWindow::refresh()
{
    const std::shared_ptr<ExchangeLog> log = LastExchangeLog();
    m_text = log ? log->text() : QByteArray();
    memLog->setPlainText(m_text.isEmpty() ? LangText(4844) : QString::fromUtf8(m_text));
    btnSave->setEnabled(!m_text.isEmpty());
    // The end of a session is what support asks about first.
    memLog->verticalScrollBar()->setValue(memLog->verticalScrollBar()->maximum());
}

bool ExchangeLogWindow::saveTo(const QString &path, bool quiet)
{
    QString error;
    if (SaveExchangeLog(path, m_text, &error))
        return true;
    if (!quiet)
        ShowMessageBox(LangText(4845).arg(error), MessageKind::Warning, MessageButton::Ok, 0, this);
    return false;
}

void ExchangeLogWindow::onSaveClicked()
{
    if (m_text.isEmpty())
        return;
    const QString name = QStringLiteral("kiro-exchange-%1.log")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path = QFileDialog::getSaveFileName(this, LangText(4841), QDir::home().filePath(name),
                                                      LangText(4846));
    if (!path.isEmpty())
        saveTo(path);
}

ExchangeLogWindow *ShowExchangeLog(QWidget *owner)
{
    auto *window = owner->findChild<ExchangeLogWindow *>(QLatin1String(WindowName), Qt::FindDirectChildrenOnly);
    if (!window)
        window = new ExchangeLogWindow(owner);
    else
        window->refresh();
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QAction *AddExchangeLogCommand(QMenu *menu, QWidget *owner)
{
    QAction *action = menu->addAction(LangText(4840), owner, [owner] { ShowExchangeLog(owner); });
    action->setObjectName(QLatin1String(CommandName));
    action->setParent(owner);
    return action;
}

void ApplyExchangeLogCommandText(QWidget *owner)
{
    if (auto *action = owner->findChild<QAction *>(QLatin1String(CommandName), Qt::FindDirectChildrenOnly))
        action->setText(LangText(4840));
    if (auto *window = owner->findChild<ExchangeLogWindow *>(QLatin1String(WindowName), Qt::FindDirectChildrenOnly))
        window->applyTexts();
}

} // namespace kiro::gui
