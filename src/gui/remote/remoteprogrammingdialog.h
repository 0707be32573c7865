#pragma once
// RemoteProgrammingDialog (form TfrmProgRemota): remote programming by SMS.
// Lists the archived customers; composes the commands that bring the distant
// module from the selected customer's saved configuration to the one being
// edited (or every record and entry); sends them through the module on the
// cable, on a device worker, with the progress dialog and Cancel; after a
// failure offers to send the rest from the message that failed.
//
// Composing reads the reference customer into scratch copies: the image
// being edited and the current customer are never touched. The command
// list shows the GPRS password masked; the messages sent carry it whole.

#include <QByteArray>
#include <QDialog>
#include <QList>

#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace kiro {
class DeviceWorker;
struct RemoteSendResult;
}

namespace kiro::gui {

class GuiLinkUi;
class ProgressDialog;

class RemoteProgrammingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RemoteProgrammingDialog(QWidget *parent = nullptr);
    ~RemoteProgrammingDialog() override;

    // The lines composed (as sent, password included).
    const QList<QByteArray> &commandLines() const { return m_lines; }
    bool isSending() const;
    // Waits for a send to end (tests); true when none runs.
    bool waitForSend(int ms);

    QLabel *Panel2 = nullptr;
    QTreeWidget *lvClienti = nullptr;
    QPushButton *BitBtn1 = nullptr;   // differences (tag 0)
    QPushButton *BitBtn4 = nullptr;   // everything (tag 1)
    QPushButton *BitBtn2 = nullptr;   // send
    QPushButton *BitBtn3 = nullptr;   // close
    QPlainTextEdit *Memo1 = nullptr;
    QCheckBox *cbShortPause = nullptr;
    QLabel *instructions = nullptr;   // one line saying what the dialog does
    QLabel *summary = nullptr;        // the SMS to send and how long it takes, or why there are none

signals:
    // A send ended (after its boxes were answered).
    void sendFinished(bool ok);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void FormShow();
    void fillCustomers();
    void onComposeClicked(bool all);
    void onSendClicked();
    void startSend(const QByteArray &number, int firstLine);
    void onSendFinished();
    void setBusy(bool busy);
    int pauseMs() const;
    int estimatedMinutes() const;
    void showSummary();

    QList<int> m_serials;
    QList<QByteArray> m_lines;
    QByteArray m_number;
    std::unique_ptr<DeviceWorker> m_worker;
    std::unique_ptr<GuiLinkUi> m_linkUi;
    std::shared_ptr<RemoteSendResult> m_result;
    ProgressDialog *m_progress = nullptr;
};

} // namespace kiro::gui
