// Fast against compatible transfers, and fast Load against gammu, on
// kiro-sim --baud 9600 --delay 150 (a modem that takes 150 ms to answer
// each command). For each model and maker: a full configuration is sent and
// loaded back in compatible mode, then in fast mode (which reads back after
// the Send); prints each wall time, the ratio fast / compatible (target at
// most 0.5) and the CPU time over the wall time of the fast runs (target at
// most 5%). For KIRO-A, whose line goes straight to the modem, it also
// times gammu reading the same message store and SIM phone book
// ("getallsms", "getallmemory SM") from the same simulator and prints fast
// Load / gammu (target at most 1.0); without gammu that line says so.
// Fast mode always reads the configuration back after a Send: its Send
// time includes that check.
//
//   bench_fast_transfer [--timeout MS] [--sim PATH] [--delay MS]   (100 ms, ../bin/kiro-sim, 150 ms)
//                       [--log DIR] [--fast-only]
// --log DIR keeps each simulator's exchange log (DIR/kiro-g-motorola.log,
// time-stamped: where a run's time goes); --fast-only skips the compatible
// runs (no ratios).

#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/deviceworker.h"
#include "core/model/image.h"
#include "core/transfer/loadsend.h"

#include "../tests/common/fullimage.h"
#include "benchutil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace kiro;

namespace {

// kiro-sim on a paced line whose modem answers after delayMs.
struct Module : bench::SimProcess {
    bool start(const QString &simPath, const QString &model, const QString &maker, int delayMs,
               const QString &logFile)
    {
        QStringList args{QStringLiteral("--model"), model, QStringLiteral("--maker"), maker,
                         QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--delay"),
                         QString::number(delayMs)};
        if (!logFile.isEmpty())
            args << QStringLiteral("--log") << logFile;
        if (model == QLatin1String("kiro-a"))
            args << QStringLiteral("--firmware") << QStringLiteral("1.12");
        return SimProcess::start(simPath, args);
    }
};

using bench::Timed;

Timed run(const Module &m, int type, int unitMs, const Tag_GlobalBuffer &image, bool load, bool fast)
{
    return bench::TimedTransfer(m.pty, type, unitMs, image, load,
                                [fast](LoadSendRequest &request) { request.options.fast = fast; });
}

bool printPair(const QString &what, const Timed &compatible, const Timed &fast)
{
    const double ratio = fast.wall / compatible.wall;
    std::printf("  %-5s compatible %7.2f s%s, fast %6.2f s%s, fast/compatible %.3f (target <= 0.5) %s; "
                "fast cpu/wall %.2f%% (target <= 5%%) %s\n",
                qPrintable(what), compatible.wall, compatible.ok ? "" : " FAILED", fast.wall, fast.ok ? "" : " FAILED",
                ratio, ratio <= 0.5 ? "MET" : "MISSED", 100.0 * fast.cpu / fast.wall,
                fast.cpu / fast.wall <= 0.05 ? "MET" : "MISSED");
    if (!compatible.ok)
        std::printf("    compatible: %s\n", qPrintable(compatible.failure));
    if (!fast.ok)
        std::printf("    fast: %s\n", qPrintable(fast.failure));
    return compatible.ok && fast.ok;
}

// gammu reading the whole message store and the SIM phone book; wall seconds, -1 on failure.
double timeGammu(const QString &gammu, const QString &pty, const QTemporaryDir &dir)
{
    const QString rc = dir.filePath(QStringLiteral("gammurc"));
    QFile f(rc);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    f.write("[gammu]\ndevice = " + pty.toLocal8Bit() + "\nconnection = at\n");
    f.close();
    QElapsedTimer wall;
    wall.start();
    for (const QStringList &args : {QStringList{QStringLiteral("getallsms")},
                                    QStringList{QStringLiteral("getallmemory"), QStringLiteral("SM")}}) {
        QProcess p;
        p.start(gammu, QStringList{QStringLiteral("-c"), rc} + args);
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::printf("    gammu %s: exit %d: %s\n", qPrintable(args.join(u' ')), p.exitCode(),
                        p.readAllStandardError().left(200).constData());
            return -1;
        }
    }
    return wall.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int unitMs = 100;
    QString simPath;
    bench::ReadBenchArguments(&unitMs, &simPath);
    int delayMs = 150;
    QString logDir;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--delay"))
            delayMs = args.at(i + 1).toInt();
        if (args.at(i) == QLatin1String("--log"))
            logDir = args.at(i + 1);
    }
    const bool fastOnly = args.contains(QStringLiteral("--fast-only"));
    QTemporaryDir dir;
    bool allOk = true;
    // Compatible mode sends its blind commands one delay unit apart; against
    // a modem slower than that the answers pile up and a later exchange
    // takes a stale "OK" for its own (the Send fails). An installer then
    // raises TimeOut above the modem's delay; the bench does the same.
    const int compatibleUnitMs = unitMs > delayMs ? unitMs : delayMs + 50;
    std::printf("Fast against compatible transfers: kiro-sim --baud 9600 --delay %d; delay unit %d ms (fast), "
                "%d ms (compatible)\n",
                delayMs, unitMs, compatibleUnitMs);

    struct Row {
        const char *name, *model, *maker;
        int type;
    };
    const Row rows[] = {
        {"KIRO-A", "kiro-a", "ericsson", DeviceKiroA},
        {"KIRO-G MOTOROLA", "kiro-g", "motorola", DeviceKiroG},
        {"KIRO-I MOTOROLA", "kiro-i", "motorola", DeviceKiroI},
        {"KIRO-I ERICSSON", "kiro-i", "ericsson", DeviceKiroI},
    };
    for (const Row &row : rows) {
        Module m;
        const QString logFile = logDir.isEmpty() ? QString()
                                                 : logDir + u'/' + QString::fromLatin1(row.model) + u'-'
                                                       + QString::fromLatin1(row.maker) + QStringLiteral(".log");
        if (!m.start(simPath, QString::fromLatin1(row.model), QString::fromLatin1(row.maker), delayMs, logFile)) {
            std::fprintf(stderr, "bench: cannot start %s\n", qPrintable(simPath));
            return 1;
        }
        const Tag_GlobalBuffer image = test::FullImage(row.type);
        Tag_GlobalBuffer base;
        ResetImage(base, row.type, 0);
        std::printf("%s\n", row.name);
        std::fflush(stdout);
        if (fastOnly) {
            const Timed sendFast = run(m, row.type, unitMs, image, false, true);
            const Timed loadFast = run(m, row.type, unitMs, base, true, true);
            std::printf("  fast Send %.2f s%s, fast Load %.2f s%s\n", sendFast.wall, sendFast.ok ? "" : " FAILED",
                        loadFast.wall, loadFast.ok ? "" : " FAILED");
            std::fflush(stdout);
            allOk = sendFast.ok && loadFast.ok && allOk;
            continue;
        }
        const Timed sendCompatible = run(m, row.type, compatibleUnitMs, image, false, false);
        const Timed loadCompatible = run(m, row.type, compatibleUnitMs, base, true, false);
        const Timed sendFast = run(m, row.type, unitMs, image, false, true);
        const Timed loadFast = run(m, row.type, unitMs, base, true, true);
        allOk = printPair(QStringLiteral("Send"), sendCompatible, sendFast) && allOk;
        allOk = printPair(QStringLiteral("Load"), loadCompatible, loadFast) && allOk;
        if (row.type == DeviceKiroA) {
            const QString gammu = QStandardPaths::findExecutable(QStringLiteral("gammu"));
            if (gammu.isEmpty()) {
                std::printf("  gammu not installed: fast Load / gammu not measured\n");
            } else {
                const double g = timeGammu(gammu, m.pty, dir);
                if (g <= 0) {
                    std::printf("  gammu failed: fast Load / gammu not measured\n");
                    allOk = false;
                } else {
                    const double ratio = loadFast.wall / g;
                    std::printf("  gammu getallsms + getallmemory SM %.2f s, fast Load %.2f s, fast Load/gammu %.3f "
                                "(target <= 1.0) %s\n",
                                g, loadFast.wall, ratio, ratio <= 1.0 ? "MET" : "MISSED");
                }
            }
        }
        std::fflush(stdout);
    }
    return allOk ? 0 : 1;
}
