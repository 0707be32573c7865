// bench_status: the cost of watching a module's status.
//
// Runs the status poller of a page against kiro-sim (a separate process
// paced at 9600 baud, so its CPU is not counted) for a while and prints:
//  - the CPU time of this process over the watch, as a share of one core
//    (target: under 2 %);
//  - the longest gap between two ticks of a 10-ms timer on the thread that
//    receives the snapshots, which stands for the window thread (target:
//    never more than 100 ms);
//  - how long leaving the page takes (stop request to port closed).
//
// Options: [--seconds N] (default 60) [--model kiro-i|kiro-g] (default
// kiro-g, the faster poll) [--timeout MS] [--sim PATH].

#include "benchutil.h"

#include "core/model/image.h"
#include "core/status/statuspoller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <cstdio>

using namespace kiro;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int unitMs = 100;
    QString simPath;
    bench::ReadBenchArguments(&unitMs, &simPath);
    int seconds = 60;
    QString model = QStringLiteral("kiro-g");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--seconds"))
            seconds = std::max(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--model"))
            model = args.at(++i);
    }
    const int deviceType = model == QLatin1String("kiro-i") ? DeviceKiroI : DeviceKiroG;

    QProcess sim;
    sim.start(simPath, {QStringLiteral("--model"), model, QStringLiteral("--baud"), QStringLiteral("9600")});
    if (!sim.waitForStarted() || !sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "bench_status: kiro-sim did not start (%s)\n", qPrintable(simPath));
        return 1;
    }
    const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed();

    DeviceJobOptions device;
    device.port.PortName = pty;
    device.deviceType = deviceType;
    device.delayUnit = unitMs;
    StatusPoller poller;
    int snapshots = 0;
    int failedPasses = 0;
    QObject::connect(&poller, &StatusPoller::snapshot, [&](const StatusSnapshot &s) {
        ++snapshots;
        if (!s.pollOk)
            ++failedPasses;
    });

    // The window thread: a 10-ms timer whose longest gap is the longest stall.
    QElapsedTimer tick;
    qint64 worstGapMs = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        worstGapMs = std::max(worstGapMs, tick.restart());
    });

    const double cpu0 = bench::CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    poller.start(device, StatusPollOptions());
    tick.start();
    heartbeat.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    heartbeat.stop();
    QElapsedTimer stopClock;
    stopClock.start();
    const bool stopped = poller.stop(10000);
    const qint64 stopMs = stopClock.elapsed();
    const double cpu = bench::CpuSeconds() - cpu0;
    const double elapsed = wall.nsecsElapsed() / 1e9;

    sim.terminate();
    sim.waitForFinished(5000);

    const double share = 100.0 * cpu / elapsed;
    std::printf("status watch, %s, %d s at 9600 baud, delay unit %d ms\n", qPrintable(model), seconds, unitMs);
    std::printf("  snapshots            %d (%d with a failure)\n", snapshots, failedPasses);
    std::printf("  CPU time             %.3f s over %.1f s = %.2f %% of one core (target < 2 %%): %s\n", cpu, elapsed, share,
                share < 2.0 ? "ok" : "OVER");
    std::printf("  window thread stall  longest %lld ms (target <= 100 ms): %s\n", static_cast<long long>(worstGapMs),
                worstGapMs <= 100 ? "ok" : "OVER");
    std::printf("  leaving the page     %lld ms until the port was closed%s\n", static_cast<long long>(stopMs),
                stopped ? "" : " (had to cancel)");
    return snapshots > 0 ? 0 : 1;
}
