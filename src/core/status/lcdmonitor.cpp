#include "core/status/lcdmonitor.h"

#include "core/app/settings.h"

#include <QElapsedTimer>
#include <QThread>

#include <chrono>

namespace kiro {

int SignalLevel(const QByteArray &csq)
{
    const qsizetype comma = csq.indexOf(',');
    if (comma < 2)
        return 0;
    bool ok = false;
    const int level = csq.mid(comma - 2, 2).trimmed().toInt(&ok);
    return ok ? level : 0;
}

std::optional<QString> SignalBitmapName(int level)
{
    if (level >= 0 && level <= 27)
        return QStringLiteral("lcd-sign%1.bmp").arg(level / 3 + 1);
    if (level >= 28 && level <= 31)
        return QStringLiteral("lcd-sign10.bmp");
    if (level >= 32 && level <= 99)
        return QString();
    return std::nullopt;
}

bool TakeIdentification(const LcdReading &r, TDatiModulo &data)
{
    if (!r.identified)
        return false;
    data.Costruttore = r.maker;
    data.Modello = r.model;
    data.Revisione = r.revision;
    data.Seriale = r.serial;
    data.IdSim = r.simId;
    return true;
}

QByteArray OperatorName(const QByteArray &cops)
{
    const qsizetype first = cops.indexOf('"');
    if (first < 0)
        return {};
    const qsizetype second = cops.indexOf('"', first + 1);
    if (second < 0)
        return {};
    return cops.mid(first + 1, second - first - 1);
}

namespace {

// Reads lines until accept() takes one, more than limit whole seconds have
// passed, or the stop test holds. The last line read is the result. The
// echo of the command (a KIRO-A modem echoes from power-up) is passed over:
// it would otherwise be taken for the reply.
bool readReply(AtChannel &ch, const QByteArray &command, QByteArray &last, int limitSeconds,
               const std::function<bool(const QByteArray &)> &accept, const std::function<bool()> &stop)
{
    QElapsedTimer clock;
    clock.start();
    last.clear();
    while (true) {
        if (stop())
            return false;
        QByteArray line;
        const bool read = ch.ReadLine(line);
        if (!read && ch.status() == LinkStatus::Cancelled)
            return false;
        if (read && line.trimmed().compare(command, Qt::CaseInsensitive) != 0)
            last = line;
        if (!last.isEmpty() && accept(last))
            return true;
        if (clock.elapsed() / 1000 > limitSeconds)
            return true;
        if (ch.port().Failed)
            return true;
    }
}

} // namespace

bool LcdMonitorCycle(AtChannel &ch, LcdReading &r, bool &identifyModule, const std::function<bool()> &stop)
{
    r = LcdReading{};
    if (!ch.EnsurePortOpen()) {
        r.state = 3;
        r.portError = ch.statusText();
        return true;
    }
    struct Closer {
        AtChannel &ch;
        ~Closer() { ch.ClosePort(); }
    } closer{ch};

    if (!ch.LineQuiet()) {
        r.state = 1;
        return !stop();
    }
    if (stop())
        return false;
    // A modem that answers the bare CRs with the prompt of a message text
    // was left storing a message by a program that was killed: it is
    // cleared before it is asked anything.
    if (HoldsMessagePrompt(ch.heardSinceSend()) && !ch.ClearMessageEntry()) {
        r.state = 1;
        return !stop();
    }

    if (identifyModule) {
        auto ask = [&](const char *command, int longerThan, QString &into) {
            ch.SendLine(command);
            ch.Pause(2);
            QByteArray line;
            const bool going = readReply(ch, command, line, 5, [longerThan](const QByteArray &l) { return l.size() > longerThan; }, stop);
            into = QString::fromLatin1(line.trimmed());
            return going;
        };
        if (!ask("at+gmm", 3, r.model))
            return false;
        if (!r.model.isEmpty()) {
            QString simLine;
            if (!ask("at+gmi", 4, r.maker) || !ask("at+gmr", 3, r.revision) || !ask("at+gsn", 5, r.serial)
                || !ask("at^scid", 6, simLine))
                return false;
            r.simId = TrimBlanks(simLine.mid(6));
            r.identified = true;
            if (!r.simId.isEmpty())
                identifyModule = false;
        }
    }
    if (stop() || !LcdSignalQuery(ch, r, stop))
        return false;
    if (r.state == 2)
        identifyModule = true;
    return !stop();
}

bool LcdSignalQuery(AtChannel &ch, LcdReading &r, const std::function<bool()> &stop)
{
    ch.SendLine("at+csq");
    ch.Pause(3);
    if (!readReply(ch, "at+csq", r.csq, 5, [](const QByteArray &l) { return l.toLower().contains("csq"); }, stop))
        return false;
    ch.Pause(1);
    ch.SendLine("at+cops?");
    ch.Pause(3);
    if (!readReply(ch, "at+cops?", r.cops, 5, [](const QByteArray &l) { return l.toLower().contains("cops"); }, stop))
        return false;
    r.state = (!r.csq.isEmpty() && !r.cops.isEmpty()) ? 0 : 2;
    return true;
}

LcdMonitor::LcdMonitor(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<kiro::LcdReading>();
}

LcdMonitor::~LcdMonitor()
{
    stop(10);
    if (m_thread)
        m_thread->wait();
}

void LcdMonitor::start(const DeviceJobOptions &options)
{
    if (m_thread) {
        stop(10);
        if (m_thread)
            m_thread->wait();
        m_thread.reset();
    }
    Flags.MonitorRunning = true;
    {
        std::lock_guard lock(m_mutex);
        m_ended = false;
        m_paused = false;
        m_pauseRequest = false;
    }
    m_thread.reset(QThread::create([this, options] { loop(options); }));
    m_thread->start();
}

bool LcdMonitor::stop(int limitSeconds)
{
    Flags.MonitorRunning = false;
    if (!m_thread)
        return true;
    m_changed.notify_all();
    std::unique_lock lock(m_mutex);
    const bool ended = m_changed.wait_for(lock, std::chrono::seconds(limitSeconds + 1), [this] { return m_ended; });
    lock.unlock();
    // A thread still in a reply wait ends at its next stop test; it is
    // joined by the next start or the destructor.
    if (ended) {
        m_thread->wait();
        m_thread.reset();
    }
    return ended;
}

bool LcdMonitor::pause(int limitSeconds)
{
    if (!m_thread)
        return true;
    std::unique_lock lock(m_mutex);
    m_pauseRequest = true;
    m_changed.notify_all();
    return m_changed.wait_for(lock, std::chrono::seconds(limitSeconds + 1), [this] { return m_paused || m_ended; });
}

void LcdMonitor::resume()
{
    std::lock_guard lock(m_mutex);
    m_pauseRequest = false;
    m_changed.notify_all();
}

bool LcdMonitor::isPaused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

void LcdMonitor::loop(DeviceJobOptions options)
{
    TComm port = options.port;
    AtChannel channel(port, options.ui);
    channel.setDeviceType(options.deviceType);
    channel.setDelayUnit(options.delayUnit);
    bool identify = Flags.IdentifyModule;
    auto stopTest = [] { return Flags.ShuttingDown || !Flags.MonitorRunning; };

    while (!stopTest()) {
        {
            std::unique_lock lock(m_mutex);
            if (m_pauseRequest) {
                m_paused = true;
                m_changed.notify_all();
                // Holds no port until resumed or stopped.
                m_changed.wait_for(lock, std::chrono::milliseconds(500), [this, &stopTest] { return !m_pauseRequest || stopTest(); });
                continue;
            }
            m_paused = false;
        }
        QElapsedTimer cycle;
        cycle.start();
        LcdReading reading;
        const bool complete = LcdMonitorCycle(channel, reading, identify, stopTest);
        Flags.IdentifyModule = identify;
        if (!complete)
            break;
        if (reading.state == 3)
            Flags.MonitorRunning = false;   // the port cannot be opened: this was the last cycle
        emit this->reading(reading);
        // At least a short gap between cycles, so a silent line is not polled flat out.
        std::unique_lock lock(m_mutex);
        const qint64 left = m_cycleGapMs - cycle.elapsed();
        if (left > 0)
            m_changed.wait_for(lock, std::chrono::milliseconds(left), [this, &stopTest] { return m_pauseRequest || stopTest(); });
    }
    channel.ClosePort();
    std::lock_guard lock(m_mutex);
    m_ended = true;
    m_paused = false;
    m_changed.notify_all();
}

} // namespace kiro
