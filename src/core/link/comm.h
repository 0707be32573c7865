#pragma once
// The serial port layer: one port record (TComm) and the operations on it.
// Every byte to and from the module passes through here. The layer knows
// nothing of AT commands or of the module; AtChannel builds on it.
//
// The open port is a QSerialPort created by OpenPort on the calling thread
// and deleted by ClosePort; open, use and close a TComm on one thread (the
// device worker's). ModulePort holds the port chosen in the settings; a
// device job copies it and opens its copy on the worker thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include <QSerialPort>

namespace kiro {

// A fixed input a TComm reads instead of a serial port: the fuzz targets
// and the tests of the line readers replay a module's bytes through it.
// Every byte is there at once (flushing the input drops none: they stand
// for what comes after the command); once the input is used up the line is
// silent at once, or, with failAtEnd, the port counts as failed (an
// adapter pulled), which ends the waiting loops at once too. Writes are
// kept in written, up to 64 KiB.
struct ByteReplay {
    QByteArray input;
    qsizetype pos = 0;
    bool failAtEnd = false;
    QByteArray written;
};
class ExchangeLog;

struct TComm {
    quint32 PortNumber = 1;       // the saved port number (1 = COM1)
    QString PortName;             // the device opened ("/dev/ttyUSB0", "COM7"); empty: made from PortNumber
    quint8 BaudIndex = 6;         // 9600 baud
    quint8 ParityIndex = 0;       // 0 none, 1 odd, 2 even, 3 mark, 4 space
    quint8 DataBitsIndex = 4;     // 0..4 for 4..8 data bits
    quint8 StopBitsIndex = 0;     // 0 one, 1 one and a half, 2 two
    quint8 FlowIndex = 0;         // no flow control
    quint16 InQueueSize = 2048;
    quint16 OutQueueSize = 2048;
    std::unique_ptr<QSerialPort> Handle;   // null while closed
    QString LastError;            // text of the last port error; empty after a successful open
    QString LastOpenDetail;       // why the last open was refused, in plain words (empty when it worked)
    bool Failed = false;          // the device went away or stopped answering the driver while open
    std::shared_ptr<ByteReplay> Replay;   // set: bytes come from here, no port is opened (never copied)
    ExchangeLog *Log = nullptr;   // records every byte written and read (a device job's session); not copied

    TComm() = default;
    TComm(const TComm &other);            // copies the settings, never the open handle
    TComm &operator=(const TComm &other);
    ~TComm();

    bool isOpen() const { return Handle != nullptr || Replay != nullptr; }
    QString deviceName() const;
};

extern TComm ModulePort;

// Sets ModulePort from the settings (the port name or number saved by the port dialog).
void SetupModulePort();

// Baud rate of a table index (0 -> 110 ... 12 -> 256000); 0 for an index beyond the table.
int BaudRateOfIndex(int index);
// The text of a port error code (the low 16 bits select it); every text ends with a blank.
QString CommErrorText(quint32 code);

bool OpenPort(TComm &port);
void ClosePort(TComm &port);
int BytesWaiting(TComm &port);
void FlushInput(TComm &port);
bool WritePort(TComm &port, const QByteArray &data);
QByteArray ReadPort(TComm &port, int count);
// One byte, or empty when nothing came within timeoutMs (or the port failed:
// port.Failed then tells it). Waits on the port, never in a busy loop.
QByteArray ReadCharTimed(TComm &port, int timeoutMs);

// A serial port the system offers, for the port dialog.
struct PortChoice {
    QString name;          // what to open: "/dev/ttyUSB0", "COM3"
    QString description;   // maker, product and serial number when the system knows them
};
// Every port QSerialPortInfo finds (USB adapters included), sorted by name;
// on Windows COM1 to COM4 are always listed.
std::vector<PortChoice> AvailablePorts();

} // namespace kiro
