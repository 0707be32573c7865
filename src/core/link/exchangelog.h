#pragma once
// The exchange log: what went over the line in a device session, for
// support. Every byte the port layer writes or reads is recorded, in
// records of one direction (a write, or what came up to a line end or a
// pause), each with its time, its bytes in hex and as text:
//
//     # Exchange log of the session started 2026-12-15 23:50:01.120 on /dev/ttyUSB0 (KIRO-G)
//     # > from the program to the module, < from the module to the program
//     23:50:01.342 > 41 54 2b 43 50 49 4e 3d 2a 2a 2a 2a 0d  |AT+CPIN=****.|
//     23:50:01.410 < 0d 0a 4f 4b 0d 0a  |..OK..|
//
// Secrets never enter it: the rest of a PIN-bearing command line
// (+CPIN=, +CLCK=, +CPWD=) and the GPRS password of a record (";P:" up to
// the next ";") are recorded as "*", in both directions (the modem echoes).
// The log keeps the last MaxBytes bytes of a session; earlier records are
// dropped and counted.
//
// Each device job (RunDeviceJob, DeviceWorker) starts a new log and makes
// it the last one; LastExchangeLog() gives it to the window that shows it.
// SetExchangeLogFile makes every later session also append its records to
// a file as they complete (kiro-cli --log).

#include <QByteArray>
#include <QString>

#include <QElapsedTimer>

#include <deque>
#include <memory>
#include <mutex>

class QFile;

namespace kiro {

// Hides secrets in a stream of bytes of one direction (state kept between calls).
class LogSecretMask
{
public:
    QByteArray apply(const QByteArray &bytes);

private:
    QByteArray m_recent;
    bool m_masking = false;
    bool m_maskingRecordPassword = false;
};

class ExchangeLog
{
public:
    static constexpr qint64 MaxBytes = 512 * 1024;   // bytes kept per session
    static constexpr int LineBytes = 64;             // bytes shown on one line at most

    // port: the device name; model: the device type's name ("KIRO-G").
    ExchangeLog(const QString &port, const QString &model);
    ~ExchangeLog();
    ExchangeLog(const ExchangeLog &) = delete;
    ExchangeLog &operator=(const ExchangeLog &) = delete;

    void sent(const QByteArray &bytes);
    void received(const QByteArray &bytes);
    // Closes the session: the record under way is completed, a last line
    // says when and how the session ended.
    void finish(const QString &outcome);

    // The whole log as text (the same lines a log file gets).
    QByteArray text() const;
    // Records kept and dropped, for tests and the window.
    int recordCount() const;
    qint64 droppedRecords() const;

private:
    struct Record {
        qint64 at;        // ms since the epoch
        char direction;   // '>' or '<'
        QByteArray bytes;
    };
    void add(char direction, const QByteArray &masked);
    void closeRecordLocked();
    void emitLineLocked(const QByteArray &line);
    static QByteArray format(const Record &r);

    mutable std::mutex m_mutex;
    QByteArray m_header;
    QByteArray m_footer;
    std::deque<Record> m_records;
    Record m_open{0, 0, {}};
    QElapsedTimer m_lastByte;
    qint64 m_bytes = 0;
    qint64 m_dropped = 0;
    LogSecretMask m_masks[2];   // from the program, to the program
    std::unique_ptr<QFile> m_file;
    bool m_finished = false;
};

// The log of the device session running now, or of the last one ended;
// null before the first.
std::shared_ptr<ExchangeLog> LastExchangeLog();
void SetLastExchangeLog(std::shared_ptr<ExchangeLog> log);

// Every session started from now on also appends its lines to path as it
// goes (created with owner-only access). Empty path: none. False (with
// *error) when the file cannot be opened for appending.
bool SetExchangeLogFile(const QString &path, QString *error = nullptr);

// Writes text to path in one piece (a temporary file renamed over it).
bool SaveExchangeLog(const QString &path, const QByteArray &text, QString *error = nullptr);

} // namespace kiro
