// The model rows: each fits the image it describes and agrees with itself,
// and the look-ups find the rows by code and by name.
#include "core/model/image.h"
#include "core/model/models.h"

#include <QtTest>

using namespace kiro;

class TestModels : public QObject
{
    Q_OBJECT
private slots:
    void rowFitsTheImage_data();
    void rowFitsTheImage();
    void rowAgreesWithItself_data() { rowFitsTheImage_data(); }
    void rowAgreesWithItself();
    void lookups_data();
    void lookups();
};

void TestModels::rowFitsTheImage_data()
{
    QTest::addColumn<int>("model");
    for (const ModelInfo &m : AllModels())
        QTest::newRow(m.name) << int(m.model);
}

void TestModels::rowFitsTheImage()
{
    QFETCH(int, model);
    const ModelInfo &m = ModelOf(Model(model));
    const Tag_GlobalBuffer image;
    QVERIFY(m.phoneEntries > 0 && size_t(m.phoneEntries) <= image.Numeri.size());
    QVERIFY(m.inputs > 0 && size_t(m.inputs) <= image.Ingressi.size());
    QVERIFY(m.outputs > 0 && size_t(m.outputs) <= image.Uscite.size());
    QVERIFY(size_t(m.voiceMessages) <= image.Messaggi.size());
    QVERIFY(size_t(m.smsTexts) < image.TestiSms.size());   // entries 1..n
    QVERIFY(size_t(m.eventRows) <= image.ComDig.Eventi.size());
    // MaskSms and Numeri[].Uscite are bytes: a bit per entry or output.
    QVERIFY(m.smsRecipients >= 0 && m.smsRecipients <= 8 && m.smsRecipients <= m.phoneEntries);
    QVERIFY(m.commandableOutputs >= 0 && m.commandableOutputs <= 8 && m.commandableOutputs <= m.outputs);
}

void TestModels::rowAgreesWithItself()
{
    QFETCH(int, model);
    const ModelInfo &m = ModelOf(Model(model));
    QVERIFY(!m.releases.empty());
    QCOMPARE(QString::fromLatin1(m.key), QString::fromLatin1(m.name).toLower());
    // A line without a controller is the modem's: the channel ends its commands.
    QCOMPARE(m.channelAddsCr, !m.controller);
    QVERIFY(!m.moduleStateFrame || m.controller);
    QVERIFY(!m.remoteProgramming || m.controller);
    QCOMPARE(m.status == StatusSource::ControllerFrames, m.controller);
    QCOMPARE(m.lcdMonitor, m.status == StatusSource::ModemQueries);
    QCOMPARE(m.layouts.empty(), m.storage == Storage::SimMessages);
    QVERIFY(m.records > 0 && m.records <= m.messageSlots);
    QVERIFY(m.statusPeriodMs > 0);
    // The tree: the telephone page first, calls and status last; a page
    // for each part of the image the model uses.
    QVERIFY(m.pages.size() >= 4);
    QCOMPARE(m.pages.front(), ModelPage::Telephone);
    QCOMPARE(m.pages[m.pages.size() - 2], ModelPage::Calls);
    QCOMPARE(m.pages.back(), ModelPage::Status);
    QVERIFY(m.hasPage(ModelPage::Sms) && m.hasPage(ModelPage::Outputs));
    QCOMPARE(m.hasPage(ModelPage::VoiceDialer), m.voiceMessages > 0);
    QCOMPARE(m.hasPage(ModelPage::Communicator), m.eventRows > 0);
    QCOMPARE(m.hasPage(ModelPage::Gprs), m.gprs);
    QCOMPARE(m.gprs, m.periodicTimes == PeriodicTimes::UnixSeconds);
}

void TestModels::lookups_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("byName");
    QTest::addColumn<QString>("name");    // empty: no model
    QTest::addColumn<int>("phoneEntries");
    QTest::addColumn<int>("inputs");
    QTest::newRow("KIRO-A") << 21 << "kiro-a" << "KIRO-A" << 8 << 4;
    QTest::newRow("KIRO-I") << 22 << "KIRO-I" << "KIRO-I" << 95 << 7;
    QTest::newRow("KIRO-G") << 19 << "Kiro-G" << "KIRO-G" << 95 << 8;
    // Not a model: the counts of the widest one, the dispatch takes KIRO-A.
    QTest::newRow("20") << 20 << "kiro-x" << "" << 95 << 8;
}

void TestModels::lookups()
{
    QFETCH(int, code);
    QFETCH(QString, byName);
    QFETCH(QString, name);
    QFETCH(int, phoneEntries);
    QFETCH(int, inputs);
    QCOMPARE(IsKnownDeviceType(code), !name.isEmpty());
    QCOMPARE(PhoneEntriesInUse(code), phoneEntries);
    QCOMPARE(InputsInUse(code), inputs);
    const ModelInfo *found = FindModelByName(byName);
    if (name.isEmpty()) {
        QVERIFY(!FindModel(code));
        QVERIFY(!found);
        QCOMPARE(ModelOf(code).code, quint8(DeviceKiroA));
        return;
    }
    QVERIFY(found);
    QCOMPARE(int(found->code), code);
    QCOMPARE(QString::fromLatin1(ModelOf(code).name), name);
    QCOMPARE(&ModelOf(found->model), found);
}

QTEST_GUILESS_MAIN(TestModels)
#include "tst_models.moc"
