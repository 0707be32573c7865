#include "core/link/exchangelog.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

#include <cctype>

namespace kiro {

namespace {

// A new record of incoming bytes starts after a pause this long.
constexpr qint64 PauseMs = 100;

std::mutex globalMutex;
std::shared_ptr<ExchangeLog> lastLog;
QString logFilePath;

QByteArray stamp(qint64 msSinceEpoch, const char *format)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toString(QLatin1String(format)).toLatin1();
}

} // namespace

QByteArray LogSecretMask::apply(const QByteArray &bytes)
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
        // The GPRS password of a record: ";P:" up to the next ";".
        if (m_recent.endsWith(";P:"))
            m_maskingRecordPassword = true;
    }
    return out;
}

ExchangeLog::ExchangeLog(const QString &port, const QString &model)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_header = "# Exchange log of the session started " + stamp(now, "yyyy-MM-dd HH:mm:ss.zzz") + " on "
               + port.toUtf8() + (model.isEmpty() ? QByteArray() : " (" + model.toUtf8() + ")") + "\n"
               + "# > from the program to the module, < from the module to the program\n";
    QString path;
    {
        std::lock_guard lock(globalMutex);
        path = logFilePath;
    }
    if (!path.isEmpty()) {
        m_file = std::make_unique<QFile>(path);
        if (m_file->open(QIODevice::WriteOnly | QIODevice::Append)) {
            m_file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            m_file->write(m_header);
            m_file->flush();
        } else {
            m_file.reset();
        }
    }
}

ExchangeLog::~ExchangeLog()
{
    finish(QString());
}

void ExchangeLog::sent(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    if (m_finished)
        return;
    closeRecordLocked();
    add('>', m_masks[0].apply(bytes));
    closeRecordLocked();   // one write, one record
}

void ExchangeLog::received(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    if (m_finished)
        return;
    if (m_open.direction == '<' && m_lastByte.isValid() && m_lastByte.elapsed() > PauseMs)
        closeRecordLocked();
    const QByteArray masked = m_masks[1].apply(bytes);
    // A line end closes the record: one line of the modem, one record.
    qsizetype start = 0;
    for (qsizetype i = 0; i < masked.size(); ++i) {
        if (masked.at(i) == '\n') {
            add('<', masked.mid(start, i + 1 - start));
            closeRecordLocked();
            start = i + 1;
        }
    }
    if (start < masked.size())
        add('<', masked.mid(start));
    m_lastByte.start();
}

void ExchangeLog::add(char direction, const QByteArray &masked)
{
    if (m_open.direction != direction)
        closeRecordLocked();
    for (qsizetype at = 0; at < masked.size();) {
        if (m_open.bytes.isEmpty()) {
            m_open.at = QDateTime::currentMSecsSinceEpoch();
            m_open.direction = direction;
        }
        const qsizetype take = std::min<qsizetype>(LineBytes - m_open.bytes.size(), masked.size() - at);
        m_open.bytes += masked.mid(at, take);
        at += take;
        if (m_open.bytes.size() >= LineBytes)
            closeRecordLocked();
    }
}

void ExchangeLog::closeRecordLocked()
{
    if (m_open.bytes.isEmpty()) {
        m_open.direction = 0;
        return;
    }
    if (m_file)
        emitLineLocked(format(m_open));
    m_bytes += m_open.bytes.size();
    m_records.push_back(std::move(m_open));
    m_open = Record{0, 0, {}};
    while (m_bytes > MaxBytes && m_records.size() > 1) {
        m_bytes -= m_records.front().bytes.size();
        m_records.pop_front();
        ++m_dropped;
    }
}

void ExchangeLog::emitLineLocked(const QByteArray &line)
{
    if (!m_file)
        return;
    m_file->write(line);
    m_file->flush();
}

QByteArray ExchangeLog::format(const Record &r)
{
    QByteArray text;
    text.reserve(r.bytes.size());
    for (char c : r.bytes)
        text.append(quint8(c) >= 32 && quint8(c) < 127 ? c : '.');
    return stamp(r.at, "HH:mm:ss.zzz") + ' ' + r.direction + ' ' + r.bytes.toHex(' ') + "  |" + text + "|\n";
}

void ExchangeLog::finish(const QString &outcome)
{
    std::lock_guard lock(m_mutex);
    if (m_finished)
        return;
    m_finished = true;
    closeRecordLocked();
    m_footer = "# Session ended " + stamp(QDateTime::currentMSecsSinceEpoch(), "HH:mm:ss.zzz")
               + (outcome.isEmpty() ? QByteArray() : ": " + outcome.toUtf8().replace('\n', ' ').replace('\r', ' '))
               + "\n";
    emitLineLocked(m_footer);
    m_file.reset();
}

QByteArray ExchangeLog::text() const
{
    std::lock_guard lock(m_mutex);
    QByteArray out = m_header;
    if (m_dropped > 0)
        out += "# " + QByteArray::number(m_dropped) + " earlier records left out (the log keeps the last "
               + QByteArray::number(MaxBytes / 1024) + " KiB)\n";
    for (const Record &r : m_records)
        out += format(r);
    if (!m_open.bytes.isEmpty())
        out += format(m_open);
    out += m_footer;
    return out;
}

int ExchangeLog::recordCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_records.size()) + (m_open.bytes.isEmpty() ? 0 : 1);
}

qint64 ExchangeLog::droppedRecords() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

std::shared_ptr<ExchangeLog> LastExchangeLog()
{
    std::lock_guard lock(globalMutex);
    return lastLog;
}

void SetLastExchangeLog(std::shared_ptr<ExchangeLog> log)
{
    std::lock_guard lock(globalMutex);
    lastLog = std::move(log);
}

bool SetExchangeLogFile(const QString &path, QString *error)
{
    if (!path.isEmpty()) {
        QFile f(path);
        const bool existed = f.exists();
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
            if (error)
                *error = f.errorString();
            return false;
        }
        if (!existed)
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    std::lock_guard lock(globalMutex);
    logFilePath = path;
    return true;
}

bool SaveExchangeLog(const QString &path, const QByteArray &text, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace kiro
