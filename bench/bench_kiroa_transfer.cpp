// A full KIRO-A Send and Load (firmware family 1.1) against kiro-sim on a
// paced 9600-baud line. Prints, for each, the wall time over its floor and
// the process CPU time over the wall time.
//
// The floor is what the sequence cannot go below: the pauses it must make
// (in delay units), the silences it must wait out (the idle-line tests:
// one character time-out each), and the bytes the module sends at 960
// bytes/s (the simulator paces only its own output). Targets: wall/floor at
// most 1.05, CPU/wall at most 5%.
//
//   bench_kiroa_transfer [--timeout MS] [--sim PATH]     (default 100 ms, ../bin/kiro-sim)

#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/deviceworker.h"
#include "core/model/image.h"
#include "core/transfer/kiroa_records.h"
#include "core/transfer/loadsend.h"

#include "benchutil.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace kiro;
using bench::Phase;

namespace {

Tag_GlobalBuffer benchImage()
{
    Tag_GlobalBuffer im;
    ResetImage(im, DeviceKiroA, 0);
    for (int k = 0; k < 8; ++k)
        im.Numeri[size_t(k)].Numero = QByteArray("02123456") + QByteArray::number(k);
    for (int k = 1; k <= 8; ++k)
        im.TestiSms[size_t(k)] = QByteArray("Alarm on input ") + QByteArray::number(k) + " of the north building";
    for (int i = 0; i < 5; ++i)
        im.Uscite[size_t(i)].Messaggio = QByteArray("Output ") + QByteArray::number(i + 1);
    im.Opzioni.Prefisso = "0039";
    im.Opzioni.CodUscSms = "1234";
    return im;
}

void report(const Phase &p, int unitMs)
{
    const double pauses = p.pauseUnits * unitMs / 1000.0;
    const double silence = p.silences * AtChannel::CharTimeoutMs() / 1000.0;
    const double wire = double(p.bytesFromModule) / 960.0;
    const double floor = pauses + silence + wire;
    std::printf("%s: %s\n", qPrintable(p.name), p.ok ? "ok" : qPrintable(QStringLiteral("FAILED: ") + p.failure));
    std::printf("  floor terms: pauses %d units x %d ms = %.2f s; silences %d x %.1f s = %.2f s; "
                "module bytes %lld / 960 B/s = %.2f s (program bytes %lld, not paced by the simulator)\n",
                p.pauseUnits, unitMs, pauses, p.silences, AtChannel::CharTimeoutMs() / 1000.0, silence,
                static_cast<long long>(p.bytesFromModule), wire, static_cast<long long>(p.bytesToModule));
    std::printf("  floor %.2f s, wall %.2f s, wall/floor %.3f (target <= 1.05) %s\n", floor, p.wall, p.wall / floor,
                p.wall / floor <= 1.05 ? "MET" : "MISSED");
    // The module's bytes mostly arrive during the pauses that follow the
    // commands, so the sum above over-counts; the ratio without them is the
    // stricter one.
    std::printf("  wall / (pauses + silences) %.3f (stricter: the bytes overlap the pauses)\n",
                p.wall / (pauses + silence));
    std::printf("  cpu %.3f s, cpu/wall %.2f%% (target <= 5%%) %s\n", p.cpu, 100.0 * p.cpu / p.wall,
                p.cpu / p.wall <= 0.05 ? "MET" : "MISSED");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int unitMs = 100;
    QString simPath;
    bench::ReadBenchArguments(&unitMs, &simPath);

    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("sim.log"));
    QProcess sim;
    sim.start(simPath, {QStringLiteral("--model"), QStringLiteral("kiro-a"), QStringLiteral("--firmware"),
                        QStringLiteral("1.12"), QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--log"),
                        log});
    if (!sim.waitForStarted(10000) || !sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "bench: cannot start %s\n", qPrintable(simPath));
        return 1;
    }
    while (!sim.canReadLine() && sim.waitForReadyRead(2000)) {
    }
    const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed();

    DeviceJobOptions options;
    options.port.PortName = pty;
    options.deviceType = DeviceKiroA;
    options.delayUnit = unitMs;
    options.progressActive = true;
    Flags.ModuleOnline = true;

    LoadSendRequest request;
    request.customer.Rel_firmware = "1.12";
    request.image = benchImage();
    request.conditionCount = CountConditions(request.image);
    const KiroARecordSet set = EncodeRecordsKiroA(request.image, KiroAFamily::F11);
    int numbers = 0;
    for (const KiroAPhoneEntry &e : set.phoneBook)
        numbers += e.number.isEmpty() ? 0 : 1;
    const int records = int(set.records.size());

    auto run = [&](Phase &p, bool load) { bench::MeasureLoadSend(p, options, request, log, load); };

    // Send: probe 5 + 1; ATH 10; deletions 39 x 5 x 1; at+cpbs 3; 5; clearing
    // 8 x 5 x 1; numbers n x 5 x 3; 2 + at+cmgf 3 + 2; per record 4 + 1 (after
    // at+cmgw). Silences: two idle-line tests of two reads each, the final wake lines.
    Phase send(QStringLiteral("send"));
    send.pauseUnits = 6 + 10 + 39 * 5 + 3 + 5 + 8 * 5 + numbers * 15 + 7 + records * 5;
    send.silences = 5;
    run(send, false);

    // Load: probe 6; ATH 30; per record ATE0 3 + 10 + three line reads x 5;
    // per phone entry 1 + 4. Silences: two idle-line tests of two reads each.
    Phase load(QStringLiteral("load"));
    load.pauseUnits = 6 + 30 + records * (3 + 10 + 3 * 5) + KiroAPhoneEntries * 5;
    load.silences = 4;
    run(load, true);

    std::printf("KIRO-A family 1.1, %d records, %d phone numbers, delay unit %d ms, kiro-sim --baud 9600\n", records,
                numbers, unitMs);
    report(send, unitMs);
    report(load, unitMs);

    sim.terminate();
    sim.waitForFinished(10000);
    return send.ok && load.ok ? 0 : 1;
}
