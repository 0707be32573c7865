#pragma once
// A pseudo-terminal for the simulated module: the simulator works the
// master side, a program opens the slave path as its serial port.

#include <QString>

namespace kiro::sim {

class Pty
{
public:
    Pty() = default;
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    // Opens the pair in raw mode (no echo, no line editing, 8 bits). The
    // slave side stays open here as well, so that a program may close and
    // reopen the port without the master seeing a hang-up.
    bool open(QString *error);
    void close();
    bool isOpen() const { return m_master >= 0; }
    int master() const { return m_master; }
    QString slavePath() const { return m_path; }
    // Discards what the program has not read yet.
    void flushToSlave();
    // Bytes sent to the program that it has not read yet.
    int pendingToSlave() const;

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};

} // namespace kiro::sim
