#include "gui/toolkit/progressdialog.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/deviceworker.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace kiro::gui {

ProgressDialog *frmProg = nullptr;

namespace {
constexpr int ClosePauseMs = 200;
}

ProgressDialog::ProgressDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmProg"));
    setModal(false);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setRange(0, m_maximum);
    Gauge1->setValue(0);
    Gauge1->setTextVisible(false);
    Gauge1->setMinimumWidth(320);
    Gauge1->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid gray; background: white; height: 18px; }"
                                         "QProgressBar::chunk { background: navy; }"));
    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setText(LangText(95));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { onCancelClicked(); });

    lblStep = new QLabel(this);
    lblStep->setObjectName(QStringLiteral("lblStep"));
    lblStep->setMinimumWidth(320);
    lblTimeLeft = new QLabel(this);
    lblTimeLeft->setObjectName(QStringLiteral("lblTimeLeft"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblTimeLeft);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblStep);
    layout->addWidget(Gauge1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(ApplicationTitle());
}

void ProgressDialog::setMaximum(int maximum)
{
    m_maximum = std::max(1, maximum);
    Gauge1->setMaximum(m_maximum);
    setProgress(m_progress);
}

void ProgressDialog::setProgress(int progress)
{
    m_progress = std::max(0, progress);
    // Steps beyond the maximum keep the bar full.
    Gauge1->setValue(std::min(m_progress, m_maximum));
    Gauge1->repaint();
}

void ProgressDialog::onWorkerProgress(int step, int maximum)
{
    if (maximum > 0 && maximum != m_maximum)
        setMaximum(maximum);
    setProgress(step);
}

void ProgressDialog::onWorkerReport(const kiro::ProgressReport &report)
{
    if (!report.text.isEmpty())
        lblStep->setText(report.text);
    // Until the pace is known the estimate is said to be under way.
    lblTimeLeft->setText(report.secondsLeft >= 0 ? TimeLeftText(report.secondsLeft) : LangText(4838));
}

void ProgressDialog::attach(kiro::DeviceWorker *worker)
{
    connect(worker, &kiro::DeviceWorker::progress, this, &ProgressDialog::onWorkerProgress);
    connect(worker, &kiro::DeviceWorker::report, this, &ProgressDialog::onWorkerReport);
    connect(worker, &kiro::DeviceWorker::finished, this, [this] {
        if (isVisible())
            close();
    });
    connect(this, &ProgressDialog::cancelRequested, worker, &kiro::DeviceWorker::cancel);
}

void ProgressDialog::onCancelClicked()
{
    Flags.CancelRequested = true;
    BitBtn1->setEnabled(false);
    emit cancelRequested();
}

void ProgressDialog::reject()
{
    onCancelClicked();
}

void ProgressDialog::showEvent(QShowEvent *event)
{
    m_progress = 0;
    Gauge1->setValue(0);
    lblStep->clear();
    lblTimeLeft->clear();
    BitBtn1->setEnabled(true);
    setWindowTitle(ApplicationTitle());
    QDialog::showEvent(event);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void ProgressDialog::closeEvent(QCloseEvent *event)
{
    if (!m_closing) {
        // The full bar is seen for a moment before the dialog goes.
        m_closing = true;
        Gauge1->setValue(m_maximum);
        Gauge1->repaint();
        QApplication::processEvents();
        QEventLoop pause;
        QTimer::singleShot(ClosePauseMs, &pause, &QEventLoop::quit);
        pause.exec(QEventLoop::ExcludeUserInputEvents);
        m_closing = false;
    }
    // Closing is not cancelling (QDialog would treat it as a reject).
    event->accept();
}

void ProgressStep(int kind, int k)
{
    if (!frmProg || kind < 1 || kind > 3)
        return;
    switch (kind) {
    case 1:
        frmProg->show();
        frmProg->repaint();
        break;
    case 2:
        frmProg->addProgress(k);
        break;
    case 3:
        frmProg->setProgress(100);
        break;
    }
    QApplication::processEvents();
}

} // namespace kiro::gui
