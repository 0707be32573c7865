#include "simulator.h"

#include "simcontrol.h"
#include "simmodule.h"
#include "simpty.h"

#include <QDateTime>
#include <QFile>

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace kiro::sim {

namespace {

qint64 nowNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

} // namespace

QByteArray SecretMask::apply(const QByteArray &bytes)
{
    QByteArray out = bytes;
    for (char &c : out) {
        const char upper = char(std::toupper(quint8(c)));
        if (c == '\r' || c == '\n' || c == 26) {
            m_masking = false;
            m_maskingRecordPassword = false;
            m_recent.clear();
            continue;
        }
        if (m_maskingRecordPassword && c == ';')
            m_maskingRecordPassword = false;
        if (m_masking || m_maskingRecordPassword) {
            c = '*';
            continue;
        }
        m_recent = (m_recent + upper).right(6);
        if (m_recent.endsWith("+CPIN=") || m_recent.endsWith("+CLCK=") || m_recent.endsWith("+CPWD="))
            m_masking = true;
        // The GPRS password in a KIRO-G R record: ";P:" up to the next ";".
        if (m_recent.endsWith(";P:"))
            m_maskingRecordPassword = true;
    }
    return out;
}

Simulator::Simulator(const Options &options)
    : Simulator(options, SimState::defaults(options.model, options.maker))
{
}

Simulator::Simulator(const Options &options, const SimState &initial)
    : m_options(options), m_state(initial)
{
    m_state.model = options.model;
    m_state.maker = options.maker;
    m_module = std::make_unique<Module>(m_state, m_options.faults, m_options.behaviour);
}

Simulator::~Simulator()
{
    stop();
}

bool Simulator::start(QString *error)
{
    if (m_thread.joinable())
        return true;
    m_pty = std::make_unique<Pty>();
    if (!m_pty->open(error))
        return false;
    m_path = m_pty->slavePath();
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error)
            *error = QStringLiteral("cannot create the wake-up pipe");
        m_pty.reset();
        return false;
    }
    if (!m_options.logFile.isEmpty()) {
        m_log = new QFile(m_options.logFile);
        if (!m_log->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            if (error)
                *error = QStringLiteral("cannot open the log file %1").arg(m_options.logFile);
            delete m_log;
            m_log = nullptr;
            m_pty.reset();
            ::close(m_wake[0]);
            ::close(m_wake[1]);
            m_wake[0] = m_wake[1] = -1;
            return false;
        }
    }
    m_byteFaults = std::make_unique<ByteFaults>(m_options.faults);
    m_stop = false;
    m_hungUp = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void Simulator::stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        const char c = 'x';
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
        m_thread.join();
    }
    m_pty.reset();
    for (int &fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    if (m_log) {
        m_log->close();
        delete m_log;
        m_log = nullptr;
    }
}

SimState Simulator::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void Simulator::setState(const SimState &state)
{
    std::lock_guard lock(m_mutex);
    m_state = state;
    m_state.model = m_options.model;
    m_state.maker = m_options.maker;
    m_module = std::make_unique<Module>(m_state, m_options.faults, m_options.behaviour);
}

QString Simulator::control(const QByteArray &line)
{
    std::lock_guard lock(m_mutex);
    const ControlOutcome outcome = ApplyControlLine(m_state, line);
    if (outcome.countersSet)
        m_module->restartCounterClock();
    return outcome.error;
}

bool Simulator::sleepFor(int ms)
{
    const qint64 end = nowNs() + qint64(ms) * 1000000LL;
    while (!m_stop) {
        const qint64 left = end - nowNs();
        if (left <= 0)
            return true;
        struct pollfd p = {m_wake[0], POLLIN, 0};
        ::poll(&p, 1, int((left + 999999) / 1000000));
    }
    return false;
}

void Simulator::log(char direction, const QByteArray &bytes)
{
    if (!m_log || bytes.isEmpty())
        return;
    if (direction == '!') {
        // Fault events: "hh:mm:ss.zzz ! what happened".
        m_log->write(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1() + " ! " + bytes + '\n');
        m_log->flush();
        return;
    }
    // "hh:mm:ss.zzz > 41 54 0d  |AT.|": > from the program, < to the program.
    // PINs and PUKs (the rest of a +CPIN=, +CLCK= or +CPWD= line) and the
    // GPRS password of a record are written as "*", so that a log can be
    // handed on.
    const QByteArray shown = m_masks[direction == '>' ? 0 : 1].apply(bytes);
    QByteArray text;
    for (char c : shown)
        text.append(quint8(c) >= 32 && quint8(c) < 127 ? c : '.');
    const QByteArray line = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1() + ' ' + direction + ' '
                            + shown.toHex(' ') + "  |" + text + "|\n";
    m_log->write(line);
    m_log->flush();
}

void Simulator::writeOut(const QByteArray &raw)
{
    const QByteArray bytes = m_byteFaults->apply(raw);
    log('<', bytes);
    // At 8N1 a byte takes ten bit times.
    const qint64 byteNs = m_options.baud > 0 ? 10LL * 1000000000LL / m_options.baud : 0;
    qint64 next = nowNs();
    int pos = 0;
    int stalledMs = 0;
    while (pos < bytes.size() && !m_stop && m_pty && m_pty->isOpen()) {
        int count = int(bytes.size()) - pos;
        if (byteNs > 0) {
            const qint64 wait = next - nowNs();
            if (wait > 0) {
                struct timespec ts = {time_t(wait / 1000000000LL), long(wait % 1000000000LL)};
                nanosleep(&ts, nullptr);
            }
            count = 1;
        }
        const ssize_t n = ::write(m_pty->master(), bytes.constData() + pos, size_t(count));
        if (n > 0) {
            pos += int(n);
            next += byteNs * n;
            stalledMs = 0;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        // The program does not read: wait for room, give up after 2 s.
        struct pollfd p[2] = {{m_pty->master(), POLLOUT, 0}, {m_wake[0], POLLIN, 0}};
        ::poll(p, 2, 100);
        stalledMs += 100;
        if (stalledMs >= 2000) {
            m_pty->flushToSlave();
            stalledMs = 0;
        }
    }
}

void Simulator::hangUp()
{
    // The last answer reaches the program first: wait (at most 2 s) until it
    // has been read, since closing the master discards what is still queued.
    // Bytes written reach the slave's queue a moment later, hence the first pause.
    sleepFor(50);
    for (int waited = 0; waited < 2000 && m_pty->pendingToSlave() > 0 && !m_stop; waited += 10)
        sleepFor(10);
    log('!', "line closed");
    // Marked before the close: whoever sees the line gone also sees the mark.
    m_hungUp = true;
    m_pty->close();
}

QByteArray Simulator::lastModemCommand() const
{
    std::lock_guard lock(m_mutex);
    return m_module ? m_module->lastModemCommand() : QByteArray();
}

void Simulator::run()
{
    char buf[4096];
    while (!m_stop) {
        struct pollfd p[2] = {{m_pty->isOpen() ? m_pty->master() : -1, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const int rc = ::poll(p, 2, -1);
        if (rc < 0 && errno != EINTR)
            break;
        if (m_stop)
            break;
        if (p[1].revents & POLLIN) {
            char drain[16];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        if (!m_pty->isOpen())
            continue;
        if (p[0].revents & (POLLHUP | POLLERR)) {
            // Only when the slave is closed everywhere; we hold it, so rare.
            sleepFor(20);
            continue;
        }
        if (!(p[0].revents & POLLIN))
            continue;
        const ssize_t n = ::read(m_pty->master(), buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                sleepFor(20);
            continue;
        }
        const QByteArray in(buf, int(n));
        log('>', in);
        QList<OutChunk> out;
        QByteArrayList events;
        bool hangup = false;
        if (m_clearFaults.exchange(false)) {
            std::lock_guard lock(m_mutex);
            m_options.faults = Faults();
            m_module->setFaults(m_options.faults);
            m_byteFaults = std::make_unique<ByteFaults>(m_options.faults);
        }
        {
            std::lock_guard lock(m_mutex);
            m_module->feed(in, out);
            m_commands = m_module->commands();
            m_passThrough = m_module->passThrough();
            m_textEntry = m_module->inTextEntry();
            hangup = m_module->hangupDue();
            events = m_module->takeEvents();
        }
        for (const QByteArray &e : events)
            log('!', e);
        // Echo comes byte by byte: write each run of echo in one go.
        QList<OutChunk> merged;
        for (const OutChunk &chunk : out) {
            if (!merged.isEmpty() && !chunk.reply && !merged.last().reply)
                merged.last().bytes += chunk.bytes;
            else
                merged.append(chunk);
        }
        for (const OutChunk &chunk : merged) {
            const int delay = !chunk.reply ? 0
                              : m_options.faults.delayMs
                                    + (chunk.bytes.endsWith("> ") ? m_options.faults.promptDelayMs : 0);
            if (delay > 0 && !sleepFor(delay))
                break;
            writeOut(chunk.bytes);
        }
        if (hangup)
            hangUp();
    }
}

} // namespace kiro::sim
