// Remote programming commands: what is listed for an edited configuration
// compared with the saved one, what "everything" lists, and how the window
// shows a line that holds the GPRS password.

#include "core/model/image.h"
#include "core/remote/remotecompose.h"

#include <QDate>
#include <QtTest>

#include <functional>

using namespace kiro;

namespace {

TDateTime at(int y, int mo, int d, int h, int mi)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, mo, d))) + (h * 3600 + mi * 60) / 86400.0;
}

const TDateTime kNow = at(2026, 3, 10, 10, 0);

using Edit = std::function<void(Tag_GlobalBuffer &)>;

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestRemoteCompose : public QObject
{
    Q_OBJECT

private slots:
    void differences_data();
    void differences();
    void everything_data();
    void everything();
    void phoneBookLines();
    void maskedView_data();
    void maskedView();
    void fieldChecks();
};

void TestRemoteCompose::differences_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Edit>("reference");   // the saved configuration
    QTest::addColumn<Edit>("current");     // the configuration edited (from the same defaults)
    QTest::addColumn<QList<QByteArray>>("expected");   // exact lines, or the prefixes when "prefixOnly"
    QTest::addColumn<bool>("prefixOnly");

    const Edit none = [](Tag_GlobalBuffer &) {};
    for (int type : {int(DeviceKiroI), int(DeviceKiroG)}) {
        const QByteArray t = type == DeviceKiroG ? "KIRO-G" : "KIRO-I";
        QTest::newRow(t + " nothing changed: empty list") << type << none << none << QList<QByteArray>{} << false;
        QTest::newRow(t + " cleared entry: number alone")
            << type << Edit([](Tag_GlobalBuffer &im) { im.Numeri[4].Numero = "0212345678"; }) << none
            << QList<QByteArray>{"#*r*05*"} << false;
        QTest::newRow(t + " new entry: number and label")
            << type << none
            << Edit([](Tag_GlobalBuffer &im) {
                   im.Numeri[11].Numero = "3331234567";
                   im.Numeri[11].Descrizione = "Mario";
               })
            << QList<QByteArray>{"#*r*12,\"3331234567\",,\"Mario\"*"} << false;
        QTest::newRow(t + " label alone changed on a used entry")
            << type << Edit([](Tag_GlobalBuffer &im) { im.Numeri[0].Numero = "111"; })
            << Edit([](Tag_GlobalBuffer &im) {
                   im.Numeri[0].Numero = "111";
                   im.Numeri[0].Descrizione = "Home";
               })
            << QList<QByteArray>{"#*r*01,\"111\",,\"Home\"*"} << false;
        QTest::newRow(t + " label changed on an empty entry: nothing")
            << type << none << Edit([](Tag_GlobalBuffer &im) { im.Numeri[6].Descrizione = "Nobody"; })
            << QList<QByteArray>{} << false;
        QTest::newRow(t + " ADT number takes entry 95")
            << type << Edit([](Tag_GlobalBuffer &im) { im.Numeri[94].Numero = "999"; })
            << Edit([](Tag_GlobalBuffer &im) {
                   im.Numeri[94].Numero = "555";   // entry 95 of the book is not sent
                   im.Opzioni.NtelChiamataADT = "0612345";
               })
            << QList<QByteArray>{"#*r*95,\"0612345\",,\"ADT\"*"} << false;
        QTest::newRow(t + " receiving centres 2 and 4")
            << type << Edit([](Tag_GlobalBuffer &im) { im.ComDig.Numero4 = "04"; })
            << Edit([](Tag_GlobalBuffer &im) { im.ComDig.Numero2 = "0298765"; })
            << QList<QByteArray>{"#*r*97,\"0298765\",,\"CONTACT ID 2\"*", "#*r*99*"} << false;
        QTest::newRow(t + " outputs record changed")
            << type << none << Edit([](Tag_GlobalBuffer &im) { im.Uscite[1].Polarita = 1 - im.Uscite[1].Polarita; })
            << QList<QByteArray>{"#*a*O1="} << true;
        QTest::newRow(t + " records before phone lines, in order")
            << type << none
            << Edit([](Tag_GlobalBuffer &im) {
                   im.Numeri[2].Numero = "3";
                   im.Ingressi[0].Polarita = 1 - im.Ingressi[0].Polarita;   // IP record
                   im.ComDig.Eventi[0].CodiceUtente = "4321";
               })
            << QList<QByteArray>{"#*c*IP:", "#*d*", "#*r*03,\"3\""} << true;
    }
    // The input record tells which texts are in use; the emptied text's own record is not sent.
    QTest::newRow("KIRO-I free text used before, empty now: input record only")
        << int(DeviceKiroI) << Edit([](Tag_GlobalBuffer &im) { im.Ingressi[2].SMSAttiv = "Window open"; }) << none
        << QList<QByteArray>{"#*b*A="} << true;
    QTest::newRow("KIRO-I free text changed: its slot letter")
        << int(DeviceKiroI) << Edit([](Tag_GlobalBuffer &im) { im.Ingressi[2].SMSAttiv = "Window open"; })
        << Edit([](Tag_GlobalBuffer &im) { im.Ingressi[2].SMSAttiv = "  Door open "; })
        << QList<QByteArray>{"#*i*Door open*"} << false;   // slot 4 + 2 * 2 = 8
    QTest::newRow("KIRO-G free texts are not sent, the input record is")
        << int(DeviceKiroG) << none << Edit([](Tag_GlobalBuffer &im) { im.Ingressi[2].SMSAttiv = "Door open"; })
        << QList<QByteArray>{"#*b*A="} << true;
    QTest::newRow("KIRO-G first periodic time moved by seconds only: nothing")
        << int(DeviceKiroG) << Edit([](Tag_GlobalBuffer &im) { im.Opzioni.SMSDataOraPrimo = 1797368520; })
        << Edit([](Tag_GlobalBuffer &im) { im.Opzioni.SMSDataOraPrimo = 1797368565; }) << QList<QByteArray>{}
        << false;
    QTest::newRow("KIRO-G first periodic time moved by a minute: IP record")
        << int(DeviceKiroG) << Edit([](Tag_GlobalBuffer &im) { im.Opzioni.SMSDataOraPrimo = 1797368520; })
        << Edit([](Tag_GlobalBuffer &im) { im.Opzioni.SMSDataOraPrimo = 1797368580; })
        << QList<QByteArray>{"#*c*IP:"} << true;
    QTest::newRow("KIRO-G password changed: R record")
        << int(DeviceKiroG) << none << Edit([](Tag_GlobalBuffer &im) { im.Pwd = "s3cret"; })
        << QList<QByteArray>{"#*e*R:"} << true;
}

void TestRemoteCompose::differences()
{
    QFETCH(int, type);
    QFETCH(Edit, reference);
    QFETCH(Edit, current);
    QFETCH(QList<QByteArray>, expected);
    QFETCH(bool, prefixOnly);

    Tag_GlobalBuffer ref;
    ResetImage(ref, type, kNow);
    Tag_GlobalBuffer cur = ref;
    reference(ref);
    current(cur);
    const Tag_GlobalBuffer before = cur;
    const QList<QByteArray> lines = ComposeRemoteCommands(cur, &ref, type, kNow);
    QVERIFY(cur == before);
    if (lines.size() != expected.size())
        qWarning() << lines;
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (prefixOnly)
            QVERIFY2(lines[i].startsWith(expected[i]), lines[i].constData());
        else
            QCOMPARE(lines[i], expected[i]);
        QVERIFY(lines[i].endsWith('*'));
    }
}

void TestRemoteCompose::everything_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("records");

    const Edit none = [](Tag_GlobalBuffer &) {};
    QTest::newRow("KIRO-I fresh: 4 records") << int(DeviceKiroI) << none << 4;
    QTest::newRow("KIRO-I with two free texts")
        << int(DeviceKiroI) << Edit([](Tag_GlobalBuffer &im) {
               im.Ingressi[0].SMSAttiv = "Alarm";
               im.Ingressi[6].SMSAttiv = "Periodic";
           })
        << 6;
    QTest::newRow("KIRO-G fresh: 6 records") << int(DeviceKiroG) << none << 6;
    QTest::newRow("KIRO-G free texts ignored")
        << int(DeviceKiroG) << Edit([](Tag_GlobalBuffer &im) { im.Ingressi[0].SMSAttiv = "Alarm"; }) << 6;
}

void TestRemoteCompose::everything()
{
    QFETCH(int, type);
    QFETCH(Edit, edit);
    QFETCH(int, records);

    Tag_GlobalBuffer im;
    ResetImage(im, type, kNow);
    edit(im);
    const QList<QByteArray> lines = ComposeRemoteCommands(im, nullptr, type, kNow);
    QCOMPARE(lines.size(), records + 99);
    for (int i = 0; i < records; ++i)
        QVERIFY2(lines[i].startsWith("#*") && lines[i].at(2) != 'r', lines[i].constData());
    for (int j = 0; j < 99; ++j) {
        const QByteArray nn = QByteArray::number(j + 1).rightJustified(2, '0');
        const QByteArray &line = lines[records + j];
        QVERIFY2(line == "#*r*" + nn + '*' || line.startsWith("#*r*" + nn + ",\""), line.constData());
    }
    QCOMPARE(lines.last(), QByteArray("#*r*99*"));
}

void TestRemoteCompose::phoneBookLines()
{
    Tag_GlobalBuffer im;
    ResetImage(im, DeviceKiroA, kNow);
    im.Numeri[7].Numero = "8";
    im.ComDig.Numero1 = "0101";
    const auto a = PhoneBookLines(im, DeviceKiroA);
    QCOMPARE(a[7].left(5), QByteArray("08,\"8"));
    QVERIFY(a[8].isEmpty());
    QVERIFY(a[93].isEmpty());
    QCOMPARE(a[94], QByteArray("95"));
    QCOMPARE(a[95], QByteArray("96,\"0101\",,\"CONTACT ID 1\""));
    QVERIFY(!RemoteProgrammingAvailable(DeviceKiroA));
    QVERIFY(RemoteProgrammingAvailable(DeviceKiroI));
    QVERIFY(RemoteProgrammingAvailable(DeviceKiroG));
}

void TestRemoteCompose::maskedView_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("view");

    QTest::newRow("R record, no supervision")
        << QByteArray("#*e*R:000000000000,00000;000000000000,00000;A:0000000000,000000000000;U:user;P:s3cret;!123*")
        << QStringLiteral("#*e*R:000000000000,00000;000000000000,00000;A:0000000000,000000000000;U:user;P:********;!123*");
    QTest::newRow("R record with supervision")
        << QByteArray("#*e*R:1;A:1,2;U:u;P:pa;ss;S:00060;!001*")
        << QStringLiteral("#*e*R:1;A:1,2;U:u;P:********;S:00060;!001*");
    QTest::newRow("empty password") << QByteArray("#*e*R:1;U:;P:;!001*") << QStringLiteral("#*e*R:1;U:;P:********;!001*");
    QTest::newRow("S record P item is no password") << QByteArray("#*f*S:0;A:apn;B:;N:1;P:2;!003*")
                                                    << QStringLiteral("#*f*S:0;A:apn;B:;N:1;P:2;!003*");
    QTest::newRow("phone line") << QByteArray("#*r*05,\"P:1\",,\"U:x;P:y;\"*")
                                << QStringLiteral("#*r*05,\"P:1\",,\"U:x;P:y;\"*");
}

void TestRemoteCompose::maskedView()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, view);
    QCOMPARE(RemoteCommandForView(line), view);
}

void TestRemoteCompose::fieldChecks()
{
    Tag_GlobalBuffer im;
    ResetImage(im, DeviceKiroG, kNow);
    QVERIFY(!CheckRemoteFields(im, DeviceKiroG));
    im.Opzioni.NtelChiamataADT = "06\"1";
    const auto p = CheckRemoteFields(im, DeviceKiroG);
    QVERIFY(p);
    QCOMPARE(p->field, QStringLiteral("Opzioni.NtelChiamataADT"));
    im.Opzioni.NtelChiamataADT = "061";
    im.Numeri[3].Numero = "1\r2";
    QVERIFY(CheckRemoteFields(im, DeviceKiroI));
}

QTEST_GUILESS_MAIN(TestRemoteCompose)
#include "tst_remotecompose.moc"
