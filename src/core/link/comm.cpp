#include "core/link/comm.h"

#include "core/app/settings.h"
#include "core/link/exchangelog.h"
#include "core/app/lang.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QThread>

#include <algorithm>
#include <array>

namespace kiro {

TComm ModulePort;

TComm::TComm(const TComm &other)
{
    *this = other;
}

TComm &TComm::operator=(const TComm &other)
{
    if (this == &other)
        return *this;
    PortNumber = other.PortNumber;
    PortName = other.PortName;
    BaudIndex = other.BaudIndex;
    ParityIndex = other.ParityIndex;
    DataBitsIndex = other.DataBitsIndex;
    StopBitsIndex = other.StopBitsIndex;
    FlowIndex = other.FlowIndex;
    InQueueSize = other.InQueueSize;
    OutQueueSize = other.OutQueueSize;
    return *this;
}

TComm::~TComm() = default;

QString TComm::deviceName() const
{
    return PortName.isEmpty() ? DefaultPortName(int(PortNumber)) : PortName;
}

void SetupModulePort()
{
    ModulePort = TComm();
    ModulePort.PortNumber = quint32(std::max(1, Settings.LocalPort));
    ModulePort.PortName = PortInUse.isEmpty() ? SavedPortName(Settings) : PortInUse;
}

int BaudRateOfIndex(int index)
{
    static constexpr std::array<int, 13> rates = {110,   300,   600,   1200,   2400,   4800,  9600,
                                                  14400, 19200, 38400, 56000, 128000, 256000};
    return index >= 0 && index < int(rates.size()) ? rates[size_t(index)] : 0;
}

QString CommErrorText(quint32 code)
{
    switch (code & 0xFFFF) {
    case 1: return QStringLiteral("Receive Queue overflow ");
    case 2: return QStringLiteral("Receive Overrun Error ");
    case 4: return QStringLiteral("Receive Parity Error ");
    case 8: return QStringLiteral("Receive Framing error ");
    case 16: return QStringLiteral("Break Detected ");
    case 256: return QStringLiteral("TX Queue is full ");
    case 512: return QStringLiteral("LPTx Timeout ");
    case 1024: return QStringLiteral("LPTx I/O Error ");
    case 2048: return QStringLiteral("LPTx Device not selected ");
    case 4096: return QStringLiteral("LPTx Out-Of-Paper ");
    case 32768: return QStringLiteral("Requested mode unsupported ");
    default: return QStringLiteral("General error %1 ").arg(code & 0xFFFF);
    }
}

namespace {

// Why an open was refused, in words the user can act on.
QString openRefusalDetail(const QString &name, QSerialPort::SerialPortError error, const QString &systemText)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return LangLine(6207, "the port %1 does not exist (adapter unplugged?)").arg(name);
    case QSerialPort::PermissionError:
        if (systemText.contains(QLatin1String("lock"), Qt::CaseInsensitive))
            return LangLine(6208, "the port %1 is locked by another program or by a stale lock file "
                                  "(kiro-cli doctor --port %1 checks it)").arg(name);
#ifdef Q_OS_LINUX
        return LangLine(6209, "no permission to use %1: the user must be in the 'dialout' group "
                              "(kiro-cli doctor --port %1 checks it)").arg(name);
#else
        return LangLine(6210, "the port %1 is in use by another program or access is denied").arg(name);
#endif
    case QSerialPort::OpenError:
    case QSerialPort::ResourceError:
#ifdef Q_OS_LINUX
        return LangLine(6211, "the port %1 is held by another program (ModemManager often probes USB "
                              "adapters; kiro-cli doctor --port %1 checks it): %2").arg(name, systemText);
#else
        return LangLine(6212, "the port %1 is held by another program: %2").arg(name, systemText);
#endif
    default:
        return LangLine(6213, "the port %1 could not be opened: %2").arg(name, systemText);
    }
}

bool applyLineSettings(QSerialPort &sp, const TComm &port)
{
    const int baud = BaudRateOfIndex(port.BaudIndex);
    if (baud > 0 && !sp.setBaudRate(baud))
        return false;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    switch (port.ParityIndex) {
    case 1: parity = QSerialPort::OddParity; break;
    case 2: parity = QSerialPort::EvenParity; break;
    case 3: parity = QSerialPort::MarkParity; break;
    case 4: parity = QSerialPort::SpaceParity; break;
    default: break;
    }
    if (!sp.setParity(parity))
        return false;
    const int bits = 4 + std::min<int>(port.DataBitsIndex, 4);
    if (bits >= 5 && !sp.setDataBits(QSerialPort::DataBits(bits)))
        return false;
    QSerialPort::StopBits stop = QSerialPort::OneStop;
    if (port.StopBitsIndex == 1)
        stop = QSerialPort::OneAndHalfStop;
    else if (port.StopBitsIndex == 2)
        stop = QSerialPort::TwoStop;
    if (!sp.setStopBits(stop))
        return false;
    return sp.setFlowControl(QSerialPort::NoFlowControl);
}

// A failure that means the device is gone (unplugged adapter, closed pseudo-terminal).
bool isDeviceLost(QSerialPort::SerialPortError e)
{
    return e == QSerialPort::ResourceError || e == QSerialPort::ReadError || e == QSerialPort::WriteError
        || e == QSerialPort::NotOpenError || e == QSerialPort::DeviceNotFoundError;
}

void noteDeviceLost(TComm &port)
{
    port.Failed = true;
    port.LastError = QStringLiteral("General error %1 ").arg(int(port.Handle->error()));
}

// The replayed input: the next count bytes, and the failure at its end.
QByteArray replayRead(TComm &port, qsizetype count)
{
    ByteReplay &r = *port.Replay;
    const QByteArray data = r.input.mid(r.pos, count);
    r.pos += data.size();
    if (data.isEmpty() && r.failAtEnd) {
        port.Failed = true;
        port.LastError = CommErrorText(6);
    }
    return data;
}

} // namespace

bool OpenPort(TComm &port)
{
    ClosePort(port);
    port.LastError.clear();
    port.LastOpenDetail.clear();
    port.Failed = false;

    const QString name = port.deviceName();
    auto sp = std::make_unique<QSerialPort>();
    sp->setPortName(name);
    // A chattering line must not grow the input without end: beyond this the
    // driver keeps (and drops) what nobody reads. The readers take a byte at
    // a time and every reply is far smaller.
    sp->setReadBufferSize(1024 * 1024);
    if (!sp->open(QIODevice::ReadWrite)) {
        port.LastError = QStringLiteral("Device identifier is invalid or unsupported");
        port.LastOpenDetail = openRefusalDetail(name, sp->error(), sp->errorString());
        return false;
    }
    if (!applyLineSettings(*sp, port)) {
        // A port whose line settings did not take is closed, never left half-open.
        port.LastError = QStringLiteral("General error %1 ").arg(int(sp->error()));
        port.LastOpenDetail = LangLine(6214, "the line settings of %1 could not be applied: %2")
                                  .arg(name, sp->errorString());
        sp->close();
        return false;
    }
    // DTR stays low: the module reads a raised DTR as a request of its own.
    // Pseudo-terminals have no modem lines, so a refusal here is not a failure.
    sp->setDataTerminalReady(false);
    sp->clearError();
    port.Handle = std::move(sp);
    return true;
}

void ClosePort(TComm &port)
{
    if (!port.Handle)
        return;
    port.Handle->close();
    port.Handle.reset();
}

int BytesWaiting(TComm &port)
{
    if (port.Replay && !port.Failed)
        return int(std::min<qint64>(port.Replay->input.size() - port.Replay->pos, 0x7FFFFFFF));
    if (!port.Handle || port.Failed)
        return 0;
    if (port.Handle->bytesAvailable() == 0) {
        // Pick up what the driver holds without waiting.
        if (!port.Handle->waitForReadyRead(0) && isDeviceLost(port.Handle->error())) {
            noteDeviceLost(port);
            return 0;
        }
    }
    return int(std::min<qint64>(port.Handle->bytesAvailable(), 0x7FFFFFFF));
}

void FlushInput(TComm &port)
{
    if (!port.Handle || port.Failed)   // a replay keeps its input
        return;
    port.Handle->clear(QSerialPort::Input);
    int waiting = BytesWaiting(port);
    while (waiting > 0) {
        ReadPort(port, waiting);
        waiting = BytesWaiting(port);
    }
}

bool WritePort(TComm &port, const QByteArray &data)
{
    if (port.Replay && !port.Failed) {
        QByteArray &w = port.Replay->written;
        w += data.left(std::max<qsizetype>(0, 64 * 1024 - w.size()));
        return true;
    }
    if (!port.Handle || port.Failed) {
        port.LastError = CommErrorText(6);
        return false;
    }
    if (port.Log)
        port.Log->sent(data);
    if (port.Handle->write(data) != data.size()) {
        noteDeviceLost(port);
        return false;
    }
    // A 9600-baud line moves about one byte per millisecond; allow for that and a margin.
    const int allowMs = 2000 + int(data.size()) * 2;
    QElapsedTimer clock;
    clock.start();
    while (port.Handle->bytesToWrite() > 0) {
        const int left = allowMs - int(clock.elapsed());
        if (left <= 0 || !port.Handle->waitForBytesWritten(left)) {
            if (port.Handle->bytesToWrite() == 0)
                break;
            if (isDeviceLost(port.Handle->error()) || clock.elapsed() >= allowMs) {
                noteDeviceLost(port);
                return false;
            }
        }
    }
    return true;
}

QByteArray ReadPort(TComm &port, int count)
{
    if (port.Replay && !port.Failed && count > 0)
        return replayRead(port, count);
    if (!port.Handle || count <= 0)
        return {};
    QByteArray data = port.Handle->read(count);
    if (port.Log)
        port.Log->received(data);
    if (data.isEmpty() && isDeviceLost(port.Handle->error()))
        noteDeviceLost(port);
    return data;
}

QByteArray ReadCharTimed(TComm &port, int timeoutMs)
{
    if (port.Replay && !port.Failed)
        return replayRead(port, 1);
    QElapsedTimer clock;
    clock.start();
    if (!port.Handle || port.Failed) {
        // A closed port waits the full time and yields nothing.
        if (!port.Failed && timeoutMs > 0)
            QThread::msleep(ulong(timeoutMs));
        return {};
    }
    QSerialPort &sp = *port.Handle;
    for (;;) {
        if (sp.bytesAvailable() > 0) {
            QByteArray c = sp.read(1);
            if (port.Log)
                port.Log->received(c);
            return c;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return {};
        const qint64 before = clock.elapsed();
        if (sp.waitForReadyRead(int(left)))
            continue;
        if (isDeviceLost(sp.error())) {
            noteDeviceLost(port);
            return {};
        }
        sp.clearError();
        // The wait came back early without data or error: do not spin on it.
        if (clock.elapsed() == before)
            QThread::msleep(1);
    }
}

std::vector<PortChoice> AvailablePorts()
{
    std::vector<PortChoice> list;
#ifdef Q_OS_UNIX
    // Stable names of USB adapters, found again after re-plugging.
    QHash<QString, QString> byId;
    const QDir idDir(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo &fi : idDir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        byId.insert(fi.canonicalFilePath(), fi.absoluteFilePath());
#endif
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        PortChoice c;
#ifdef Q_OS_WIN
        c.name = info.portName();
#else
        c.name = info.systemLocation();
#endif
        QStringList parts;
        if (!info.description().isEmpty())
            parts << info.description();
        if (!info.manufacturer().isEmpty() && !info.description().contains(info.manufacturer()))
            parts << info.manufacturer();
        if (!info.serialNumber().isEmpty())
            parts << QStringLiteral("S/N %1").arg(info.serialNumber());
#ifdef Q_OS_UNIX
        const QString stable = byId.value(QFileInfo(c.name).canonicalFilePath());
        if (!stable.isEmpty())
            parts << stable;
#endif
        c.description = parts.join(QStringLiteral(", "));
        list.push_back(c);
    }
#ifdef Q_OS_WIN
    for (int n = 1; n <= 4; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        if (std::none_of(list.begin(), list.end(), [&](const PortChoice &c) { return c.name == name; }))
            list.push_back({name, QString()});
    }
#endif
    std::sort(list.begin(), list.end(), [](const PortChoice &a, const PortChoice &b) {
        if (a.name.size() != b.name.size() && a.name.left(3) == b.name.left(3))
            return a.name.size() < b.name.size();
        return a.name < b.name;
    });
    return list;
}

} // namespace kiro
