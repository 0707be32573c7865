// The SMS and inputs page of KIRO-A and KIRO-I: input rules, texts, the
// periodic message, the credit check, and grabs of the page.
#include "core/model/image.h"
#include "gui/pages/smspage.h"
#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/comm.h"
#include "core/link/deviceworker.h"
#include "devicetest.h"
#include "modalanswer.h"
#include "pagetest.h"
#include "simulator.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;

class TestSmsPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_folder.load(); }
    void kiroaOldFirmware();
    void kiroaInputsAndTexts();
    void kiroiGrid();
    void kiroiSettings();
    void storedValueHeldWhenThePageOpens();
    void balanceQuery();
    void grabs_data() { test::AddGrabRows({DeviceKiroA, DeviceKiroI}); }
    void grabs();

private:
    test::ProgramFolder m_folder;
};

void TestSmsPage::kiroaOldFirmware()
{
    test::StartImage(DeviceKiroA, "1.00");
    ImmagineCorrente.Opzioni.UsaGsm = 1;
    SmsPage page(DeviceKiroA);
    test::ShowPage(page);
    QCOMPARE(int(ImmagineCorrente.Opzioni.UsaGsm), 0);
    for (int c : {12, 13, 14})
        test::ClickCell(page.inputsGrid(), 3, c);
    QVERIFY(!ImmagineCorrente.Ingressi[3].Serv);
    QCOMPARE(int(ImmagineCorrente.Opzioni.UsaGsm), 0);
    QCOMPARE(int(ImmagineCorrente.Opzioni.CommutaChiama), 0);
}

void TestSmsPage::kiroaInputsAndTexts()
{
    test::StartImage(DeviceKiroA, "1.10");
    SmsPage page(DeviceKiroA);
    test::ShowPage(page);
    PageGrid *g = page.inputsGrid();
    QVERIFY(g->model()->setData(g->model()->index(0, 2), 3, Qt::EditRole));
    QCOMPARE(int(ImmagineCorrente.Ingressi[0].SmsA), 3);
    test::ClickCell(g, 0, 5);
    QCOMPARE(int(ImmagineCorrente.Ingressi[0].MaskSms), 2);
    // The down arrow moves without toggling.
    test::ArrowThenClick(g, 1, 5);
    QCOMPARE(int(ImmagineCorrente.Ingressi[1].MaskSms), 0);
    // A service input loses recipients and its SMS choices go back to item 0.
    test::ClickCell(g, 0, 12);
    QCOMPARE(int(ImmagineCorrente.Ingressi[0].MaskSms), 0);
    QCOMPARE(int(ImmagineCorrente.Ingressi[0].SmsA), 0);
    QCOMPARE(g->gridModel()->cell(g->model()->index(0, 2)).choice, 0);
    test::ClickCell(g, 0, 5);
    QCOMPARE(int(ImmagineCorrente.Ingressi[0].MaskSms), 0);
    // Switch to GSM on input 4 clears its choices; switch and call gives MaskTel 1.
    ImmagineCorrente.Ingressi[3].SmsR = 4;
    test::ClickCell(g, 3, 13);
    QCOMPARE(int(ImmagineCorrente.Ingressi[3].SmsR), 0);
    test::ClickCell(g, 3, 14);
    QCOMPARE(int(ImmagineCorrente.Opzioni.UsaGsm), 0);
    QCOMPARE(int(ImmagineCorrente.Ingressi[3].MaskTel), 1);
    // A text of 125 characters: "_" is refused, the rest cut to 120, then trimmed.
    const QString pasted = QStringLiteral(" Door_") + QString(119, QLatin1Char('x'));
    test::TypeInCell(page.textsGrid(), 0, 1, pasted);
    QCOMPARE(ImmagineCorrente.TestiSms[1].text(), QStringLiteral("Door") + QString(115, QLatin1Char('x')));
    QVERIFY(page.closePage());
}

void TestSmsPage::kiroiGrid()
{
    test::StartImage(DeviceKiroI, "1.00");
    ImmagineCorrente.Ingressi[2].MaskSms = 0x11;
    ImmagineCorrente.Ingressi[2].SMSAttiv = "Alarm";
    ImmagineCorrente.ComDig.Eventi[4].Invia = 1;
    ImmagineCorrente.ComDig.Eventi[5].Invia = 1;
    SmsPage page(DeviceKiroI);
    test::ShowPage(page);
    PageGrid *g = page.inputsGrid();
    QVERIFY(!page.periodicGroup()->isEnabled());
    // Option B on input 3: option A too, polarity 0, no texts, no recipients, events not sent.
    test::ClickCell(g, 2, 13);
    const Tag_Ingresso &in3 = ImmagineCorrente.Ingressi[2];
    QVERIFY(in3.ServKIRO_I_1 && in3.ServKIRO_I_2);
    QCOMPARE(int(in3.Polarita), 0);
    QCOMPARE(int(in3.MaskSms), 0);
    QVERIFY(in3.SMSAttiv.isEmpty());
    QCOMPARE(int(ImmagineCorrente.ComDig.Eventi[4].Invia), 0);
    QCOMPARE(int(ImmagineCorrente.ComDig.Eventi[5].Invia), 0);
    test::ClickCell(g, 2, 1);   // polarity of input 3 stays while B is set
    QCOMPARE(int(in3.Polarita), 0);
    // A periodic text enables the group; option A on input 1 disables the first date only.
    test::TypeInCell(g, 6, 10, QStringLiteral("  I am alive  "));
    QCOMPARE(ImmagineCorrente.Ingressi[6].SMSAttiv.text(), QStringLiteral("I am alive"));
    QVERIFY(page.periodicGroup()->isEnabled());
    QVERIFY(page.firstDate()->isEnabled());
    test::ClickCell(g, 0, 12);
    QVERIFY(page.periodicGroup()->isEnabled());
    QVERIFY(!page.firstDate()->isEnabled());
    QVERIFY(page.closePage());
}

void TestSmsPage::kiroiSettings()
{
    test::StartImage(DeviceKiroI, "1.00");
    ImmagineCorrente.Opzioni.ControlloCreditoAttivo = true;
    ImmagineCorrente.Opzioni.ControlloCredito = 30;
    ImmagineCorrente.Ingressi[6].SMSAttiv = "alive";   // the periodic group is usable
    const TDateTime date = ImmagineCorrente.Opzioni.SMSDataPrimo;
    SmsPage page(DeviceKiroI);
    test::ShowPage(page);
    page.daysEdit()->setText(QStringLiteral("1"));
    page.hoursEdit()->setText(QStringLiteral("25"));
    page.minutesEdit()->setText(QStringLiteral("70"));
    // The range guard refuses a digit that takes the days past 693, and the
    // status line names the range.
    page.daysEdit()->setText(QStringLiteral("7"));
    QTest::keyClicks(page.daysEdit(), QStringLiteral("00"));
    QCOMPARE(page.daysEdit()->text(), QStringLiteral("70"));
    QVERIFY2(page.statusLine()->text().contains(QStringLiteral("700 was refused; the range is 0 to 693")),
             qPrintable(page.statusLine()->text()));
    page.daysEdit()->setText(QStringLiteral("1"));
    page.creditEdit()->clear();   // empty reads as 1
    QVERIFY(page.closePage());
    QCOMPARE(ImmagineCorrente.Opzioni.SMSIntervallo, 3010u);
    QCOMPARE(int(ImmagineCorrente.Opzioni.ControlloCredito), 1);
    QCOMPARE(ImmagineCorrente.Opzioni.SMSDataPrimo, date);   // untouched date keeps its value
    {
        SmsPage again(DeviceKiroI);
        test::ShowPage(again);
        QCOMPARE(again.daysEdit()->text(), QStringLiteral("2"));
        QCOMPARE(again.hoursEdit()->text(), QStringLiteral("2"));
        QCOMPARE(again.minutesEdit()->text(), QStringLiteral("10"));
        again.creditCheck()->setChecked(false);
        QVERIFY(again.closePage());
    }
    QCOMPARE(int(ImmagineCorrente.Opzioni.ControlloCredito), 0);
}

void TestSmsPage::storedValueHeldWhenThePageOpens()
{
    // An interval of 694 days and more, from a file or an archive, is held
    // to the 693 the page takes, and the status line says so.
    test::StartImage(DeviceKiroI, "1.00");
    ImmagineCorrente.Ingressi[6].SMSAttiv = "alive";
    ImmagineCorrente.Opzioni.SMSIntervallo = 999999;
    SmsPage page(DeviceKiroI);
    test::ShowPage(page);
    QCOMPARE(page.daysEdit()->text(), QStringLiteral("693"));
    QVERIFY2(page.statusLine()->text().contains(QStringLiteral("694 is outside 0 to 693 and was changed to 693")),
             qPrintable(page.statusLine()->text()));
}

void TestSmsPage::balanceQuery()
{
    sim::Options options;
    options.model = sim::Model::KiroI;
    sim::Simulator module(options);
    QVERIFY(module.start());
    test::UseSimulatedPort(module);
    test::StartImage(DeviceKiroI, "1.00");
    SmsPage page(DeviceKiroI);
    test::ShowPage(page);
    test::ModalAnswer answer(QMessageBox::Ok);
    page.balanceButton()->click();
    QVERIFY(page.worker() && page.worker()->isRunning());
    QVERIFY(!page.balanceButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 30000);
    QVERIFY2(answer.text().contains(QStringLiteral("Credit 5.00 EUR")), qPrintable(answer.text()));
    QTRY_VERIFY_WITH_TIMEOUT(page.balanceButton()->isEnabled(), 10000);
    QVERIFY(!module.inPassThrough());
    QVERIFY(page.closePage());
}

void TestSmsPage::grabs()
{
    QFETCH(int, type);
    QFETCH(QSize, size);
    test::StartImage(type, type == DeviceKiroA ? "1.10" : "1.00");
    ImmagineCorrente.Ingressi[0].MaskSms = 3;
    ImmagineCorrente.Ingressi[0].SMSAttiv = "Burglar alarm in the warehouse, zone 1";
    ImmagineCorrente.Ingressi[6].SMSAttiv = "Periodic check: all is well";
    test::GrabPage(QStringLiteral("sms"), type, size, [type](QWidget *host) { return new SmsPage(type, host); });
}

QTEST_MAIN(TestSmsPage)
#include "tst_pages_sms.moc"
