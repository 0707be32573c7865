#pragma once
// ProgressDialog (form TfrmProg): the progress dialog of every long
// exchange with the module (Load, Send, the KIRO-I and KIRO-G transfer
// sequences): one gauge step per line sent to or read from the module, and
// a Cancel button.
//
// Driven either by ProgressStep (the window thread) or by a DeviceWorker:
//     frmProg->attach(worker);   // progress and Cancel follow the worker; closes when it finishes
//     ProgressStep(1, 0);        // show
//     worker->start(...);

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kiro {
class DeviceWorker;
struct ProgressReport;
}

namespace kiro::gui {

class ProgressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget *parent = nullptr);

    QProgressBar *Gauge1 = nullptr;   // maximum 165 as designed
    QPushButton *BitBtn1 = nullptr;   // Cancel
    QLabel *lblStep = nullptr;        // the step under way ("Reading message 3 of 14")
    QLabel *lblTimeLeft = nullptr;    // "About 0:25 left"

    int maximum() const { return m_maximum; }
    void setMaximum(int maximum);
    // The progress as counted; the bar shows it up to the maximum.
    int progress() const { return m_progress; }
    void setProgress(int progress);
    void addProgress(int k) { setProgress(m_progress + k); }

    // Follow a worker: its steps move the gauge (a maximum it sets replaces
    // ours), Cancel cancels it, and the dialog closes when it finishes.
    void attach(kiro::DeviceWorker *worker);

public slots:
    void onWorkerProgress(int step, int maximum);
    // The step text and the time left of a worker's sequence.
    void onWorkerReport(const kiro::ProgressReport &report);

signals:
    // Cancel pressed (or Escape).
    void cancelRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;   // Escape: Cancel, not a silent close

private:
    void onCancelClicked();
    int m_maximum = 165;
    int m_progress = 0;
    bool m_closing = false;
};

// The dialog created at start-up.
extern ProgressDialog *frmProg;

// kind 1: show the dialog; 2: add k to the progress; 3: set the progress to
// 100; other kinds: nothing. After kinds 1 to 3 pending window events are
// processed so the main window stays responsive. Window thread only.
void ProgressStep(int kind, int k);

} // namespace kiro::gui
