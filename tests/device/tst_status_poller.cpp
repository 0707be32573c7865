// The status poller, the call lists and the status commands of kiro-cli
// against the simulated module; the simulator's control interface.

#include "programrun.h"
#include "testpaths.h"

#include "core/link/atchannel.h"
#include "core/link/linkui.h"
#include "core/link/pin.h"
#include "core/model/image.h"
#include "core/status/statuspoller.h"

#include "simcontrol.h"
#include "simulator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

using namespace kiro;
namespace sim = kiro::sim;

namespace {

constexpr int kUnitMs = 5;
constexpr int kPeriodMs = 150;

DeviceJobOptions jobFor(const sim::Simulator &module, int deviceType, LinkUi *ui = nullptr)
{
    DeviceJobOptions o;
    o.port.PortName = module.slavePath();
    o.deviceType = deviceType;
    o.delayUnit = kUnitMs;
    o.ui = ui;
    return o;
}

StatusPollOptions fastPoll()
{
    StatusPollOptions p;
    p.periodMs = kPeriodMs;
    p.suspendedWaitMs = kPeriodMs;
    p.notReadyWaitMs = kPeriodMs;
    return p;
}

// The last snapshot a spy on StatusPoller::snapshot caught.
StatusSnapshot last(const QSignalSpy &spy)
{
    return spy.isEmpty() ? StatusSnapshot() : spy.last().at(0).value<StatusSnapshot>();
}

// Waits (events served) until a snapshot satisfies test; true when one did.
bool waitSnapshot(QSignalSpy &spy, const std::function<bool(const StatusSnapshot &)> &test, int timeoutMs = 15000)
{
    QElapsedTimer clock;
    clock.start();
    qsizetype seen = 0;
    while (clock.elapsed() < timeoutMs) {
        for (; seen < spy.size(); ++seen) {
            if (test(spy.at(seen).at(0).value<StatusSnapshot>()))
                return true;
        }
        spy.wait(200);
    }
    return false;
}

sim::Simulator *startSim(sim::Model model, sim::Options o = {})
{
    o.model = model;
    o.maker = model == sim::Model::KiroA ? sim::Maker::Ericsson : sim::Maker::Motorola;
    auto *s = new sim::Simulator(o);
    if (!s->start()) {
        delete s;
        return nullptr;
    }
    return s;
}

} // namespace

class TestStatusPoller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AtChannel::SetCharTimeoutForTests(400);
        SetUnlockSettleMsForTests(10);
    }
    void cleanupTestCase()
    {
        AtChannel::SetCharTimeoutForTests(0);
        SetUnlockSettleMsForTests(0);
    }

    void control_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("check");   // field=value after applying, or "error"
        QTest::newRow("input 2 on with polarity 0") << QByteArray("input 2 on") << "inputs=2";
        QTest::newRow("signal") << QByteArray("signal 0x40") << "signal=64";
        QTest::newRow("busy") << QByteArray("busy on") << "status=2";
        QTest::newRow("output 3 on") << QByteArray("output 3 on") << "outputState=4";
        QTest::newRow("pin wanted") << QByteArray("pin on") << "pinRequired=1";
        QTest::newRow("missed call") << QByteArray("call MC +39333 Mario Rossi") << "MC1=+39333/Mario Rossi";
        QTest::newRow("signal out of range") << QByteArray("signal 256") << "error";
        QTest::newRow("unknown") << QByteArray("explode") << "error";
        QTest::newRow("input 5") << QByteArray("input 5 on") << "error";
    }
    void control()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, check);
        sim::SimState s = sim::SimState::defaults(sim::Model::KiroI, sim::Maker::Motorola);
        const sim::ControlOutcome r = sim::ApplyControlLine(s, line);
        if (check == QLatin1String("error")) {
            QVERIFY(!r.error.isEmpty());
            QCOMPARE(s, sim::SimState::defaults(sim::Model::KiroI, sim::Maker::Motorola));
            return;
        }
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        const QString field = check.section(QLatin1Char('='), 0, 0);
        const QString value = check.section(QLatin1Char('='), 1);
        QString got;
        if (field == QLatin1String("inputs"))
            got = QString::number(s.controller.inputs);
        else if (field == QLatin1String("signal"))
            got = QString::number(s.controller.signal);
        else if (field == QLatin1String("status"))
            got = QString::number(s.controller.status);
        else if (field == QLatin1String("outputState"))
            got = QString::number(s.controller.outputState);
        else if (field == QLatin1String("pinRequired"))
            got = QString::number(int(s.sim.pinRequired));
        else if (field == QLatin1String("MC1"))
            got = QString::fromLatin1(s.calls["MC"][1].number + '/' + s.calls["MC"][1].text);
        QCOMPARE(got, value);
    }

    void countersCountDown()
    {
        sim::Options o;
        o.behaviour.minuteMs = 400;
        std::unique_ptr<sim::Simulator> module(startSim(sim::Model::KiroI, o));
        QVERIFY(module);
        QCOMPARE(module->control("counters 50 100"), QString());
        TComm port;
        port.PortName = module->slavePath();
        AtChannel ch(port);
        ch.setDeviceType(DeviceKiroI);
        ch.setDelayUnit(kUnitMs);
        QVERIFY(ch.EnsurePortOpen());
        qint32 sms = 0, test = 0;
        QVERIFY(ch.ReadMinuteCounters(sms, test));
        QVERIFY2(sms >= 49 && sms <= 50 && test >= 99, qPrintable(QStringLiteral("%1 %2").arg(sms).arg(test)));
        QTest::qWait(1300);
        QVERIFY(ch.ReadMinuteCounters(sms, test));
        QVERIFY2(sms <= 48 && sms >= 45 && test <= 98, qPrintable(QStringLiteral("%1 %2").arg(sms).arg(test)));
        ch.ClosePort();
    }

    // The acceptance path on KIRO-I: changes in the module show within two
    // periods; output 3 switched by the page's command shows in the grid's data.
    void kiroiWatchesChanges()
    {
        std::unique_ptr<sim::Simulator> module(startSim(sim::Model::KiroI));
        QVERIFY(module);
        StatusPoller poller;
        QSignalSpy snaps(&poller, &StatusPoller::snapshot);
        QSignalSpy commands(&poller, &StatusPoller::commandFinished);
        QVERIFY(poller.start(jobFor(*module, DeviceKiroI), fastPoll()));
        QVERIFY(waitSnapshot(snaps, [](const StatusSnapshot &s) { return s.identified && s.pollOk; }));
        const StatusSnapshot first = last(snaps);
        QCOMPARE(first.Versione, QStringLiteral("1.05"));
        QCOMPARE(first.module.Costruttore, QStringLiteral("MOTOROLA"));
        QCOMPARE(first.Segnale, quint8(200));
        QCOMPARE(first.icon, StateIcon::Ok);

        QCOMPARE(module->control("input 2 on"), QString());
        QCOMPARE(module->control("signal 100"), QString());
        const quint64 changedAt = last(snaps).pass;
        QVERIFY(waitSnapshot(snaps, [](const StatusSnapshot &s) { return InputRows(s)[1].on && s.Segnale == 100; }));
        QVERIFY2(last(snaps).pass <= changedAt + 2, "the change took more than two poll periods");

        QVERIFY(poller.queueCommand({StatusCommandKind::Output, 3}));
        QVERIFY(commands.wait(5000) || !commands.isEmpty());
        const StatusCommandResult r = commands.first().at(0).value<StatusCommandResult>();
        QVERIFY2(r.ok, qPrintable(r.text));
        QVERIFY(waitSnapshot(snaps, [](const StatusSnapshot &s) { return OutputRows(s)[2].on; }));
        QCOMPARE(module->state().controller.outputState, quint8(4));

        QVERIFY(poller.stop(6000));
        QVERIFY(!module->inPassThrough());
    }

    // Two commands queued at once run one after the other, in order.
    void commandsQueue()
    {
        std::unique_ptr<sim::Simulator> module(startSim(sim::Model::KiroI));
        QVERIFY(module);
        StatusPoller poller;
        QSignalSpy snaps(&poller, &StatusPoller::snapshot);
        QSignalSpy commands(&poller, &StatusPoller::commandFinished);
        QVERIFY(poller.start(jobFor(*module, DeviceKiroI), fastPoll()));
        QVERIFY(waitSnapshot(snaps, [](const StatusSnapshot &s) { return s.firstPassDone; }));
        QVERIFY(poller.queueCommand({StatusCommandKind::Output, 1}));
        QVERIFY(poller.queueCommand({StatusCommandKind::ModuleTest, 0}));
        QTRY_COMPARE_WITH_TIMEOUT(commands.size(), 2, 10000);
        QCOMPARE(commands.at(0).at(0).value<StatusCommandResult>().command.kind, StatusCommandKind::Output);
        const StatusCommandResult test = commands.at(1).at(0).value<StatusCommandResult>();
        QCOMPARE(test.command.kind, StatusCommandKind::ModuleTest);
        QVERIFY2(test.ok, qPrintable(test.text));
        QCOMPARE(test.answer, QByteArray("OK"));
        QVERIFY(poller.stop(6000));
    }

    // A hang-up while polling: the failure shows, the poller keeps trying,
    // and stopping it (leaving the page) still works within the limit.
    void hangupWhilePolling()
    {
        sim::Options o;
        o.faults.hangupAfter = 45;
        std::unique_ptr<sim::Simulator> module(startSim(sim::Model::KiroI, o));
        QVERIFY(module);
        StatusPoller poller;
        QSignalSpy snaps(&poller, &StatusPoller::snapshot);
        QVERIFY(poller.start(jobFor(*module, DeviceKiroI), fastPoll()));
        QVERIFY(waitSnapshot(snaps, [](const StatusSnapshot &s) { return s.pollOk && s.firstPassDone; }));
        QVERIFY(waitSnapshot(snaps, [](const StatusSnapshot &s) { return s.icon == StateIcon::ReadFailed; }, 20000));
        QVERIFY(module->hungUp());
        const quint64 failedAt = last(snaps).pass;
        QVERIFY(waitSnapshot(snaps, [failedAt](const StatusSnapshot &s) { return s.pass > failedAt; }, 10000));
        QVERIFY(!last(snaps).failure.isEmpty());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(poller.stop(6000));
        QVERIFY(clock.elapsed() < 6000);
    }

    // KIRO-G: a busy module holds commands back and shows the failure icon;
    // once free, the queued command runs.
    void kirogBusyHoldsCommands()
    {
        std::unique_ptr<sim::Simulator> module(startSim(sim::Model::KiroG));
        QVERIFY(module);
        StatusPoller poller;
        QSignalSpy snaps(&poller, &StatusPoller::snapshot);
        QSignalSpy commands(&poller, &StatusPoller::commandFinished);
        QVERIFY(poller.start(jobFor(*module, DeviceKiroG), fastPoll()));
        QVERIFY(waitSnapshot(snaps, [](const StatusSnapshot &s) { return s.identified && s.pollOk; }));
        QCOMPARE(last(snaps).Versione, QStringLiteral("1.00.01.210"));
        QCOMPARE(module->control("busy on"), QString());
        QVERIFY(waitSnapshot(snaps, [](const StatusSnapshot &s) { return s.moduleBusy; }));
        QCOMPARE(last(snaps).icon, StateIcon::ReadFailed);
        QVERIFY(WarningRows(last(snaps))[5].on);   // "Programming is locked"
        QVERIFY(poller.queueCommand({StatusCommandKind::Output, 2}));
        QTest::qWait(3 * kPeriodMs);
        QCOMPARE(commands.size(), 0);
        QCOMPARE(module->control("busy off"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(commands.size(), 1, 10000);
        QVERIFY(commands.first().at(0).value<StatusCommandResult>().ok);
        QVERIFY(waitSnapshot(snaps, [](const StatusSnapshot &s) { return !s.moduleBusy && OutputRows(s)[1].on; }));
        QVERIFY(poller.stop(10000));
    }

    void kirogFactoryDefaults()
    {
        std::unique_ptr<sim::Simulator> module(startSim(sim::Model::KiroG));
        QVERIFY(module);
        sim::SimState st = module->state();
        st.messages[3] = sim::StoredMessage{"STO UNSENT", "", "A=1;"};
        module->setState(st);
        StatusPoller poller;
        QSignalSpy snaps(&poller, &StatusPoller::snapshot);
        QSignalSpy commands(&poller, &StatusPoller::commandFinished);
        QVERIFY(poller.start(jobFor(*module, DeviceKiroG), fastPoll()));
        QVERIFY(waitSnapshot(snaps, [](const StatusSnapshot &s) { return s.firstPassDone; }));
        QVERIFY(poller.queueCommand({StatusCommandKind::FactoryDefaults, 0}));
        QTRY_COMPARE_WITH_TIMEOUT(commands.size(), 1, 15000);
        const StatusCommandResult r = commands.first().at(0).value<StatusCommandResult>();
        QVERIFY2(r.ok, qPrintable(r.text));
        QVERIFY(module->state().messages.empty());
        QVERIFY(poller.stop(10000));
        QVERIFY(!module->inPassThrough());
    }

    void incompatibleController()
    {
        std::unique_ptr<sim::Simulator> module(startSim(sim::Model::KiroI));
        QVERIFY(module);
        sim::SimState st = module->state();
        st.controller.version = "110";
        module->setState(st);
        StatusPoller poller;
        QSignalSpy snaps(&poller, &StatusPoller::snapshot);
        QSignalSpy ended(&poller, &StatusPoller::finished);
        QVERIFY(poller.start(jobFor(*module, DeviceKiroI), fastPoll()));
        QVERIFY(ended.wait(15000) || !ended.isEmpty());
        QVERIFY(last(snaps).versionIncompatible);
        QVERIFY(!ended.first().at(0).value<DeviceResult>().ok());
    }

    // A SIM that asks for its PIN in the middle of polling is unlocked
    // through the UI, and polling goes on.
    void pinRequestMidPoll()
    {
        std::unique_ptr<sim::Simulator> module(startSim(sim::Model::KiroI));
        QVERIFY(module);
        PresetLinkUi ui;
        ui.pin = PinEntry{QStringLiteral("1234"), false};
        StatusPoller poller;
        QSignalSpy snaps(&poller, &StatusPoller::snapshot);
        QVERIFY(poller.start(jobFor(*module, DeviceKiroI, &ui), fastPoll()));
        QVERIFY(waitSnapshot(snaps, [](const StatusSnapshot &s) { return s.identified && s.pollOk; }));
        QCOMPARE(module->control("pin on"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(ui.pinQuestions > 0, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!module->state().sim.pinRequired, 15000);
        const quint64 after = last(snaps).pass;
        QVERIFY(waitSnapshot(snaps, [after](const StatusSnapshot &s) { return s.pass > after + 1 && s.pollOk; }));
        QVERIFY(poller.stop(6000));
    }

    void kiroaCells()
    {
        std::unique_ptr<sim::Simulator> module(startSim(sim::Model::KiroA));
        QVERIFY(module);
        QCOMPARE(module->control("cell 1 20"), QString());
        QCOMPARE(module->control("cell 2 40"), QString());
        QCOMPARE(module->control("csq 17"), QString());
        StatusPoller poller;
        QSignalSpy snaps(&poller, &StatusPoller::snapshot);
        StatusPollOptions p = fastPoll();
        p.identifyKiroA = false;
        QVERIFY(poller.start(jobFor(*module, DeviceKiroA), p));
        QVERIFY(waitSnapshot(snaps, [](const StatusSnapshot &s) { return s.csqLevel >= 0; }));
        const StatusSnapshot s = last(snaps);
        QCOMPARE(s.csqLevel, 17);
        QCOMPARE(s.neighbours[0], 20);
        QCOMPARE(CellBitmapName(s.neighbours[1]), QStringLiteral("none.bmp"));
        const std::vector<sim::Cell> cells = module->state().cells;
        for (size_t k = 2; k < 6; ++k)
            QCOMPARE(s.neighbours[k], k < cells.size() ? cells[k].level : -1);
        QCOMPARE(module->control("csq 5"), QString());
        QVERIFY(waitSnapshot(snaps, [](const StatusSnapshot &s) { return s.csqLevel == 5; }));
        QVERIFY(poller.stop(6000));
    }

    void kiroaPortMissing()
    {
        StatusPoller poller;
        QSignalSpy ended(&poller, &StatusPoller::finished);
        DeviceJobOptions o;
        o.port.PortName = QStringLiteral("/dev/kiro-no-such-port");
        o.deviceType = DeviceKiroA;
        QVERIFY(poller.start(o, fastPoll()));
        QVERIFY(ended.wait(10000) || !ended.isEmpty());
        const DeviceResult r = ended.first().at(0).value<DeviceResult>();
        QVERIFY(!r.ok());
        QVERIFY2(r.text.contains(QLatin1String("opening the port")), qPrintable(r.text));
    }

    // ---- kiro-cli ---------------------------------------------------------------------

    void cliStatus_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("modelArg");
        QTest::addColumn<QString>("key");
        QTest::newRow("KIRO-I") << int(sim::Model::KiroI) << "kiro-i" << "volts";
        QTest::newRow("KIRO-G") << int(sim::Model::KiroG) << "kiro-g" << "StatoModulo";
        QTest::newRow("KIRO-A") << int(sim::Model::KiroA) << "kiro-a" << "neighbours";
    }
    void cliStatus()
    {
        QFETCH(int, model);
        QFETCH(QString, modelArg);
        QFETCH(QString, key);
        std::unique_ptr<sim::Simulator> module(startSim(sim::Model(model)));
        QVERIFY(module);
        module->control("alarms 3");
        module->control("status-alarms 3");   // KIRO-G reports its warnings in the "=" frame
        const test::ProgramRun r = test::RunCli({QStringLiteral("status"), QStringLiteral("--model"), modelArg,
                                                 QStringLiteral("--port"), module->slavePath(), QStringLiteral("--timeout"),
                                                 QStringLiteral("10")});
        QVERIFY2(r.code == 0, r.err.constData());
        const QJsonObject o = QJsonDocument::fromJson(r.out).object();
        QVERIFY2(o.contains(key), r.out.constData());
        QVERIFY(o.value(QStringLiteral("module")).toObject().value(QStringLiteral("Seriale")).toString().size() > 5);
        if (model != int(sim::Model::KiroA)) {
            QCOMPARE(o.value(QStringLiteral("Segnale")).toInt(), 200);
            QCOMPARE(o.value(QStringLiteral("activeWarnings")).toArray().size(), 2);
        }
    }

    void cliWatch()
    {
        std::unique_ptr<sim::Simulator> module(startSim(sim::Model::KiroI));
        QVERIFY(module);
        QProcess p;
        p.setWorkingDirectory(test::runtimeDir());
        p.start(test::cliProgram(), {QStringLiteral("status"), QStringLiteral("--model"), QStringLiteral("kiro-i"),
                                     QStringLiteral("--port"), module->slavePath(), QStringLiteral("--timeout"),
                                     QStringLiteral("10"), QStringLiteral("--watch"), QStringLiteral("--period"),
                                     QString::number(kPeriodMs)});
        QVERIFY(p.waitForStarted());
        QList<QJsonObject> lines;
        auto readLines = [&] {
            while (p.canReadLine())
                lines << QJsonDocument::fromJson(p.readLine()).object();
        };
        QTRY_VERIFY_WITH_TIMEOUT((readLines(), !lines.isEmpty()), 20000);
        QCOMPARE(module->control("input 1 on"), QString());
        QCOMPARE(module->control("signal 90"), QString());
        const int before = int(lines.size());
        auto shows = [](const QJsonObject &o) {
            return o[QStringLiteral("inputs")][0][QStringLiteral("on")].toBool() && o[QStringLiteral("Segnale")].toInt() == 90;
        };
        QTRY_VERIFY_WITH_TIMEOUT((readLines(), lines.size() >= before + 1 && shows(lines.last())), 20000);
        // Within two poll periods: at most the line under way and the next one.
        int firstShowing = before;
        while (!shows(lines.at(firstShowing)))
            ++firstShowing;
        QVERIFY2(firstShowing <= before + 1, "the change took more than two poll periods");
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!module->inPassThrough());
    }

    // status --watch --csv --for: a header, one line per poll, the end on
    // time with exit 0. KIRO-A reads as its LCD monitor does (+CSQ and the operator).
    void cliWatchCsv_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("modelArg");
        QTest::addColumn<QString>("line");   // a poll line after the time
        QTest::newRow("KIRO-G") << int(sim::Model::KiroG) << "kiro-g" << ",200,12.89,1,0000,00000";
        QTest::newRow("KIRO-A") << int(sim::Model::KiroA) << "kiro-a" << ",17,,1,,";
    }
    void cliWatchCsv()
    {
        QFETCH(int, model);
        QFETCH(QString, modelArg);
        QFETCH(QString, line);
        std::unique_ptr<sim::Simulator> module(startSim(sim::Model(model)));
        QVERIFY(module);
        const test::ProgramRun r = test::RunCli({QStringLiteral("status"), QStringLiteral("--model"), modelArg,
                                                 QStringLiteral("--port"), module->slavePath(), QStringLiteral("--timeout"),
                                                 QStringLiteral("10"), QStringLiteral("--watch"), QStringLiteral("--csv"),
                                                 QStringLiteral("--for"), QStringLiteral("5s")},
                                                60000);
        QVERIFY2(r.code == 0, r.err.constData());
        const QStringList lines = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 3, r.out.constData());
        QCOMPARE(lines.first(), QStringLiteral("time,signal,supply,network,inputs,outputs"));
        static const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}"));
        for (const QString &l : lines.mid(1)) {
            QVERIFY2(time.match(l).hasMatch(), qPrintable(l));
            QCOMPARE(l.mid(23), line);
        }
        QVERIFY(!module->inPassThrough());
    }

    void cliWatchCsvUsage_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("says");
        QTest::newRow("--csv without --watch") << QStringList{QStringLiteral("--csv")} << "--watch";
        QTest::newRow("--for without --watch") << QStringList{QStringLiteral("--for"), QStringLiteral("5s")} << "--watch";
        QTest::newRow("--for not a duration")
            << QStringList{QStringLiteral("--watch"), QStringLiteral("--for"), QStringLiteral("soon")} << "duration";
        QTest::newRow("--for zero") << QStringList{QStringLiteral("--watch"), QStringLiteral("--for"), QStringLiteral("0s")} << "duration";
    }
    void cliWatchCsvUsage()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, says);
        const test::ProgramRun r = test::RunCli(QStringList{QStringLiteral("status"), QStringLiteral("--model"), QStringLiteral("kiro-i"),
                                                            QStringLiteral("--port"), QStringLiteral("/dev/kiro-no-such-port")}
                                                + options);
        QCOMPARE(r.code, 2);
        QVERIFY2(QString::fromUtf8(r.err).contains(says), r.err.constData());
        QVERIFY(r.out.isEmpty());
    }

    // kiro-sim as a program: a control command on its standard input changes
    // what the next status reading shows.
    void simProgramControl()
    {
        QProcess simulator;
        simulator.start(test::simProgram(), {QStringLiteral("--model"), QStringLiteral("kiro-i")});
        QVERIFY(simulator.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(simulator.canReadLine(), 10000);
        const QString pty = QString::fromLocal8Bit(simulator.readLine()).trimmed();
        simulator.write("signal 77\nsignal 300\n");
        QTRY_VERIFY_WITH_TIMEOUT(simulator.bytesAvailable() > 0 && simulator.canReadLine(), 10000);
        QCOMPARE(simulator.readLine().trimmed(), QByteArray("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(simulator.canReadLine(), 10000);
        QVERIFY(simulator.readLine().startsWith("error: "));
        const test::ProgramRun r = test::RunCli({QStringLiteral("status"), QStringLiteral("--model"), QStringLiteral("kiro-i"),
                                                 QStringLiteral("--port"), pty, QStringLiteral("--timeout"), QStringLiteral("10")});
        QVERIFY2(r.code == 0, r.err.constData());
        QCOMPARE(QJsonDocument::fromJson(r.out).object().value(QStringLiteral("Segnale")).toInt(), 77);
        simulator.terminate();
        QVERIFY(simulator.waitForFinished(10000));
    }

    void cliCalls()
    {
        std::unique_ptr<sim::Simulator> module(startSim(sim::Model::KiroI));
        QVERIFY(module);
        module->control("call RC 0212345678 Office");
        module->control("call MC 3331112222");
        module->control("call DC +39333");
        const test::ProgramRun r = test::RunCli({QStringLiteral("calls"), QStringLiteral("--model"), QStringLiteral("kiro-i"),
                                                 QStringLiteral("--port"), module->slavePath(), QStringLiteral("--timeout"),
                                                 QStringLiteral("10")});
        QVERIFY2(r.code == 0, r.err.constData());
        const QJsonObject o = QJsonDocument::fromJson(r.out).object();
        QCOMPARE(o[QStringLiteral("received")][0][QStringLiteral("name")].toString(), QStringLiteral("Office"));
        QCOMPARE(o[QStringLiteral("missed")][0][QStringLiteral("number")].toString(), QStringLiteral("3331112222"));
        QCOMPARE(o[QStringLiteral("dialled")].toArray().size(), qsizetype(std::min<size_t>(10, module->state().calls["DC"].size())));
        QCOMPARE(o[QStringLiteral("dialled")][0][QStringLiteral("number")].toString(), QStringLiteral("+39333"));
    }

    void cliCallsKiroA()
    {
        std::unique_ptr<sim::Simulator> module(startSim(sim::Model::KiroA));
        QVERIFY(module);
        module->control("call RC 0212345678 Office");
        test::ProgramRun r = test::RunCli({QStringLiteral("calls"), QStringLiteral("--model"), QStringLiteral("kiro-a"),
                                           QStringLiteral("--port"), module->slavePath(), QStringLiteral("--timeout"),
                                           QStringLiteral("10"), QStringLiteral("--firmware"), QStringLiteral("1.05")});
        QVERIFY2(r.code == 0, r.err.constData());
        const QJsonObject o = QJsonDocument::fromJson(r.out).object();
        QCOMPARE(o[QStringLiteral("received")][0][QStringLiteral("number")].toString(), QStringLiteral("0212345678"));
        QVERIFY(!o.contains(QStringLiteral("dialled")));
        // A module of the other firmware family: nothing is read.
        r = test::RunCli({QStringLiteral("calls"), QStringLiteral("--model"), QStringLiteral("kiro-a"), QStringLiteral("--port"),
                          module->slavePath(), QStringLiteral("--timeout"), QStringLiteral("10"), QStringLiteral("--firmware"),
                          QStringLiteral("1.12")});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
    }

    void cliOutputAndTest()
    {
        std::unique_ptr<sim::Simulator> module(startSim(sim::Model::KiroG));
        QVERIFY(module);
        const QStringList dev{QStringLiteral("--model"), QStringLiteral("kiro-g"), QStringLiteral("--port"),
                              module->slavePath(), QStringLiteral("--timeout"), QStringLiteral("10")};
        test::ProgramRun r = test::RunCli(QStringList{QStringLiteral("output"), QStringLiteral("3"), QStringLiteral("on")} + dev);
        QVERIFY2(r.code == 0, r.err.constData());
        QCOMPARE(module->state().controller.outputState, quint8(4));
        QVERIFY(QJsonDocument::fromJson(r.out).object()[QStringLiteral("switched")].toBool());
        // Already on: not toggled off again.
        r = test::RunCli(QStringList{QStringLiteral("output"), QStringLiteral("3"), QStringLiteral("on")} + dev);
        QVERIFY2(r.code == 0, r.err.constData());
        QCOMPARE(module->state().controller.outputState, quint8(4));
        r = test::RunCli(QStringList{QStringLiteral("output"), QStringLiteral("3"), QStringLiteral("off")} + dev);
        QCOMPARE(module->state().controller.outputState, quint8(0));
        r = test::RunCli(QStringList{QStringLiteral("output"), QStringLiteral("6"), QStringLiteral("on")} + dev);
        QCOMPARE(r.code, 2);
        r = test::RunCli(QStringList{QStringLiteral("test")} + dev);
        QVERIFY2(r.code == 0, r.err.constData());
        QCOMPARE(QJsonDocument::fromJson(r.out).object()[QStringLiteral("answer")].toString(), QStringLiteral("OK"));
    }
};

QTEST_GUILESS_MAIN(TestStatusPoller)
#include "tst_status_poller.moc"
