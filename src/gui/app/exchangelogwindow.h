#pragma once
// The exchange log window: what went over the line in the last device
// session (time, direction, hex and text, secrets masked), to read and to
// save to a file for support. One window per main window, opened from the
// Help menu.

#include <QDialog>

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace kiro::gui {

class ExchangeLogWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ExchangeLogWindow(QWidget *parent = nullptr);

    QPlainTextEdit *memLog = nullptr;
    QPushButton *btnRefresh = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnClose = nullptr;

    // Shows the last session's log again (or the text saying there is none).
    void refresh();
    // The log as shown; empty when there is none.
    QByteArray logText() const { return m_text; }
    // Writes the log shown to path in one piece; false (and a warning box
    // unless quiet) when it could not be written.
    bool saveTo(const QString &path, bool quiet = false);
    void applyTexts();

private:
    void onSaveClicked();
    QByteArray m_text;
};

// The menu command: adds "Exchange log..." to menu; it opens (or raises)
// the window of owner.
QAction *AddExchangeLogCommand(QMenu *menu, QWidget *owner);
// Sets the command's caption in the current language.
void ApplyExchangeLogCommandText(QWidget *owner);
// The window of owner, created on first use, refreshed and shown.
ExchangeLogWindow *ShowExchangeLog(QWidget *owner);

} // namespace kiro::gui
