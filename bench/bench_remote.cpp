// Remote programming: how long a run of 5 messages takes with the delay
// unit given (default 100 ms, a pause of 10 s after each message), against
// the simulated module in this process (no reply delay).
//
//   bench_remote [--timeout MS] [--lines N]
//
// Prints the time of the run, the time of the same run without pauses (the
// module's handshake, the modem's identification and its answers), and two
// ratios:
//   pauses   = run / (N x unit x 100)              at least 1.00
//   overhead = run / (N x unit x 100 + no-pause run)  about 1.00 (the pauses add nothing else)

#include "core/link/deviceworker.h"
#include "core/model/image.h"
#include "core/remote/remotesend.h"

#include "simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace kiro;

namespace {

double timedRun(int unitMs, const RemoteSendRequest &request, RemoteSendResult *result)
{
    sim::Options o;
    o.model = sim::Model::KiroI;
    o.maker = sim::Maker::Motorola;
    sim::Simulator local(o);
    if (!local.start())
        return -1;
    DeviceJobOptions options;
    options.port.PortName = local.slavePath();
    options.deviceType = DeviceKiroI;
    options.delayUnit = unitMs;
    QElapsedTimer clock;
    clock.start();
    RunDeviceJob(options, [&](DeviceSession &s) {
        *result = SendRemoteCommands(s, request);
        return DeviceResult();
    });
    return double(clock.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int unitMs = 100;
    int lines = 5;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--timeout"))
            unitMs = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--lines"))
            lines = std::max(1, args.at(i + 1).toInt());
    }
    RemoteSendRequest request;
    request.number = "3331234567";
    for (int i = 0; i < lines; ++i)
        request.lines << "#*r*" + QByteArray::number(i + 1).rightJustified(2, '0') + ",\"0212345\",,\"Bench\"*";

    RemoteSendResult result;
    request.pauseMs = 0;
    const double bare = timedRun(unitMs, request, &result);
    if (bare < 0 || !result.ok()) {
        std::fprintf(stderr, "bench_remote: the run without pauses failed: %s\n", qPrintable(result.summary()));
        return 1;
    }
    request.pauseMs = -1;   // the default: unit x 100 after each message
    const double run = timedRun(unitMs, request, &result);
    if (run < 0 || !result.ok()) {
        std::fprintf(stderr, "bench_remote: the run failed: %s\n", qPrintable(result.summary()));
        return 1;
    }
    const double pauses = lines * unitMs * 100 / 1000.0;
    std::printf("remote run: %d messages, unit %d ms: %.2f s (pauses %.2f s, without pauses %.2f s)\n", lines, unitMs,
                run, pauses, bare);
    std::printf("ratio pauses   (run / pauses, at least 1.00):               %.3f\n", run / pauses);
    std::printf("ratio overhead (run / (pauses + run without pauses), ~1.00): %.3f\n", run / (pauses + bare));
    return 0;
}
