#pragma once
// Measuring helpers shared by the transfer benches (bench_kiroa_transfer,
// bench_kirogi_transfer): the process CPU time, the bytes each way in a
// kiro-sim log, the command line of a bench, and one timed Load or Send.

#include "core/link/atchannel.h"
#include "core/link/deviceworker.h"
#include "core/app/settings.h"
#include "core/model/image.h"
#include "core/transfer/loadsend.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

#include <sys/resource.h>

namespace kiro::bench {

// CPU time (user + system) of this process so far, in seconds. Use: take it
// before and after the part measured and subtract.
inline double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Bytes each way in the simulator's log (kiro-sim --log PATH): first = to
// the module, second = from it. Use: read it before and after a phase and
// subtract; {0, 0} when the log cannot be read.
inline std::pair<qint64, qint64> LoggedBytes(const QString &path)
{
    QFile f(path);
    qint64 in = 0, out = 0;
    if (!f.open(QIODevice::ReadOnly))
        return {0, 0};
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.size() < 16)
            continue;
        const char dir = line.at(13);
        const qsizetype end = line.indexOf("  |", 15);
        const qint64 n = QByteArray::fromHex(line.mid(15, end - 15).replace(' ', "")).size();
        (dir == '>' ? in : out) += n;
    }
    return {in, out};
}

// The options every transfer bench takes: [--timeout MS] [--sim PATH]. Use:
// call once after the QCoreApplication is made; *unitMs defaults to 100 (and
// stays 100 for a value that is not positive), *simPath to ../bin/kiro-sim
// beside the bench program.
inline void ReadBenchArguments(int *unitMs, QString *simPath)
{
    *unitMs = 100;
    *simPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/kiro-sim");
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--timeout"))
            *unitMs = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--sim"))
            *simPath = args.at(++i);
    }
    if (*unitMs <= 0)
        *unitMs = 100;
}

// One measured Load or Send: the floor terms the bench sets (pauses in delay
// units and fixed milliseconds, silences of one character time-out each),
// and what MeasureLoadSend fills in.
struct Phase {
    explicit Phase(const QString &n) : name(n) {}
    QString name;
    double wall = 0, cpu = 0;
    int pauseUnits = 0, fixedMs = 0, silences = 0;
    qint64 bytesToModule = 0, bytesFromModule = 0;
    bool ok = false;
    QString failure;
};

// Runs LoadModule (load) or SendModule as one device job with options and
// request, and fills p with the wall and CPU time, the outcome and the bytes
// each way taken from the simulator's log. Use: set p's floor terms, call
// this, then print p.
inline void MeasureLoadSend(Phase &p, const DeviceJobOptions &options, const LoadSendRequest &request,
                            const QString &log, bool load)
{
    const auto before = LoggedBytes(log);
    PresetLoadSendUi ui(LoadSendAnswer::No);
    LoadSendResult r;
    const double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    RunDeviceJob(options, [&](DeviceSession &s) {
        r = load ? LoadModule(s, request, ui) : SendModule(s, request, ui);
        return DeviceResult();
    });
    p.wall = wall.nsecsElapsed() / 1e9;
    p.cpu = CpuSeconds() - cpu0;
    p.ok = r.ok;
    p.failure = r.failureLine();
    AtChannel::SleepMs(300);   // the log catches up
    const auto after = LoggedBytes(log);
    p.bytesToModule = after.first - before.first;
    p.bytesFromModule = after.second - before.second;
}

// A kiro-sim process and the pseudo-terminal it plays the module on. Use:
//   SimProcess m;  if (!m.start(simPath, {"--model", "kiro-i", ...})) fail;  ... m.pty ...
// The destructor stops it.
struct SimProcess {
    QProcess process;
    QString pty;
    bool start(const QString &simPath, const QStringList &args)
    {
        process.start(simPath, args);
        if (!process.waitForStarted(10000))
            return false;
        while (!process.canReadLine() && process.waitForReadyRead(5000)) {
        }
        pty = QString::fromLocal8Bit(process.readLine()).trimmed();
        return !pty.isEmpty();
    }
    ~SimProcess()
    {
        process.terminate();
        process.waitForFinished(10000);
    }
};

// One Load or Send on pty, timed: wall and CPU seconds, whether it worked
// and its summary line. adjust (may be empty) changes the request first
// (fast mode, changes only). A KIRO-A module counts as seen by the LCD panel.
struct Timed {
    double wall = 0, cpu = 0;
    bool ok = false;
    QString failure;   // the failure line
    QString summary;
};
inline Timed TimedTransfer(const QString &pty, int type, int unitMs, const Tag_GlobalBuffer &image, bool load,
                           const std::function<void(LoadSendRequest &)> &adjust = {})
{
    DeviceJobOptions options;
    options.port.PortName = pty;
    options.deviceType = type;
    options.delayUnit = unitMs;
    options.progressActive = true;
    LoadSendRequest request;
    request.tipoCentrale = type;
    request.customer.TipoCentrale = quint8(type);
    request.customer.Rel_firmware = type == DeviceKiroA ? "1.12" : type == DeviceKiroG ? "2.10" : "1.00";
    request.image = image;
    request.conditionCount = CountConditions(image);
    if (adjust)
        adjust(request);
    if (type == DeviceKiroA)
        Flags.ModuleOnline = true;   // what the LCD panel would have seen
    PresetLoadSendUi ui(LoadSendAnswer::No);
    LoadSendResult r;
    Timed t;
    const double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    RunDeviceJob(options, [&](DeviceSession &s) {
        r = load ? LoadModule(s, request, ui) : SendModule(s, request, ui);
        return DeviceResult();
    });
    t.wall = wall.nsecsElapsed() / 1e9;
    t.cpu = CpuSeconds() - cpu0;
    t.ok = r.ok;
    t.failure = r.failureLine();
    t.summary = r.summary();
    return t;
}

} // namespace kiro::bench
