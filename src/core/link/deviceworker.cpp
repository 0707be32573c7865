#include "core/link/deviceworker.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/exchangelog.h"
#include "core/model/image.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

#include <exception>

namespace kiro {

namespace {

QString DeviceTypeLogName(int deviceType)
{
    if (const ModelInfo *model = FindModel(deviceType))
        return QLatin1String(model->name);
    return LangLine(6215, "device type %1").arg(deviceType);
}

} // namespace

DeviceJobOptions DeviceJobOptions::fromSettings()
{
    DeviceJobOptions o;
    o.port = ModulePort;
    o.deviceType = ClienteCorrente.TipoCentrale;
    o.delayUnit = Settings.TimeOut > 0 ? Settings.TimeOut : 100;
    return o;
}

DeviceSession::DeviceSession(AtChannel &channel, std::function<void(int, int)> progress,
                             std::function<void(const QString &)> message)
    : m_channel(channel), m_progress(std::move(progress)), m_message(std::move(message))
{
    m_channel.setProgressCallback([this] { stepOnce(); });
    m_channel.setPauseCallback([this](int ms) { paused(ms); });
    m_clock.start();
}

void DeviceSession::stepOnce()
{
    ++m_step;
    m_estimate.stepped(m_clock.elapsed(), m_step);
    if (m_progress)
        m_progress(m_step, m_maximum);
    report(false);
}

void DeviceSession::paused(int ms)
{
    m_estimate.paused(ms);
    report(false);
}

void DeviceSession::setStep(int text, std::initializer_list<int> args)
{
    const QList<int> list(args);
    if (text == m_stepNumber && list == m_stepArgs && !m_stepText.isEmpty())
        return;
    m_stepNumber = text;
    m_stepArgs = list;
    QString shown = LangText(text);
    for (int a : list)
        shown = shown.arg(a);
    m_stepText = shown;
    report(true);
}

void DeviceSession::expectPauseUnits(int units)
{
    m_estimate.expectPauses(qint64(std::max(0, units)) * m_channel.delayUnit());
}

int DeviceSession::secondsLeft() const
{
    return m_estimate.secondsLeft(m_step, m_maximum);
}

void DeviceSession::report(bool force)
{
    if (!m_report)
        return;
    // A few reports a second are enough for the eye; a new step always goes.
    const qint64 now = m_clock.elapsed();
    if (!force && m_lastReportMs >= 0 && now - m_lastReportMs < 250)
        return;
    m_lastReportMs = now;
    m_report(ProgressReport{m_step, m_maximum, m_stepText, m_estimate.reading(m_step, m_maximum)});
}

void DeviceSession::setProgressMaximum(int maximum)
{
    m_maximum = maximum;
    if (m_progress)
        m_progress(m_step, m_maximum);
}

void DeviceSession::setProgress(int step)
{
    m_step = step;
    if (m_progress)
        m_progress(m_step, m_maximum);
}

void DeviceSession::completeProgress()
{
    m_maximum = std::max(m_maximum, 1);
    m_step = m_maximum;
    if (m_progress)
        m_progress(m_step, m_maximum);
    if (m_report)
        m_report(ProgressReport{m_step, m_maximum, m_stepText, 0});
}

void DeviceSession::message(const QString &text)
{
    if (m_message)
        m_message(text);
}

bool DeviceSession::cancelled() const
{
    return Flags.CancelRequested.load() || Flags.ShuttingDown.load();
}

DeviceResult DeviceSession::result() const
{
    return DeviceResult{m_channel.status(), m_channel.statusText()};
}

void DeviceSession::releaseLine()
{
    if (!m_channel.port().isOpen())
        return;
    // ReleaseLine ends the modem's work first (a pending message entry,
    // late answers); a line without pass-through does it by itself.
    if (m_channel.passThroughMayBeOn())
        m_channel.ReleaseLine();
    else
        m_channel.EndModemWork();
    m_channel.ClosePort();
}

DeviceResult RunDeviceJob(const DeviceJobOptions &options, const DeviceJob &job,
                          std::function<void(int, int)> progress, std::function<void(const QString &)> message,
                          std::function<void(const ProgressReport &)> report)
{
    TComm port = options.port;
    const auto log = std::make_shared<ExchangeLog>(port.deviceName(), DeviceTypeLogName(options.deviceType));
    SetLastExchangeLog(log);
    port.Log = log.get();
    AtChannel channel(port, options.ui);
    channel.setDeviceType(options.deviceType);
    channel.setDelayUnit(options.delayUnit);
    DeviceSession session(channel, std::move(progress), std::move(message));
    session.setReportCallback(std::move(report));
    const bool progressWas = Flags.ProgressActive.exchange(options.progressActive);

    DeviceResult result;
    try {
        result = job ? job(session) : DeviceResult();
    } catch (const std::exception &e) {
        result = DeviceResult{LinkStatus::PortError, QString::fromLocal8Bit(e.what())};
    } catch (...) {
        result = DeviceResult{LinkStatus::PortError, LangLine(6216, "the device job failed")};
    }
    if (result.ok() && session.cancelled() && channel.status() == LinkStatus::Cancelled)
        result = DeviceResult{LinkStatus::Cancelled, LangLine(6009, "cancelled")};

    session.releaseLine();
    log->finish(result.ok() ? QStringLiteral("ok") : result.text);
    port.Log = nullptr;
    Flags.ProgressActive = progressWas;
    return result;
}

DeviceWorker::DeviceWorker(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<kiro::DeviceResult>();
    qRegisterMetaType<kiro::ProgressReport>();
}

DeviceWorker::~DeviceWorker()
{
    if (!m_thread || m_thread->isFinished())
        return;
    if (isRunning())
        cancel();
    // A job may be waiting for an answer from this thread (a PIN question):
    // keep serving events while it ends.
    const bool onOwnThread = QThread::currentThread() == thread();
    while (!m_thread->wait(QDeadlineTimer(20))) {
        if (onOwnThread)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

bool DeviceWorker::isRunning() const
{
    return m_busy.load();
}

bool DeviceWorker::start(const DeviceJobOptions &options, DeviceJob job)
{
    if (m_busy.exchange(true))
        return false;
    if (m_thread)
        m_thread->wait();   // the last job has emitted finished; its thread is ending
    Flags.CancelRequested = false;
    m_thread.reset(QThread::create([this, options, job = std::move(job)] {
        const DeviceResult result = RunDeviceJob(
            options, job, [this](int step, int maximum) { emit progress(step, maximum); },
            [this](const QString &text) { emit message(text); },
            [this](const ProgressReport &r) { emit report(r); });
        m_busy = false;
        emit finished(result);
    }));
    m_thread->setObjectName(QStringLiteral("device"));
    m_thread->start();
    return true;
}

void DeviceWorker::cancel()
{
    Flags.CancelRequested = true;
}

bool DeviceWorker::wait(int ms)
{
    if (!m_thread)
        return true;
    return m_thread->wait(ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms));
}

} // namespace kiro
