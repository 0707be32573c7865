// A Send of the changes only against the compatible full Send, on kiro-sim
// --baud 9600 --delay 150 (a modem that takes 150 ms to answer each
// command). For each model and maker the module is first programmed with a
// full configuration; then it prints:
//   - the compatible full Send's wall time, and the changes-only Send of an
//     edit of three fields (two phone numbers and one message text) over it:
//     the ratio changes / full (target at most 0.15);
//   - the changes-only Send with nothing to change;
//   - how the time grows with 1, 10 and 50 changed items (phone numbers);
//   - the CPU time over the wall time of the changes-only runs (target at most 5%).
// Between two measurements the module is put back to the full configuration.
//
//   bench_send_changes [--timeout MS] [--sim PATH] [--delay MS]   (100 ms, ../bin/kiro-sim, 150 ms)

#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/deviceworker.h"
#include "core/model/image.h"
#include "core/transfer/loadsend.h"

#include "../tests/common/fullimage.h"
#include "benchutil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

using namespace kiro;

namespace {

using bench::Timed;

// A Send on the module, compatible or fast, whole or the changes only.
Timed send(const bench::SimProcess &m, int type, int unitMs, const Tag_GlobalBuffer &image, bool fast, bool changes)
{
    return bench::TimedTransfer(m.pty, type, unitMs, image, false, [&](LoadSendRequest &request) {
        request.options.fast = fast;
        request.changesOnly = changes;
    });
}

// The image with the first n phone numbers changed.
Tag_GlobalBuffer withNumbersChanged(const Tag_GlobalBuffer &base, int n)
{
    Tag_GlobalBuffer g = base;
    for (int i = 0; i < n; ++i)
        g.Numeri[size_t(i)].Numero = QByteArray("0777") + QByteArray::number(2000 + i);
    return g;
}

// Two phone numbers and one message text.
Tag_GlobalBuffer threeFieldEdit(const Tag_GlobalBuffer &base, int type)
{
    Tag_GlobalBuffer g = withNumbersChanged(base, 2);
    if (type == DeviceKiroA)
        g.Uscite[0].Messaggio = "Gate opened";
    else
        g.Ingressi[0].SMSAttiv = "Intrusion zone 1";
    return g;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int unitMs = 100;
    QString simPath;
    bench::ReadBenchArguments(&unitMs, &simPath);
    int delayMs = 150;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--delay"))
            delayMs = args.at(i + 1).toInt();
    }
    // As in bench_fast_transfer: compatible mode needs a delay unit above the modem's delay.
    const int compatibleUnitMs = unitMs > delayMs ? unitMs : delayMs + 50;
    std::printf("Send of the changes only against the compatible full Send: kiro-sim --baud 9600 --delay %d; "
                "delay unit %d ms (changes), %d ms (compatible)\n",
                delayMs, unitMs, compatibleUnitMs);

    struct Row {
        const char *name, *model, *maker;
        int type;
    };
    const Row rows[] = {
        {"KIRO-A ERICSSON", "kiro-a", "ericsson", DeviceKiroA},
        {"KIRO-A MOTOROLA", "kiro-a", "motorola", DeviceKiroA},
        {"KIRO-G MOTOROLA", "kiro-g", "motorola", DeviceKiroG},
        {"KIRO-I MOTOROLA", "kiro-i", "motorola", DeviceKiroI},
        {"KIRO-I ERICSSON", "kiro-i", "ericsson", DeviceKiroI},
    };
    bool allOk = true;
    for (const Row &row : rows) {
        bench::SimProcess m;
        QStringList simArgs{QStringLiteral("--model"), QString::fromLatin1(row.model), QStringLiteral("--maker"),
                            QString::fromLatin1(row.maker), QStringLiteral("--baud"), QStringLiteral("9600"),
                            QStringLiteral("--delay"), QString::number(delayMs)};
        if (row.type == DeviceKiroA)
            simArgs << QStringLiteral("--firmware") << QStringLiteral("1.12");
        if (!m.start(simPath, simArgs)) {
            std::fprintf(stderr, "bench: cannot start %s\n", qPrintable(simPath));
            return 1;
        }
        const Tag_GlobalBuffer base = test::FullImage(row.type);
        std::printf("%s\n", row.name);
        std::fflush(stdout);
        const Timed full = send(m, row.type, compatibleUnitMs, base, false, false);
        double cpu = 0, wall = 0;
        auto changes = [&](const Tag_GlobalBuffer &image) {
            const Timed t = send(m, row.type, unitMs, image, true, true);
            cpu += t.cpu;
            wall += t.wall;
            if (!t.ok) {
                allOk = false;
                std::printf("    FAILED: %s\n", qPrintable(t.summary));
            }
            return t;
        };
        auto restore = [&] { send(m, row.type, unitMs, base, true, true); };
        const Timed edit = changes(threeFieldEdit(base, row.type));
        restore();
        const Timed none = changes(base);
        const double ratio = edit.wall / full.wall;
        std::printf("  compatible full Send %7.2f s%s; changes (2 numbers, 1 text) %6.2f s: changes/full %.3f "
                    "(target <= 0.15) %s\n",
                    full.wall, full.ok ? "" : " FAILED", edit.wall, ratio, ratio <= 0.15 ? "MET" : "MISSED");
        if (!full.ok) {
            allOk = false;
            std::printf("    full: %s\n", qPrintable(full.failure));
        }
        std::printf("  nothing to change %6.2f s (%s)\n", none.wall, qPrintable(none.summary));
        for (int n : {1, 10, 50}) {
            const Timed t = changes(withNumbersChanged(base, n));
            restore();
            std::printf("  %2d changed phone number(s) %6.2f s\n", n, t.wall);
        }
        std::printf("  changes cpu/wall %.2f%% (target <= 5%%) %s\n", 100.0 * cpu / wall,
                    cpu / wall <= 0.05 ? "MET" : "MISSED");
        std::fflush(stdout);
    }
    return allOk ? 0 : 1;
}
