// A KIRO-A Load and Send while the LCD monitor polls the same line: the
// command pauses the monitor for its whole run (the records arrive whole,
// no monitor command comes in between) and the monitor polls again after.

#include "core/status/lcdmonitor.h"
#include "core/status/statuspoller.h"
#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/deviceworker.h"
#include "core/model/image.h"
#include "core/transfer/kiroa_records.h"
#include "core/transfer/kiroa_transfer.h"
#include "core/transfer/loadsend.h"
#include "testpaths.h"

#include "simulator.h"

#include <QSignalSpy>
#include <QtTest>

using namespace kiro;
namespace sim = kiro::sim;

namespace {

// A KIRO-A module (release 1.05) on the line and the LCD monitor polling it.
struct MonitoredModule {
    sim::Simulator module{simOptions(), sim::SimState::defaults(sim::Model::KiroA, sim::Maker::Ericsson,
                                                                QStringLiteral("1.05"))};
    DeviceJobOptions options;
    LcdMonitor monitor;
    QSignalSpy readings{&monitor, &LcdMonitor::reading};

    static sim::Options simOptions()
    {
        sim::Options o;
        o.model = sim::Model::KiroA;
        return o;
    }
    // Starts both; true once the monitor has read the module well.
    bool start()
    {
        if (!module.start())
            return false;
        options.port.PortName = module.slavePath();
        options.deviceType = DeviceKiroA;
        options.delayUnit = 5;
        options.progressActive = true;
        monitor.setCycleGapMs(20);
        monitor.start(options);
        return readings.wait(10000) && readings.last().at(0).value<LcdReading>().state == 0u;
    }
};

} // namespace

class TestKiroaMonitor : public QObject
{
    Q_OBJECT

    std::unique_ptr<kiro::test::ProgramFolder> m_folder;

private slots:
    void initTestCase()
    {
        m_folder = std::make_unique<kiro::test::ProgramFolder>();
        m_folder->load();
        AtChannel::SetCharTimeoutForTests(150);
        KiroAWaitLimits limits;
        limits.recordSeconds = limits.phoneSeconds = limits.storeSeconds = limits.promptSeconds = 1;
        SetKiroAWaitLimitsForTests(&limits);
    }
    void cleanupTestCase()
    {
        AtChannel::SetCharTimeoutForTests(0);
        SetKiroAWaitLimitsForTests(nullptr);
    }

    void commandsPauseTheMonitor()
    {
        Tag_GlobalBuffer image;
        ResetImage(image, DeviceKiroA, 0);
        image.Numeri[0].Numero = "0212345678";
        image.Opzioni.Prefisso = "0039";
        image.Uscite[0].Polarita = 0;

        MonitoredModule line;
        QVERIFY(line.start());
        const DeviceJobOptions &options = line.options;
        LcdMonitor &monitor = line.monitor;
        QSignalSpy &readings = line.readings;
        Flags.ModuleOnline = true;

        LoadSendRequest request;
        request.customer.Rel_firmware = "1.05";
        request.image = image;
        request.conditionCount = CountConditions(image);
        request.monitor = &monitor;
        PresetLoadSendUi ui;
        LoadSendResult sent, loaded;
        RunDeviceJob(options, [&](DeviceSession &s) {
            sent = SendModule(s, request, ui);
            return DeviceResult();
        });
        QVERIFY2(sent.ok, qPrintable(sent.failureLine()));

        Tag_GlobalBuffer base;
        ResetImage(base, DeviceKiroA, 0);
        request.image = base;
        RunDeviceJob(options, [&](DeviceSession &s) {
            loaded = LoadModule(s, request, ui);
            return DeviceResult();
        });
        QVERIFY2(loaded.ok, qPrintable(loaded.failureLine()));
        QVERIFY2(loaded.warnings.isEmpty(), qPrintable(loaded.warnings.join(u'\n')));
        QCOMPARE(loaded.image.Numeri[0].Numero.text(), QStringLiteral("0212345678"));
        QCOMPARE(loaded.image.Opzioni.Prefisso.text(), QStringLiteral("0039"));
        QCOMPARE(loaded.image.Uscite[0].Polarita, quint8(0));

        // Polling again after the commands.
        readings.clear();
        QVERIFY(readings.wait(10000));
        QVERIFY(monitor.stop(10));
    }

    // The status page's poller reading the cells pauses the monitor; when
    // it stops, the monitor finds the port free and reads the module again
    // (not "the port is locked": the poller lets go of the line first).
    void monitorGoesOnAfterThePoller()
    {
        MonitoredModule line;
        QVERIFY(line.start());
        const DeviceJobOptions &options = line.options;
        LcdMonitor &monitor = line.monitor;
        QSignalSpy &readings = line.readings;

        StatusPollOptions poll;
        poll.periodMs = 20;
        poll.monitor = &monitor;
        poll.identifyKiroA = false;
        StatusPoller poller;
        QSignalSpy snapshots(&poller, &StatusPoller::snapshot);
        QVERIFY(poller.start(options, poll));
        QTRY_VERIFY_WITH_TIMEOUT(snapshots.size() >= 2, 10000);
        QVERIFY(monitor.isPaused());
        QVERIFY(poller.stop(5000));

        readings.clear();
        QVERIFY(readings.wait(10000));
        const LcdReading after = readings.first().at(0).value<LcdReading>();
        QVERIFY2(after.state == 0, qPrintable(QStringLiteral("state %1: %2").arg(after.state).arg(after.portError)));
        QVERIFY(monitor.stop(10));
    }
};

QTEST_GUILESS_MAIN(TestKiroaMonitor)
#include "tst_kiroa_monitor.moc"
