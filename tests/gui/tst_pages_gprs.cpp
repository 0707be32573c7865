// The GPRS page of KIRO-G: octet and port limits, the secondary-receiver
// rule, supervision, the codes and numbers typed, the masked password, and
// grabs of the page.
#include "core/model/image.h"
#include "gui/pages/gprspage.h"
#include "pagetest.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;

namespace {
const char kPassword[] = "Zq7:Kx9";

void retype(QLineEdit *e, const QString &text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
}
} // namespace

class TestGprsPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_folder.load(QStringLiteral("English"), DeviceKiroG); }
    void receivers();
    void emptyApn();
    void supervision();
    void codesAndNumbers();
    void password();
    void grabs_data() { test::AddGrabRows({DeviceKiroG}); }
    void grabs();

private:
    test::ProgramFolder m_folder;
};

void TestGprsPage::receivers()
{
    test::StartImage(DeviceKiroG, "2.10");
    GprsPage page;
    page.loadPage();
    test::ShowPage(page);
    // Default: no APN, so no secondary receiver.
    QVERIFY(!page.apn2Edit()->isEnabled());
    retype(page.apnEdit(), QStringLiteral("my apn!,;$x"));
    QCOMPARE(page.apnEdit()->text(), QStringLiteral("myapnx"));
    // An APN with 0.0.0.0 still keeps the secondary receiver out.
    QVERIFY(!page.apn2Edit()->isEnabled());
    // A digit that takes a value out of its range is refused, and the
    // status line names the range.
    retype(page.octetEdit(0), QStringLiteral("300"));
    QCOMPARE(page.octetEdit(0)->text(), QStringLiteral("30"));
    QVERIFY2(page.statusLine()->text().contains(QStringLiteral("300 was refused; the range is 0 to 255")),
             qPrintable(page.statusLine()->text()));
    QVERIFY(page.apn2Edit()->isEnabled());
    QVERIFY(page.octetEdit(7)->isEnabled());
    retype(page.octetEdit(3), QStringLiteral("1a2"));
    QCOMPARE(page.octetEdit(3)->text(), QStringLiteral("12"));
    retype(page.portEdit(0), QStringLiteral("70000"));
    QCOMPARE(page.portEdit(0)->text(), QStringLiteral("7000"));
    QVERIFY2(page.statusLine()->text().contains(QStringLiteral("70000 was refused; the range is 0 to 65535")),
             qPrintable(page.statusLine()->text()));
    retype(page.apn2Edit(), QStringLiteral("backup"));
    retype(page.octetEdit(4), QStringLiteral("192"));
    retype(page.octetEdit(7), QStringLiteral("9"));
    retype(page.portEdit(1), QStringLiteral("9000"));
    QVERIFY(page.closePage());
    QCOMPARE(ImmagineCorrente.APN.text(), QStringLiteral("myapnx"));
    QCOMPARE(ImmagineCorrente.IP, (std::array<quint8, 4>{30, 0, 0, 12}));
    QCOMPARE(ImmagineCorrente.IP2, (std::array<quint8, 4>{192, 0, 0, 9}));
    QCOMPARE(ImmagineCorrente.APN2.text(), QStringLiteral("backup"));
    QCOMPARE(ImmagineCorrente.Port, 7000);
    QCOMPARE(ImmagineCorrente.Port2, 9000);
}

void TestGprsPage::emptyApn()
{
    test::StartImage(DeviceKiroG, "2.10");
    ImmagineCorrente.APN = "apn";
    ImmagineCorrente.APN2 = "kept";
    ImmagineCorrente.IP = {10, 1, 1, 1};
    ImmagineCorrente.IP2 = {10, 2, 2, 2};
    GprsPage page;
    page.loadPage();
    test::ShowPage(page);
    QVERIFY(page.apn2Edit()->isEnabled());
    retype(page.apn2Edit(), QStringLiteral("lost"));
    retype(page.apnEdit(), QString());
    QVERIFY(!page.apn2Edit()->isEnabled());
    QCOMPARE(page.octetEdit(0)->text(), QStringLiteral("10"));
    QVERIFY(page.closePage());
    QCOMPARE(ImmagineCorrente.IP, (std::array<quint8, 4>{}));
    QCOMPARE(ImmagineCorrente.IP2, (std::array<quint8, 4>{}));
    QCOMPARE(ImmagineCorrente.APN2.text(), QStringLiteral("kept"));
}

void TestGprsPage::supervision()
{
    test::StartImage(DeviceKiroG, "2.10");
    ImmagineCorrente.SuperAttiva = true;
    ImmagineCorrente.Super = 99900;
    {
        GprsPage page;
        page.loadPage();
        test::ShowPage(page);
        QCOMPARE(page.supervisionMinutes()->value(), 999);
        QTest::mouseClick(page.supervisionBox(), Qt::LeftButton);
        QVERIFY(!page.supervisionMinutes()->isEnabled());
        QCOMPARE(page.supervisionMinutes()->text(), QStringLiteral("-"));
        QVERIFY(page.closePage());
        QCOMPARE(ImmagineCorrente.Super, 0);
        QVERIFY(!ImmagineCorrente.SuperAttiva);
    }
    GprsPage page;
    page.loadPage();
    test::ShowPage(page);
    QTest::mouseClick(page.supervisionBox(), Qt::LeftButton);
    QVERIFY(page.supervisionMinutes()->isEnabled());
    QCOMPARE(page.supervisionMinutes()->value(), 30);
    QLineEdit *line = page.supervisionMinutes()->findChild<QLineEdit *>();
    retype(line, QStringLiteral("4567"));     // a fourth digit is not taken
    QVERIFY(line->text().size() <= 3);
    retype(line, QStringLiteral("45"));
    QTest::keyClick(line, Qt::Key_Tab);
    QVERIFY(page.closePage());
    QCOMPARE(ImmagineCorrente.Super, 4500);
    QVERIFY(ImmagineCorrente.SuperAttiva);
}

void TestGprsPage::codesAndNumbers()
{
    test::StartImage(DeviceKiroG, "2.10");
    {
        GprsPage page;
        page.loadPage();
        test::ShowPage(page);
        retype(page.dnisEdit(), QStringLiteral("1a2"));
        QCOMPARE(page.dnisEdit()->text(), QStringLiteral("1A2"));
        retype(page.accountEdit(), QStringLiteral("beefg"));
        QCOMPARE(page.accountEdit()->text(), QStringLiteral("BEEF"));
        retype(page.numberEdit(0), QStringLiteral("+39a02+1"));
        QCOMPARE(page.numberEdit(0)->text(), QStringLiteral("+39021"));
        QVERIFY(page.closePage());
        QCOMPARE(ImmagineCorrente.DNIS.text(), QStringLiteral("0000000001A2"));
        QCOMPARE(ImmagineCorrente.Account.text(), QStringLiteral("000000BEEF"));
        QVERIFY(ImmagineCorrente.CIDPresenti);
        QCOMPARE(ImmagineCorrente.CID1.text(), QStringLiteral("+39021"));
    }
    GprsPage page;
    page.loadPage();
    test::ShowPage(page);
    QCOMPARE(page.dnisEdit()->text(), QStringLiteral("001A2"));
    retype(page.numberEdit(0), QString());
    QVERIFY(page.closePage());
    QVERIFY(!ImmagineCorrente.CIDPresenti);
    QVERIFY(ImmagineCorrente.CID1.isEmpty());
    QVERIFY(ImmagineCorrente.CID2.isEmpty());
}

void TestGprsPage::password()
{
    test::StartImage(DeviceKiroG, "2.10");
    ImmagineCorrente.Pwd = kPassword;
    GprsPage page;
    page.loadPage();
    test::ShowPage(page);
    QLineEdit *pwd = page.passwordEdit();
    QCOMPARE(pwd->echoMode(), QLineEdit::Password);
    QVERIFY(!pwd->displayText().contains(QLatin1String("Kx9")));
    // Shown only while the button is held.
    QTest::mousePress(page.showPasswordButton(), Qt::LeftButton);
    QCOMPARE(pwd->echoMode(), QLineEdit::Normal);
    QTest::mouseRelease(page.showPasswordButton(), Qt::LeftButton);
    QCOMPARE(pwd->echoMode(), QLineEdit::Password);
    // Typing and hovering never bring it to the status line or a hint.
    QTest::keyClicks(pwd, QStringLiteral(" x"));
    QCOMPARE(pwd->text(), QString::fromLatin1(kPassword) + QLatin1Char('x'));
    QTest::mouseMove(pwd);
    QTest::mouseMove(page.showPasswordButton());
    QApplication::processEvents();
    QVERIFY(!page.statusLine()->text().contains(QLatin1String("Kx9")));
    QVERIFY(!pwd->toolTip().contains(QLatin1String("Kx9")));
    QVERIFY(!pwd->statusTip().contains(QLatin1String("Kx9")));
    QVERIFY(page.closePage());
    QCOMPARE(ImmagineCorrente.Pwd.text(), QString::fromLatin1(kPassword) + QLatin1Char('x'));
}

void TestGprsPage::grabs()
{
    QFETCH(int, type);
    QFETCH(QSize, size);
    test::StartImage(type, "2.10");
    ImmagineCorrente.APN = "internet.provider.example";
    ImmagineCorrente.IP = {192, 168, 100, 200};
    ImmagineCorrente.Port = 50000;
    ImmagineCorrente.APN2 = "backup.example";
    ImmagineCorrente.IP2 = {10, 20, 30, 40};
    ImmagineCorrente.Port2 = 50001;
    ImmagineCorrente.UserName = "installer";
    ImmagineCorrente.Pwd = kPassword;
    ImmagineCorrente.CID1 = "+390212345678";
    ImmagineCorrente.SuperAttiva = true;
    ImmagineCorrente.Super = 4500;
    test::GrabPage(QStringLiteral("gprs"), type, size, [](QWidget *host) {
        auto *p = new GprsPage(host);
        p->loadPage();
        return p;
    });
}

QTEST_MAIN(TestGprsPage)
#include "tst_pages_gprs.moc"
