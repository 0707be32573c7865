// The telephone page: output rights as a block, typed numbers, the digits
// to remove by firmware, and grabs of the page.
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/image.h"
#include "gui/pages/phonepage.h"
#include "pagetest.h"

#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;

class TestPhonePage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_folder.load(); }
    void kiroiRightsAndNumbers();
    void kiroaOldFirmware();
    void rightsAnnounceWhatElseChanged_data();
    void rightsAnnounceWhatElseChanged();
    void grabs_data() { test::AddGrabRows(); }
    void grabs();

private:
    test::ProgramFolder m_folder;
};

void TestPhonePage::kiroiRightsAndNumbers()
{
    test::StartImage(DeviceKiroI, "1.00");
    ImmagineCorrente.Ingressi[0].MaskSms = 0x02;
    PhonePage page(DeviceKiroI);
    test::ShowPage(page);
    PageGrid *g = page.grid();
    QCOMPARE(g->model()->rowCount(), 95);
    QVERIFY(g->gridModel()->cell(g->model()->index(1, 3)).on);   // entry 2 receives input 1's SMS
    // Entries 3 then 7 for output 2: 3 to 7, and output 2 reserved.
    test::ClickCell(g, 2, 5);
    test::ClickCell(g, 6, 5);
    for (int e = 0; e < 10; ++e)
        QCOMPARE(TestBit(ImmagineCorrente.Numeri[size_t(e)].Uscite, 1), e >= 2 && e <= 6);
    QVERIFY(ImmagineCorrente.Uscite[1].OUTRESERV);
    // Keyboard navigation then a click: nothing.
    test::ArrowThenClick(g, 4, 5);
    QVERIFY(TestBit(ImmagineCorrente.Numeri[4].Uscite, 1));
    // A click inside the block clears it.
    test::ClickCell(g, 4, 5);
    for (int e = 0; e < 10; ++e)
        QVERIFY(!TestBit(ImmagineCorrente.Numeri[size_t(e)].Uscite, 1));
    // A letter in a number cell is refused; "+" and digits pass.
    test::TypeInCell(g, 0, 2, QStringLiteral("+39a02"));
    QCOMPARE(ImmagineCorrente.Numeri[0].Numero.text(), QStringLiteral("+3902"));
    test::TypeInCell(g, 0, 1, QStringLiteral("A label that is far too long"));
    QCOMPARE(ImmagineCorrente.Numeri[0].Descrizione.text(), QStringLiteral("A label that is far "));
    QTest::keyClicks(page.prefixEdit(), QStringLiteral("0x12345"));
    QCOMPARE(page.prefixEdit()->text(), QStringLiteral("0123"));
    QVERIFY(page.closePage());
    QCOMPARE(ImmagineCorrente.Opzioni.Prefisso.text(), QStringLiteral("0123"));
    // The legend names both marks of the grid.
    QVERIFY(page.legend()->isVisible());
    QCOMPARE(page.legend()->title(), LangText(503));
    QStringList meanings;
    for (const QLabel *l : page.legend()->findChildren<QLabel *>())
        meanings << l->text();
    QCOMPARE(meanings, (QStringList{LangText(403), LangText(174)}));
}

void TestPhonePage::rightsAnnounceWhatElseChanged_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("clicks");   // entries clicked in the column of output 1
    QTest::addColumn<QString>("notice");      // the status line after the last click
    QTest::newRow("first right reserves and drops the events") << int(DeviceKiroI) << QList<int>{1}
        << QStringLiteral("Output 1 is now reserved for phone commands: its events Line fault, Call made were removed");
    QTest::newRow("KIRO-G: the same") << int(DeviceKiroG) << QList<int>{2}
        << QStringLiteral("Output 1 is now reserved for phone commands: its events Line fault, Call made were removed");
    QTest::newRow("a block that grows names the entries") << int(DeviceKiroI) << QList<int>{3, 7}
        << QStringLiteral("Phone entries 4-7 may now command output 1");
    QTest::newRow("a click inside the block removes it") << int(DeviceKiroI) << QList<int>{3, 7, 5}
        << QStringLiteral("Phone entries 3-7 lost the right to command output 1");
}

void TestPhonePage::rightsAnnounceWhatElseChanged()
{
    QFETCH(int, type);
    QFETCH(QList<int>, clicks);
    QFETCH(QString, notice);
    test::StartImage(type, type == DeviceKiroG ? "2.10" : "1.00");
    ImmagineCorrente.Uscite[0].MaskEventiKIRO_I = 0x09;   // Line fault, Call made
    PhonePage page(type);
    test::ShowPage(page);
    for (int e : clicks)
        test::ClickCell(page.grid(), e - 1, 4);
    QCOMPARE(page.statusLine()->text(), notice);
    QVERIFY(ImmagineCorrente.Uscite[0].OUTRESERV);
    QCOMPARE(int(ImmagineCorrente.Uscite[0].MaskEventiKIRO_I), 0);
}

void TestPhonePage::kiroaOldFirmware()
{
    test::StartImage(DeviceKiroA, "1.00");
    ImmagineCorrente.Opzioni.CifreRim = 3;
    PhonePage page(DeviceKiroA);
    test::ShowPage(page);
    QVERIFY(!page.digitsBox()->isEnabled());
    QVERIFY(!page.legend()->isVisible());   // no marks on a KIRO-A page
    QCOMPARE(page.digitsBox()->value(), 0);
    test::ClickCell(page.grid(), 2, 5);
    QCOMPARE(int(ImmagineCorrente.Numeri[2].Uscite), 0);
    QVERIFY(page.closePage());
    QCOMPARE(ImmagineCorrente.Opzioni.CifreRim, 0);
    for (int e = 8; e < 100; ++e) {
        QVERIFY(ImmagineCorrente.Numeri[size_t(e)].Descrizione.isEmpty());
        QVERIFY(ImmagineCorrente.Numeri[size_t(e)].Numero.isEmpty());
    }
}

void TestPhonePage::grabs()
{
    QFETCH(int, type);
    QFETCH(QSize, size);
    test::StartImage(type, type == DeviceKiroA ? "1.10" : type == DeviceKiroG ? "2.10" : "1.00");
    ImmagineCorrente.Numeri[0].Numero = "+393331234567";
    ImmagineCorrente.Numeri[1].Uscite = 1;
    ImmagineCorrente.Ingressi[0].MaskSms = 1;
    test::GrabPage(QStringLiteral("phone"), type, size, [type](QWidget *host) {
        auto *p = new PhonePage(type, host);
        p->loadPage();
        return p;
    });
}

QTEST_MAIN(TestPhonePage)
#include "tst_pages_phone.moc"
