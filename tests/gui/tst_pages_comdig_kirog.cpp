// The communicator page of KIRO-G: eighteen events with their pairs, codes
// typed as the module takes them, sending over GPRS and the refused close,
// the interval of 5 minutes from 30, the first test report in Unix seconds,
// and grabs of the page.
#include "core/app/lang.h"
#include "core/model/image.h"
#include "core/pages/kirog.h"
#include "gui/pages/communicatorpage.h"
#include "modalanswer.h"
#include "pagetest.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QTimeEdit>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;

namespace {
Tag_Evento &ev(int e) { return ImmagineCorrente.ComDig.Eventi[size_t(e)]; }

void retype(QLineEdit *e, const QString &text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
}
} // namespace

class TestComDigKiroGPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_folder.load(QStringLiteral("English"), DeviceKiroG); }
    void codesAndPairs();
    void sendAndClose();
    void intervalAndFirstReport();
    void grabs_data() { test::AddGrabRows({DeviceKiroG}); }
    void grabs();

private:
    test::ProgramFolder m_folder;
};

void TestComDigKiroGPage::codesAndPairs()
{
    test::StartImage(DeviceKiroG, "2.10");
    CommunicatorPage page(DeviceKiroG);
    page.loadPage();
    test::ShowPage(page, QSize(900, 700));
    PageGrid *g = page.grid();
    QCOMPARE(g->model()->rowCount(), 18);
    // "0" is not taken in an event code, "a" becomes "A".
    test::TypeInCell(g, 0, 3, QStringLiteral("0a"));
    QCOMPARE(ev(0).CodiceEvento2.text(), QStringLiteral("A"));
    QCOMPARE(ev(1).CodiceEvento2.text(), QStringLiteral("A"));
    // Row 13 pairs with row 14; row 15 stands alone.
    test::TypeInCell(g, 12, 3, QStringLiteral("3"));
    QCOMPARE(ev(12).CodiceEvento2.text(), QStringLiteral("3"));
    QCOMPARE(ev(13).CodiceEvento2.text(), QStringLiteral("3"));
    const QString row16 = ev(15).CodiceEvento2.text();
    test::TypeInCell(g, 14, 3, QStringLiteral("b1"));
    QCOMPARE(ev(14).CodiceEvento2.text(), QStringLiteral("B1"));
    QCOMPARE(ev(13).CodiceEvento2.text(), QStringLiteral("3"));
    QCOMPARE(ev(15).CodiceEvento2.text(), row16);
    // The account code of rows 9-18 is one code; zeros are taken there.
    test::TypeInCell(g, 17, 1, QStringLiteral("a0"));
    for (int e = 8; e < 18; ++e)
        QCOMPARE(ev(e).CodiceUtente.text(), QStringLiteral("A0"));
    // Default codes come back.
    QTest::mouseClick(page.defaultsButton(), Qt::LeftButton);
    QCOMPARE(ev(0).CodiceEvento2.text(), QStringLiteral("1A"));
    QCOMPARE(ev(14).CodiceEvento2.text(), QStringLiteral("A3"));
    QVERIFY(page.closePage());
    QCOMPARE(ev(8).CodiceUtente.text(), QStringLiteral("00A0"));
    QCOMPARE(ev(17).CodiceUtente.text(), QStringLiteral("00A0"));
}

void TestComDigKiroGPage::sendAndClose()
{
    test::StartImage(DeviceKiroG, "2.10");
    for (int e = 0; e < 18; ++e)
        ev(e).Invia = 0;
    ImmagineCorrente.InviaSuGPRS = false;
    ImmagineCorrente.Ingressi[1].ServKIRO_I_1 = true;   // input 2 with option A
    CommunicatorPage page(DeviceKiroG);
    page.loadPage();
    test::ShowPage(page, QSize(900, 700));
    PageGrid *g = page.grid();
    // Only event 17 (row 18) to be sent, no number, not over GPRS: refused.
    test::ClickCell(g, 17, 4);
    QCOMPARE(ev(17).Invia, quint8(1));
    {
        test::ModalAnswer answer(QMessageBox::Ok);
        QVERIFY(!page.closePage());
        QVERIFY(answer.answered());
        QCOMPARE(answer.text(), LangText(505));
    }
    // Over GPRS no number is needed.
    QTest::mouseClick(page.gprsCheck(), Qt::LeftButton);
    QVERIFY(page.closePage());
    QVERIFY(ImmagineCorrente.InviaSuGPRS);
    // Input 2 has option A: its send cells take no click.
    test::ClickCell(g, 2, 4);
    test::ClickCell(g, 3, 4);
    QCOMPARE(ev(2).Invia, quint8(0));
    QCOMPARE(ev(3).Invia, quint8(0));
    // Row 15 (periodic test report) drives the periodic group.
    QVERIFY(!page.periodicGroup()->isEnabled());
    test::ClickCell(g, 14, 4);
    QVERIFY(page.periodicGroup()->isEnabled());
    test::ArrowThenClick(g, 14, 4);
    QVERIFY(page.periodicGroup()->isEnabled());
}

void TestComDigKiroGPage::intervalAndFirstReport()
{
    test::StartImage(DeviceKiroG, "2.10");
    ev(14).Invia = 1;
    CommunicatorPage page(DeviceKiroG);
    page.loadPage();
    test::ShowPage(page, QSize(900, 700));
    QCOMPARE(page.daysEdit()->text(), QStringLiteral("30"));    // 43200 minutes
    retype(page.daysEdit(), QStringLiteral("0"));
    retype(page.hoursEdit(), QStringLiteral("0"));
    retype(page.minutesEdit(), QStringLiteral("1000"));
    QTest::keyClick(page.minutesEdit(), Qt::Key_Tab);
    QCOMPARE(page.daysEdit()->text(), QStringLiteral("0"));
    QCOMPARE(page.hoursEdit()->text(), QStringLiteral("16"));
    QCOMPARE(page.minutesEdit()->text(), QStringLiteral("40"));
    retype(page.minutesEdit(), QStringLiteral("7"));
    retype(page.hoursEdit(), QStringLiteral("0"));
    page.firstDate()->setDate(QDate(2026, 3, 1));
    page.firstTime()->setTime(QTime(8, 30));
    QVERIFY(page.closePage());   // the close normalises the interval too
    QCOMPARE(ImmagineCorrente.ComDig.SegIntervallo, 30u);
    QCOMPARE(ImmagineCorrente.Opzioni.SegDataOraPrimo, FirstReportSeconds(QDate(2026, 3, 1), QTime(8, 30)));
    CommunicatorPage again(DeviceKiroG);
    again.loadPage();
    QCOMPARE(again.firstDate()->date(), QDate(2026, 3, 1));
    QCOMPARE(again.firstTime()->time(), QTime(8, 30));
}

void TestComDigKiroGPage::grabs()
{
    QFETCH(int, type);
    QFETCH(QSize, size);
    test::StartImage(type, "2.10");
    ImmagineCorrente.ComDig.Numero1 = "0212345678";
    ev(0).Invia = 1;
    ev(14).Invia = 1;
    ev(8).CodiceUtente = "1234";
    test::GrabPage(QStringLiteral("comdig"), type, size, [](QWidget *host) {
        auto *p = new CommunicatorPage(DeviceKiroG, host);
        p->loadPage();
        return p;
    });
}

QTEST_MAIN(TestComDigKiroGPage)
#include "tst_pages_comdig_kirog.moc"
