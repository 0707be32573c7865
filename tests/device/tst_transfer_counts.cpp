// The counts a Send and the next Load report on the simulated module of each
// model: both count the phone numbers of the configuration (not the module's
// directory entries), so the same configuration gives the same number both
// ways, in words that agree with it ("1 phone-book entry", "3 records").

#include "core/model/image.h"
#include "core/transfer/loadsend.h"
#include "fasttest.h"
#include "fullimage.h"
#include "testpaths.h"

#include <QtTest>

#include <memory>

using namespace kiro;
using namespace kiro::test;

class TestTransferCounts : public QObject
{
    Q_OBJECT

    FastDeviceTest m_setup;   // the program folder and the short waits

private slots:
    void init() { ResetCommandFlags(); }

    void sendAndLoadAgree_data()
    {
        QTest::addColumn<sim::Model>("model");
        QTest::addColumn<sim::Maker>("maker");
        QTest::addColumn<int>("numbers");    // phone-book numbers kept from the full configuration
        QTest::addColumn<bool>("centres");   // the receiving centres' numbers kept
        QTest::addColumn<int>("expected");
        QTest::newRow("KIRO-A, one number") << sim::Model::KiroA << sim::Maker::Ericsson << 1 << false << 1;
        QTest::newRow("KIRO-A, every number") << sim::Model::KiroA << sim::Maker::Ericsson << 8 << false << 8;
        QTest::newRow("KIRO-I MOTOROLA, one number") << sim::Model::KiroI << sim::Maker::Motorola << 1 << false << 1;
        QTest::newRow("KIRO-I ERICSSON, one number") << sim::Model::KiroI << sim::Maker::Ericsson << 1 << false << 1;
        QTest::newRow("KIRO-G, one number") << sim::Model::KiroG << sim::Maker::Motorola << 1 << false << 1;
        QTest::newRow("KIRO-G, three numbers and the centres")
            << sim::Model::KiroG << sim::Maker::Motorola << 3 << true << 7;
    }
    void sendAndLoadAgree()
    {
        QFETCH(sim::Model, model);
        QFETCH(sim::Maker, maker);
        QFETCH(int, numbers);
        QFETCH(bool, centres);
        QFETCH(int, expected);
        const int type = deviceTypeOf(model);
        Tag_GlobalBuffer image = FullImage(type);
        for (size_t i = size_t(numbers); i < image.Numeri.size(); ++i)
            image.Numeri[i].Numero = QByteArray();
        if (!centres)
            image.ComDig.Numero1 = image.ComDig.Numero2 = image.ComDig.Numero3 = image.ComDig.Numero4 = QByteArray();
        auto module = startModule(model, maker);
        QVERIFY(module);

        const LoadSendResult sent = run(*module, model, image, false, TransferOptions{true, false});
        QVERIFY2(sent.ok, qPrintable(sent.failureLine()));
        Tag_GlobalBuffer base;
        ResetImage(base, type, 0);
        const LoadSendResult loaded = run(*module, model, base, true, TransferOptions{true, false});
        QVERIFY2(loaded.ok, qPrintable(loaded.failureLine()));

        QCOMPARE(sent.phoneEntries, expected);
        QCOMPARE(loaded.phoneEntries, expected);
        QCOMPARE(loaded.recordsDone, sent.recordsDone);
        const QString entries = expected == 1 ? QStringLiteral("1 phone-book entry")
                                              : QStringLiteral("%1 phone-book entries").arg(expected);
        const QString records = QStringLiteral("%1 records").arg(sent.recordsDone);
        QVERIFY2(sent.summary().startsWith(QStringLiteral("Send complete: %1 and %2 written").arg(records, entries)),
                 qPrintable(sent.summary()));
        QVERIFY2(loaded.summary().startsWith(QStringLiteral("Load complete: %1 and %2 read").arg(records, entries)),
                 qPrintable(loaded.summary()));
    }

    // The words of the window's line, in both languages: one and more.
    void countWords_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("records");
        QTest::addColumn<QString>("entries");
        QTest::newRow("English, one") << QStringLiteral("English") << 1 << QStringLiteral("1 record")
                                      << QStringLiteral("1 phone-book entry");
        QTest::newRow("English, none") << QStringLiteral("English") << 0 << QStringLiteral("0 records")
                                       << QStringLiteral("0 phone-book entries");
        QTest::newRow("English, five") << QStringLiteral("English") << 5 << QStringLiteral("5 records")
                                       << QStringLiteral("5 phone-book entries");
        QTest::newRow("Italiano, one") << QStringLiteral("Italiano") << 1 << QStringLiteral("1 record")
                                       << QStringLiteral("1 voce di rubrica");
        QTest::newRow("Italiano, five") << QStringLiteral("Italiano") << 5 << QStringLiteral("5 record")
                                        << QStringLiteral("5 voci di rubrica");
    }
    void countWords()
    {
        QFETCH(QString, language);
        QFETCH(int, count);
        QFETCH(QString, records);
        QFETCH(QString, entries);
        m_setup.folder().load(language);
        QCOMPARE(RecordCountText(count), records);
        QCOMPARE(PhoneEntryCountText(count), entries);
        m_setup.folder().load();
    }
};

QTEST_GUILESS_MAIN(TestTransferCounts)
#include "tst_transfer_counts.moc"
