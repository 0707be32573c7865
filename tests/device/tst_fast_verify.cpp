// The read-back check after a Send names a record the module silently
// dropped (fast mode, and compatible mode with the check asked for); in
// fast mode a command the modem keeps refusing is tried three times and
// named, and faults end with a clear failure and the module out of
// pass-through.

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/transfer/kiroa_transfer.h"
#include "core/transfer/loadsend.h"
#include "devicetest.h"
#include "fasttest.h"
#include "fullimage.h"
#include "testpaths.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

using namespace kiro;
using namespace kiro::test;

class TestFastVerify : public QObject
{
    Q_OBJECT

    FastDeviceTest m_setup;   // the program folder and the short waits

private slots:
    void init() { ResetCommandFlags(); }

    // A module that answers OK to the third message stored but keeps
    // nothing: the Send fails and names that record, in fast mode and in
    // compatible mode with the check asked for.
    void verifyNamesADroppedRecord_data()
    {
        QTest::addColumn<sim::Model>("model");
        QTest::addColumn<sim::Maker>("maker");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<QString>("named");
        QTest::newRow("KIRO-A fast") << sim::Model::KiroA << sim::Maker::Ericsson << true
                                     << KiroARecordName(2);
        QTest::newRow("KIRO-A compatible, verify") << sim::Model::KiroA << sim::Maker::Ericsson << false
                                                   << KiroARecordName(2);
        QTest::newRow("KIRO-G MOTOROLA fast") << sim::Model::KiroG << sim::Maker::Motorola << true
                                              << QStringLiteral("record 3 (slot 2");
        QTest::newRow("KIRO-I MOTOROLA fast") << sim::Model::KiroI << sim::Maker::Motorola << true
                                              << QStringLiteral("record 3 (slot 2");
        QTest::newRow("KIRO-I ERICSSON fast") << sim::Model::KiroI << sim::Maker::Ericsson << true
                                              << QStringLiteral("message 3 (slot 2)");
        QTest::newRow("KIRO-I ERICSSON compatible, verify") << sim::Model::KiroI << sim::Maker::Ericsson << false
                                                            << QStringLiteral("message 3 (slot 2)");
    }
    void verifyNamesADroppedRecord()
    {
        QFETCH(sim::Model, model);
        QFETCH(sim::Maker, maker);
        QFETCH(bool, fast);
        QFETCH(QString, named);
        sim::Faults faults;
        faults.loseWrite = 3;
        auto module = startModule(model, maker, faults);
        QVERIFY(module);
        const LoadSendResult r =
            run(*module, model, test::FullImage(deviceTypeOf(model)), false, TransferOptions{fast, true});
        QVERIFY(!r.ok);
        QCOMPARE(r.errorText, 4500);
        QCOMPARE(r.errorMessage, LangText(4500));
        QCOMPARE(r.differences.size(), 1);
        QVERIFY2(r.differences.first().startsWith(named), qPrintable(r.differences.first()));
        QVERIFY2(r.differences.first().contains(QStringLiteral("missing on the module")),
                 qPrintable(r.differences.first()));
        QVERIFY2(r.failureLine().contains(named), qPrintable(r.failureLine()));
        QVERIFY(!module->inPassThrough());

        // Without the fault the same Send passes its check (fast rows only:
        // a compatible Send with its check takes several seconds more).
        if (!fast)
            return;
        auto sound = startModule(model, maker);
        QVERIFY(sound);
        const LoadSendResult ok =
            run(*sound, model, test::FullImage(deviceTypeOf(model)), false, TransferOptions{fast, true});
        QVERIFY2(ok.ok && ok.verified, qPrintable(ok.failureLine()));
    }

    // A command the modem keeps answering with ERROR: three tries, then a
    // failure naming the command.
    void refusedCommandIsTriedThreeTimes_data()
    {
        QTest::addColumn<sim::Model>("model");
        QTest::addColumn<sim::Maker>("maker");
        QTest::addColumn<QByteArray>("refused");
        QTest::addColumn<QString>("named");
        QTest::newRow("KIRO-A phone book") << sim::Model::KiroA << sim::Maker::Ericsson << QByteArray("+CPBS")
                                           << QStringLiteral("\"at+cpbs=\"SM\"\"");
        QTest::newRow("KIRO-G phone entry") << sim::Model::KiroG << sim::Maker::Motorola << QByteArray("+CPBW")
                                            << QStringLiteral("\"at+cpbw=1\"");
        QTest::newRow("KIRO-I ERICSSON store") << sim::Model::KiroI << sim::Maker::Ericsson << QByteArray("+CMGW")
                                               << QStringLiteral("\"AT+CMGW=2\"");
    }
    void refusedCommandIsTriedThreeTimes()
    {
        QFETCH(sim::Model, model);
        QFETCH(sim::Maker, maker);
        QFETCH(QByteArray, refused);
        QFETCH(QString, named);
        sim::Faults faults;
        faults.errorOn << refused;
        auto module = startModule(model, maker, faults);
        QVERIFY(module);
        const LoadSendResult r =
            run(*module, model, test::FullImage(deviceTypeOf(model)), false, TransferOptions{true, false});
        QVERIFY(!r.ok);
        QVERIFY(r.errorText != 0);
        QVERIFY2(r.detail.contains(named), qPrintable(r.failureLine()));
        QVERIFY2(r.detail.contains(QStringLiteral("3 tries")), qPrintable(r.failureLine()));
        QVERIFY(!module->inPassThrough());
    }

    // Faults in fast mode end as in compatible mode: a clear failure, no
    // image taken from a failed Load, the module out of pass-through.
    void faultsEndClearly_data()
    {
        QTest::addColumn<sim::Model>("model");
        QTest::addColumn<sim::Maker>("maker");
        QTest::addColumn<bool>("load");
        QTest::addColumn<int>("silentAfter");
        QTest::addColumn<int>("hangupAfter");
        QTest::addColumn<bool>("badChecksum");
        QTest::newRow("KIRO-A load, module falls silent")
            << sim::Model::KiroA << sim::Maker::Ericsson << true << 12 << 0 << false;
        QTest::newRow("KIRO-A send, module falls silent")
            << sim::Model::KiroA << sim::Maker::Ericsson << false << 30 << 0 << false;
        QTest::newRow("KIRO-G load, modem falls silent")
            << sim::Model::KiroG << sim::Maker::Motorola << true << 10 << 0 << false;
        QTest::newRow("KIRO-I send, line hangs up") << sim::Model::KiroI << sim::Maker::Motorola << false << 0 << 40
                                                    << false;
        QTest::newRow("KIRO-G send, bad frame checksum")
            << sim::Model::KiroG << sim::Maker::Motorola << false << 0 << 0 << true;
    }
    void faultsEndClearly()
    {
        QFETCH(sim::Model, model);
        QFETCH(sim::Maker, maker);
        QFETCH(bool, load);
        QFETCH(int, silentAfter);
        QFETCH(int, hangupAfter);
        QFETCH(bool, badChecksum);
        sim::Faults faults;
        faults.badChecksum = badChecksum;
        faults.silentAfter = silentAfter;
        faults.modemOnly = silentAfter > 0 && model != sim::Model::KiroA;
        faults.hangupAfter = hangupAfter;
        auto module = startModule(model, maker, faults);
        QVERIFY(module);
        QElapsedTimer clock;
        clock.start();
        const LoadSendResult r =
            run(*module, model, test::FullImage(deviceTypeOf(model)), load, TransferOptions{true, false});
        QVERIFY(!r.ok);
        QVERIFY2(r.errorText != 0 || !r.errorMessage.isEmpty(), qPrintable(r.failureLine()));
        QVERIFY2(!r.step.isEmpty() && !r.detail.isEmpty(), qPrintable(r.failureLine()));
        QVERIFY(clock.elapsed() < 30000);
        if (hangupAfter == 0)
            QVERIFY(!module->inPassThrough());
    }
};

QTEST_GUILESS_MAIN(TestFastVerify)
#include "tst_fast_verify.moc"
