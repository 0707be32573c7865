// Bounded input from the port and the session start on a module left in
// pass-through, against the simulated module on a pseudo-terminal:
//  - a modem that never stops talking ends every line reader with a
//    message after 256 KiB, and a cancel stops the readers at once;
//  - a controller left in pass-through (a session that never sent 0xFF)
//    is brought back by the 0xFF the session start sends when "?" gets no
//    frame; a silent line is told apart from it.

#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/model/image.h"

#include "simulator.h"

#include <QElapsedTimer>
#include <QtTest>

#include <functional>

using namespace kiro;
namespace sim = kiro::sim;

namespace {

// A modem whose answer to AT+XFLOOD is far longer than any real one.
sim::Options floodingModem()
{
    sim::Options o;
    o.model = sim::Model::KiroA;
    QByteArrayList lines;
    for (int i = 0; i < 6000; ++i)
        lines << QByteArray(60, char('A' + i % 26));
    o.behaviour.replies.push_back({QByteArrayLiteral("+XFLOOD"), lines});
    return o;
}

} // namespace

class TestLinkBounds : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        AtChannel::SetCharTimeoutForTests(400);
        Flags.reset();
    }
    void cleanup() { Flags.reset(); }

    void chatteringLineEndsEveryReader_data();
    void chatteringLineEndsEveryReader();
    void cancelStopsReaders();
    void sessionStartFreesStuckPassThrough_data();
    void sessionStartFreesStuckPassThrough();
    void silentLineIsToldApart();
};

void TestLinkBounds::chatteringLineEndsEveryReader_data()
{
    QTest::addColumn<int>("reader");
    QTest::newRow("ReadLine") << 0;
    QTest::newRow("ReadLongLine") << 1;
    QTest::newRow("ReadRawLine") << 2;
    QTest::newRow("ReadUntilOk") << 3;
}

void TestLinkBounds::chatteringLineEndsEveryReader()
{
    QFETCH(int, reader);
    sim::Simulator module(floodingModem());
    QVERIFY(module.start());
    TComm port;
    port.PortName = module.slavePath();
    AtChannel ch(port);
    ch.setDeviceType(DeviceKiroA);
    QVERIFY(ch.EnsurePortOpen());
    QVERIFY(ch.SendLine("AT+XFLOOD"));
    int calls = 0;
    qint64 bytes = 0;
    QByteArray text;
    for (;;) {
        const bool ok = reader == 0 ? ch.ReadLine(text)
                      : reader == 1 ? ch.ReadLongLine(text)
                      : reader == 2 ? ch.ReadRawLine(text)
                                    : ch.ReadUntilOk(text);
        if (!ok)
            break;
        ++calls;
        bytes += text.size();
        QVERIFY2(calls < 20000, "the readers never gave up");
    }
    QCOMPARE(ch.status(), LinkStatus::Unexpected);
    QVERIFY2(ch.statusText().contains(QLatin1String("never stops talking")), qPrintable(ch.statusText()));
    QVERIFY2(bytes <= 256 * 1024 + 600 && bytes > 200 * 1024, qPrintable(QString::number(bytes)));
    // The next command starts afresh.
    QVERIFY(ch.SendAndWaitOk("AT"));
    ch.ClosePort();
}

void TestLinkBounds::cancelStopsReaders()
{
    sim::Simulator module(floodingModem());
    QVERIFY(module.start());
    TComm port;
    port.PortName = module.slavePath();
    AtChannel ch(port);
    ch.setDeviceType(DeviceKiroA);
    QVERIFY(ch.EnsurePortOpen());
    QVERIFY(ch.SendLine("AT+XFLOOD"));
    QByteArray line;
    for (int i = 0; i < 50; ++i)
        QVERIFY(ch.ReadLongLine(line));
    Flags.CancelRequested = true;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!ch.ReadLongLine(line));
    QVERIFY(!ch.ReadLine(line));
    QCOMPARE(ch.status(), LinkStatus::Cancelled);
    QVERIFY(clock.elapsed() < 100);
    ch.ClosePort();
}

void TestLinkBounds::sessionStartFreesStuckPassThrough_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("maker");
    QTest::newRow("KIRO-I Ericsson") << int(sim::Model::KiroI) << int(sim::Maker::Ericsson);
    QTest::newRow("KIRO-I Motorola") << int(sim::Model::KiroI) << int(sim::Maker::Motorola);
    QTest::newRow("KIRO-G Ericsson") << int(sim::Model::KiroG) << int(sim::Maker::Ericsson);
    QTest::newRow("KIRO-G Motorola") << int(sim::Model::KiroG) << int(sim::Maker::Motorola);
}

void TestLinkBounds::sessionStartFreesStuckPassThrough()
{
    QFETCH(int, model);
    QFETCH(int, maker);
    sim::Options o;
    o.model = sim::Model(model);
    o.maker = sim::Maker(maker);
    sim::Simulator module(o);
    QVERIFY(module.start());
    const int type = o.model == sim::Model::KiroG ? DeviceKiroG : DeviceKiroI;
    {
        // A session that enters pass-through and dies without 0xFF.
        TComm port;
        port.PortName = module.slavePath();
        AtChannel ch(port);
        ch.setDeviceType(type);
        QVERIFY(ch.EnsurePortOpen());
        QVERIFY(ch.EnterPassThrough(true));
        QVERIFY(ch.SendAndWaitOk("AT\r"));
        kiro::ClosePort(port);   // no 0xFF
    }
    QTRY_VERIFY(module.inPassThrough());
    TComm port;
    port.PortName = module.slavePath();
    AtChannel ch(port);
    ch.setDeviceType(type);
    QVERIFY(ch.EnsurePortOpen());
    QVERIFY2(ch.EnterPassThrough(false), qPrintable(ch.statusText()));
    QByteArray reply;
    QVERIFY2(ch.SendAndGetReply("AT+CGMI\r", reply), qPrintable(ch.statusText()));
    QVERIFY(ch.LeavePassThrough());
    QTRY_VERIFY(!module.inPassThrough());
    ch.ClosePort();
}

void TestLinkBounds::silentLineIsToldApart()
{
    sim::Options o;
    o.model = sim::Model::KiroI;
    o.faults.silentAfter = 1;   // the module answers one command, then nothing
    sim::Simulator module(o);
    QVERIFY(module.start());
    TComm port;
    port.PortName = module.slavePath();
    AtChannel ch(port);
    ch.setDeviceType(DeviceKiroI);
    QVERIFY(ch.EnsurePortOpen());
    QVERIFY(ch.SendLine("7"));
    Frame frame;
    QVERIFY(ch.ReadFrame(frame, 3, true));
    QVERIFY(!ch.EnterPassThrough(false));
    QCOMPARE(ch.status(), LinkStatus::Silent);
    QVERIFY2(ch.statusText().contains(QLatin1String("nor to FF")), qPrintable(ch.statusText()));
    ch.ClosePort();
}

QTEST_GUILESS_MAIN(TestLinkBounds)
#include "tst_link_bounds.moc"
