// The fault matrix: every fault the simulator injects (a reply later than
// the character time-out, a dropped byte, a corrupted byte, a bad frame
// checksum, silence after the N-th command, ERROR to a command, a hang-up)
// x model x modem maker x Load and Send. In every cell the run ends in
// time, a failure names its step, a failed Load leaves the image as it
// was, and the module is left out of pass-through: once the fault is
// gone, the next Load on the same simulator succeeds.
//
// One program, run in parts so that ctest runs them side by side:
//   tst_fault_matrix --part kiro-g-motorola-load-quick [QtTest options]
// model-maker-command-group, where the group "silent" holds the cells that
// wait out the 20-s reply limits and "quick" the others
// (tests/CMakeLists.txt registers one test per part). Each part prints its
// cells of the matrix at the end. A KIRO-G module has a MOTOROLA modem
// only: with another maker every Load and Send stops at the modem check.
// The silent Load cells start from a module that holds a configuration
// (sent to it beforehand): a Load that ends "ok" must have read all of it,
// and a modem that falls silent before the Load's last command must fail
// the Load (reading nothing is not an empty module).

#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/model/image.h"
#include "devicetest.h"

#include "simulator.h"

#include <QElapsedTimer>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

using namespace kiro;
namespace sim = kiro::sim;

namespace {

constexpr int CharTimeoutMs = 200;   // the test knob; every silence costs this
constexpr int DelayUnitMs = 2;
constexpr qint64 CellLimitMs = 60000;

struct Part {
    QString name;   // "kiro-g-motorola-load"
    sim::Model model = sim::Model::KiroG;
    sim::Maker maker = sim::Maker::Motorola;
    bool load = true;
    bool silentGroup = false;
};
Part g_part;

int deviceType(sim::Model m)
{
    return m == sim::Model::KiroA ? DeviceKiroA : m == sim::Model::KiroI ? DeviceKiroI : DeviceKiroG;
}
QByteArray firmware(sim::Model m)
{
    return m == sim::Model::KiroA ? "1.12" : m == sim::Model::KiroI ? "1.00" : "2.10";
}

bool parsePart(const QString &name, Part *part)
{
    const QStringList p = name.split(u'-');
    if (p.size() != 5 || p[0] != QLatin1String("kiro"))
        return false;
    if (p[4] != QLatin1String("quick") && p[4] != QLatin1String("silent"))
        return false;
    part->silentGroup = p[4] == QLatin1String("silent");
    part->name = name;
    if (p[1] == QLatin1String("a"))
        part->model = sim::Model::KiroA;
    else if (p[1] == QLatin1String("i"))
        part->model = sim::Model::KiroI;
    else if (p[1] == QLatin1String("g"))
        part->model = sim::Model::KiroG;
    else
        return false;
    if (p[2] == QLatin1String("motorola"))
        part->maker = sim::Maker::Motorola;
    else if (p[2] == QLatin1String("ericsson"))
        part->maker = sim::Maker::Ericsson;
    else
        return false;
    if (p[3] != QLatin1String("load") && p[3] != QLatin1String("send"))
        return false;
    part->load = p[3] == QLatin1String("load");
    return true;
}

// One printed cell per fault.
QStringList g_matrix;

} // namespace

Q_DECLARE_METATYPE(sim::Faults)

class TestFaultMatrix : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cell_data();
    void cell();
    void cleanupTestCase();

private:
    sim::SimState moduleState(const sim::Options &o) const;

    Tag_GlobalBuffer m_image;
    std::optional<sim::SimState> m_programmed;   // silent Load cells: the module after a Send
    int m_loadCommands = 0;                      // commands of a faultless Load of it
    int m_loadRecords = 0;                       // records it reads
};

sim::SimState TestFaultMatrix::moduleState(const sim::Options &o) const
{
    return m_programmed ? *m_programmed
                        : sim::SimState::defaults(o.model, o.maker, QString::fromLatin1(firmware(o.model)));
}

void TestFaultMatrix::initTestCase()
{
    AtChannel::SetCharTimeoutForTests(CharTimeoutMs);
    ResetImage(m_image, deviceType(g_part.model), 46000.0);
    for (int i = 0; i < 4; ++i) {
        m_image.Numeri[size_t(i)].Numero = QByteArray("0212345") + QByteArray::number(100 + i);
        m_image.Numeri[size_t(i)].Descrizione = QByteArray("Entry ") + QByteArray::number(i);
    }
    if (!g_part.silentGroup || !g_part.load)
        return;
    sim::Options o;
    o.model = g_part.model;
    o.maker = g_part.maker;
    sim::Simulator module(o, sim::SimState::defaults(o.model, o.maker, QString::fromLatin1(firmware(o.model))));
    QVERIFY(module.start());
    const int type = deviceType(o.model);
    Flags.reset();
    Flags.ModuleOnline = true;
    const LoadSendResult sent = test::RunLoadSend(module, type, firmware(o.model), DelayUnitMs, m_image, false);
    if (!sent.ok) {
        QVERIFY2(o.model == sim::Model::KiroG && o.maker != sim::Maker::Motorola, qPrintable(sent.failureLine()));
        return;   // no configuration to read: the cells stop at the modem check
    }
    m_programmed = module.state();
    const int before = module.commandCount();
    Flags.reset();
    Flags.ModuleOnline = true;
    const LoadSendResult loaded = test::RunLoadSend(module, type, firmware(o.model), DelayUnitMs, m_image, true);
    QVERIFY2(loaded.ok, qPrintable(loaded.failureLine()));
    m_loadCommands = module.commandCount() - before;
    m_loadRecords = loaded.recordsDone;
    QVERIFY(m_loadCommands > 0);
}

void TestFaultMatrix::cell_data()
{
    QTest::addColumn<sim::Faults>("faults");
    auto f = [](const std::function<void(sim::Faults &)> &set) {
        sim::Faults x;
        set(x);
        return x;
    };
    const bool load = g_part.load;
    if (g_part.silentGroup) {
        for (int n : {2, 6, 14})
            QTest::addRow("silent after command %d", n) << f([n](sim::Faults &x) { x.silentAfter = n; });
        return;
    }
    QTest::newRow("reply delay past the limit") << f([](sim::Faults &x) { x.delayMs = CharTimeoutMs * 2; });
    QTest::newRow("dropped byte 30") << f([](sim::Faults &x) { x.dropByte = 30; });
    QTest::newRow("corrupted byte 30") << f([](sim::Faults &x) { x.corruptByte = 30; });
    QTest::newRow("bad frame checksum") << f([](sim::Faults &x) { x.badChecksum = true; });
    QTest::newRow(load ? "ERROR to the listing" : "ERROR to storing")
        << f([load](sim::Faults &x) {
               x.errorOn = load ? QByteArrayList{"AT+CMGL", "AT+CMGR", "AT+CPBR"} : QByteArrayList{"AT+CMGW"};
           });
    QTest::newRow("hang-up after command 10") << f([](sim::Faults &x) { x.hangupAfter = 10; });
}

void TestFaultMatrix::cell()
{
    QFETCH(sim::Faults, faults);
    const int type = deviceType(g_part.model);
    sim::Options o;
    o.model = g_part.model;
    o.maker = g_part.maker;
    o.faults = faults;
    sim::Simulator module(o, moduleState(o));
    QVERIFY(module.start());
    Flags.reset();
    Flags.ModuleOnline = true;   // the LCD monitor's verdict before a KIRO-A Load or Send

    QElapsedTimer clock;
    clock.start();
    const LoadSendResult r = test::RunLoadSend(module, type, firmware(o.model), DelayUnitMs, m_image, g_part.load);
    const qint64 ms = clock.elapsed();
    QString cell;
    if (r.ok) {
        cell = r.warnings.isEmpty() ? QStringLiteral("ok") : QStringLiteral("ok, %1 warnings").arg(r.warnings.size());
    } else {
        cell = QStringLiteral("failed at %1").arg(r.step);
    }
    cell += QStringLiteral(" (%1 s)").arg(double(ms) / 1000.0, 0, 'f', 1);
    g_matrix << QStringLiteral("%1 | %2").arg(QString::fromLatin1(QTest::currentDataTag()).leftJustified(28), cell);

    QVERIFY2(ms < CellLimitMs, qPrintable(cell));
    if (m_programmed) {
        // The modem fell silent before the Load had sent its last command:
        // whatever it read, it cannot have read the module.
        if (faults.silentAfter > 0 && faults.silentAfter < m_loadCommands)
            QVERIFY2(!r.ok, qPrintable(QStringLiteral("silent after command %1 of %2, yet \"%3\"")
                                           .arg(faults.silentAfter)
                                           .arg(m_loadCommands)
                                           .arg(cell)));
        if (r.ok)
            QVERIFY2(r.recordsDone == m_loadRecords,
                     qPrintable(QStringLiteral("read %1 records of %2").arg(r.recordsDone).arg(m_loadRecords)));
    }
    if (!r.ok) {
        QVERIFY2(!r.step.isEmpty(), qPrintable(r.failureLine()));
        QVERIFY2(!r.failureLine().isEmpty(), "a failure without a message");
        if (g_part.load)
            QVERIFY2(r.image == m_image, "a failed Load changed the image");
    }
    if (module.hungUp()) {
        QVERIFY2(r.status == LinkStatus::PortError || !r.ok, qPrintable(r.failureLine()));
        return;   // the line is gone: nothing more to ask of it
    }
    // A module that answers late may still be working through what it was
    // sent when the run gives up: give it the time to catch up.
    QTRY_VERIFY2_WITH_TIMEOUT(!module.inPassThrough(),
                              qPrintable(QStringLiteral("left in pass-through: ") + r.failureLine()), 5000);

    // The fault gone, the next Load on the same module succeeds. Replies
    // the delay fault still holds back are let out first: with the short
    // character time-out of the test they would come after the session
    // that asked for them has ended.
    module.clearFaults();
    if (faults.delayMs > 0)
        QTest::qWait(faults.delayMs * 3);
    Flags.reset();
    Flags.ModuleOnline = true;
    const LoadSendResult next = test::RunLoadSend(module, type, firmware(o.model), DelayUnitMs, m_image, true);
    QVERIFY2(next.ok, qPrintable(QStringLiteral("next Load: ") + next.failureLine()));
    QVERIFY(!module.inPassThrough());
}

void TestFaultMatrix::cleanupTestCase()
{
    std::printf("\nFault matrix, %s:\n", qPrintable(g_part.name));
    for (const QString &line : std::as_const(g_matrix))
        std::printf("  %s\n", qPrintable(line));
    std::fflush(stdout);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--part"));
    if (at < 0 || at + 1 >= args.size() || !parsePart(args.at(at + 1), &g_part)) {
        std::fprintf(stderr, "usage: %s --part kiro-a|i|g-motorola|ericsson-load|send-quick|silent [QtTest options]\n",
                     argv[0]);
        return 2;
    }
    args.remove(at, 2);
    TestFaultMatrix test;
    return QTest::qExec(&test, args);
}

#include "fault_matrix.moc"
