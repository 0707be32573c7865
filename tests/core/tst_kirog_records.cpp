// KIRO-G records: every record's text, parsing back, checksums, short and
// malformed texts, the directory and phone book, the send-time check and the
// field checks. The Load is played by building the phone-book lines and the
// message listing a module would answer with.

#include "core/app/settings.h"
#include "core/model/configfile.h"
#include "core/base/cp1252.h"
#include "core/model/image.h"
#include "core/transfer/kirog_records.h"
#include "core/transfer/transfer_records.h"

#include <QDate>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <QTime>
#include <QtTest>

#include "testpaths.h"

using namespace kiro;

namespace {

// Windows-1252 "àèìòù€".
const QByteArray kAccents("\xE0\xE8\xEC\xF2\xF9\x80");

// The checksum mark computed here independently of the code under test.
QByteArray withSum(const QByteArray &body)
{
    int sum = 0;
    for (char c : body)
        sum += static_cast<unsigned char>(c);
    return body + '!' + QByteArray::number(sum % 256).rightJustified(3, '0');
}

TDateTime at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, mo, d))) + (h * 3600 + mi * 60 + s) / 86400.0;
}

const TDateTime kNow = at(2026, 3, 10, 7, 59, 30);

Tag_GlobalBuffer freshImage()
{
    Tag_GlobalBuffer image;
    ResetImage(image, DeviceKiroG, kNow);
    return image;
}

// An image with a value in nearly every field a KIRO-G module keeps.
Tag_GlobalBuffer busyImage()
{
    Tag_GlobalBuffer im = freshImage();
    for (int i = 0; i < 95; ++i) {
        im.Numeri[size_t(i)].Descrizione = "Name " + QByteArray::number(i + 1);
        if (i % 3 == 0)
            im.Numeri[size_t(i)].Numero = "+39333" + QByteArray::number(1000 + i);
    }
    im.Numeri[2].Uscite = 0x03;
    im.Numeri[3].Uscite = 0x02;
    im.Numeri[5].Uscite = 0x02;
    im.Uscite[0].Polarita = 0;
    im.Uscite[0].MaskEventiKIRO_I = 0xA5;
    im.Uscite[1].OUTRESERV = true;
    im.Uscite[1].Messaggio = "Gate";
    im.Uscite[1].Conferma = 2;
    im.Uscite[1].Tipo = 1;
    im.Uscite[1].TempoOn = 10;
    im.Uscite[2].OUTRESERV = true;
    im.Uscite[2].Messaggio = kAccents;
    im.Uscite[3].MaskEventiKIRO_I = 0xFF;
    for (int i = 0; i < 8; ++i) {
        Tag_Ingresso &in = im.Ingressi[size_t(i)];
        in.MaskSms = quint8(0x11 << (i % 4));
        in.SMSAttiv = "Alarm " + QByteArray::number(i + 1) + ' ' + kAccents;
        if (i < 7)
            in.SMSRipr = QByteArray(100, char('a' + i));
        in.Polarita = quint8(i % 2);
    }
    im.Ingressi[0].ServKIRO_I_1 = true;
    im.Ingressi[2].ServKIRO_I_2 = true;
    im.Opzioni.SMSIntervallo = 1440;
    im.Opzioni.ControlloCredito = 120;
    im.Opzioni.ControlloCreditoAttivo = true;
    im.Opzioni.StringaControllo = "*123#";
    im.Opzioni.Priorita = 1;
    im.Opzioni.SegDataOraPrimo = 1773000000;
    im.Opzioni.SMSDataOraPrimo = -5;
    im.Opzioni.CodUscSms = "1234";
    im.Opzioni.CifreRim = 3;
    im.Opzioni.Prefisso = "02";
    im.ComDig.SegIntervallo = 999999;
    for (int r = 0; r < EventRowCount; ++r) {
        Tag_Evento &e = im.ComDig.Eventi[size_t(r)];
        e.Invia = quint8(r % 3 == 0);
        e.CodiceUtente = "12" + QByteArray::number(r % 10) + 'A';
    }
    im.ComDig.Numero1 = "0212345";
    im.ComDig.Numero3 = "+4930111";
    im.IP = {255, 255, 255, 255};
    im.IP2 = {10, 0, 0, 1};
    im.Port = 65535;
    im.Port2 = 0;
    im.APN = "internet.provider.example";
    im.APN2 = "apn2";
    im.CID1 = "+391234567890";
    im.CIDPresenti = true;
    im.Account = "00000ABCDE";
    im.DNIS = "0000000001A2";
    im.UserName = "user" + kAccents;
    im.Pwd = "p@ss" + kAccents;
    im.Super = 4500;
    im.SuperAttiva = true;
    im.InviaSuGPRS = true;
    im.SIM = "000000000000000000000";
    return im;
}

// The phone-book lines and listing a module answers after a Send of slots
// (message indexes from `index`), as a reader would collect them.
struct ModuleAnswer {
    std::vector<stRecAgenda> entries;
    std::vector<stSms> messages;
};

ModuleAnswer storeAndList(SlotArray slotArray, const std::vector<PhonebookWrite> &numbers,
                          const std::function<int(int)> &index)
{
    ModuleAnswer m;
    for (int s = 0; s < SlotCount; ++s) {
        TSMS &slot = slotArray[size_t(s)];
        if (slot.Testo.trimmed().isEmpty())
            continue;
        slot.Indice = index(s);
        m.messages.push_back({"+CMGL: " + QByteArray::number(slot.Indice) + ",\"STO UNSENT\",\"\",", slot.Testo});
    }
    // Highest index first, so that "+CMGL: 12" is listed before "+CMGL: 1".
    std::sort(m.messages.begin(), m.messages.end(), [](const stSms &a, const stSms &b) {
        return a.Intestazione.mid(7).toInt() > b.Intestazione.mid(7).toInt();
    });
    std::vector<PhonebookWrite> all = DirectoryWrites(slotArray);
    all.insert(all.end(), numbers.begin(), numbers.end());
    for (const PhonebookWrite &w : all) {
        m.entries.push_back(ParsePhonebookLine("+CPBR: " + QByteArray::number(w.entry) + ",\"" + w.number
                                               + "\",129,\"" + w.label + '"'));
    }
    return m;
}

} // namespace

class TestKiroGRecords : public QObject
{
    Q_OBJECT
private slots:
    void checksum_data();
    void checksum();
    void outputsItem_data();
    void outputsItem();
    void outputsParse_data();
    void outputsParse();
    void inputsRecord();
    void ipRecord_data();
    void ipRecord();
    void ipRecordParse_data();
    void ipRecordParse();
    void eventRecord_data();
    void eventRecord();
    void rRecord_data();
    void rRecord();
    void sRecord();
    void freeTexts();
    void badChecksumStillParsed();
    void lineEndsAroundRecord();
    void everyTruncationReported_data();
    void everyTruncationReported();
    void malformed_data();
    void malformed();
    void encodeFullAndRemote();
    void fullImageRoundTrip();
    void phonebookLine_data();
    void phonebookLine();
    void listedMessageNeedsWholeIndex();
    void directoryIgnoresPhoneLabels();
    void phonebookHelpers_data();
    void phonebookHelpers();
    void phonebookWrites();
    void idSimGprs_data();
    void idSimGprs();
    void sendTimeCheck_data();
    void sendTimeCheck();
    void checkFields_data();
    void checkFields();
    void cliRecords_data();
    void cliRecords();
};

void TestKiroGRecords::checksum_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("good") << withSum("O1=H;E:10100000;") << true;
    QTest::newRow("high bytes") << withSum("\xFF\xFF" + kAccents) << true;
    QTest::newRow("wrong digits") << QByteArray("A!064") << false;
    QTest::newRow("right digits") << QByteArray("A!065") << true;
    QTest::newRow("missing") << QByteArray("O1=H;") << false;
    QTest::newRow("two digits") << QByteArray("A!65") << false;
    QTest::newRow("not digits") << QByteArray("A!0x5") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("mark only") << QByteArray("!") << false;
    QTest::newRow("trailing CR") << withSum("B:") + "\r" << true;
}

void TestKiroGRecords::checksum()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, matches);
    QCOMPARE(ChecksumMatches(text), matches);
    const QByteArray body = "S:1;A:" + kAccents + ';';
    QCOMPARE(AppendChecksum(body), withSum(body));
}

void TestKiroGRecords::outputsItem_data()
{
    QTest::addColumn<int>("output");     // 0-based
    QTest::addColumn<bool>("reserved");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<int>("tempoOn");
    QTest::addColumn<QList<int>>("rights");   // 1-based phone positions holding this output's right
    QTest::addColumn<QByteArray>("item");
    QTest::newRow("events, mask 5") << 0 << false << QByteArray() << 0 << 0 << QList<int>{} << QByteArray("O1=H;E:10100000;");
    QTest::newRow("gate, run 3-4") << 1 << true << QByteArray("Gate") << 0 << 0 << QList<int>{3, 4, 6}
                                   << QByteArray("O2=L;M:Gate,1;03-04,255;");
    QTest::newRow("run of one") << 2 << true << QByteArray("X") << 1 << 10 << QList<int>{1}
                                << QByteArray("O3=L;M:X,1;01-01,010;");
    QTest::newRow("no right") << 3 << true << QByteArray("Door") << 1 << 254 << QList<int>{}
                              << QByteArray("O4=L;M:Door,1;00-00,254;");
    QTest::newRow("cut to 8, cp1252") << 0 << true << QByteArray("AB" + kAccents + "XYZ") << 0 << 0 << QList<int>{95}
                                      << QByteArray("O1=L;M:AB" + kAccents + ",1;95-95,255;");
}

void TestKiroGRecords::outputsItem()
{
    QFETCH(int, output);
    QFETCH(bool, reserved);
    QFETCH(QByteArray, message);
    QFETCH(int, tipo);
    QFETCH(int, tempoOn);
    QFETCH(QList<int>, rights);
    QFETCH(QByteArray, item);
    Tag_GlobalBuffer im = freshImage();
    Tag_Uscita &u = im.Uscite[size_t(output)];
    u.Polarita = reserved ? 0 : 1;
    u.MaskEventiKIRO_I = 5;
    u.OUTRESERV = reserved;
    u.Messaggio = message;
    u.Conferma = 1;
    u.Tipo = quint8(tipo);
    u.TempoOn = quint8(tempoOn);
    for (int p : rights)
        im.Numeri[size_t(p - 1)].Uscite = SetBit<quint8>(0, output, true);
    const QByteArray record = EncodeOutputsRecordKiroG(im);
    QVERIFY2(record.contains(item), record.constData());
    QVERIFY(ChecksumMatches(record));

    // Back: the item's fields and the rights of the first run.
    Tag_GlobalBuffer back = freshImage();
    const RecordParseResult r = ParseRecordKiroG(KiroGSlotOutputs, record, back);
    QVERIFY2(r.ok && r.checksumOk, qPrintable(r.problem));
    const Tag_Uscita &b = back.Uscite[size_t(output)];
    QCOMPARE(b.Polarita, u.Polarita);
    QCOMPARE(b.OUTRESERV, reserved);
    if (reserved) {
        QCOMPARE(b.Messaggio.bytes(), message.left(8));
        QCOMPARE(b.Conferma, quint8(1));
        QCOMPARE(b.Tipo, quint8(tipo));
        QCOMPARE(b.TempoOn, quint8(tipo ? tempoOn : 0));   // "255": not timed, on-time 0
        const auto run = OutputRightRange(im, output);
        for (int p = 1; p <= 95; ++p)
            QCOMPARE(TestBit(back.Numeri[size_t(p - 1)].Uscite, output), run.first && p >= run.first && p <= run.second);
    } else {
        QCOMPARE(b.MaskEventiKIRO_I, quint8(5));
    }
}

void TestKiroGRecords::outputsParse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("tempoOn");
    QTest::addColumn<int>("tipo");
    const QByteArray rest = "O2=H;E:00000000;O3=H;E:00000000;O4=H;E:00000000;";
    // Not timed: the image keeps on-time 0, what the outputs page stores.
    QTest::newRow("time not a number") << "O1=H;M:A,0;01-02,xyz;" + rest << true << 0 << 0;
    QTest::newRow("time 255") << "O1=H;M:A,0;01-02,255;" + rest << true << 0 << 0;
    QTest::newRow("time 007") << "O1=H;M:A,0;01-02,007;" + rest << true << 7 << 1;
    QTest::newRow("first > last: no rights") << "O1=H;M:A,0;05-02,010;" + rest << true << 10 << 1;
    QTest::newRow("confirmation not a digit") << "O1=H;M:A,x;01-02,010;" + rest << false << 0 << 0;
    QTest::newRow("range cut") << "O1=H;M:A,0;01-" + rest << false << 0 << 0;
    QTest::newRow("no comma") << QByteArray("O1=H;M:ABC") << false << 0 << 0;
    QTest::newRow("mask short") << "O1=H;E:101;" + rest << false << 0 << 0;
    QTest::newRow("output missing") << QByteArray("O1=H;E:00000000;O2=H;E:00000000;") << false << 0 << 0;
}

void TestKiroGRecords::outputsParse()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(int, tempoOn);
    QFETCH(int, tipo);
    Tag_GlobalBuffer im = freshImage();
    im.Numeri[40].Uscite = 0x01;   // a right set before: parsing only adds rights
    const Tag_GlobalBuffer before = im;
    const RecordParseResult r = ParseOutputsRecord(text, im, QStringLiteral("O record"));
    QCOMPARE(r.ok, ok);
    if (!ok) {
        QVERIFY(r.problem.startsWith(QLatin1String("O record: ")));
        QVERIFY(im == before);
        return;
    }
    QCOMPARE(im.Uscite[0].TempoOn, quint8(tempoOn));
    QCOMPARE(im.Uscite[0].Tipo, quint8(tipo));
    QVERIFY(TestBit(im.Numeri[40].Uscite, 0));
    const bool rangeApplies = !text.contains("05-02");
    QCOMPARE(TestBit(im.Numeri[0].Uscite, 0), rangeApplies);
    QCOMPARE(TestBit(im.Numeri[1].Uscite, 0), rangeApplies);
    QVERIFY(!TestBit(im.Numeri[2].Uscite, 0));
}

void TestKiroGRecords::inputsRecord()
{
    Tag_GlobalBuffer im = freshImage();
    im.Ingressi[0].MaskSms = 0x81;
    im.Ingressi[0].SMSAttiv = "on";
    im.Ingressi[7].MaskSms = 0xFF;
    im.Ingressi[7].SMSRipr = "   ";   // blanks only: not stored, so not flagged
    im.Ingressi[3].SMSRipr = "off";
    const QByteArray body = "A=10,10000001;B=00,00000000;C=00,00000000;D=01,00000000;"
                            "E=00,00000000;F=00,00000000;G=00,00000000;H=00,11111111;";
    QCOMPARE(EncodeInputsRecordKiroG(im), withSum(body));
    Tag_GlobalBuffer back = freshImage();
    back.Ingressi[1].MaskSms = 0x0F;
    QVERIFY(ParseRecordKiroG(KiroGSlotInputs, withSum(body), back).ok);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(back.Ingressi[size_t(i)].MaskSms, im.Ingressi[size_t(i)].MaskSms);
}

void TestKiroGRecords::ipRecord_data()
{
    QTest::addColumn<QByteArray>("apn");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("with APN: times as they are")
        << QByteArray("internet")
        << QByteArray("IP:HLHH;IS:10011100;MP:000060,DP:043200;C2:0012;V:1;T:05;C:*123#;PA;D:12345678;M:FFFFFFFF;"
                      "U:1234;R:2;P:02;");
    // now = U(2000) + 1000 s: the values move back by 1000 s.
    QTest::newRow("without APN: moved by U(2000) - U(now)")
        << QByteArray()
        << QByteArray("IP:HLHH;IS:10011100;MP:000060,DP:043200;C2:0012;V:1;T:05;C:*123#;PA;D:12345290;M:FFFFFC17;"
                      "U:1234;R:2;P:02;");
}

void TestKiroGRecords::ipRecord()
{
    QFETCH(QByteArray, apn);
    QFETCH(QByteArray, body);
    Tag_GlobalBuffer im = freshImage();
    im.Ingressi[1].Polarita = 0;
    im.Ingressi[0].ServKIRO_I_1 = true;
    im.Ingressi[1].ServKIRO_I_2 = true;
    im.Ingressi[2].ServKIRO_I_1 = true;
    im.Ingressi[2].ServKIRO_I_2 = true;
    im.Ingressi[3].ServKIRO_I_1 = true;   // input 4 has no pair in the record
    im.Opzioni.SMSIntervallo = 60;
    im.ComDig.Eventi[8].CodiceUtente = " 12 ";
    im.InviaSuGPRS = true;
    im.Opzioni.ControlloCreditoAttivo = true;
    im.Opzioni.ControlloCredito = 5;
    im.Opzioni.StringaControllo = "  *123#";
    im.Opzioni.Priorita = 1;
    im.Opzioni.SegDataOraPrimo = 0x12345678;
    im.Opzioni.SMSDataOraPrimo = -1;
    im.Opzioni.CodUscSms = "1234";
    im.Opzioni.CifreRim = 2;
    im.Opzioni.Prefisso = " 02 ";
    im.APN = apn;
    const TDateTime now = UnixToDateTime(946684800 + 1000);
    QCOMPARE(EncodeIpRecordKiroG(im, now), withSum(body));
}

void TestKiroGRecords::ipRecordParse_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("credit");
    QTest::addColumn<QByteArray>("balance");
    QTest::addColumn<int>("priority");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("account8");
    QTest::newRow("five-character code, priority A")
        << QByteArray("IP:HLHH;IS:10011100;MP:000060,DP:043200;C2:0012;V:1;T:05;C:*123#;PA;D:12345678;M:FFFFFFFF;U:;R:2;P:02;")
        << 5 << QByteArray("*123#") << 1 << QByteArray("02") << QByteArray("0012");
    QTest::newRow("credit off, empty prefix, account 0000")
        << QByteArray("IP:LLLL;IS:00000000;MP:000000,DP:000000;C2:0000;V:0;T:00;C:;PI;D:00000000;M:00000000;U:;R:0;P:;")
        << 0 << QByteArray() << 0 << QByteArray() << QByteArray();
    QTest::newRow("three-digit credit, long prefix cut")
        << QByteArray("IP:HHHH;IS:00000000;MP:000005,DP:999999;C2:ABCD;V:1;T:120;C:1234567;PA;D:0000000a;M:7FFFFFFF;U:99;R:4;P:123456;")
        << 120 << QByteArray("1234567") << 1 << QByteArray("1234") << QByteArray("ABCD");
}

void TestKiroGRecords::ipRecordParse()
{
    QFETCH(QByteArray, body);
    QFETCH(int, credit);
    QFETCH(QByteArray, balance);
    QFETCH(int, priority);
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, account8);
    Tag_GlobalBuffer im = freshImage();
    const RecordParseResult r = ParseRecordKiroG(KiroGSlotIP, withSum(body), im);
    QVERIFY2(r.ok && r.checksumOk, qPrintable(r.problem));
    QCOMPARE(int(im.Opzioni.ControlloCredito), credit);
    QCOMPARE(im.Opzioni.ControlloCreditoAttivo, credit != 0);
    QCOMPARE(im.Opzioni.StringaControllo.bytes(), balance);
    QCOMPARE(int(im.Opzioni.Priorita), priority);
    QCOMPARE(im.Opzioni.Prefisso.bytes(), prefix);
    QCOMPARE(im.ComDig.Eventi[8].CodiceUtente.bytes(), account8);
    if (body.startsWith("IP:HLHH")) {
        QCOMPARE(im.Ingressi[1].Polarita, quint8(0));
        QCOMPARE(im.Ingressi[0].ServKIRO_I_1, true);
        QCOMPARE(im.Ingressi[1].ServKIRO_I_2, true);
        QCOMPARE(im.Opzioni.SegDataOraPrimo, qint32(0x12345678));
        QCOMPARE(im.Opzioni.SMSDataOraPrimo, qint32(-1));
        QCOMPARE(im.Opzioni.CifreRim, 2);
        QCOMPARE(im.InviaSuGPRS, true);
    }
    if (body.contains("M:7FFFFFFF")) {
        QCOMPARE(im.Opzioni.SegDataOraPrimo, qint32(10));
        QCOMPARE(im.Opzioni.SMSDataOraPrimo, qint32(0x7FFFFFFF));
        QCOMPARE(im.ComDig.SegIntervallo, 999999u);
    }
}

void TestKiroGRecords::eventRecord_data()
{
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("defaults")
        << QList<int>{}
        << QByteArray("A:00,0000;11A;B:00,0000;12A;C:00,0000;13A;D:00,0000;15A;E:00,51;F:00,37;G:00,38;"
                      "H:00,A3;I:00,52;J:00,24;K:00,54;");
    QTest::newRow("odd rows and singles")
        << QList<int>{1, 9, 14, 15, 17}
        << QByteArray("A:01,0000;11A;B:00,0000;12A;C:00,0000;13A;D:00,0000;15A;E:01,51;F:00,37;G:00,38;"
                      "H:10,A3;I:01,52;J:00,24;K:01,54;");
    QTest::newRow("every row")
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}
        << QByteArray("A:11,0000;11A;B:11,0000;12A;C:11,0000;13A;D:11,0000;15A;E:11,51;F:11,37;G:11,38;"
                      "H:10,A3;I:01,52;J:10,24;K:01,54;");
}

void TestKiroGRecords::eventRecord()
{
    QFETCH(QList<int>, sent);
    QFETCH(QByteArray, body);
    Tag_GlobalBuffer im = freshImage();
    for (int r : sent)
        im.ComDig.Eventi[size_t(r)].Invia = 1;
    const QByteArray record = EncodeEventRecordKiroG(im);
    QCOMPARE(record, withSum(body));

    Tag_GlobalBuffer back = freshImage();
    for (auto &e : back.ComDig.Eventi) {
        e.Invia = 1;
        e.CodiceEvento2 = "99";
    }
    QVERIFY(ParseRecordKiroG(KiroGSlotEvents, record, back).ok);
    for (int r = 0; r < EventRowCount; ++r) {
        QCOMPARE(back.ComDig.Eventi[size_t(r)].Invia, quint8(sent.contains(r)));
        // Pairs carry the code of their first row.
        const int source = (r < 14 && r % 2) ? r - 1 : r;
        QCOMPARE(back.ComDig.Eventi[size_t(r)].CodiceEvento2, im.ComDig.Eventi[size_t(source)].CodiceEvento2);
    }
    // An empty account code goes out as "0000" and comes back empty.
    QVERIFY(record.contains(",0000;"));
    QCOMPARE(back.ComDig.Eventi[3].CodiceUtente.bytes(), QByteArray());
    QCOMPARE(back.ComDig.Eventi[3].CodiceEvento1.bytes(), QByteArray("1"));
}

void TestKiroGRecords::rRecord_data()
{
    QTest::addColumn<QList<int>>("ip");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("super");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("all 255, port 65535, supervision")
        << QList<int>{255, 255, 255, 255} << 65535 << true
        << QByteArray("R:255255255255,65535;010000000001,00000;A:00000ABCDE,0000000001A2;U:user" + kAccents
                      + ";P:p@ss" + kAccents + ";S:04500;");
    QTest::newRow("all 0, port 0, no supervision")
        << QList<int>{0, 0, 0, 0} << 0 << false
        << QByteArray("R:000000000000,00000;010000000001,00000;A:00000ABCDE,0000000001A2;U:user" + kAccents
                      + ";P:p@ss" + kAccents + ";");
}

void TestKiroGRecords::rRecord()
{
    QFETCH(QList<int>, ip);
    QFETCH(int, port);
    QFETCH(bool, super);
    QFETCH(QByteArray, body);
    Tag_GlobalBuffer im = busyImage();
    for (int k = 0; k < 4; ++k)
        im.IP[size_t(k)] = quint8(ip[k]);
    im.Port = port;
    im.SuperAttiva = super;
    im.Super = super ? 4500 : 0;
    const QByteArray record = EncodeRRecordKiroG(im);
    QCOMPARE(record, withSum(body));

    Tag_GlobalBuffer back = freshImage();
    const RecordParseResult r = ParseRecordKiroG(KiroGSlotR, record, back);
    QVERIFY2(r.ok && r.checksumOk, qPrintable(r.problem));
    QCOMPARE(back.IP, im.IP);
    QCOMPARE(back.IP2, im.IP2);
    QCOMPARE(back.Port, im.Port);
    QCOMPARE(back.Port2, im.Port2);
    QCOMPARE(back.Account, im.Account);
    QCOMPARE(back.DNIS, im.DNIS);
    QCOMPARE(back.UserName, im.UserName);
    QCOMPARE(back.Pwd, im.Pwd);
    QCOMPARE(back.SuperAttiva, super);
    QCOMPARE(back.Super, im.Super);
}

void TestKiroGRecords::sRecord()
{
    Tag_GlobalBuffer im = busyImage();
    im.CID2.clear();
    const QByteArray sim = "089390100001234567890";
    const QByteArray record = EncodeSRecordKiroG(im, sim);
    QCOMPARE(record, withSum("S:" + sim + ";A:internet.provider.example;B:apn2;N:+391234567890;P:;"));
    Tag_GlobalBuffer back = freshImage();
    QVERIFY(ParseRecordKiroG(KiroGSlotS, record, back).ok);
    QCOMPARE(back.SIM.bytes(), sim);
    QCOMPARE(back.APN, im.APN);
    QCOMPARE(back.APN2, im.APN2);
    QCOMPARE(back.CID1, im.CID1);
    QVERIFY(back.CID2.isEmpty());
    QVERIFY(back.CIDPresenti);

    // Full-length access point names.
    im.APN = QByteArray(32, 'x');
    im.APN2 = QByteArray(31, 'y') + '\x80';
    QVERIFY(ParseRecordKiroG(KiroGSlotS, EncodeSRecordKiroG(im, sim), back).ok);
    QCOMPARE(back.APN.size(), 32);
    QCOMPARE(back.APN2, im.APN2);
}

void TestKiroGRecords::freeTexts()
{
    Tag_GlobalBuffer im = freshImage();
    const QByteArray full = QByteArray(94, 'z') + kAccents;
    im.Ingressi[0].SMSAttiv = "  Alarm on  ";
    im.Ingressi[6].SMSRipr = full;
    im.Ingressi[7].SMSAttiv = "Periodic";
    im.Ingressi[7].SMSRipr = "never stored";
    const SlotArray s = EncodeRecordsKiroG(im, "1", true, kNow);
    QCOMPARE(s[6].Testo, QByteArray("Alarm on"));
    QVERIFY(s[7].Testo.isEmpty());
    QCOMPARE(s[19].Testo, full);
    QCOMPARE(s[20].Testo, QByteArray("Periodic"));
    for (int k = 21; k < SlotCount; ++k)
        QVERIFY(s[size_t(k)].Testo.isEmpty());

    Tag_GlobalBuffer back = freshImage();
    QVERIFY(ParseRecordKiroG(19, full, back).ok);
    QCOMPARE(back.Ingressi[6].SMSRipr.bytes(), full);
    QVERIFY(ParseRecordKiroG(20, QByteArray(130, 'q'), back).ok);
    QCOMPARE(back.Ingressi[7].SMSAttiv.bytes(), QByteArray(100, 'q'));
    QCOMPARE(KiroGSlotName(7), QStringLiteral("restore text of input 1 (PX8)"));
}

void TestKiroGRecords::badChecksumStillParsed()
{
    Tag_GlobalBuffer im = freshImage();
    im.Ingressi[2].MaskSms = 0x42;
    QByteArray record = EncodeInputsRecordKiroG(im);
    record.chop(3);
    record += "999";
    SlotTexts texts{};
    texts[KiroGSlotInputs] = record;
    texts[KiroGSlotOutputs] = QByteArray("O1=H;E:11111111;O2=H;E:00000000;O3=H;E:00000000;O4=H;E:00000000;");
    Tag_GlobalBuffer back = freshImage();
    const SlotsParseReport report = ParseSlotsKiroG(texts, back);
    QCOMPARE(back.Ingressi[2].MaskSms, quint8(0x42));
    QCOMPARE(back.Uscite[0].MaskEventiKIRO_I, quint8(0xFF));
    QCOMPARE(report.badChecksum, (QList<int>{0, 1}));
    QVERIFY(report.refused.isEmpty());
    QCOMPARE(report.parsed, 2);
    QVERIFY(report.suspect());
    QCOMPARE(report.problems.size(), 2);

    // A refused record is not counted as parsed with a bad checksum.
    SlotTexts broken{};
    broken[KiroGSlotR] = QByteArray("R:1!000");
    const SlotsParseReport r2 = ParseSlotsKiroG(broken, back);
    QCOMPARE(r2.refused, QList<int>{KiroGSlotR});
    QVERIFY(r2.badChecksum.isEmpty());
    QCOMPARE(r2.parsed, 0);
    QVERIFY(report.problems[0].contains(QLatin1String("O record")));
    QVERIFY(report.problems[0].contains(QLatin1String("missing")));
    QVERIFY(report.problems[1].contains(QLatin1String("input record")));
    QVERIFY(report.problems[1].contains(QLatin1String("does not match")));
}

// A reader that leaves the LF before a text or the CR after it: the record
// still parses and its checksum still matches.
void TestKiroGRecords::lineEndsAroundRecord()
{
    const Tag_GlobalBuffer im = busyImage();
    for (int slot : {int(KiroGSlotIP), int(KiroGSlotR), int(KiroGSlotS), 6}) {
        const QByteArray text = EncodeRecordsKiroG(im, "7", true, kNow)[size_t(slot)].Testo;
        Tag_GlobalBuffer back = freshImage();
        const RecordParseResult r = ParseRecordKiroG(slot, "\n" + text + "\r\n", back);
        QVERIFY2(r.ok && r.checksumOk, qPrintable(r.problem));
        back.APN = im.APN;                               // the IP record's times depend on it
        back.Opzioni.CodUscSms = im.Opzioni.CodUscSms;   // the U: item is not read back
        QCOMPARE(EncodeRecordsKiroG(back, "7", true, kNow)[size_t(slot)].Testo, text);
    }
}

void TestKiroGRecords::everyTruncationReported_data()
{
    QTest::addColumn<int>("slot");
    for (int s = 0; s <= KiroGSlotS; ++s)
        QTest::newRow(qPrintable(KiroGSlotName(s))) << s;
}

// Every proper prefix of a good record (a message cut short) is reported,
// and a refused one leaves the image as it was.
void TestKiroGRecords::everyTruncationReported()
{
    QFETCH(int, slot);
    const Tag_GlobalBuffer source = busyImage();
    const QByteArray record = EncodeRecordsKiroG(source, "000000000000000000042", true, kNow)[size_t(slot)].Testo;
    const Tag_GlobalBuffer before = freshImage();
    for (qsizetype n = 0; n < record.size(); ++n) {
        Tag_GlobalBuffer im = before;
        // A copy of exactly n bytes, so the sanitizer sees any read beyond it.
        const QByteArray cut(record.constData(), n);
        const RecordParseResult r = ParseRecordKiroG(slot, cut, im);
        QVERIFY2(!(r.ok && r.checksumOk), qPrintable(QStringLiteral("length %1 passed").arg(n)));
        QVERIFY(!r.problem.isEmpty());
        if (!r.ok)
            QVERIFY2(im == before, qPrintable(QStringLiteral("length %1 changed the image").arg(n)));
    }
    Tag_GlobalBuffer im = before;
    const RecordParseResult whole = ParseRecordKiroG(slot, record, im);
    QVERIFY2(whole.ok && whole.checksumOk && whole.problem.isEmpty(), qPrintable(whole.problem));
}

void TestKiroGRecords::malformed_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("O: garbage") << 0 << QByteArray("+CMS ERROR: 321");
    QTest::newRow("input: letters missing") << 1 << withSum("A=10,10000000;");
    QTest::newRow("IP: MP not a number") << 2 << withSum("IP:HHHH;IS:00000000;MP:abcdef,DP:000000;C2:0000;V:1;T:01;C:;PI;D:00000000;M:00000000;U:;R:0;P:;");
    QTest::newRow("IP: D not hex") << 2 << withSum("IP:HHHH;IS:00000000;MP:000000,DP:000000;C2:0000;V:1;T:01;C:;PI;D:0000000G;M:00000000;U:;R:0;P:;");
    QTest::newRow("IP: R not a digit") << 2 << withSum("IP:HHHH;IS:00000000;MP:000000,DP:000000;C2:0000;V:1;T:01;C:;PI;D:00000000;M:00000000;U:;R:x;P:;");
    QTest::newRow("event: K missing") << 3 << withSum("A:00,0000;11A;B:00,0000;12A;C:00,0000;13A;D:00,0000;15A;E:00,51;F:00,37;G:00,38;H:00,A3;I:00,52;J:00,24;");
    QTest::newRow("event: A short") << 3 << withSum("A:00,00;B:00,0000;12A;C:00,0000;13A;D:00,0000;15A;E:00,51;F:00,37;G:00,38;H:00,A3;I:00,52;J:00,24;K:00,54;");
    QTest::newRow("R: octet 256") << 4 << withSum("R:256000000000,00000;000000000000,00000;A:0000000000,000000000000;U:;P:;");
    QTest::newRow("R: port letters") << 4 << withSum("R:000000000000,0000x;000000000000,00000;A:0000000000,000000000000;U:;P:;");
    QTest::newRow("R: no A item") << 4 << withSum("R:000000000000,00000;000000000000,00000;U:;P:;");
    QTest::newRow("R: supervision not a number") << 4 << withSum("R:000000000000,00000;000000000000,00000;A:0000000000,000000000000;U:;P:;S:0x;");
    QTest::newRow("S: items out of order") << 5 << withSum("S:1;B:;A:;N:;P:;");
    QTest::newRow("S: empty") << 5 << QByteArray();
    QTest::newRow("unknown slot") << 24 << QByteArray("x");
}

void TestKiroGRecords::malformed()
{
    QFETCH(int, slot);
    QFETCH(QByteArray, text);
    const Tag_GlobalBuffer before = busyImage();
    Tag_GlobalBuffer im = before;
    const RecordParseResult r = ParseRecordKiroG(slot, text, im);
    QVERIFY(!r.ok);
    QVERIFY2(r.problem.startsWith(KiroGSlotName(slot)), qPrintable(r.problem));
    QVERIFY(im == before);
}

void TestKiroGRecords::encodeFullAndRemote()
{
    const Tag_GlobalBuffer im = busyImage();
    const SlotArray send = EncodeRecordsKiroG(im, "12345", true, kNow);
    const SlotArray remote = EncodeRecordsKiroG(im, "12345", false, kNow);
    QVERIFY(send[KiroGSlotS].Testo.startsWith("S:12345;A:"));
    QVERIFY(remote[KiroGSlotS].Testo.startsWith("S:000000000000000012345;A:"));
    for (int s = 0; s < KiroGSlotS; ++s)
        QCOMPARE(remote[size_t(s)].Testo, send[size_t(s)].Testo);
    for (int s = KiroGSlotFirstText; s <= KiroGSlotLastText; ++s) {
        QVERIFY(!send[size_t(s)].Testo.isEmpty());
        QVERIFY(remote[size_t(s)].Testo.isEmpty());
    }
    for (const TSMS &t : send)
        QCOMPARE(t.Indice, 0);
}

// Send then Load: the messages and phone-book lines a module would answer
// with give back an image that encodes to the same records.
void TestKiroGRecords::fullImageRoundTrip()
{
    const Tag_GlobalBuffer im = busyImage();
    const QByteArray sim = PadSimIdentity("8939");
    const SlotArray sent = EncodeRecordsKiroG(im, sim, true, kNow);
    // Indexes 1, 12, 2, 13, ...: "+CMGL: 1" must not find message 12.
    const ModuleAnswer answer = storeAndList(sent, PhonebookWritesKiroG(im, 14),
                                             [](int s) { return s % 2 ? 11 + s : 1 + s / 2; });

    Tag_GlobalBuffer back = freshImage();
    ApplyPhonebookKiroG(answer.entries, back);
    const SlotTexts texts = CollectSlotTextsKiroG(answer.entries, answer.messages);
    const SlotsParseReport report = ParseSlotsKiroG(texts, back);
    QVERIFY2(!report.suspect(), qPrintable(report.problems.join(QLatin1Char('\n'))));
    QCOMPARE(report.parsed, 21);

    back.Opzioni.CodUscSms = im.Opzioni.CodUscSms;   // the U: item is not read back
    const SlotArray again = EncodeRecordsKiroG(back, back.SIM.bytes(), true, kNow);
    for (int s = 0; s < SlotCount; ++s)
        QCOMPARE(again[size_t(s)].Testo, sent[size_t(s)].Testo);
    for (int i = 0; i < 95; ++i) {
        QCOMPARE(back.Numeri[size_t(i)].Numero, im.Numeri[size_t(i)].Numero);
        if (!im.Numeri[size_t(i)].Numero.isEmpty())
            QCOMPARE(back.Numeri[size_t(i)].Descrizione.bytes(), PhonebookLabel(im.Numeri[size_t(i)].Descrizione.view(), 14));
    }
    QCOMPARE(back.ComDig.Numero1, im.ComDig.Numero1);
    QVERIFY(back.ComDig.Numero2.isEmpty());
    QCOMPARE(back.ComDig.Numero3, im.ComDig.Numero3);
    std::array<Tag_Uscita, 5> outputs = im.Uscite;
    outputs[2].TempoOn = 0;   // reserved without on-time: reads back as not timed, on-time 0
    QCOMPARE(back.Uscite, outputs);
    QCOMPARE(back.SIM.bytes(), sim);
    QCOMPARE(back.Opzioni.SMSDataOraPrimo, im.Opzioni.SMSDataOraPrimo);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(back.Ingressi[size_t(i)].SMSAttiv, im.Ingressi[size_t(i)].SMSAttiv);
        QCOMPARE(back.Ingressi[size_t(i)].MaskSms, im.Ingressi[size_t(i)].MaskSms);
    }
    // Rights of output 2 (entries 3, 4 and 6): the first run comes back.
    QVERIFY(TestBit(back.Numeri[2].Uscite, 1) && TestBit(back.Numeri[3].Uscite, 1));
    QVERIFY(!TestBit(back.Numeri[5].Uscite, 1));

    // A module without directory entries for the free texts: those slots are
    // skipped and the image keeps its texts.
    ModuleAnswer partial = answer;
    std::erase_if(partial.entries, [](const stRecAgenda &e) { return e.Indice >= 7 && e.Indice <= 25; });
    Tag_GlobalBuffer kept = freshImage();
    kept.Ingressi[0].SMSAttiv = "kept";
    ParseSlotsKiroG(CollectSlotTextsKiroG(partial.entries, partial.messages), kept);
    QCOMPARE(kept.Ingressi[0].SMSAttiv.bytes(), QByteArray("kept"));
}

void TestKiroGRecords::phonebookLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("indice");
    QTest::addColumn<QByteArray>("numero");
    QTest::addColumn<QByteArray>("nome");
    QTest::newRow("directory") << QByteArray("+CPBR: 7,\"12\",129,\"PX7\"") << 7 << QByteArray("12") << QByteArray("PX7");
    QTest::newRow("label with comma") << QByteArray("+CPBR: 101,\"+39333\",145,\"Rossi, M" + kAccents + "\"") << 101
                                      << QByteArray("+39333") << QByteArray("Rossi, M" + kAccents);
    QTest::newRow("no space") << QByteArray("+CPBR:196,\"0212\",129,\"CONTACT ID 1\"") << 196 << QByteArray("0212")
                              << QByteArray("CONTACT ID 1");
    QTest::newRow("no quotes") << QByteArray("+CPBR: 5") << 5 << QByteArray() << QByteArray();
    QTest::newRow("label unclosed") << QByteArray("+CPBR: 9,\"1\",129,\"PX") << 9 << QByteArray("1") << QByteArray();
    QTest::newRow("number unclosed") << QByteArray("+CPBR: 9,\"1") << 9 << QByteArray("1") << QByteArray();
    QTest::newRow("index not a number") << QByteArray("+CPBR: x,\"1\",129,\"PX1\"") << -1 << QByteArray() << QByteArray();
    QTest::newRow("not a phone-book line") << QByteArray("OK") << -1 << QByteArray() << QByteArray();
    QTest::newRow("tag only") << QByteArray("+CPBR:") << -1 << QByteArray() << QByteArray();
}

void TestKiroGRecords::phonebookLine()
{
    QFETCH(QByteArray, line);
    QFETCH(int, indice);
    QFETCH(QByteArray, numero);
    QFETCH(QByteArray, nome);
    const stRecAgenda e = ParsePhonebookLine(line);
    QCOMPARE(e.Riga, line);
    QCOMPARE(e.Indice, indice);
    QCOMPARE(e.Numero, numero);
    QCOMPARE(e.Nome, nome);
}

void TestKiroGRecords::listedMessageNeedsWholeIndex()
{
    const std::vector<stSms> list = {
        {"+CMGL: 12,\"STO UNSENT\",\"\",", "twelve"},
        {"+CMGL: 1,\"STO UNSENT\",\"\",", "one"},
        {"+CMGL: 3", "three"},
    };
    QCOMPARE(FindListedMessage(list, "1"), 1);
    QCOMPARE(FindListedMessage(list, "12"), 0);
    QCOMPARE(FindListedMessage(list, " 3 "), 2);
    QCOMPARE(FindListedMessage(list, "2"), -1);
    QCOMPARE(FindListedMessage(list, ""), -1);
    QCOMPARE(FindListedMessage({}, "1"), -1);
}

void TestKiroGRecords::directoryIgnoresPhoneLabels()
{
    // No directory entry 7; a phone number labelled "PX7" must not stand in for it.
    const std::vector<stRecAgenda> entries = {
        ParsePhonebookLine("+CPBR: 1,\"5\",129,\"PX1\""),
        ParsePhonebookLine("+CPBR: 101,\"3\",129,\"PX7\""),
    };
    const std::vector<stSms> list = {{"+CMGL: 3,", "IP:..."}, {"+CMGL: 5,", "O1=H;"}};
    QCOMPARE(FindPhonebookEntry(entries, "PX7", false), 1);
    QCOMPARE(FindPhonebookEntry(entries, "101", true), 1);
    QCOMPARE(FindPhonebookEntry(entries, "x", true), -1);
    QVERIFY(!DirectoryTextByName(entries, list, 7));
    QCOMPARE(DirectoryText(entries, list, 1).value_or("none"), QByteArray("O1=H;"));

    Tag_GlobalBuffer im = freshImage();
    ApplyPhonebookKiroG(entries, im);
    QCOMPARE(im.Numeri[0].Numero.bytes(), QByteArray());   // skipped: its text starts with PX
}

void TestKiroGRecords::phonebookHelpers_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("length");
    QTest::newRow("usual") << QByteArray("+CPBW: (1-250),40,(129,145),20") << 20;
    QTest::newRow("short labels") << QByteArray("+CPBW: (1-250),40,(129,145),14\r") << 14;
    QTest::newRow("silence") << QByteArray() << 20;
    QTest::newRow("ends in comma") << QByteArray("+CPBW: (1-250),40,") << 20;
    QTest::newRow("no number") << QByteArray("+CPBW: (1-250),40,(129,145),x") << 20;
    QTest::newRow("no comma") << QByteArray("ERROR") << 20;
}

void TestKiroGRecords::phonebookHelpers()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, length);
    QCOMPARE(ParsePhonebookTextLength(reply), length);
    QCOMPARE(PhonebookLabel("Mario Rossi", 8), QByteArray("Mario Ro"));
    QCOMPARE(PhonebookLabel("Mario Rossi", 6), QByteArray("Mario"));
    QCOMPARE(PhonebookLabel(QByteArray(20, 'x'), 40), QByteArray(20, 'x'));
    QCOMPARE(PhonebookWriteCommand(101, "+39333", "M" + kAccents),
             QByteArray("at+cpbw=101,\"+39333\",,\"M" + kAccents + "\"\r"));
    QCOMPARE(PhonebookClearCommand(21), QByteArray("at+cpbw=21\r"));
    QCOMPARE(ParseStoredIndex("+CMGW: 17"), 17);
    QCOMPARE(ParseStoredIndex("\r\n+CMGW:3\r\n\r\nOK"), 3);
    QCOMPARE(ParseStoredIndex("+CMGW: x"), -1);
    QCOMPARE(ParseStoredIndex("ERROR"), -1);
    QCOMPARE(MessageBody("O1"), QByteArray("O1\x1A"));
    QCOMPARE(ClockCommand(at(2026, 3, 1, 7, 5, 9)), QByteArray("AT+CCLK=\"26/03/01,07:05:09\"\r"));
    QCOMPARE(ClockCommand(at(2009, 12, 31, 23, 59, 59)), QByteArray("AT+CCLK=\"09/12/31,23:59:59\"\r"));

    SlotArray s{};
    s[0].Indice = 4;
    s[6].Indice = 17;
    s[24].Indice = -1;
    const std::vector<PhonebookWrite> dir = DirectoryWrites(s);
    QCOMPARE(dir.size(), size_t(2));
    QCOMPARE(PhonebookWriteCommand(dir[0]), QByteArray("at+cpbw=1,\"4\",,\"PX1\"\r"));
    QCOMPARE(PhonebookWriteCommand(dir[1]), QByteArray("at+cpbw=7,\"17\",,\"PX7\"\r"));
}

void TestKiroGRecords::phonebookWrites()
{
    Tag_GlobalBuffer im = freshImage();
    im.Numeri[0].Numero = "111";
    im.Numeri[0].Descrizione = "A very long name here";
    im.Numeri[94].Numero = "999";
    im.Numeri[94].Descrizione = "Last";
    im.Numeri[95].Numero = "not in use";
    im.Numeri[50].Numero = "   ";
    im.ComDig.Numero4 = "0444";
    const std::vector<PhonebookWrite> w = PhonebookWritesKiroG(im, 10);
    QCOMPARE(w.size(), size_t(3));
    QCOMPARE(w[0].entry, 101);
    QCOMPARE(w[0].label, QByteArray("A very lon"));
    QCOMPARE(w[0].numeriIndex, 0);
    QCOMPARE(w[1].entry, 195);
    QCOMPARE(w[2].entry, 199);
    QCOMPARE(PhonebookWriteCommand(w[2]), QByteArray("at+cpbw=199,\"0444\",,\"CONTACT ID 4\"\r"));
}

void TestKiroGRecords::idSimGprs_data()
{
    QTest::addColumn<bool>("replyOk");
    QTest::addColumn<bool>("gprs");
    QTest::addColumn<int>("case_");   // 0 filled, 1 IP 0.0.0.0, 2 DNIS zeros, 3 account zeros
    QTest::addColumn<QByteArray>("identity");
    const QByteArray zeros(21, '0');
    QTest::newRow("reply") << true << true << 0 << QByteArray("089390100001234567890");
    QTest::newRow("no reply") << false << true << 0 << zeros;
    QTest::newRow("GPRS, address 0.0.0.0") << true << true << 1 << zeros;
    QTest::newRow("GPRS, DNIS zeros") << true << true << 2 << zeros;
    QTest::newRow("GPRS, account zeros") << true << true << 3 << zeros;
    QTest::newRow("no GPRS, address 0.0.0.0") << true << false << 1 << QByteArray("089390100001234567890");
}

void TestKiroGRecords::idSimGprs()
{
    QFETCH(bool, replyOk);
    QFETCH(bool, gprs);
    QFETCH(int, case_);
    QFETCH(QByteArray, identity);
    Tag_GlobalBuffer im = busyImage();
    im.InviaSuGPRS = gprs;
    if (case_ == 1)
        im.IP = {0, 0, 0, 0};
    if (case_ == 2)
        im.DNIS = QByteArray(12, '0');
    if (case_ == 3)
        im.Account = QByteArray(10, '0');
    QCOMPARE(IdSimGprs(replyOk, "+CRSM: 144,89390100001234567890\r\n", im), identity);
    QCOMPARE(PadSimIdentity(QByteArray(25, '1')), QByteArray(25, '1'));
}

void TestKiroGRecords::sendTimeCheck_data()
{
    QTest::addColumn<TDateTime>("now");
    QTest::addColumn<TDateTime>("first");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("inUse");
    QTest::addColumn<TDateTime>("expected");
    const TDateTime yesterday8 = at(2026, 3, 9, 8, 0);
    QTest::newRow("30 s before 08:00: tomorrow") << at(2026, 3, 10, 7, 59, 30) << yesterday8 << 1440 << true
                                                 << at(2026, 3, 11, 8, 0);
    QTest::newRow("2 min before 08:00: today") << at(2026, 3, 10, 7, 58, 0) << yesterday8 << 1440 << true
                                               << at(2026, 3, 10, 8, 0);
    QTest::newRow("exactly 1 min before: tomorrow") << at(2026, 3, 10, 7, 59, 0) << yesterday8 << 1440 << true
                                                    << at(2026, 3, 11, 8, 0);
    QTest::newRow("interval 0: 5-minute steps") << at(2026, 3, 10, 7, 59, 30) << yesterday8 << 0 << true
                                                << at(2026, 3, 10, 8, 5);
    QTest::newRow("already ahead") << at(2026, 3, 10, 7, 0) << at(2026, 3, 10, 7, 2) << 60 << true
                                   << at(2026, 3, 10, 7, 2);
    QTest::newRow("not in use") << at(2026, 3, 10, 7, 0) << yesterday8 << 60 << false << yesterday8;
    QTest::newRow("far past, short steps") << at(2026, 3, 10, 7, 59, 30) << at(1990, 1, 1, 0, 0) << 5 << true
                                           << at(2026, 3, 10, 8, 5);
}

void TestKiroGRecords::sendTimeCheck()
{
    QFETCH(TDateTime, now);
    QFETCH(TDateTime, first);
    QFETCH(int, interval);
    QFETCH(bool, inUse);
    QFETCH(TDateTime, expected);
    // The periodic message (input 8's text) and the test report (row 15) alike.
    for (int which = 0; which < 2; ++which) {
        Tag_GlobalBuffer im = freshImage();
        qint32 &field = which == 0 ? im.Opzioni.SMSDataOraPrimo : im.Opzioni.SegDataOraPrimo;
        qint32 &other = which == 0 ? im.Opzioni.SegDataOraPrimo : im.Opzioni.SMSDataOraPrimo;
        field = DateTimeToUnix(first);
        other = DateTimeToUnix(first);
        if (which == 0) {
            im.Opzioni.SMSIntervallo = quint32(interval);
            if (inUse)
                im.Ingressi[7].SMSAttiv = "periodic";
        } else {
            im.ComDig.SegIntervallo = quint32(interval);
            im.ComDig.Eventi[15].Invia = inUse;
        }
        QVERIFY(SendTimeCheckKiroG(im, now));
        QCOMPARE(field, DateTimeToUnix(expected));
        QCOMPARE(other, DateTimeToUnix(first));
    }
}

void TestKiroGRecords::checkFields_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<char>("character");
    QTest::newRow("clean, with accents") << 0 << QByteArray("ok " + kAccents) << QString() << '\0';
    QTest::newRow("quote in free text") << 0 << QByteArray("ab\"c") << QStringLiteral("Ingressi[2].SMSAttiv") << '"';
    QTest::newRow("semicolon in free text") << 0 << QByteArray("a;b") << QStringLiteral("Ingressi[2].SMSAttiv") << ';';
    QTest::newRow("Ctrl-Z in free text") << 0 << QByteArray("a\x1A") << QStringLiteral("Ingressi[2].SMSAttiv") << '\x1A';
    QTest::newRow("CR in number") << 1 << QByteArray("123\r") << QStringLiteral("Numeri[4].Numero") << '\r';
    QTest::newRow("LF in label") << 2 << QByteArray("Ma\nrio") << QStringLiteral("Numeri[4].Descrizione") << '\n';
    QTest::newRow("label taken for directory") << 2 << QByteArray("PX12") << QStringLiteral("Numeri[4].Descrizione") << '\0';
    QTest::newRow("ESC in APN") << 3 << QByteArray("web\x1B") << QStringLiteral("APN") << '\x1B';
    QTest::newRow("semicolon in password") << 4 << QByteArray("pa;ss") << QStringLiteral("Pwd") << ';';
    QTest::newRow("comma in account") << 5 << QByteArray("12,4") << QStringLiteral("Account") << ',';
    QTest::newRow("colon in account code") << 6 << QByteArray("1:3") << QStringLiteral("ComDig.Eventi[3].CodiceUtente") << ':';
    QTest::newRow("equals in command text") << 7 << QByteArray("O=1") << QStringLiteral("Uscite[1].Messaggio") << '=';
    QTest::newRow("quote in centre") << 8 << QByteArray("\"1") << QStringLiteral("ComDig.Numero2") << '"';
    QTest::newRow("port 65536") << 9 << QByteArray("65536") << QStringLiteral("Port") << '\0';
    QTest::newRow("port -1") << 9 << QByteArray("-1") << QStringLiteral("Port") << '\0';
    QTest::newRow("on-time 255 with Tipo") << 11 << QByteArray() << QStringLiteral("Uscite[1].TempoOn") << '\0';
    QTest::newRow("semicolon in balance code") << 10 << QByteArray("*1;#") << QStringLiteral("Opzioni.StringaControllo") << ';';
}

void TestKiroGRecords::checkFields()
{
    QFETCH(int, what);
    QFETCH(QByteArray, value);
    QFETCH(QString, field);
    QFETCH(char, character);
    Tag_GlobalBuffer im = busyImage();
    im.Numeri[4].Numero = "12345";
    im.Uscite[1].OUTRESERV = true;
    switch (what) {
    case 0: im.Ingressi[2].SMSAttiv = value; break;
    case 1: im.Numeri[4].Numero = value; break;
    case 2: im.Numeri[4].Descrizione = value; break;
    case 3: im.APN = value; break;
    case 4: im.Pwd = value; break;
    case 5: im.Account = value; break;
    case 6: im.ComDig.Eventi[3].CodiceUtente = value; break;
    case 7: im.Uscite[1].Messaggio = value; break;
    case 8: im.ComDig.Numero2 = value; break;
    case 9: im.Port = value.toInt(); break;
    case 10: im.Opzioni.StringaControllo = value; break;
    case 11: im.Uscite[1].Tipo = 1; im.Uscite[1].TempoOn = 255; break;
    }
    const auto p = CheckFieldsKiroG(im);
    if (field.isEmpty()) {
        QVERIFY2(!p, p ? qPrintable(p->message()) : "");
        return;
    }
    QVERIFY(p);
    QCOMPARE(p->field, field);
    QCOMPARE(p->character, character);
    QVERIFY(!p->reason.isEmpty());
}

void TestKiroGRecords::cliRecords_data()
{
    QTest::addColumn<bool>("good");
    QTest::newRow("sendable") << true;
    QTest::newRow("quote in a free text") << false;
}

// kiro-cli records prints the texts a Send would store, or refuses the file.
void TestKiroGRecords::cliRecords()
{
    QFETCH(bool, good);
    Tag_Cliente customer;
    customer.TipoCentrale = DeviceKiroG;
    Tag_GlobalBuffer im = busyImage();
    if (!good)
        im.Ingressi[0].SMSAttiv = "say \"hi\"";
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("c.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(WriteConfigurationJson(customer, im));
    file.close();
    QProcess cli;
    cli.setWorkingDirectory(test::runtimeDir());
    cli.start(test::cliProgram(), {QStringLiteral("records"), QStringLiteral("--model"), QStringLiteral("kiro-g"),
                                   QStringLiteral("-i"), file.fileName()});
    QVERIFY(cli.waitForFinished(30000));
    const QByteArray out = cli.readAllStandardOutput();
    if (!good) {
        QCOMPARE(cli.exitCode(), 1);
        QVERIFY(out.isEmpty());
        QVERIFY(cli.readAllStandardError().contains("Ingressi[0].SMSAttiv"));
        return;
    }
    QCOMPARE(cli.exitCode(), 0);
    // Read back through the file, as the command does, so both see the same image.
    Tag_Cliente c2;
    Tag_GlobalBuffer im2;
    QFile again(file.fileName());
    QVERIFY(again.open(QIODevice::ReadOnly));
    QString readError;
    QVERIFY2(ReadConfigurationJson(again.readAll(), c2, im2, &readError), qPrintable(readError));
    QList<QByteArray> texts;
    QString error;
    QVERIFY(SendRecordTextsKiroG(im2, NowDateTime(), &texts, &error));
    QByteArray expected;
    for (const QByteArray &t : texts)
        expected += DecodeCp1252(t).toUtf8() + '\n';
    if (out != expected) {
        // The IP record may differ by the second the two runs took apart; compare the rest.
        const QList<QByteArray> a = out.split('\n'), b = expected.split('\n');
        QCOMPARE(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!a[i].startsWith("IP:"))
                QCOMPARE(a[i], b[i]);
        }
    }
}

QTEST_GUILESS_MAIN(TestKiroGRecords)
#include "tst_kirog_records.moc"
