#pragma once
// kiro::sim::Simulator: a simulated KIRO-A, KIRO-I or KIRO-G module on a
// pseudo-terminal, running on its own thread.
//
// In a test:
//   kiro::sim::Options o;  o.model = kiro::sim::Model::KiroI;  o.maker = kiro::sim::Maker::Ericsson;
//   kiro::sim::Simulator sim(o);                 // state: SimState::defaults(...)
//   QVERIFY(sim.start());                        // opens the pty, starts the thread
//   open sim.slavePath() as the serial port ...
//   sim.state() / sim.setState(...)              // inspect or seed at any time
//   sim.stop();                                  // also done by the destructor

#include "simfaults.h"
#include "simstate.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class QFile;

namespace kiro::sim {

struct Options
{
    Model model = Model::KiroA;
    Maker maker = Maker::Ericsson;
    int baud = 0;               // pace output bytes as a line of this speed would; 0 = no pacing
    Faults faults;
    Behaviour behaviour;
    QString logFile;            // exchange log (hex and text, one line per burst); empty = none
};

class Module;
class Pty;

// Hides the rest of a PIN-bearing AT command line, and the GPRS password of
// a record (";P:" up to ";"), in the exchange log.
class SecretMask
{
public:
    QByteArray apply(const QByteArray &bytes);

private:
    QByteArray m_recent;
    bool m_masking = false;
    bool m_maskingRecordPassword = false;
};

class Simulator
{
public:
    explicit Simulator(const Options &options);
    Simulator(const Options &options, const SimState &initial);
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    bool start(QString *error = nullptr);
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    // The path a program opens, e.g. /dev/pts/7. Valid after start().
    QString slavePath() const { return m_path; }

    // From the next bytes on, no more faults: the module goes on in the
    // state the faults left it in (a test's "next Load" after a fault).
    void clearFaults() { m_clearFaults = true; }

    SimState state() const;
    void setState(const SimState &state);   // also resets the modem to power-up
    // One line of the control interface (simcontrol.h); the error, or empty when applied.
    QString control(const QByteArray &line);
    int commandCount() const { return m_commands.load(); }
    // The last AT command line the modem took (empty before the first).
    QByteArray lastModemCommand() const;
    bool hungUp() const { return m_hungUp.load(); }
    bool inPassThrough() const { return m_passThrough.load(); }
    // The modem takes a message text: a store or send command came, its
    // Ctrl-Z or ESC did not.
    bool inTextEntry() const { return m_textEntry.load(); }

private:
    void run();
    bool sleepFor(int ms);                  // false when asked to stop
    void writeOut(const QByteArray &bytes);
    void log(char direction, const QByteArray &bytes);
    void hangUp();

    Options m_options;
    mutable std::mutex m_mutex;             // guards m_state and m_module
    SimState m_state;
    std::unique_ptr<Module> m_module;
    std::unique_ptr<Pty> m_pty;
    std::unique_ptr<ByteFaults> m_byteFaults;
    QString m_path;
    std::thread m_thread;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_commands{0};
    std::atomic<bool> m_hungUp{false};
    std::atomic<bool> m_passThrough{false};
    std::atomic<bool> m_textEntry{false};
    std::atomic<bool> m_clearFaults{false};
    QFile *m_log = nullptr;
    SecretMask m_masks[2];                  // from the program, to the program
};

} // namespace kiro::sim
