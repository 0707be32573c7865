// The rules of the KIRO-G pages (GPRS, SMS, communicator) as tables over
// images, and kiro-cli check on KIRO-G configurations.
#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/pages/check.h"
#include "core/pages/gprs.h"
#include "core/pages/kirog.h"

#include "programrun.h"

#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <memory>

using namespace kiro;

namespace {

using Breaker = void (*)(Tag_GlobalBuffer &);
using Edit = void (*)(GprsForm &);

std::unique_ptr<Tag_GlobalBuffer> kiroG()
{
    auto g = std::make_unique<Tag_GlobalBuffer>();
    ResetImage(*g, DeviceKiroG, 46000.5);
    return g;
}

Tag_Cliente customerG()
{
    Tag_Cliente c;
    c.TipoCentrale = DeviceKiroG;
    c.Rel_firmware = "2.10";
    return c;
}

QStringList paths(const QList<ImageProblem> &problems)
{
    QStringList out;
    for (const ImageProblem &p : problems)
        out << p.path;
    return out;
}

QString ip(const std::array<quint8, 4> &a)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

} // namespace

Q_DECLARE_METATYPE(Breaker)
Q_DECLARE_METATYPE(Edit)

class TestPagesKiroG : public QObject
{
    Q_OBJECT
private slots:
    void interval_data();
    void interval();
    void firstReport_data();
    void firstReport();
    void gprsStore_data();
    void gprsStore();
    void gprsLoad();
    void gprsKeys_data();
    void gprsKeys();
    void options_data();
    void options();
    void periodicState();
    void balanceCode();
    void eventPairs_data();
    void eventPairs();
    void eventKeys_data();
    void eventKeys();
    void reportsToNowhere_data();
    void reportsToNowhere();
    void brokenImage_data();
    void brokenImage();
    void cliCheck();
};

void TestPagesKiroG::interval_data()
{
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<int>("d");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("m");
    QTest::newRow("7 minutes become 30") << "0" << "0" << "7" << 0 << 0 << 30;
    QTest::newRow("remainder 3 rounds up") << "1" << "0" << "33" << 1 << 0 << 35;
    QTest::newRow("remainder 2 rounds down") << "0" << "1" << "2" << 0 << 1 << 0;
    QTest::newRow("1000 minutes") << "0" << "0" << "1000" << 0 << 16 << 40;
    QTest::newRow("blank boxes") << " " << "" << "x" << 0 << 0 << 30;
    QTest::newRow("rounding up crosses the day") << "0" << "23" << "58" << 1 << 0 << 0;
    QTest::newRow("28 rounds to 30") << "0" << "0" << "28" << 0 << 0 << 30;
    QTest::newRow("multiple of 5 kept") << "2" << "3" << "45" << 2 << 3 << 45;
}

void TestPagesKiroG::interval()
{
    QFETCH(QString, days);
    QFETCH(QString, hours);
    QFETCH(QString, minutes);
    QFETCH(int, d);
    QFETCH(int, h);
    QFETCH(int, m);
    const Interval i = NormaliseInterval(days, hours, minutes);
    QCOMPARE(i.days, d);
    QCOMPARE(i.hours, h);
    QCOMPARE(i.minutes, m);
    QVERIFY(IntervalValid(quint32(d * 1440 + h * 60 + m)));
}

void TestPagesKiroG::firstReport_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QTime>("shown");
    QTest::newRow("1 March 08:30") << QDate(2026, 3, 1) << QTime(8, 30) << qint64(1772353800) << QTime(8, 30);
    QTest::newRow("seconds dropped") << QDate(2026, 3, 1) << QTime(8, 30, 59) << qint64(1772353800) << QTime(8, 30);
    // 02:30 does not exist in Rome on 29 March 2026 (clocks go 02:00 -> 03:00):
    // the reading is kept as typed.
    QTest::newRow("skipped by the spring change") << QDate(2026, 3, 29) << QTime(2, 30) << qint64(1774751400) << QTime(2, 30);
    // 02:30 occurs twice in Rome on 25 October 2026: one value.
    QTest::newRow("doubled by the autumn change") << QDate(2026, 10, 25) << QTime(2, 30) << qint64(1792895400) << QTime(2, 30);
    QTest::newRow("the epoch") << QDate(1970, 1, 1) << QTime(0, 0) << qint64(0) << QTime(0, 0);
}

void TestPagesKiroG::firstReport()
{
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(qint64, seconds);
    QFETCH(QTime, shown);
    // The meaning does not depend on the machine's zone.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Rome");
    tzset();
    const qint32 s = FirstReportSeconds(date, time);
    QCOMPARE(qint64(s), seconds);
    QCOMPARE(FirstReportDate(s), date);
    QCOMPARE(FirstReportTime(s), shown);
    // The same count the configuration image uses for its day counts.
    const TDateTime dt = double(QDate(1899, 12, 30).daysTo(date)) + (time.hour() * 60 + time.minute()) / 1440.0;
    QCOMPARE(DateTimeToUnix(dt), s);
    qputenv("TZ", oldTz);
    tzset();
}

void TestPagesKiroG::gprsStore_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty APN stores no address") << Edit([](GprsForm &f) {
        f.apn.clear(); f.ip = {QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")};
        f.ip2 = {QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("2")}; f.apn2 = QStringLiteral("new");
    }) << "IP IP2 APN2" << "0.0.0.0 0.0.0.0 old";
    QTest::newRow("primary 0.0.0.0 keeps the secondary out") << Edit([](GprsForm &f) {
        f.apn = QStringLiteral("apn"); f.ip = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral(""), QStringLiteral("0")};
        f.ip2 = {QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("2")}; f.apn2 = QStringLiteral("new");
    }) << "IP IP2 APN2" << "0.0.0.0 0.0.0.0 old";
    QTest::newRow("both receivers") << Edit([](GprsForm &f) {
        f.apn = QStringLiteral("apn"); f.ip = {QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")};
        f.ip2 = {QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("1"), QStringLiteral("2")}; f.apn2 = QStringLiteral("new");
    }) << "IP IP2 APN2" << "10.0.0.1 192.168.1.2 new";
    QTest::newRow("supervision off") << Edit([](GprsForm &f) { f.supervision = false; f.supervisionMinutes = QStringLiteral("-"); })
                                     << "Super" << "0";
    QTest::newRow("supervision 45 minutes") << Edit([](GprsForm &f) { f.supervision = true; f.supervisionMinutes = QStringLiteral("45"); })
                                            << "Super" << "4500";
    QTest::newRow("supervision held to 999") << Edit([](GprsForm &f) { f.supervision = true; f.supervisionMinutes = QStringLiteral("1500"); })
                                             << "Super" << "99900";
    QTest::newRow("DNIS 1A2") << Edit([](GprsForm &f) { f.dnis = QStringLiteral("1A2"); }) << "DNIS" << "0000000001A2";
    QTest::newRow("account padded") << Edit([](GprsForm &f) { f.account = QStringLiteral("BEEF"); }) << "Account" << "000000BEEF";
    QTest::newRow("no number to decode") << Edit([](GprsForm &f) { f.cid1.clear(); f.cid2.clear(); })
                                         << "CIDPresenti CID1 CID2" << "0  ";
    QTest::newRow("one number to decode") << Edit([](GprsForm &f) { f.cid1.clear(); f.cid2 = QStringLiteral("+39021"); })
                                          << "CIDPresenti CID1 CID2" << "1  +39021";
    QTest::newRow("ports, unreadable is 0") << Edit([](GprsForm &f) { f.port = QStringLiteral("8080"); f.port2 = QStringLiteral(""); })
                                            << "Port Port2" << "8080 0";
    QTest::newRow("password kept as typed") << Edit([](GprsForm &f) { f.password = QStringLiteral("s3cr#t"); }) << "Pwd" << "s3cr#t";
}

void TestPagesKiroG::gprsStore()
{
    QFETCH(Edit, edit);
    QFETCH(QString, field);
    QFETCH(QString, stored);
    auto g = kiroG();
    g->APN2 = "old";
    g->CID1 = "123";
    g->CIDPresenti = true;
    GprsForm f = LoadGprsForm(*g);
    edit(f);
    StoreGprsForm(*g, f);
    QStringList got;
    for (const QString &name : field.split(QLatin1Char(' '))) {
        if (name == QLatin1String("IP")) got << ip(g->IP);
        else if (name == QLatin1String("IP2")) got << ip(g->IP2);
        else if (name == QLatin1String("APN2")) got << g->APN2.text();
        else if (name == QLatin1String("Super")) got << QString::number(g->Super);
        else if (name == QLatin1String("DNIS")) got << g->DNIS.text();
        else if (name == QLatin1String("Account")) got << g->Account.text();
        else if (name == QLatin1String("CIDPresenti")) got << QString::number(g->CIDPresenti);
        else if (name == QLatin1String("CID1")) got << g->CID1.text();
        else if (name == QLatin1String("CID2")) got << g->CID2.text();
        else if (name == QLatin1String("Port")) got << QString::number(g->Port);
        else if (name == QLatin1String("Port2")) got << QString::number(g->Port2);
        else if (name == QLatin1String("Pwd")) got << g->Pwd.text();
    }
    QCOMPARE(got.join(QLatin1Char(' ')), stored);
}

void TestPagesKiroG::gprsLoad()
{
    auto g = kiroG();
    g->Super = 99900;
    g->SuperAttiva = true;
    g->DNIS = "0000000001A2";
    QCOMPARE(LoadGprsForm(*g).supervisionMinutes, QStringLiteral("999"));
    QCOMPARE(LoadGprsForm(*g).dnis, QStringLiteral("001A2"));
    g->SuperAttiva = false;
    QCOMPARE(LoadGprsForm(*g).supervisionMinutes, QStringLiteral("-"));
    // A longer code the module gave keeps its head when the page stores it.
    g->DNIS = "12345678ABCD";
    GprsForm f = LoadGprsForm(*g);
    QCOMPARE(f.dnis, QStringLiteral("8ABCD"));
    f.dnis = QStringLiteral("1");
    StoreGprsForm(*g, f);
    QCOMPARE(g->DNIS.text(), QStringLiteral("123456700001"));
    // Loading then storing changes nothing on a stored page.
    auto h = kiroG();
    NormaliseGprsPage(*h);
    const Tag_GlobalBuffer once = *h;
    NormaliseGprsPage(*h);
    QVERIFY(*h == once);
}

void TestPagesKiroG::gprsKeys_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("current");   // the field's text before the key
    QTest::addColumn<int>("position");
    QTest::addColumn<QChar>("key");
    QTest::addColumn<QString>("result");    // the text after a change; the key's character; "" refused
    QTest::newRow("octet 300 becomes 255") << "octet" << "300" << 0 << QChar() << "255";
    QTest::newRow("octet 255 kept") << "octet" << "255" << 0 << QChar() << "255";
    QTest::newRow("octet 25 kept") << "octet" << "25" << 0 << QChar() << "25";
    QTest::newRow("port 70000 becomes 65535") << "port" << "70000" << 0 << QChar() << "65535";
    QTest::newRow("port 65535 kept") << "port" << "65535" << 0 << QChar() << "65535";
    QTest::newRow("login space") << "login" << "" << 0 << QChar(' ') << "";
    QTest::newRow("login dollar") << "login" << "" << 0 << QChar('$') << "";
    QTest::newRow("login pound") << "login" << "" << 0 << QChar(0xA3) << "";
    QTest::newRow("login semicolon") << "login" << "" << 0 << QChar(';') << "";
    QTest::newRow("login Ctrl+Z") << "login" << "" << 0 << QChar(26) << "";
    QTest::newRow("login dot") << "login" << "" << 0 << QChar('.') << ".";
    QTest::newRow("login outside Windows-1252") << "login" << "" << 0 << QChar(0x3A9) << "";
    QTest::newRow("plus first") << "cid" << "" << 0 << QChar('+') << "+";
    QTest::newRow("plus after text") << "cid" << "39" << 2 << QChar('+') << "";
    QTest::newRow("plus before a number without one") << "cid" << "39" << 0 << QChar('+') << "+";
    QTest::newRow("digit after plus") << "cid" << "+" << 1 << QChar('3') << "3";
    QTest::newRow("letter in a number") << "cid" << "" << 0 << QChar('a') << "";
    QTest::newRow("code a becomes A") << "code" << "" << 0 << QChar('a') << "A";
    QTest::newRow("code g refused") << "code" << "" << 0 << QChar('g') << "";
    QTest::newRow("code 0 taken") << "code" << "" << 0 << QChar('0') << "0";
}

void TestPagesKiroG::gprsKeys()
{
    QFETCH(QString, rule);
    QFETCH(QString, current);
    QFETCH(int, position);
    QFETCH(QChar, key);
    QFETCH(QString, result);
    const auto ch = [](bool ok, QChar c) { return ok ? QString(c) : QString(); };
    if (rule == QLatin1String("octet"))
        QCOMPARE(ClampOctetText(current), result);
    else if (rule == QLatin1String("port"))
        QCOMPARE(ClampPortText(current), result);
    else if (rule == QLatin1String("login"))
        QCOMPARE(ch(GprsLoginCharAllowed(key), key), result);
    else if (rule == QLatin1String("cid"))
        QCOMPARE(ch(CidCharAllowed(current, position, key), key), result);
    else
        QCOMPARE(ch(!GprsCodeKey(key).isNull(), GprsCodeKey(key)), result);
}

void TestPagesKiroG::options_data()
{
    QTest::addColumn<QList<int>>("clicks");   // row * 10 + option
    QTest::addColumn<QString>("state");       // A/B of inputs 1..3, "-" unset
    QTest::newRow("B of input 1 cannot be set") << QList<int>{2} << "-- -- --";
    QTest::newRow("A of input 1") << QList<int>{1} << "A- -- --";
    QTest::newRow("B of input 2 sets A") << QList<int>{12} << "-- AB --";
    QTest::newRow("then A of input 2 clears both") << QList<int>{12, 11} << "-- -- --";
    QTest::newRow("B of input 3 alone") << QList<int>{22} << "-- -- -B";
    QTest::newRow("A of input 3 with B kept") << QList<int>{22, 21} << "-- -- AB";
    QTest::newRow("A off again") << QList<int>{1, 1} << "-- -- --";
}

void TestPagesKiroG::options()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QString, state);
    auto g = kiroG();
    for (int r = 0; r < 3; ++r) {
        g->Ingressi[size_t(r)].MaskSms = 5;
        g->Ingressi[size_t(r)].SMSAttiv = "on";
        g->Ingressi[size_t(r)].SMSRipr = "off";
        g->ComDig.Eventi[size_t(2 * r)].Invia = 1;
        g->ComDig.Eventi[size_t(2 * r + 1)].Invia = 1;
    }
    QList<int> touched;
    for (int c : clicks) {
        const bool done = ToggleKiroGOption(*g, c / 10, c % 10);
        QCOMPARE(done, KiroGOptionAvailable(c / 10, c % 10));
        if (done)
            touched << c / 10;
    }
    QStringList got;
    for (int r = 0; r < 3; ++r) {
        const Tag_Ingresso &in = g->Ingressi[size_t(r)];
        got << QString(in.ServKIRO_I_1 ? QLatin1Char('A') : QLatin1Char('-')) + (in.ServKIRO_I_2 ? QLatin1Char('B') : QLatin1Char('-'));
    }
    QCOMPARE(got.join(QLatin1Char(' ')), state);
    // Turning an option on or off clears the row's recipients, texts and send flags.
    for (int r = 0; r < 3; ++r) {
        const Tag_Ingresso &in = g->Ingressi[size_t(r)];
        const bool cleared = touched.contains(r);
        QCOMPARE(in.MaskSms, quint8(cleared ? 0 : 5));
        QCOMPARE(in.SMSAttiv.isEmpty(), cleared);
        QCOMPARE(in.SMSRipr.isEmpty(), cleared);
        QCOMPARE(g->ComDig.Eventi[size_t(2 * r)].Invia, quint8(cleared ? 0 : 1));
        QCOMPARE(g->ComDig.Eventi[size_t(2 * r + 1)].Invia, quint8(cleared ? 0 : 1));
        QCOMPARE(ToggleKiroGRecipient(*g, r, 0), !KiroGOptionSet(*g, r));
        QCOMPARE(ToggleKiroGSend(*g, 2 * r), !KiroGOptionSet(*g, r));
    }
}

void TestPagesKiroG::periodicState()
{
    auto g = kiroG();
    g->Ingressi[7].SMSAttiv.clear();
    QVERIFY(!KiroGPeriodicGroupEnabled(*g));
    QVERIFY(!KiroGPeriodicFirstDateEnabled(*g));
    g->Ingressi[7].SMSAttiv = "still alive";
    QVERIFY(KiroGPeriodicGroupEnabled(*g));
    QVERIFY(KiroGPeriodicFirstDateEnabled(*g));
    // Option A of input 2 disables only the first date and time.
    ToggleKiroGOption(*g, 1, 1);
    QVERIFY(KiroGPeriodicGroupEnabled(*g));
    QVERIFY(!KiroGPeriodicFirstDateEnabled(*g));
    // Option A of input 1 does not.
    ToggleKiroGOption(*g, 1, 1);
    ToggleKiroGOption(*g, 0, 1);
    QVERIFY(KiroGPeriodicFirstDateEnabled(*g));
    // Polarity of input 1 with option A flips; rows past input 4 have none.
    QVERIFY(ToggleKiroGPolarity(*g, 0));
    QVERIFY(!ToggleKiroGPolarity(*g, 4));
    // Recipients of the periodic row.
    QVERIFY(ToggleKiroGRecipient(*g, 7, 3));
    QCOMPARE(g->Ingressi[7].MaskSms, quint8(8));
}

void TestPagesKiroG::balanceCode()
{
    QCOMPARE(StoredBalanceCode(QStringLiteral("*123#")), QStringLiteral("  *123#"));
    QCOMPARE(StoredBalanceCode(QStringLiteral("  *123#  ")), QStringLiteral("  *123#"));
    QCOMPARE(StoredBalanceCode(QStringLiteral("*1234567#")), QStringLiteral("*123456"));
    QVERIFY(BalanceCodeCharAllowed(QLatin1Char('#')));
    QVERIFY(BalanceCodeCharAllowed(QLatin1Char('*')));
    QVERIFY(!BalanceCodeCharAllowed(QLatin1Char('a')));
    auto g = kiroG();
    g->Opzioni.StringaControllo = "*123#";
    NormaliseKiroGSmsPage(*g);
    QCOMPARE(g->Opzioni.StringaControllo.text(), QStringLiteral("  *123#"));
    QCOMPARE(g->Opzioni.StringaControllo.text().trimmed(), QStringLiteral("*123#"));
}

void TestPagesKiroG::eventPairs_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<int>("column");
    QTest::addColumn<QList<int>>("paired");
    const int acc = int(EventColumn::Account), c2 = int(EventColumn::Code2);
    QTest::newRow("input 1 activation") << 0 << c2 << QList<int>{1};
    QTest::newRow("input 4 restore") << 7 << c2 << QList<int>{6};
    QTest::newRow("row 13 with row 14") << 12 << c2 << QList<int>{13};
    QTest::newRow("row 14 with row 13") << 13 << c2 << QList<int>{12};
    QTest::newRow("row 15 alone") << 14 << c2 << QList<int>{};
    QTest::newRow("row 18 alone") << 17 << c2 << QList<int>{};
    QTest::newRow("account of row 15 shared") << 14 << acc << QList<int>{8, 9, 10, 11, 12, 13, 15, 16, 17};
    QTest::newRow("outside") << 18 << c2 << QList<int>{};
}

void TestPagesKiroG::eventPairs()
{
    QFETCH(int, event);
    QFETCH(int, column);
    QFETCH(QList<int>, paired);
    QCOMPARE(KiroGPairedEvents(event, EventColumn(column)), paired);
}

void TestPagesKiroG::eventKeys_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QChar>("key");
    QTest::addColumn<QChar>("result");
    const int acc = int(EventColumn::Account), c1 = int(EventColumn::Code1), c2 = int(EventColumn::Code2);
    QTest::newRow("0 refused in a code") << c2 << QChar('0') << QChar();
    QTest::newRow("0 refused in the first digit") << c1 << QChar('0') << QChar();
    QTest::newRow("a becomes A") << c2 << QChar('a') << QChar('A');
    QTest::newRow("0 taken in the account") << acc << QChar('0') << QChar('0');
    QTest::newRow("G refused") << acc << QChar('G') << QChar();
}

void TestPagesKiroG::eventKeys()
{
    QFETCH(int, column);
    QFETCH(QChar, key);
    QFETCH(QChar, result);
    QCOMPARE(KiroGEventCodeKey(EventColumn(column), key), result);
}

void TestPagesKiroG::reportsToNowhere_data()
{
    QTest::addColumn<int>("event");      // -1: none sent
    QTest::addColumn<bool>("gprs");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("refused");
    QTest::newRow("sent over GPRS, no number") << 3 << true << "" << false;
    QTest::newRow("not over GPRS, no number") << 3 << false << "" << true;
    QTest::newRow("only event 17, no number") << 17 << false << "" << true;
    QTest::newRow("a number given") << 17 << false << "0212345" << false;
    QTest::newRow("nothing sent") << -1 << false << "" << false;
}

void TestPagesKiroG::reportsToNowhere()
{
    QFETCH(int, event);
    QFETCH(bool, gprs);
    QFETCH(QString, number);
    QFETCH(bool, refused);
    auto g = kiroG();
    for (Tag_Evento &e : g->ComDig.Eventi)
        e.Invia = 0;
    if (event >= 0)
        g->ComDig.Eventi[size_t(event)].Invia = 1;
    g->InviaSuGPRS = gprs;
    g->ComDig.Numero3.setText(number);
    QCOMPARE(KiroGReportsToNowhere(*g), refused);
}

void TestPagesKiroG::brokenImage_data()
{
    QTest::addColumn<Breaker>("breaker");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("repairable");
    QTest::newRow("port above 65535") << Breaker([](Tag_GlobalBuffer &g) { g.Port = 70000; }) << "image.Port" << true;
    QTest::newRow("negative port 2") << Breaker([](Tag_GlobalBuffer &g) { g.Port2 = -1; }) << "image.Port2" << true;
    QTest::newRow("address without APN") << Breaker([](Tag_GlobalBuffer &g) { g.APN.clear(); g.IP = {10, 0, 0, 1}; }) << "image.IP" << true;
    QTest::newRow("secondary without primary") << Breaker([](Tag_GlobalBuffer &g) { g.APN = "apn"; g.IP2 = {10, 0, 0, 2}; }) << "image.IP2" << true;
    QTest::newRow("space in the APN") << Breaker([](Tag_GlobalBuffer &g) { g.APN = "my apn"; }) << "image.APN" << true;
    QTest::newRow("account not hexadecimal") << Breaker([](Tag_GlobalBuffer &g) { g.Account = "00000012GH"; }) << "image.Account" << true;
    QTest::newRow("DNIS not hexadecimal") << Breaker([](Tag_GlobalBuffer &g) { g.DNIS = "0000000001a2"; }) << "image.DNIS" << true;
    QTest::newRow("supervision 10 minutes") << Breaker([](Tag_GlobalBuffer &g) { g.SuperAttiva = true; g.Super = 1000; }) << "image.Super" << true;
    QTest::newRow("numbers flag without numbers") << Breaker([](Tag_GlobalBuffer &g) { g.CIDPresenti = true; }) << "image.CIDPresenti" << true;
    QTest::newRow("periodic SMS every 20 minutes") << Breaker([](Tag_GlobalBuffer &g) { g.Ingressi[7].SMSAttiv = "alive"; g.Opzioni.SMSIntervallo = 20; })
                                                   << "image.Opzioni.SMSIntervallo" << true;
    QTest::newRow("test report every 62 minutes") << Breaker([](Tag_GlobalBuffer &g) { g.ComDig.Eventi[14].Invia = 1; g.ComDig.SegIntervallo = 62; })
                                                  << "image.ComDig.SegIntervallo" << true;
    QTest::newRow("event code with 0") << Breaker([](Tag_GlobalBuffer &g) { g.ComDig.Eventi[16].CodiceEvento2 = "30"; }) << "image.ComDig.Eventi[16]" << true;
    QTest::newRow("option B on input 1") << Breaker([](Tag_GlobalBuffer &g) { g.Ingressi[0].ServKIRO_I_2 = true; }) << "image.Ingressi[0].ServKIRO_I_2" << true;
    QTest::newRow("option A input reporting") << Breaker([](Tag_GlobalBuffer &g) { g.Ingressi[2].ServKIRO_I_1 = true; g.ComDig.Eventi[5].Invia = 1; })
                                              << "image.Ingressi[2]" << true;
    QTest::newRow("events sent to nowhere") << Breaker([](Tag_GlobalBuffer &g) { g.InviaSuGPRS = false; g.ComDig.Eventi[17].Invia = 1; })
                                            << "image.ComDig.Numero1" << false;
    QTest::newRow("password with a space") << Breaker([](Tag_GlobalBuffer &g) { g.Pwd = "open sesame"; }) << "image.Pwd" << true;
}

void TestPagesKiroG::brokenImage()
{
    QFETCH(Breaker, breaker);
    QFETCH(QString, path);
    QFETCH(bool, repairable);
    auto g = kiroG();
    const Tag_Cliente c = customerG();
    QCOMPARE(paths(CheckImage(*g, c)), QStringList());
    breaker(*g);
    const QList<ImageProblem> found = CheckImage(*g, c);
    QCOMPARE(paths(found), QStringList{path});
    QVERIFY(!found.first().rule.isEmpty());
    QVERIFY(!found.first().value.contains(QLatin1String("sesame")));
    NormaliseImage(*g, c);
    QCOMPARE(paths(CheckImage(*g, c)), repairable ? QStringList() : QStringList{path});
}

void TestPagesKiroG::cliCheck()
{
    using kiro::test::RunCli;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString broken = dir.filePath(QStringLiteral("broken.json"));
    const QString fixedFile = dir.filePath(QStringLiteral("fixed.json"));
    auto g = kiroG();
    g->Port = 99999;
    g->Account = "12345678ZZ";
    g->Pwd = "top secret";
    QString error;
    QVERIFY(WriteFileAtomically(broken, WriteConfigurationJson(customerG(), *g), &error));

    auto r = RunCli({QStringLiteral("check"), QStringLiteral("-i"), broken});
    QCOMPARE(r.code, 1);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(r.out.contains("image.Port: 99999"));
    QVERIFY(r.out.contains("image.Account"));
    QVERIFY(r.out.contains("image.Pwd: (hidden)"));
    QVERIFY(!r.out.contains("secret") && !r.err.contains("secret"));

    r = RunCli({QStringLiteral("check"), QStringLiteral("-i"), broken, QStringLiteral("--fix"), QStringLiteral("-o"), fixedFile});
    QCOMPARE(r.code, 0);
    QVERIFY(!r.out.contains("secret") && !r.err.contains("secret"));
    r = RunCli({QStringLiteral("check"), QStringLiteral("-i"), fixedFile});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QByteArray());
}

QTEST_GUILESS_MAIN(TestPagesKiroG)
#include "tst_pages_kirog.moc"
