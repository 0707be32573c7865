#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/image.h"
#include "testpaths.h"

#include <QtTest>

using namespace kiro;

class TestImage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_folder.load(); }
    void textCutsToCapacity();
    void resetDefaults_data();
    void resetDefaults();
    void unchangedAfterCopy();

private:
    test::ProgramFolder m_folder;
};

void TestImage::textCutsToCapacity()
{
    Tag_Numero n;
    n.Numero = "1234567890123456789012345";
    QCOMPARE(n.Numero.size(), 20);
    QCOMPARE(n.Numero.bytes(), QByteArray("12345678901234567890"));
}

void TestImage::resetDefaults_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<quint32>("segIntervallo");
    QTest::addColumn<bool>("row14HasCode");
    QTest::newRow("KIRO-A") << 21 << 0u << false;
    QTest::newRow("KIRO-I") << 22 << 0u << false;
    QTest::newRow("KIRO-G") << 19 << 43200u << true;
}

void TestImage::resetDefaults()
{
    QFETCH(int, type);
    QFETCH(quint32, segIntervallo);
    QFETCH(bool, row14HasCode);
    Tag_GlobalBuffer image;
    ResetImage(image, type, 45000.5);
    QCOMPARE(image.ComDig.SegIntervallo, segIntervallo);
    QCOMPARE(!image.ComDig.Eventi[14].CodiceEvento1.isEmpty(), row14HasCode);
    QCOMPARE(image.Numeri[99].Descrizione.text(), LangText(115) + QStringLiteral(" 100"));
    QCOMPARE(image.Numeri[0].Descrizione.text(), LangText(115) + QStringLiteral(" 01"));
    QCOMPARE(image.TestiSms[0].text(), LangText(157));
    QCOMPARE(image.Uscite[3].BP && image.Uscite[3].MS, true);
    QCOMPARE(image.Uscite[3].MaskEventiKIRO_I, quint8(112));
    QCOMPARE(CountConditions(image), 7);
    QCOMPARE(image.Opzioni.StringaControllo.bytes(), QByteArray("*123#"));
    QCOMPARE(image.ComDig.Eventi[0].CodiceEvento2.bytes(), type == 19 ? QByteArray("1A") : QByteArray("3A"));
}

void TestImage::unchangedAfterCopy()
{
    ResetImage(ImmagineCorrente, 21, 45000.0);
    CopyImage(ImmagineRiferimento, ImmagineCorrente);
    QVERIFY(ImageUnchanged());
    ImmagineCorrente.Opzioni.Priorita = 1;
    QVERIFY(!ImageUnchanged());
}

QTEST_GUILESS_MAIN(TestImage)
#include "tst_image.moc"
