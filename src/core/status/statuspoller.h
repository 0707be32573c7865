#pragma once
// Live status of a module: the poll passes (StatusPollSession, on any
// channel) and the poller that runs them as a job of a device worker
// (StatusPoller), the port's only owner while the status page is open.
//
// The page never touches the port: it draws the snapshots the poller
// emits and queues commands (switch an output, module test, GSM module
// reset or turn-off, factory defaults), which the poller runs between two
// passes, in the order they were queued.
//
//     auto *poller = new StatusPoller(this);
//     connect(poller, &StatusPoller::snapshot, this, &Page::draw);
//     poller->start(DeviceJobOptions::fromSettings(), StatusPollOptions());
//     poller->queueCommand({StatusCommandKind::Output, 3});
//     poller->stop(6000);   // leaving the page: the port is closed when it returns true
//
// kiro-cli runs the same session on its own thread (RunDeviceJob).

#include "core/link/deviceworker.h"
#include "core/status/statusdecode.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kiro {

class LcdMonitor;

enum class StatusCommandKind {
    Output,           // toggle output n (1..5): controller byte "0" + (n - 1)
    ModuleTest,       // 0xC6 after "?"
    ResetGsm,         // "U" after "?" (KIRO-I reset, KIRO-G turn off)
    FactoryDefaults,  // KIRO-G: erase the messages, then 0xAA
};

struct StatusCommand {
    StatusCommandKind kind = StatusCommandKind::Output;
    int output = 0;   // 1..5 for Output
};

struct StatusCommandResult {
    StatusCommand command;
    bool ok = false;
    QByteArray answer;   // the module's answer frame as text ("OK", "ERR"), when one came
    QString text;        // what happened, in plain words
};

struct StatusPollOptions {
    int periodMs = 0;            // wait after a pass; 0: the model's (KIRO-A 1 s, KIRO-I 5 s, KIRO-G 2 s)
    int suspendedWaitMs = 10000; // warning bits 4 to 6 set
    int notReadyWaitMs = 5000;   // module not ready at identification
    bool unlockFirst = true;     // KIRO-I, KIRO-G: unlock the SIM before the first pass
    LcdMonitor *monitor = nullptr;   // KIRO-A: paused while polling
    bool identifyKiroA = true;   // KIRO-A: the first pass reads the identification (the window has it already)
};

// The passes on one channel. Not thread-safe: one thread drives it.
class StatusPollSession
{
public:
    StatusPollSession(int deviceType, const StatusPollOptions &options);

    // Stop test, checked between exchanges and in the waits.
    void setStopTest(std::function<bool()> stop) { m_stop = std::move(stop); }

    // KIRO-I, KIRO-G: unlocks the SIM if it asks for its PIN (the UI of
    // the channel is asked). False when the unlock failed: no polling.
    bool start(AtChannel &ch);
    // One pass of reads; the snapshot holds what it read.
    void pass(AtChannel &ch);
    // Runs a command; a failure makes the next pass skip its reads.
    StatusCommandResult runCommand(AtChannel &ch, const StatusCommand &command);
    // True when commands are accepted now (KIRO-G: not while the module is busy).
    bool commandsAllowed() const;

    const StatusSnapshot &snapshot() const { return m_s; }
    // How long to wait before the next pass.
    int waitMs() const { return m_waitMs; }
    // The poller must end (incompatible controller, PIN unlock failed).
    bool finished() const { return m_finished; }

private:
    bool stopped() const { return m_stop && m_stop(); }
    void passModem(AtChannel &ch);
    void passController(AtChannel &ch);
    bool firstPass(AtChannel &ch, bool busy);
    bool readFrame(AtChannel &ch, char command, Frame &frame, int pauseMs = 0);
    void statusReads(AtChannel &ch);
    void fail(StateIcon icon, const QString &text);

    const ModelInfo &m_model;
    StatusPollOptions m_options;
    std::function<bool()> m_stop;
    StatusSnapshot m_s;
    int m_waitMs = 0;
    bool m_finished = false;
    bool m_skipReads = false;
};

class StatusPoller : public QObject
{
    Q_OBJECT
public:
    explicit StatusPoller(QObject *parent = nullptr);
    ~StatusPoller() override;   // stops and waits

    // False when a poll runs already.
    bool start(const DeviceJobOptions &device, const StatusPollOptions &options);
    bool isRunning() const;
    // Asks the poll to end and waits up to limitMs for its job to end
    // (the port is then closed). A job that does not end in time is
    // cancelled and waited for. True when it ended within the limit.
    bool stop(int limitMs = 6000);
    // Asks the poll to end and returns at once; isRunning() turns false when it has.
    void requestStop();
    // Queues a command for the poller (FIFO, at most 4 waiting). False
    // when nothing polls or the queue is full.
    bool queueCommand(const StatusCommand &command);
    int pendingCommands() const;

signals:
    void snapshot(const kiro::StatusSnapshot &snapshot);
    void commandFinished(const kiro::StatusCommandResult &result);
    // The poll ended; the result says why when it was not asked to.
    void finished(const kiro::DeviceResult &result);

private:
    DeviceResult run(DeviceSession &session, int deviceType, const StatusPollOptions &options);

    std::unique_ptr<DeviceWorker> m_worker;
    mutable std::mutex m_mutex;   // guards the queue and the stop request
    std::condition_variable m_wake;
    std::deque<StatusCommand> m_queue;
    bool m_stopRequest = false;
};

// kiro-cli and the calls page: reads the received, missed and (not on
// KIRO-A) dialled call lists. On KIRO-A the firmware is probed first with
// relFirmware. The result says what failed.
DeviceResult ReadCallLists(AtChannel &ch, CallLists &lists, QString relFirmware);

} // namespace kiro

Q_DECLARE_METATYPE(kiro::StatusCommandResult)
