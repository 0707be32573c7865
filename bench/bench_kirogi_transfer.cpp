// Full KIRO-G and KIRO-I Sends and Loads (KIRO-G with a MOTOROLA modem,
// KIRO-I with MOTOROLA and with ERICSSON) against kiro-sim on a paced
// 9600-baud line. Prints, for each, the wall time over its floor and the
// process CPU time over the wall time.
//
// The floor is what the sequence cannot go below: the pauses it must make
// (delay units, and the fixed 200-ms waits of entering and leaving
// pass-through), the silences it must wait out (one character time-out
// each: the end of a listing, and the wait after each store prompt), and
// the bytes the module sends at 960 bytes/s (the simulator paces only its
// own output). Targets: wall/floor at most 1.05, CPU/wall at most 5%.
//
//   bench_kirogi_transfer [--timeout MS] [--sim PATH]     (default 100 ms, ../bin/kiro-sim)

#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/deviceworker.h"
#include "core/model/image.h"
#include "core/transfer/kirog_records.h"
#include "core/transfer/kiroi_records.h"
#include "core/transfer/loadsend.h"

#include "benchutil.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace kiro;
using bench::Phase;

namespace {

constexpr int HandshakeMs = 200;   // entering and leaving pass-through each wait this long

Tag_GlobalBuffer benchImage(int type)
{
    Tag_GlobalBuffer g;
    ResetImage(g, type, NowDateTime());
    for (int i = 0; i < 20; ++i) {
        g.Numeri[size_t(i)].Numero = QByteArray("0212345") + QByteArray::number(100 + i);
        g.Numeri[size_t(i)].Descrizione = QByteArray("Contact ") + QByteArray::number(i + 1);
    }
    g.ComDig.Numero1 = QByteArray("0299001");
    g.ComDig.Numero2 = QByteArray("0299002");
    const int inputs = type == DeviceKiroG ? 7 : 6;   // input 8 (KIRO-G) / 7 (KIRO-I): the periodic message
    for (int i = 0; i < inputs; ++i) {
        g.Ingressi[size_t(i)].SMSAttiv = QByteArray("Alarm on input ") + QByteArray::number(i + 1) + " north wing";
        g.Ingressi[size_t(i)].SMSRipr = QByteArray("Input ") + QByteArray::number(i + 1) + " restored";
    }
    g.Opzioni.Prefisso = "0039";
    g.Opzioni.CodUscSms = "1234";
    if (type == DeviceKiroG) {
        g.APN = "internet.example";
        g.IP = {10, 1, 2, 3};
        g.Port = 5050;
        g.Account = "1234567890";
        g.DNIS = "000111222333";
    }
    return g;
}

int storedSlots(const SlotArray &s)
{
    int n = 0;
    for (const TSMS &t : s)
        n += TrimBlanksBytes(t.Testo).isEmpty() ? 0 : 1;
    return n;
}

bool report(const Phase &p, int unitMs)
{
    const double pauses = (p.pauseUnits * unitMs + p.fixedMs) / 1000.0;
    const double silence = p.silences * AtChannel::CharTimeoutMs() / 1000.0;
    const double wire = double(p.bytesFromModule) / 960.0;
    const double floor = pauses + silence + wire;
    std::printf("%s: %s\n", qPrintable(p.name), p.ok ? "ok" : qPrintable(QStringLiteral("FAILED: ") + p.failure));
    std::printf("  floor terms: pauses %d units x %d ms + %d ms fixed = %.2f s; silences %d x %.1f s = %.2f s; "
                "module bytes %lld / 960 B/s = %.2f s (program bytes %lld, not paced by the simulator)\n",
                p.pauseUnits, unitMs, p.fixedMs, pauses, p.silences, AtChannel::CharTimeoutMs() / 1000.0, silence,
                static_cast<long long>(p.bytesFromModule), wire, static_cast<long long>(p.bytesToModule));
    std::printf("  floor %.2f s, wall %.2f s, wall/floor %.3f (target <= 1.05) %s\n", floor, p.wall, p.wall / floor,
                p.wall / floor <= 1.05 ? "MET" : "MISSED");
    std::printf("  cpu %.3f s, cpu/wall %.2f%% (target <= 5%%) %s\n", p.cpu, 100.0 * p.cpu / p.wall,
                p.cpu / p.wall <= 0.05 ? "MET" : "MISSED");
    return p.ok;
}

// One simulated module: the kiro-sim program with its log.
struct Module {
    QProcess process;
    QString pty;
    QString log;
    bool start(const QString &simPath, const QString &model, const QString &maker, const QString &logPath)
    {
        log = logPath;
        process.start(simPath, {QStringLiteral("--model"), model, QStringLiteral("--maker"), maker,
                                QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--log"), log});
        if (!process.waitForStarted(10000))
            return false;
        while (!process.canReadLine() && process.waitForReadyRead(5000)) {
        }
        pty = QString::fromLocal8Bit(process.readLine()).trimmed();
        return !pty.isEmpty();
    }
    ~Module()
    {
        process.terminate();
        process.waitForFinished(10000);
    }
};

void run(Phase &p, const Module &m, int type, int unitMs, const Tag_GlobalBuffer &image, bool load)
{
    DeviceJobOptions options;
    options.port.PortName = m.pty;
    options.deviceType = type;
    options.delayUnit = unitMs;
    options.progressActive = true;
    LoadSendRequest request;
    request.tipoCentrale = type;
    request.customer.TipoCentrale = quint8(type);
    request.customer.Rel_firmware = type == DeviceKiroG ? "2.10" : "1.00";
    request.image = image;
    bench::MeasureLoadSend(p, options, request, m.log, load);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int unitMs = 100;
    QString simPath;
    bench::ReadBenchArguments(&unitMs, &simPath);
    QTemporaryDir dir;
    bool allOk = true;
    // Pauses common to the sequences: the identification waits 3 units
    // before each of its five later queries; the handshake and the end of
    // pass-through 200 ms each.
    const int identifyUnits = 5 * 3;

    {   // KIRO-G, MOTOROLA
        Module m;
        if (!m.start(simPath, QStringLiteral("kiro-g"), QStringLiteral("motorola"), dir.filePath("g.log"))) {
            std::fprintf(stderr, "bench: cannot start %s\n", qPrintable(simPath));
            return 1;
        }
        const Tag_GlobalBuffer image = benchImage(DeviceKiroG);
        const int nSlots = storedSlots(EncodeRecordsKiroG(image, QByteArray(21, '0'), true, NowDateTime()));
        // Send: identification + 2; phone book 3 + 3 + 3 + 2; records 3, 10 before the first store,
        // unit/10 ms after each body, directory 3; closing commands 4 x 4. Silences: one per store prompt.
        Phase send(QStringLiteral("KIRO-G MOTOROLA send (%1 records)").arg(nSlots));
        send.pauseUnits = identifyUnits + 2 + 3 + 3 + 3 + 2 + 3 + 10 + 3 + 16;
        send.fixedMs = 2 * HandshakeMs + nSlots * (unitMs / 10);
        send.silences = nSlots;
        run(send, m, DeviceKiroG, unitMs, image, false);
        // Load: identification + 2; two "AT" probes of 2 units. Silences: the end of both listings.
        Phase load(QStringLiteral("KIRO-G MOTOROLA load"));
        load.pauseUnits = identifyUnits + 2 + 2 + 2;
        load.fixedMs = 2 * HandshakeMs;
        load.silences = 2;
        run(load, m, DeviceKiroG, unitMs, benchImage(DeviceKiroG), true);
        std::printf("KIRO-G, delay unit %d ms, kiro-sim --baud 9600\n", unitMs);
        allOk = report(send, unitMs) && allOk;
        allOk = report(load, unitMs) && allOk;
    }
    for (const QString &maker : {QStringLiteral("motorola"), QStringLiteral("ericsson")}) {
        Module m;
        if (!m.start(simPath, QStringLiteral("kiro-i"), maker, dir.filePath(maker + ".log"))) {
            std::fprintf(stderr, "bench: cannot start %s\n", qPrintable(simPath));
            return 1;
        }
        const bool moto = maker == QLatin1String("motorola");
        const Tag_GlobalBuffer image = benchImage(DeviceKiroI);
        const int nSlots = storedSlots(EncodeRecordsKiroI(image));
        Phase send(QStringLiteral("KIRO-I %1 send (%2 records)").arg(maker.toUpper()).arg(nSlots));
        if (moto) {
            // identification; phone book 3 + 3 + 3 + 2; 5 before the first store, unit/10 ms
            // after each body; directory 3. Silences: one per store prompt.
            send.pauseUnits = identifyUnits + 3 + 3 + 3 + 2 + 5 + 3;
            send.fixedMs = 2 * HandshakeMs + nSlots * (unitMs / 10);
            send.silences = nSlots;
        } else {
            // identification; 3 + 3 around the clearing; 5 before the deletions; 1 before each of
            // the 25 stores. Silences: one per store prompt, all 25 nSlots.
            send.pauseUnits = identifyUnits + 3 + 3 + 5 + 25;
            send.fixedMs = 2 * HandshakeMs;
            send.silences = 25;
        }
        run(send, m, DeviceKiroI, unitMs, image, false);
        Phase load(QStringLiteral("KIRO-I %1 load").arg(maker.toUpper()));
        // Minute counters: two rounds of two counters, 3 units each; identification.
        // MOTOROLA: silences at the end of both listings. ERICSSON: 3 + 3 around "AT+CMGF=1",
        // 3 after each of the 25 messages, one silence at the end of the phone book.
        load.pauseUnits = 12 + identifyUnits + (moto ? 0 : 6 + 25 * 3);
        load.fixedMs = 2 * HandshakeMs;
        load.silences = moto ? 2 : 1;
        run(load, m, DeviceKiroI, unitMs, benchImage(DeviceKiroI), true);
        std::printf("KIRO-I %s, delay unit %d ms, kiro-sim --baud 9600\n", qPrintable(maker.toUpper()), unitMs);
        allOk = report(send, unitMs) && allOk;
        allOk = report(load, unitMs) && allOk;
    }
    return allOk ? 0 : 1;
}
