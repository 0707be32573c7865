#pragma once
// Device work off the window thread.
//
// A device job is a function that talks to the module through an
// AtChannel. DeviceWorker runs one job at a time on its own thread; the
// channel and its open port are created on that thread and belong to the
// job while it runs. The window thread never blocks on the port: it starts
// the job and hears back by queued signals.
//
//     auto *worker = new DeviceWorker(this);
//     connect(worker, &DeviceWorker::progress, progressDialog, &ProgressDialog::setStep);
//     connect(worker, &DeviceWorker::finished, this, [](const DeviceResult &r) { ... });
//     DeviceJobOptions options = DeviceJobOptions::fromSettings();
//     options.ui = &guiLinkUi;           // boxes and PIN questions (may be null)
//     options.progressActive = true;     // every line sent or read is one gauge step
//     worker->start(options, [](DeviceSession &s) {
//         AtChannel &ch = s.channel();
//         if (!ch.EnsurePortOpen())
//             return s.result();
//         s.setProgressMaximum(165);
//         if (!ch.EnterPassThrough(false))
//             return s.result();         // the status and text of the failed step
//         ...                            // check s.cancelled() between exchanges
//         ch.LeavePassThrough();
//         return DeviceResult();         // Ok
//     });
//
// Whatever way the job returns, the worker ends the session: when a mode
// byte went out and no 0xFF since, it sends 0xFF so the controller leaves
// pass-through, and it closes the port. Cancel() sets the shared
// CancelRequested flag: the next SendLine refuses with LinkStatus::Cancelled
// and the waiting loops stop, so the job returns soon after.
//
// RunDeviceJob does the same on the calling thread (kiro-cli, tests).

#include "core/link/atchannel.h"
#include "core/link/progressreport.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace kiro {

struct DeviceResult {
    LinkStatus status = LinkStatus::Ok;
    QString text;   // what failed, in plain words; empty on success
    bool ok() const { return status == LinkStatus::Ok; }
};

struct DeviceJobOptions {
    TComm port;                 // port settings (copied; opened on the worker thread)
    int deviceType = 21;        // TipoCentrale
    int delayUnit = 100;        // ms (the TimeOut setting)
    LinkUi *ui = nullptr;       // called from the worker thread; may be null
    bool progressActive = false;
    // ModulePort, the current device type and the TimeOut setting.
    static DeviceJobOptions fromSettings();
};

class DeviceSession
{
public:
    DeviceSession(AtChannel &channel, std::function<void(int, int)> progress,
                  std::function<void(const QString &)> message);
    AtChannel &channel() { return m_channel; }
    // The gauge maximum; steps so far are kept.
    void setProgressMaximum(int maximum);
    void setProgress(int step);
    // The command has done all it had to: the gauge at its maximum (100%)
    // and nothing left, whatever the steps counted.
    void completeProgress();
    int progressStep() const { return m_step; }
    void message(const QString &text);
    // The step under way as the installer reads it: language text `text`
    // with its arguments (%1, %2). Repeating the same step changes nothing.
    void setStep(int text, std::initializer_list<int> args = {});
    // The pauses the sequence still has to make, in delay units; each
    // Pause of the channel counts them down (see progressreport.h).
    void expectPauseUnits(int units);
    int secondsLeft() const;
    // Who hears the reports (step text, time left); called on the job's thread.
    void setReportCallback(std::function<void(const ProgressReport &)> report) { m_report = std::move(report); }
    bool cancelled() const;
    // The channel's last status as a job result.
    DeviceResult result() const;
    // Ends the modem's work on the line and closes the port, as the end of
    // the job does; for a job that must let go of the port before it
    // returns (the LCD monitor it paused goes on then). Nothing when the
    // port is closed.
    void releaseLine();

private:
    void stepOnce();
    void paused(int ms);
    void report(bool force);
    AtChannel &m_channel;
    std::function<void(int, int)> m_progress;
    std::function<void(const QString &)> m_message;
    int m_step = 0;
    int m_maximum = 0;
    std::function<void(const ProgressReport &)> m_report;
    QString m_stepText;
    int m_stepNumber = 0;
    QList<int> m_stepArgs;
    TimeLeftEstimate m_estimate;
    QElapsedTimer m_clock;
    qint64 m_lastReportMs = -1;
};

using DeviceJob = std::function<DeviceResult(DeviceSession &)>;

// Runs a job on the calling thread and ends its session (0xFF when needed,
// port closed). The session's exchanges are recorded in a new exchange log
// (exchangelog.h), which becomes the last one.
DeviceResult RunDeviceJob(const DeviceJobOptions &options, const DeviceJob &job,
                          std::function<void(int, int)> progress = {},
                          std::function<void(const QString &)> message = {},
                          std::function<void(const ProgressReport &)> report = {});

class DeviceWorker : public QObject
{
    Q_OBJECT
public:
    explicit DeviceWorker(QObject *parent = nullptr);
    // Cancels a running job and waits for it to end.
    ~DeviceWorker() override;

    // False (and nothing started) while a job runs.
    bool start(const DeviceJobOptions &options, DeviceJob job);
    void cancel();
    bool isRunning() const;
    // Waits for the running job; true when none runs any more.
    bool wait(int ms = -1);

signals:
    void progress(int step, int maximum);
    void message(const QString &text);
    // The step under way and the time left (queued to the receiver's thread).
    void report(const kiro::ProgressReport &report);
    void finished(const kiro::DeviceResult &result);

private:
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_busy{false};
};

} // namespace kiro

Q_DECLARE_METATYPE(kiro::DeviceResult)
Q_DECLARE_METATYPE(kiro::ProgressReport)
