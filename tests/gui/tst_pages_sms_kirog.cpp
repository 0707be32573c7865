// The SMS page of KIRO-G: eight rows, options A and B of inputs 1-3 with the
// legend, the periodic group, the interval of 5 minutes from 30, the first
// message in Unix seconds, the balance code, and grabs of the page.
#include "core/model/image.h"
#include "core/pages/kirog.h"
#include "gui/pages/smspage.h"
#include "pagetest.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QTimeEdit>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;

namespace {
Tag_Ingresso &in(int r) { return ImmagineCorrente.Ingressi[size_t(r)]; }

void retype(QLineEdit *e, const QString &text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
}
} // namespace

class TestSmsKiroGPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_folder.load(QStringLiteral("English"), DeviceKiroG); }
    void options();
    void periodic_data();
    void periodic();
    void firstMessageAndCode();
    void grabs_data() { test::AddGrabRows({DeviceKiroG}); }
    void grabs();

private:
    test::ProgramFolder m_folder;
};

void TestSmsKiroGPage::options()
{
    test::StartImage(DeviceKiroG, "2.10");
    in(1).MaskSms = 3;
    in(1).SMSAttiv = "door";
    ImmagineCorrente.ComDig.Eventi[2].Invia = 1;
    SmsPage page(DeviceKiroG);
    page.loadPage();
    test::ShowPage(page, QSize(1000, 700));
    PageGrid *g = page.inputsGrid();
    QCOMPARE(g->model()->rowCount(), 8);
    // Option B of input 1 cannot be set.
    test::ClickCell(g, 0, 13);
    QVERIFY(!in(0).ServKIRO_I_2);
    QVERIFY(!page.legendLine(0, 2)->isVisible());
    // Over an option cell its legend line is highlighted.
    QTest::mouseMove(g->viewport(), test::CellCentre(g, 1, 13));
    QApplication::processEvents();
    QVERIFY(page.legendHighlighted(1, 2));
    QVERIFY(!page.legendHighlighted(1, 1));
    // B of input 2 sets A too and clears the row's recipients, texts and send flags.
    test::ClickCell(g, 1, 13);
    QVERIFY(in(1).ServKIRO_I_1 && in(1).ServKIRO_I_2);
    QCOMPARE(in(1).MaskSms, quint8(0));
    QVERIFY(in(1).SMSAttiv.isEmpty());
    QCOMPARE(ImmagineCorrente.ComDig.Eventi[2].Invia, quint8(0));
    // The row's recipients take no click now; the legend is normal over row 5.
    test::ClickCell(g, 1, 4);
    QCOMPARE(in(1).MaskSms, quint8(0));
    QVERIFY(!page.legendHighlighted(1, 2));
    // A of input 2 then clears both.
    test::ClickCell(g, 1, 12);
    QVERIFY(!in(1).ServKIRO_I_1 && !in(1).ServKIRO_I_2);
    // Keyboard navigation then a click toggles nothing.
    test::ArrowThenClick(g, 2, 12);
    QVERIFY(!in(2).ServKIRO_I_1);
    // A text cell drops "!" and ";".
    test::TypeInCell(g, 4, 10, QStringLiteral("Mains down!; call"));
    QCOMPARE(in(4).SMSAttiv.text(), QStringLiteral("Mains down call"));
    QVERIFY(page.closePage());
}

void TestSmsKiroGPage::periodic_data()
{
    QTest::addColumn<QString>("row8");
    QTest::addColumn<int>("optionRow");   // -1 none; option A set on that input
    QTest::addColumn<bool>("group");
    QTest::addColumn<bool>("firstDate");
    QTest::newRow("no periodic text") << "" << -1 << false << false;
    QTest::newRow("periodic text") << "alive" << -1 << true << true;
    QTest::newRow("input 2 option A") << "alive" << 1 << true << false;
    QTest::newRow("input 1 option A") << "alive" << 0 << true << true;
}

void TestSmsKiroGPage::periodic()
{
    QFETCH(QString, row8);
    QFETCH(int, optionRow);
    QFETCH(bool, group);
    QFETCH(bool, firstDate);
    test::StartImage(DeviceKiroG, "2.10");
    SmsPage page(DeviceKiroG);
    page.loadPage();
    test::ShowPage(page, QSize(1000, 700));
    if (!row8.isEmpty())
        test::TypeInCell(page.inputsGrid(), 7, 10, row8);
    if (optionRow >= 0)
        test::ClickCell(page.inputsGrid(), optionRow, 12);
    QCOMPARE(page.periodicGroup()->isEnabled(), group);
    QCOMPARE(page.firstDate()->isEnabled(), firstDate);
    QCOMPARE(page.firstTime()->isEnabled(), firstDate);
}

void TestSmsKiroGPage::firstMessageAndCode()
{
    test::StartImage(DeviceKiroG, "2.10");
    in(7).SMSAttiv = "alive";
    {
        SmsPage page(DeviceKiroG);
        page.loadPage();
        test::ShowPage(page, QSize(1000, 700));
        retype(page.daysEdit(), QStringLiteral("1"));
        retype(page.hoursEdit(), QStringLiteral("0"));
        retype(page.minutesEdit(), QStringLiteral("33"));
        QTest::keyClick(page.minutesEdit(), Qt::Key_Tab);
        QCOMPARE(page.minutesEdit()->text(), QStringLiteral("35"));
        retype(page.daysEdit(), QStringLiteral("0"));
        retype(page.hoursEdit(), QStringLiteral("1"));
        retype(page.minutesEdit(), QStringLiteral("2"));
        QTest::keyClick(page.minutesEdit(), Qt::Key_Tab);
        QCOMPARE(page.hoursEdit()->text(), QStringLiteral("1"));
        QCOMPARE(page.minutesEdit()->text(), QStringLiteral("0"));
        retype(page.minutesEdit(), QStringLiteral("7"));
        retype(page.hoursEdit(), QStringLiteral("0"));
        retype(page.balanceCodeEdit(), QStringLiteral("*1a23#"));
        QCOMPARE(page.balanceCodeEdit()->text(), QStringLiteral("*123#"));
        page.firstDate()->setDate(QDate(2026, 3, 1));
        page.firstTime()->setTime(QTime(8, 30));
        QVERIFY(page.closePage());   // closing normalises the interval too
    }
    QCOMPARE(ImmagineCorrente.Opzioni.SMSIntervallo, 30u);
    QCOMPARE(ImmagineCorrente.Opzioni.StringaControllo.text(), QStringLiteral("  *123#"));
    QCOMPARE(ImmagineCorrente.Opzioni.SMSDataOraPrimo, FirstReportSeconds(QDate(2026, 3, 1), QTime(8, 30)));
    SmsPage page(DeviceKiroG);
    page.loadPage();
    QCOMPARE(page.balanceCodeEdit()->text(), QStringLiteral("*123#"));
    QCOMPARE(page.firstDate()->date(), QDate(2026, 3, 1));
    QCOMPARE(page.firstTime()->time(), QTime(8, 30));
    QCOMPARE(page.minutesEdit()->text(), QStringLiteral("30"));
}

void TestSmsKiroGPage::grabs()
{
    QFETCH(int, type);
    QFETCH(QSize, size);
    test::StartImage(type, "2.10");
    in(0).MaskSms = 5;
    in(0).SMSAttiv = "Alarm on input 1";
    in(0).SMSRipr = "Input 1 restored";
    in(2).ServKIRO_I_1 = true;
    in(7).SMSAttiv = "Periodic check";
    test::GrabPage(QStringLiteral("sms"), type, size, [](QWidget *host) {
        auto *p = new SmsPage(DeviceKiroG, host);
        p->loadPage();
        return p;
    });
}

QTEST_MAIN(TestSmsKiroGPage)
#include "tst_pages_sms_kirog.moc"
