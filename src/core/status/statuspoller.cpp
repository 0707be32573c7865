#include "core/status/statuspoller.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/pin.h"
#include "core/model/image.h"
#include "core/status/lcdmonitor.h"

#include <QElapsedTimer>
#include <QThread>

namespace kiro {

namespace {

// Reading with a frame is verified; the texts say which command went unanswered.
QString noFrame(char command)
{
    return LangLine(6229, "no answer to the controller command \"%1\"").arg(QLatin1Char(command));
}

} // namespace

StatusPollSession::StatusPollSession(int deviceType, const StatusPollOptions &options)
    : m_model(ModelOf(deviceType)), m_options(options)
{
    m_s.deviceType = deviceType;
    if (m_options.periodMs <= 0)
        m_options.periodMs = m_model.statusPeriodMs;
    m_waitMs = m_options.periodMs;
}

void StatusPollSession::fail(StateIcon icon, const QString &text)
{
    m_s.icon = icon;
    m_s.pollOk = false;
    if (m_s.failure.isEmpty())
        m_s.failure = text;
}

bool StatusPollSession::start(AtChannel &ch)
{
    if (!m_model.controller || !m_options.unlockFirst)
        return true;
    const bool ok = UnlockSimIfNeeded(ch, PinDialogOf(m_model));
    if (!ok) {
        fail(StateIcon::ReadFailed, ch.statusText().isEmpty() ? LangLine(6230, "the SIM could not be unlocked")
                                                              : LangLine(6231, "unlocking the SIM: %1").arg(ch.statusText()));
        m_finished = true;
    }
    return ok;
}

bool StatusPollSession::readFrame(AtChannel &ch, char command, Frame &frame, int pauseMs)
{
    if (!ch.SendLine(QByteArray(1, command)))
        return false;
    if (pauseMs > 0)
        AtChannel::SleepMs(pauseMs);
    return ch.ReadFrame(frame, 3, true);
}

void StatusPollSession::pass(AtChannel &ch)
{
    ++m_s.pass;
    m_s.activityFrame = (m_s.activityFrame + 1) % 8;
    m_s.failure.clear();
    m_s.pollOk = true;
    m_s.signalRead = m_s.inputsRead = m_s.outputsRead = false;
    m_waitMs = m_options.periodMs;
    if (!ch.port().isOpen() || ch.port().Failed) {
        // A line that failed is opened afresh: the adapter may be back.
        if (ch.port().isOpen())
            ch.ClosePort();
        if (!ch.EnsurePortOpen()) {
            fail(StateIcon::ReadFailed, LangLine(6232, "opening the port: %1").arg(ch.statusText()));
            m_s.time = QDateTime::currentDateTime();
            return;
        }
    }
    ch.clearStatus();
    if (m_model.status == StatusSource::ModemQueries)
        passModem(ch);
    else
        passController(ch);
    if (ch.port().Failed && m_s.failure.isEmpty())
        fail(StateIcon::ReadFailed, LangLine(6233, "the line failed: %1").arg(ch.statusText()));
    m_s.time = QDateTime::currentDateTime();
}

void StatusPollSession::passModem(AtChannel &ch)
{
    if (!m_s.firstPassDone) {
        m_s.firstPassDone = true;
        if (m_options.identifyKiroA) {
            if (ch.LineQuiet())
                m_s.identified = QueryModemIdentity(ch, m_s.module) > 0;
            ch.clearStatus();
        }
    }
    // The cells around: a heading, then one line per neighbour.
    ch.SendLine(QByteArrayLiteral("at^monp"));
    ch.Pause(1);
    QByteArray text;
    QElapsedTimer clock;
    clock.start();
    while (text.isEmpty() && clock.elapsed() / 1000 <= 6 && !stopped() && !ch.port().Failed)
        ch.ReadUntilOk(text);
    m_s.neighbours = DecodeMonp(text);
    if (text.isEmpty())
        fail(StateIcon::ReadFailed, LangLine(6234, "no answer to at^monp"));
    if (stopped())
        return;

    // The serving cell. The modem echoes the command: that line is passed over.
    ch.SendLine(QByteArrayLiteral("at+csq"));
    ch.Pause(1);
    clock.restart();
    QByteArray line;
    bool got = false;
    while (clock.elapsed() / 1000 <= 6 && !stopped() && !ch.port().Failed) {
        QByteArray l;
        if (!ch.ReadLine(l))
            continue;
        const QByteArray lower = l.trimmed().toLower();
        if (lower.contains("csq") && lower != "at+csq") {
            line = l;
            got = true;
            break;
        }
    }
    m_s.csqLevel = got ? DecodeCsq(line) : -1;
    m_s.signalRead = got;
    if (!got)
        fail(StateIcon::ReadFailed, LangLine(6235, "no answer to at+csq"));
    else if (m_s.failure.isEmpty())
        m_s.icon = StateIcon::Ok;
}

bool StatusPollSession::firstPass(AtChannel &ch, bool busy)
{
    const std::optional<quint8> status = ReadModuleStatusByte(ch);
    if (!status) {
        fail(StateIcon::ReadFailed, noFrame('8'));
        return false;
    }
    m_s.Opzioni = *status;
    if (*status & 0x02) {
        fail(StateIcon::NotReady, LangLine(6236, "the module is not ready"));
        if (!m_model.moduleStateFrame)
            m_waitMs = m_options.notReadyWaitMs;
        return false;
    }
    Frame f6;
    if (!readFrame(ch, '6', f6)) {
        fail(StateIcon::ReadFailed, noFrame('6'));
        return false;
    }
    ControllerVersion v;
    if (m_model.moduleStateFrame) {
        Frame f5;
        if (!readFrame(ch, '5', f5)) {
            fail(StateIcon::ReadFailed, noFrame('5'));
            return false;
        }
        v = DecodeControllerVersionsKiroG(f6, f5);
    } else {
        v = DecodeControllerVersion(f6);
    }
    m_s.Versione = v.text;
    if (!v.compatible) {
        m_s.versionIncompatible = true;
        fail(StateIcon::ReadFailed, LangText(127));
        m_finished = true;
        return false;
    }
    if (busy) {
        // A busy KIRO-G is not identified; the pass goes on without it.
        m_s.firstPassDone = true;
        return true;
    }
    m_s.identified = IdentifyModem(ch, m_s.module, true, false, IdentifyFormOf(m_model));
    if (stopped())
        return false;
    if (m_s.identified) {
        qint32 sms = 0, test = 0;
        ch.ReadMinuteCounters(sms, test);
        m_s.MinutiSms = sms;
        m_s.MinutiTest = test;
        m_s.countersRead = true;
    } else {
        fail(StateIcon::ReadFailed, LangLine(6237, "identifying the modem: %1").arg(ch.statusText()));
    }
    m_s.firstPassDone = true;
    return m_s.identified;
}

void StatusPollSession::passController(AtChannel &ch)
{
    bool busy = false;
    if (m_model.moduleStateFrame) {
        Frame f;
        if (readFrame(ch, '=', f)) {
            ApplyModuleStatusFrame(m_s, f);
            busy = ModuleBusy(m_s.StatoModulo);
        }
    }
    if (!m_s.firstPassDone) {
        if (!firstPass(ch, busy) || stopped())
            return;
    }
    if (m_skipReads) {
        m_skipReads = false;
        return;
    }
    if (m_model.moduleStateFrame) {
        const std::optional<quint8> status = ReadModuleStatusByte(ch);
        const bool ready = status && !(*status & 0x02);
        Frame f;
        if (readFrame(ch, '=', f)) {
            ApplyModuleStatusFrame(m_s, f);
            busy = ModuleBusy(m_s.StatoModulo);
        }
        m_s.moduleBusy = busy;
        if (busy) {
            // Status reads and commands wait until the module is free again.
            fail(m_s.identified ? StateIcon::ReadFailed : (ready ? StateIcon::Ok : StateIcon::NotReady),
                 LangLine(6238, "the module is busy"));
            return;
        }
    }
    statusReads(ch);
}

void StatusPollSession::statusReads(AtChannel &ch)
{
    Frame f;
    if (!m_model.moduleStateFrame) {
        // A SIM that asks for its PIN while polling is unlocked again.
        if (!readFrame(ch, '8', f)) {
            fail(StateIcon::ReadFailed, noFrame('8'));
            return;
        }
        ApplyInputsFrame(m_s, f);
        if (m_s.Opzioni & 0x01) {
            const bool unlocked = UnlockSimIfNeeded(ch, PinDialogKind::KiroAI);
            ch.clearStatus();
            if (!ch.EnsurePortOpen() || !unlocked) {
                fail(StateIcon::ReadFailed, LangLine(6239, "the SIM asks for its PIN and was not unlocked"));
                m_finished = !unlocked;
                return;
            }
        }
    }
    if (!readFrame(ch, '7', f)) {
        fail(StateIcon::ReadFailed, noFrame('7'));
        return;
    }
    ApplySignalFrame(m_s, f);
    m_s.signalRead = true;
    if (m_model.moduleStateFrame && readFrame(ch, '=', f))
        ApplyModuleStatusFrame(m_s, f);
    if (PollingSuspended(m_s.Allarmi)) {
        m_s.icon = StateIcon::Busy;
        m_waitMs = m_options.suspendedWaitMs;
        return;
    }
    bool inputs = readFrame(ch, '8', f, m_model.moduleStateFrame ? 20 : 0);
    if (inputs)
        ApplyInputsFrame(m_s, f);
    m_s.inputsRead = inputs;
    bool outputs = readFrame(ch, ':', f);
    m_s.outputsRead = outputs;
    if (outputs) {
        ApplyOutputsFrame(m_s, f);
        // A missing "8" or "9" here ends the outputs read early and still counts.
        if (readFrame(ch, '8', f)) {
            m_s.StatoUscite[2] = f[2];
            if (readFrame(ch, '9', f))
                ApplyOutputTimesFrame(m_s, f);
        }
    }
    if (!inputs || !outputs) {
        fail(StateIcon::ReadFailed, noFrame(inputs ? ':' : '8'));
        return;
    }
    const bool ready = !(m_s.Opzioni & 0x02);
    m_s.icon = m_model.moduleStateFrame && !ready ? StateIcon::NotReady : StateIcon::Ok;
}

bool StatusPollSession::commandsAllowed() const
{
    if (!m_model.controller)
        return false;
    if (m_model.moduleStateFrame)
        return !m_s.moduleBusy;
    return true;
}

StatusCommandResult StatusPollSession::runCommand(AtChannel &ch, const StatusCommand &command)
{
    StatusCommandResult r;
    r.command = command;
    if (!m_model.controller) {
        r.text = LangLine(6240, "a %1 module has no controller commands").arg(QLatin1String(m_model.name));
        return r;
    }
    if (!ch.port().isOpen() && !ch.EnsurePortOpen()) {
        r.text = LangLine(6232, "opening the port: %1").arg(ch.statusText());
        return r;
    }
    ch.clearStatus();
    Frame f;
    auto handshake = [&]() {
        if (!readFrame(ch, '?', f)) {
            r.text = noFrame('?');
            return false;
        }
        if (FrameText(f, 0, 3) != "PRG") {
            r.answer = FrameText(f, 0, 3);
            r.text = LangLine(6241, "the controller refused the command (answer \"%1\")").arg(QString::fromLatin1(r.answer));
            return false;
        }
        return true;
    };
    switch (command.kind) {
    case StatusCommandKind::Output:
        if (command.output < 1 || command.output > 5) {
            r.text = LangLine(6242, "there is no output %1").arg(command.output);
            break;
        }
        if (!readFrame(ch, char('0' + command.output - 1), f)) {
            r.text = LangLine(6243, "no answer to the switch of output %1").arg(command.output);
            break;
        }
        r.answer = FrameText(f, 0, 3);
        r.ok = r.answer != "ERR";
        r.text = r.ok ? LangLine(6540, "output %1 switched").arg(command.output)
                      : LangLine(6244, "the module refused to switch output %1").arg(command.output);
        break;
    case StatusCommandKind::ModuleTest:
        if (!handshake())
            break;
        if (!readFrame(ch, char(0xC6), f)) {
            r.text = LangLine(6245, "no answer to the module test");
            break;
        }
        r.answer = FrameText(f, 0, 3);
        r.ok = r.answer != "ERR";
        r.text = r.ok ? LangLine(6246, "module test started (answer \"%1\")").arg(QString::fromLatin1(r.answer))
                      : LangLine(6247, "the module refused the test");
        break;
    case StatusCommandKind::ResetGsm:
        if (!handshake())
            break;
        if (m_model.moduleStateFrame) {
            ch.SendLine(QByteArrayLiteral("U"));
            r.ok = true;
            r.text = LangLine(6248, "the GSM module is being turned off");
        } else {
            // The modem restarts: whatever it answers, the command was
            // taken, and this pass reads nothing more.
            ch.SendAndWaitOk(QByteArrayLiteral("U"));
            r.ok = true;
            r.text = LangLine(6249, "the GSM module is restarting");
            m_skipReads = true;
            if (m_s.firstPassDone)
                m_s.pollOk = false;
        }
        break;
    case StatusCommandKind::FactoryDefaults: {
        if (!m_model.moduleStateFrame) {
            r.text = LangLine(6250, "factory defaults exist only on KIRO-G");
            break;
        }
        if (!ch.EnterPassThrough(false)) {
            r.text = LangLine(6161, "pass-through handshake: %1").arg(ch.statusText());
            break;
        }
        const bool erased = ch.SendAndWaitOk(QByteArrayLiteral("AT+CMGD=1,4\r"));
        ch.ReleaseLine(100);
        const bool answered = readFrame(ch, '?', f) && FrameText(f, 0, 3) == "PRG";
        AtChannel::SleepMs(100);
        ch.SendLine(QByteArray(1, char(0xAA)));
        AtChannel::SleepMs(500);
        r.ok = erased && answered;
        r.text = !erased ? LangLine(6251, "the modem did not erase the configuration messages")
                 : !answered ? LangLine(6252, "the controller did not answer before the factory defaults")
                             : LangLine(6253, "factory defaults executed");
        break;
    }
    }
    if (!r.ok) {
        m_skipReads = true;
        if (m_s.firstPassDone)
            m_s.pollOk = false;
    }
    return r;
}

// ---- StatusPoller ----------------------------------------------------------------------

StatusPoller::StatusPoller(QObject *parent) : QObject(parent), m_worker(std::make_unique<DeviceWorker>())
{
    qRegisterMetaType<kiro::StatusSnapshot>();
    qRegisterMetaType<kiro::StatusCommandResult>();
    connect(m_worker.get(), &DeviceWorker::finished, this, &StatusPoller::finished);
}

StatusPoller::~StatusPoller()
{
    stop(10000);
}

bool StatusPoller::isRunning() const
{
    return m_worker->isRunning();
}

bool StatusPoller::start(const DeviceJobOptions &device, const StatusPollOptions &options)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_worker->isRunning())
            return false;
        m_stopRequest = false;
        m_queue.clear();
    }
    const int type = device.deviceType;
    return m_worker->start(device, [this, type, options](DeviceSession &s) { return run(s, type, options); });
}

void StatusPoller::requestStop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopRequest = true;
    }
    m_wake.notify_all();
}

bool StatusPoller::stop(int limitMs)
{
    requestStop();
    if (m_worker->wait(limitMs))
        return true;
    m_worker->cancel();
    m_worker->wait();
    // The cancel was for this job only: the LCD monitor and the next
    // command must not find it still set.
    Flags.CancelRequested = false;
    return false;
}

bool StatusPoller::queueCommand(const StatusCommand &command)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_worker->isRunning() || m_stopRequest || m_queue.size() >= 4)
            return false;
        m_queue.push_back(command);
    }
    m_wake.notify_all();
    return true;
}

int StatusPoller::pendingCommands() const
{
    std::lock_guard lock(m_mutex);
    return int(m_queue.size());
}

DeviceResult StatusPoller::run(DeviceSession &session, int deviceType, const StatusPollOptions &options)
{
    AtChannel &ch = session.channel();
    auto stopRequested = [this, &session] {
        std::lock_guard lock(m_mutex);
        return m_stopRequest || session.cancelled();
    };
    StatusPollSession poll(deviceType, options);
    poll.setStopTest(stopRequested);

    // KIRO-A: the LCD monitor leaves the port to the page while it polls.
    ScopedPortPause monitorPause(ModelOf(deviceType).lcdMonitor ? options.monitor : nullptr, 5);
    // On every way out the line is let go before the monitor goes on
    // (destroyed first), or the monitor would find the port still locked.
    struct LineRelease {
        DeviceSession &session;
        ~LineRelease() { session.releaseLine(); }
    } lineRelease{session};
    if (!ch.EnsurePortOpen())
        return DeviceResult{ch.status(), LangLine(6232, "opening the port: %1").arg(ch.statusText())};

    if (!poll.start(ch)) {
        emit snapshot(poll.snapshot());
        return DeviceResult{ch.status() == LinkStatus::Ok ? LinkStatus::Unexpected : ch.status(), poll.snapshot().failure};
    }
    while (!stopRequested()) {
        // Commands first, in the order they came.
        for (;;) {
            std::optional<StatusCommand> next;
            {
                std::lock_guard lock(m_mutex);
                if (!m_queue.empty() && !m_stopRequest && poll.commandsAllowed()) {
                    next = m_queue.front();
                    m_queue.pop_front();
                }
            }
            if (!next)
                break;
            emit commandFinished(poll.runCommand(ch, *next));
        }
        poll.pass(ch);
        emit snapshot(poll.snapshot());
        if (poll.finished())
            return DeviceResult{LinkStatus::Unexpected, poll.snapshot().failure};
        // Wait for the next pass; a stop or a new command ends the wait early.
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, std::chrono::milliseconds(poll.waitMs()),
                        [this, &poll] { return m_stopRequest || (!m_queue.empty() && poll.commandsAllowed()); });
    }
    return DeviceResult();
}

// ---- call lists --------------------------------------------------------------------------

namespace {

// Selects a call memory and lists its head; the lines read, or nothing when
// the modem refused the memory.
QList<CallEntry> readCallMemory(AtChannel &ch, const QByteArray &memory, bool kiroA)
{
    const QByteArray select = "AT+CPBS=\"" + memory + "\"";
    if (kiroA) {
        ch.SendLine(select);
        ch.Pause(3);
    } else {
        ch.SendLine(select + '\r');
        ch.Pause(3);
        QByteArray last;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() / 1000 <= 2 && !ch.port().Failed) {
            QByteArray l;
            if (!ch.ReadLine(l))
                continue;
            last = l.trimmed();
            if (last.compare("OK", Qt::CaseInsensitive) == 0 || last.compare("ERROR", Qt::CaseInsensitive) == 0)
                break;
        }
        if (last.compare("OK", Qt::CaseInsensitive) != 0)
            return {};
    }
    QByteArray text;
    ListPhonebookHead(ch, text);
    return DecodeCallList(SplitReplyLines(text));
}

} // namespace

DeviceResult ReadCallLists(AtChannel &ch, CallLists &lists, QString relFirmware)
{
    lists = CallLists();
    if (!ModelOf(ch.deviceType()).controller) {
        const int probe = ProbeFirmware(ch, relFirmware);
        if (probe == 1)
            return DeviceResult{LinkStatus::Unexpected, LangText(146)};
        if (probe != 0 || (Flags.MonitorRunning.load() && !Flags.ModuleOnline.load()))
            return DeviceResult{ch.status() == LinkStatus::Ok ? LinkStatus::Silent : ch.status(), LangText(54)};
        if (!ch.EnsurePortOpen())
            return DeviceResult{ch.status(), LangLine(6232, "opening the port: %1").arg(ch.statusText())};
        if (!ch.LineQuiet() || !ch.SendLine(QByteArrayLiteral("ATH")))
            return DeviceResult{LinkStatus::Unexpected, LangLine(6254, "the line is not idle")};
        ch.Pause(30);
        if (!ch.LineQuiet())
            return DeviceResult{LinkStatus::Unexpected, LangLine(6254, "the line is not idle")};
        Flags.ModuleOnline = true;
        lists.received = readCallMemory(ch, "RC", true);
        lists.missed = readCallMemory(ch, "MC", true);
        ch.SendLine(QByteArrayLiteral("AT+CPBS=\"SM\""));
        ch.Pause(3);
        return DeviceResult();
    }
    if (!ch.EnsurePortOpen())
        return DeviceResult{ch.status(), LangLine(6232, "opening the port: %1").arg(ch.statusText())};
    if (!ch.EnterPassThrough(false))
        return DeviceResult{ch.status() == LinkStatus::Ok ? LinkStatus::Unexpected : ch.status(), LangText(237)};
    lists.received = readCallMemory(ch, "RC", false);
    lists.missed = readCallMemory(ch, "MC", false);
    lists.dialled = readCallMemory(ch, "DC", false);
    ch.SendLine(QByteArrayLiteral("AT+CPBS=\"MT\"\r"));
    ch.Pause(3);
    ch.LeavePassThrough();
    if (ch.port().Failed)
        return DeviceResult{LinkStatus::PortError, LangLine(6233, "the line failed: %1").arg(ch.statusText())};
    return DeviceResult();
}

} // namespace kiro
