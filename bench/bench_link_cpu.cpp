// CPU used by the device link while it waits on a slow modem.
//
// Starts kiro-sim (a separate process, so its work is not counted) as a
// KIRO-I module whose replies come 1.5 s late on a paced 9600-baud line,
// then exchanges AT commands with it through the pass-through for 10 s, and
// prints this process's CPU time over the wall time. Waiting on the port
// must cost next to nothing: the target is under 5%.
//
//   bench_link_cpu [path/to/kiro-sim] [seconds]

#include "core/link/atchannel.h"
#include "core/model/image.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <sys/resource.h>

#include <cstdio>

namespace {

double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QString findSimulator(const QStringList &args)
{
    if (args.size() > 1 && QFileInfo(args.at(1)).isExecutable())
        return args.at(1);
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString &candidate : {here.filePath(QStringLiteral("../bin/kiro-sim")), here.filePath(QStringLiteral("kiro-sim"))}) {
        if (QFileInfo(candidate).isExecutable())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return QString();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString simProgram = findSimulator(args);
    const int seconds = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 10;
    if (simProgram.isEmpty()) {
        std::fprintf(stderr, "bench_link_cpu: kiro-sim not found (give its path as the first argument)\n");
        return 1;
    }

    QProcess simulator;
    simulator.start(simProgram, {QStringLiteral("--model"), QStringLiteral("kiro-i"), QStringLiteral("--baud"),
                                 QStringLiteral("9600"), QStringLiteral("--reply-delay"), QStringLiteral("1500")});
    if (!simulator.waitForStarted(5000) || !simulator.waitForReadyRead(5000)) {
        std::fprintf(stderr, "bench_link_cpu: kiro-sim did not start\n");
        return 1;
    }
    const QString path = QString::fromLocal8Bit(simulator.readLine()).trimmed();

    kiro::TComm port;
    port.PortName = path;
    kiro::AtChannel channel(port);
    channel.setDeviceType(kiro::DeviceKiroI);
    channel.setDelayUnit(100);
    if (!channel.EnsurePortOpen()) {
        std::fprintf(stderr, "bench_link_cpu: %s\n", qPrintable(channel.statusText()));
        return 1;
    }

    const double cpu0 = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    int exchanges = 0, answered = 0;
    bool handshake = channel.EnterPassThrough(false);
    while (handshake && wall.elapsed() < seconds * 1000) {
        QByteArray reply;
        if (channel.SendAndGetReply(QByteArrayLiteral("AT+CGMI\r"), reply))
            ++answered;
        ++exchanges;
        // A silent spell as well: a reader waiting out its character time-out.
        channel.ReadCharTimed();
    }
    if (handshake)
        channel.LeavePassThrough();
    const double wallSeconds = double(wall.elapsed()) / 1000.0;
    const double cpuSeconds = processCpuSeconds() - cpu0;
    channel.ClosePort();
    simulator.terminate();
    simulator.waitForFinished(5000);

    if (!handshake) {
        std::fprintf(stderr, "bench_link_cpu: handshake failed: %s\n", qPrintable(channel.statusText()));
        return 1;
    }
    const double ratio = wallSeconds > 0 ? cpuSeconds / wallSeconds : 0;
    std::printf("link CPU while waiting on a slow modem: %.3f s CPU over %.2f s wall = %.2f%% (target < 5%%), "
                "%d exchanges, %d answered\n",
                cpuSeconds, wallSeconds, ratio * 100.0, exchanges, answered);
    return ratio < 0.05 ? 0 : 1;
}
