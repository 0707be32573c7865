#pragma once
// The KIRO-A LCD monitor: while a KIRO-A configuration is open, a thread
// polls the module (is a module there, signal level, operator) and hands
// each reading to the window by a queued signal.
//
// One user of the port at a time: the monitor is a PortSharer
// (core/link/portpause.h); anyone else who needs the port on the KIRO-A
// line pauses it first, with ScopedPortPause.

#include "core/link/deviceworker.h"
#include "core/link/identify.h"
#include "core/link/portpause.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace kiro {

struct LcdReading {
    // 0: the module answered both queries; 1: the line was not idle (no
    // module answers); 2: a reply was missing; 3: the port could not be opened.
    quint32 state = 2;
    QByteArray csq;    // raw reply line to "at+csq"
    QByteArray cops;   // raw reply line to "at+cops?"
    QString portError; // state 3: why the port could not be opened
    // Identification, filled when it was read in this cycle.
    bool identified = false;
    QString model;     // "at+gmm"
    QString maker;     // "at+gmi"
    QString revision;  // "at+gmr"
    QString serial;    // "at+gsn"
    QString simId;     // "at^scid", from its seventh character
};

// ---- decoding for the panel (pure) ---------------------------------------------

// The two characters before the first "," of the signal reply as a number
// ("+CSQ: 17,99" gives 17); 0 when they are not a number.
int SignalLevel(const QByteArray &csq);
// The picture of a level: "lcd-sign1.bmp" .. "lcd-sign10.bmp" for 0..31;
// an empty name for 32..99 (no network: the panel shows texts 159 and 160);
// nullopt for any other value (the picture stays as it is).
std::optional<QString> SignalBitmapName(int level);
// The text between the first and the second double quote.
QByteArray OperatorName(const QByteArray &cops);
// The module data of a reading that identified the module (the status page
// and the configuration sheet show it); false, and data untouched, otherwise.
bool TakeIdentification(const LcdReading &r, TDatiModulo &data);

// ---- one cycle ---------------------------------------------------------------

// One polling cycle on a channel: opens the port, tests the line, reads the
// identification when identifyModule is set (and clears it once complete),
// the signal and the operator, closes the port. stop() is the stop test; it
// returns false when stopped part-way (reading then incomplete).
bool LcdMonitorCycle(AtChannel &channel, LcdReading &reading, bool &identifyModule,
                     const std::function<bool()> &stop);
// The cycle's signal and operator queries alone, on an open port whose line
// is known to be idle: csq, cops and state (0, or 2 when a reply was
// missing). False when stopped part-way.
bool LcdSignalQuery(AtChannel &channel, LcdReading &reading, const std::function<bool()> &stop);

// ---- the monitor thread ----------------------------------------------------------

class LcdMonitor : public QObject, public PortSharer
{
    Q_OBJECT
public:
    explicit LcdMonitor(QObject *parent = nullptr);
    ~LcdMonitor() override;   // stops the thread

    // StartLcdMonitor: MonitorRunning := true, thread started on the options' port.
    void start(const DeviceJobOptions &options);
    // StopLcdMonitor: MonitorRunning := false and waits up to limitSeconds
    // (whole seconds) for the thread to end. True when it ended.
    bool stop(int limitSeconds = 10);
    bool isStarted() const override { return m_thread != nullptr; }

    // PauseLcdMonitor / ResumeLcdMonitor. pause() blocks the caller.
    bool pause(int limitSeconds) override;
    void resume() override;
    bool isPaused() const;

    // Tests run the monitor's waits on a shorter clock.
    void setCycleGapMs(int ms) { m_cycleGapMs = ms; }

signals:
    // Queued to the receiver's thread: one per finished cycle.
    void reading(const kiro::LcdReading &reading);

private:
    void loop(DeviceJobOptions options);

    // A QThread, not a bare thread: the serial port needs its event dispatcher.
    std::unique_ptr<QThread> m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_pauseRequest = false;
    bool m_paused = false;
    bool m_ended = true;
    int m_cycleGapMs = 1000;
};

} // namespace kiro

Q_DECLARE_METATYPE(kiro::LcdReading)
