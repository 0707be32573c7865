// The outputs page of each model: clicks and typing through QTest, the
// image they leave, and grabs of the page at two window sizes.
#include "core/app/lang.h"
#include "core/model/image.h"
#include "core/pages/outputs.h"
#include "gui/pages/outputspage.h"
#include "pagetest.h"

#include <QtTest>

using namespace kiro;
using namespace kiro::gui;

class TestOutputsPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_folder.load(); }
    void kiroaGrid();
    void kiroaOldFirmwareHidesReserve();
    void kiroiGrid();
    void onTimeOutsideRangeRefused_data();
    void onTimeOutsideRangeRefused();
    void reservingAnnouncesDroppedEvents();
    void grabs_data();
    void grabs();

private:
    test::ProgramFolder m_folder;
};

void TestOutputsPage::kiroaGrid()
{
    test::StartImage(DeviceKiroA, "1.10");
    OutputsPage page(DeviceKiroA);
    test::ShowPage(page);
    PageGrid *g = page.grid();
    // FP on output 2 while output 1 drives it: nothing, and the status line says why.
    QVERIFY(page.statusLine()->isVisibleTo(&page));
    test::ClickCell(g, 1, 2);
    QVERIFY(!ImmagineCorrente.Uscite[1].FP);
    QCOMPARE(page.statusLine()->text(), LangText(5641).arg(1));
    test::ClickCell(g, 0, 2);
    test::ClickCell(g, 1, 2);
    QVERIFY(!ImmagineCorrente.Uscite[0].FP);
    QVERIFY(ImmagineCorrente.Uscite[1].FP);
    QVERIFY(page.statusLine()->text().isEmpty());
    // Reserving output 4 clears BP and MS and lowers the count by 2.
    const int before = ConteggioCondizioni;
    test::ClickCell(g, 3, 9);
    QVERIFY(ImmagineCorrente.Uscite[3].OUTRESERV);
    QVERIFY(!ImmagineCorrente.Uscite[3].BP && !ImmagineCorrente.Uscite[3].MS);
    QCOMPARE(ConteggioCondizioni, before - 2);
    // A reserved output takes no event.
    test::ClickCell(g, 3, 4);
    QVERIFY(!*ConditionFlag(ImmagineCorrente.Uscite[3], 4));
    QCOMPARE(page.statusLine()->text(), LangText(5640).arg(4));
    // Its command text takes letters and digits only, at most 10.
    test::TypeInCell(g, 3, 10, QStringLiteral("Gate_1 open now!"));
    QCOMPARE(ImmagineCorrente.Uscite[3].Messaggio.text(), QStringLiteral("Gate1 open"));
    // Arrow keys move the selection without toggling anything.
    const Tag_GlobalBuffer snapshot = ImmagineCorrente;
    test::ArrowThenClick(g, 0, 1);
    QVERIFY(ImmagineCorrente == snapshot);
    // Polarity flips on a click.
    test::ClickCell(g, 4, 1);
    QCOMPARE(int(ImmagineCorrente.Uscite[4].Polarita), 0);
    QTest::keyClicks(page.codeEdit(), QStringLiteral("a-b_c9"));
    QVERIFY(page.closePage());
    QCOMPARE(ImmagineCorrente.Opzioni.CodUscSms.text(), QStringLiteral("abc9"));
}

void TestOutputsPage::kiroaOldFirmwareHidesReserve()
{
    test::StartImage(DeviceKiroA, "1.00");
    OutputsPage page(DeviceKiroA);
    test::ShowPage(page);
    QVERIFY(page.grid()->isColumnHidden(9));
    QVERIFY(page.grid()->isColumnHidden(10));
}

void TestOutputsPage::kiroiGrid()
{
    test::StartImage(DeviceKiroI, "1.00");
    for (int i = 0; i < 95; ++i)
        ImmagineCorrente.Numeri[size_t(i)].Uscite = 0x04;
    OutputsPage page(DeviceKiroI);
    test::ShowPage(page);
    PageGrid *g = page.grid();
    QCOMPARE(g->model()->rowCount(), 4);
    test::ClickCell(g, 0, 3);    // event bit 1 of output 1
    QCOMPARE(int(ImmagineCorrente.Uscite[0].MaskEventiKIRO_I), 3);
    test::ClickCell(g, 2, 10);   // reserve output 3
    QVERIFY(ImmagineCorrente.Uscite[2].OUTRESERV);
    QCOMPARE(int(ImmagineCorrente.Uscite[2].MaskEventiKIRO_I), 0);
    test::ClickCell(g, 2, 13);   // timed
    test::TypeInCell(g, 2, 14, QStringLiteral("30"));
    QCOMPARE(int(ImmagineCorrente.Uscite[2].TempoOn), 30);
    // Without a command text the list offers "none" and "by call": the second is 2.
    QCOMPARE(g->gridModel()->cell(g->model()->index(2, 12)).choices.size(), 2);
    QVERIFY(g->model()->setData(g->model()->index(2, 12), 1, Qt::EditRole));
    QCOMPARE(int(ImmagineCorrente.Uscite[2].Conferma), 2);
    test::TypeInCell(g, 2, 11, QStringLiteral("GATE 7"));
    QCOMPARE(ImmagineCorrente.Uscite[2].Messaggio.text(), QStringLiteral("GATE7"));
    QVERIFY(!page.statusLine()->text().isEmpty());
    QCOMPARE(g->gridModel()->cell(g->model()->index(2, 12)).choices.size(), 3);
    // Un-reserving output 3 takes its right away from every entry in use.
    test::ClickCell(g, 2, 10);
    QVERIFY(!ImmagineCorrente.Uscite[2].OUTRESERV);
    QVERIFY(ImmagineCorrente.Uscite[2].Messaggio.isEmpty());
    QCOMPARE(int(ImmagineCorrente.Uscite[2].Tipo), 0);
    for (int i = 0; i < 95; ++i)
        QCOMPARE(int(ImmagineCorrente.Numeri[size_t(i)].Uscite), 0);
    QVERIFY(page.closePage());
}

void TestOutputsPage::onTimeOutsideRangeRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");     // -1: refused, the on-time stays 30
    QTest::newRow("300 above the range") << QStringLiteral("300") << -1;
    QTest::newRow("1 below the range") << QStringLiteral("1") << -1;
    QTest::newRow("0 stands for not timed") << QStringLiteral("0") << -1;
    QTest::newRow("lowest") << QStringLiteral("2") << 2;
    QTest::newRow("highest") << QStringLiteral("254") << 254;
}

void TestOutputsPage::onTimeOutsideRangeRefused()
{
    QFETCH(QString, typed);
    QFETCH(int, stored);
    for (int type : {int(DeviceKiroI), int(DeviceKiroG)}) {
        test::StartImage(type, type == DeviceKiroG ? "2.10" : "1.00");
        Tag_Uscita &u = ImmagineCorrente.Uscite[1];
        u.OUTRESERV = true;
        u.Tipo = 1;
        u.TempoOn = 30;
        OutputsPage page(type);
        test::ShowPage(page);
        test::TypeInCell(page.grid(), 1, 14, typed);
        QCOMPARE(int(u.TempoOn), stored < 0 ? 30 : stored);
        if (stored < 0) {
            // The range is named, the value never held to it.
            const QString status = page.statusLine()->text();
            QVERIFY2(status.contains(typed) && status.contains(QStringLiteral("2 to 254")), qPrintable(status));
        }
        QVERIFY(page.closePage());
        QCOMPARE(int(u.TempoOn), stored < 0 ? 30 : stored);
    }
}

void TestOutputsPage::reservingAnnouncesDroppedEvents()
{
    test::StartImage(DeviceKiroI, "1.00");
    ImmagineCorrente.Numeri[0].Uscite = 0x01;   // entry 1 commands output 1 once it is reserved
    ImmagineCorrente.Uscite[0].MaskEventiKIRO_I = 0x01;   // Line fault drives output 1
    OutputsPage page(DeviceKiroI);
    test::ShowPage(page);
    PageGrid *g = page.grid();
    test::ClickCell(g, 0, 10);  // reserve it
    QCOMPARE(page.statusLine()->text(),
             QStringLiteral("Output 1 is now reserved for phone commands: its events Line fault were removed"));
    // A hint under the mouse does not wipe the notice at once.
    QStatusTipEvent hint(QStringLiteral("a hint"));
    QApplication::sendEvent(&page, &hint);
    QVERIFY(page.statusLine()->text().startsWith(QStringLiteral("Output 1 is now reserved")));
    test::ClickCell(g, 0, 10);  // release it: entry 1 loses its right
    QCOMPARE(page.statusLine()->text(),
             QStringLiteral("Output 1 is no longer reserved: phone entries 1 lost the right to command it"));
    QCOMPARE(int(ImmagineCorrente.Numeri[0].Uscite), 0);
}

void TestOutputsPage::grabs_data()
{
    test::AddGrabRows();
}

void TestOutputsPage::grabs()
{
    QFETCH(int, type);
    QFETCH(QSize, size);
    test::StartImage(type, type == DeviceKiroA ? "1.10" : type == DeviceKiroG ? "2.10" : "1.00");
    ImmagineCorrente.Uscite[1].OUTRESERV = true;
    ImmagineCorrente.Uscite[1].Tipo = 1;
    ImmagineCorrente.Uscite[1].TempoOn = 30;
    ImmagineCorrente.Uscite[1].Messaggio = "GATE";
    test::GrabPage(QStringLiteral("outputs"), type, size,
                   [type](QWidget *host) { return new OutputsPage(type, host); });
}

QTEST_MAIN(TestOutputsPage)
#include "tst_pages_outputs.moc"
