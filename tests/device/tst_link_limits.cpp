// The whole-second limits of the waiting operations against a simulated
// modem that stops answering (kept apart: each case waits its full limit).

#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/model/image.h"

#include "simulator.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace kiro;
namespace sim = kiro::sim;

class TestLinkLimits : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        AtChannel::SetCharTimeoutForTests(300);
        Flags.reset();
    }

    // SendAndGetReply's limit is L = 20: it ends after 21 whole seconds (plus
    // the character time-out of the read under way), and the message says
    // the line was silent, not that the modem answered something odd.
    void sendAndGetReplySilentModem()
    {
        sim::Options o;
        o.model = sim::Model::KiroI;
        o.maker = sim::Maker::Ericsson;
        o.faults.silentAfter = 2;   // "?" and the mode byte are answered
        sim::Simulator module(o);
        QVERIFY(module.start());
        TComm port;
        port.PortName = module.slavePath();
        AtChannel ch(port);
        ch.setDeviceType(DeviceKiroI);
        ch.setDelayUnit(5);
        QVERIFY(ch.EnsurePortOpen());
        QVERIFY(ch.EnterPassThrough(false));
        QByteArray reply;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!ch.SendAndGetReply("AT+CGMI\r", reply));
        QVERIFY2(clock.elapsed() >= 21000 && clock.elapsed() < 21000 + 300 + 500,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(ch.status(), LinkStatus::Silent);
        QVERIFY(ch.statusText().contains(QLatin1String("silent")));
    }
};

QTEST_GUILESS_MAIN(TestLinkLimits)
#include "tst_link_limits.moc"
