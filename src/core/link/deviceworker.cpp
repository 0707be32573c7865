#include "core/link/deviceworker.h"

#include "core/app/settings.h"
#include "core/model/image.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <exception>

namespace kiro {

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
}

void DeviceSession::stepOnce()
{
    ++m_step;
    if (m_progress)
        m_progress(m_step, m_maximum);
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

DeviceResult RunDeviceJob(const DeviceJobOptions &options, const DeviceJob &job,
                          std::function<void(int, int)> progress, std::function<void(const QString &)> message)
{
    TComm port = options.port;
    AtChannel channel(port, options.ui);
    channel.setDeviceType(options.deviceType);
    channel.setDelayUnit(options.delayUnit);
    DeviceSession session(channel, std::move(progress), std::move(message));
    const bool progressWas = Flags.ProgressActive.exchange(options.progressActive);

    DeviceResult result;
    try {
        result = job ? job(session) : DeviceResult();
    } catch (const std::exception &e) {
        result = DeviceResult{LinkStatus::PortError, QString::fromLocal8Bit(e.what())};
    } catch (...) {
        result = DeviceResult{LinkStatus::PortError, QStringLiteral("the device job failed")};
    }
    if (result.ok() && session.cancelled() && channel.status() == LinkStatus::Cancelled)
        result = DeviceResult{LinkStatus::Cancelled, QStringLiteral("cancelled")};

    if (port.isOpen()) {
        if (channel.passThroughMayBeOn())
            channel.ReleaseLine();
        channel.ClosePort();
    }
    Flags.ProgressActive = progressWas;
    return result;
}

DeviceWorker::DeviceWorker(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<kiro::DeviceResult>();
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
            [this](const QString &text) { emit message(text); });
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
