#pragma once
// Measuring helpers shared by the transfer benches (bench_kiroa_transfer,
// bench_kirogi_transfer): the process CPU time, the bytes each way in a
// kiro-sim log, the command line of a bench, and one timed Load or Send.

#include "core/link/atchannel.h"
#include "core/link/deviceworker.h"
#include "core/transfer/loadsend.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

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

} // namespace kiro::bench
