// KIRO-I records: the record texts that differ from KIRO-G, the slot layout
// of both modem makers, phone entry 100, the send-time check and the field
// checks. A Load is played from what a module of each maker answers after
// a Send.

#include "core/app/settings.h"
#include "core/model/configfile.h"
#include "core/base/cp1252.h"
#include "core/model/image.h"
#include "core/pages/kirog.h"
#include "core/pages/sms.h"
#include "core/transfer/kirog_records.h"
#include "core/transfer/kiroi_records.h"
#include "core/transfer/transfer_records.h"

#include <QDate>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "testpaths.h"

using namespace kiro;

namespace {

const QByteArray kAccents("\xE0\xE8\xEC\xF2\xF9\x80");

TDateTime at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, mo, d))) + (h * 3600 + mi * 60 + s) / 86400.0;
}

const TDateTime kNow = at(2026, 3, 10, 10, 0, 30);

Tag_GlobalBuffer freshImage()
{
    Tag_GlobalBuffer image;
    ResetImage(image, DeviceKiroI, kNow);
    return image;
}

Tag_GlobalBuffer busyImage()
{
    Tag_GlobalBuffer im = freshImage();
    for (int i = 0; i < 95; ++i) {
        im.Numeri[size_t(i)].Descrizione = "Contact number " + QByteArray::number(i + 1);
        if (i % 4 == 0)
            im.Numeri[size_t(i)].Numero = "0039" + QByteArray::number(5550000 + i);
    }
    im.Numeri[0].Uscite = 0x01;   // the only right of output 1
    im.Uscite[0].OUTRESERV = true;
    im.Uscite[0].Messaggio = "Boiler";
    im.Uscite[0].Conferma = 1;
    im.Uscite[0].Tipo = 1;
    im.Uscite[0].TempoOn = 30;
    im.Uscite[3].MaskEventiKIRO_I = 0x5A;
    for (int i = 0; i < 7; ++i) {
        Tag_Ingresso &in = im.Ingressi[size_t(i)];
        in.MaskSms = quint8(1 << i);
        in.SMSAttiv = "Input " + QByteArray::number(i + 1) + ' ' + kAccents;
        if (i < 6)
            in.SMSRipr = QByteArray(100, char('k' + i));
    }
    im.Ingressi[1].Polarita = 0;
    im.Ingressi[1].ServKIRO_I_1 = true;
    im.Opzioni.SMSIntervallo = 10080;
    im.Opzioni.ControlloCredito = 7;
    im.Opzioni.ControlloCreditoAttivo = true;
    im.Opzioni.Priorita = 1;
    im.Opzioni.CifreRim = 4;
    im.Opzioni.Prefisso = "0039";
    im.Opzioni.CodUscSms = "4321";
    im.ComDig.SegIntervallo = 1440;
    for (int r = 0; r < KiroIEventRows; ++r) {
        im.ComDig.Eventi[size_t(r)].Invia = quint8(r % 2);
        im.ComDig.Eventi[size_t(r)].CodiceUtente = QByteArray::number(1000 + r);
    }
    im.ComDig.Numero2 = "0299";
    im.ComDig.Numero4 = "0444";
    return im;
}

// What a module of the maker answers after a Send of this image: the
// phone-book lines and, per slot, the text a reader collects.
struct Answer {
    std::vector<stRecAgenda> entries;
    SlotTexts texts{};
};

stRecAgenda lineOf(const PhonebookWrite &w)
{
    return ParsePhonebookLine("+CPBR: " + QByteArray::number(w.entry) + ",\"" + w.number + "\",129,\"" + w.label + '"');
}

Answer sendAndLoad(const Tag_GlobalBuffer &im, KiroIMaker maker)
{
    Answer a;
    SlotArray slotArray = EncodeRecordsKiroI(im);
    const std::vector<PhonebookWrite> numbers = PhonebookWritesKiroI(im, maker, 16, kNow);
    if (maker == KiroIMaker::Ericsson) {
        // Message n holds slot n - 1, empty slots included.
        for (const PhonebookWrite &w : numbers)
            a.entries.push_back(lineOf(w));
        for (int s = 0; s < SlotCount; ++s)
            a.texts[size_t(s)] = slotArray[size_t(s)].Testo;
        return a;
    }
    std::vector<stSms> messages;
    int index = 40;   // stored from the top down, so the listing order differs from the slot order
    for (TSMS &slot : slotArray) {
        if (slot.Testo.isEmpty())
            continue;
        slot.Indice = index--;
        messages.push_back({"+CMGL: " + QByteArray::number(slot.Indice) + ",\"STO UNSENT\",\"\",", slot.Testo});
    }
    for (const PhonebookWrite &w : DirectoryWrites(slotArray))
        a.entries.push_back(lineOf(w));
    for (const PhonebookWrite &w : numbers)
        a.entries.push_back(lineOf(w));
    a.texts = CollectSlotTextsKiroIMotorola(a.entries, messages);
    return a;
}

} // namespace

class TestKiroIRecords : public QObject
{
    Q_OBJECT
private slots:
    void recordsOfDefaults();
    void ipRecord_data();
    void ipRecord();
    void creditItem_data();
    void creditItem();
    void eventRows_data();
    void eventRows();
    void slotLayout();
    void roundTrip_data();
    void roundTrip();
    void ericssonShiftedStore();
    void truncatedRecords_data();
    void truncatedRecords();
    void phonebookPerMaker();
    void phonebookWrites();
    void entry100Minutes_data();
    void entry100Minutes();
    void sendTimeCheck_data();
    void sendTimeCheck();
    void minuteCounters_data();
    void minuteCounters();
    void makerOf();
    void checkFields_data();
    void checkFields();
    void cliRecords_data();
    void cliRecords();
};

void TestKiroIRecords::recordsOfDefaults()
{
    const Tag_GlobalBuffer im = freshImage();
    QCOMPARE(EncodeOutputsRecordKiroI(im),
             QByteArray("O1=H;E:10000000;O2=H;E:01100000;O3=H;E:00010000;O4=H;E:00001110;"));
    QCOMPARE(EncodeInputsRecordKiroI(im),
             QByteArray("A=00,00000000;B=00,00000000;C=00,00000000;D=00,00000000;E=00,00000000;F=00,00000000;"
                        "G=00,00000000;"));
    QCOMPARE(EncodeIpRecordKiroI(im), QByteArray("IP:HHHH;IS:00000000;MP:000000,DP:000000;C2:0000;T:00;PI;R:0;P:;"));
    QCOMPARE(EncodeEventRecordKiroI(im),
             QByteArray("A:00,0000;13A;B:00,0000;13A;C:00,0000;13A;D:00,0000;13A;E:00,51;F:00,A2;G:00,A2;H:00,24;"));
}

void TestKiroIRecords::ipRecord_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("credit");
    QTest::addColumn<int>("priority");
    QTest::addColumn<int>("remove");
    QTest::addColumn<QByteArray>("prefix");
    QTest::newRow("usual") << QByteArray("IP:HLHH;IS:10011100;MP:000060,DP:001440;C2:0012;T:05;PA;R:2;P:02;") << 5 << 1
                           << 2 << QByteArray("02");
    QTest::newRow("credit off") << QByteArray("IP:HHHH;IS:00000000;MP:000000,DP:000000;C2:0000;T:00;PI;R:0;P:;") << 0 << 0
                                << 0 << QByteArray();
    QTest::newRow("three-digit credit") << QByteArray("IP:HHHH;IS:00000000;MP:000000,DP:000000;C2:0000;T:200;PA;R:4;P:0039;")
                                        << 200 << 1 << 4 << QByteArray("0039");
}

void TestKiroIRecords::ipRecord()
{
    QFETCH(QByteArray, text);
    QFETCH(int, credit);
    QFETCH(int, priority);
    QFETCH(int, remove);
    QFETCH(QByteArray, prefix);
    Tag_GlobalBuffer im = freshImage();
    const RecordParseResult r = ParseRecordKiroI(KiroISlotIP, text, im);
    QVERIFY2(r.ok && r.problem.isEmpty(), qPrintable(r.problem));
    QCOMPARE(int(im.Opzioni.ControlloCredito), credit);
    QCOMPARE(im.Opzioni.ControlloCreditoAttivo, credit != 0);
    QCOMPARE(int(im.Opzioni.Priorita), priority);
    QCOMPARE(im.Opzioni.CifreRim, remove);
    QCOMPARE(im.Opzioni.Prefisso.bytes(), prefix);
    // Encoding what was read gives the same text back.
    QCOMPARE(EncodeIpRecordKiroI(im), text);
}

// The credit check's "T:" item of both models' IP record follows the check's
// switch: an interval kept while the check is off is not sent (the module
// checks whenever the item is not 0), whether or not the SMS page was
// opened before the Send.
void TestKiroIRecords::creditItem_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("pageOpened");   // the SMS page normalised the image
    QTest::addColumn<QByteArray>("item");
    QTest::newRow("KIRO-I off, interval 1") << int(DeviceKiroI) << false << 1 << false << QByteArray(";T:00;");
    QTest::newRow("KIRO-I off, interval 1, page opened") << int(DeviceKiroI) << false << 1 << true << QByteArray(";T:00;");
    QTest::newRow("KIRO-I on, every day") << int(DeviceKiroI) << true << 1 << false << QByteArray(";T:01;");
    QTest::newRow("KIRO-I on, every day, page opened") << int(DeviceKiroI) << true << 1 << true << QByteArray(";T:01;");
    QTest::newRow("KIRO-G off, interval 7") << int(DeviceKiroG) << false << 7 << false << QByteArray(";T:00;");
    QTest::newRow("KIRO-G off, interval 7, page opened") << int(DeviceKiroG) << false << 7 << true << QByteArray(";T:00;");
    QTest::newRow("KIRO-G on, weekly") << int(DeviceKiroG) << true << 7 << false << QByteArray(";T:07;");
}

void TestKiroIRecords::creditItem()
{
    QFETCH(int, type);
    QFETCH(bool, active);
    QFETCH(int, interval);
    QFETCH(bool, pageOpened);
    QFETCH(QByteArray, item);
    Tag_GlobalBuffer im;
    ResetImage(im, type, kNow);
    im.Opzioni.ControlloCreditoAttivo = active;
    im.Opzioni.ControlloCredito = quint8(interval);
    if (pageOpened && type == DeviceKiroI) {
        Tag_Cliente customer;
        customer.TipoCentrale = quint8(type);
        NormaliseSmsPage(im, customer);
    } else if (pageOpened) {
        NormaliseKiroGSmsPage(im);
    }
    const QByteArray record = type == DeviceKiroI ? EncodeIpRecordKiroI(im) : EncodeIpRecordKiroG(im, kNow);
    QVERIFY2(record.contains(item), record.constData());
}

void TestKiroIRecords::eventRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("item");
    QTest::newRow("row 13 (H)") << 13 << QByteArray("H:10,24;");
    QTest::newRow("row 12 (G)") << 12 << QByteArray("G:10,A2;");
    QTest::newRow("row 11 (F, second)") << 11 << QByteArray("F:01,A2;");
    QTest::newRow("row 0 (A, first)") << 0 << QByteArray("A:10,0000;13A;");
}

void TestKiroIRecords::eventRows()
{
    QFETCH(int, row);
    QFETCH(QByteArray, item);
    Tag_GlobalBuffer im = freshImage();
    im.ComDig.Eventi[size_t(row)].Invia = 1;
    const QByteArray record = EncodeEventRecordKiroI(im);
    QVERIFY2(record.contains(item), record.constData());
    QVERIFY(!record.contains("I:"));
    QVERIFY(!record.contains('!'));
    Tag_GlobalBuffer back = freshImage();
    QVERIFY(ParseRecordKiroI(KiroISlotEvents, record, back).ok);
    for (int r = 0; r < KiroIEventRows; ++r)
        QCOMPARE(back.ComDig.Eventi[size_t(r)].Invia, quint8(r == row));
    QCOMPARE(back.ComDig.Eventi[13].CodiceEvento2.bytes(), QByteArray("24"));
    QCOMPARE(back.ComDig.Eventi[12].CodiceEvento2.bytes(), QByteArray("A2"));
}

void TestKiroIRecords::slotLayout()
{
    const Tag_GlobalBuffer im = busyImage();
    const SlotArray s = EncodeRecordsKiroI(im);
    QVERIFY(s[0].Testo.startsWith("O1="));
    QVERIFY(s[1].Testo.startsWith("A="));
    QVERIFY(s[2].Testo.startsWith("IP:"));
    QVERIFY(s[3].Testo.startsWith("A:"));
    for (int i = 0; i < 7; ++i)
        QCOMPARE(s[size_t(4 + 2 * i)].Testo, im.Ingressi[size_t(i)].SMSAttiv.bytes());
    for (int i = 0; i < 6; ++i)
        QCOMPARE(s[size_t(5 + 2 * i)].Testo, im.Ingressi[size_t(i)].SMSRipr.bytes());
    for (int k = 17; k < SlotCount; ++k)
        QVERIFY(s[size_t(k)].Testo.isEmpty());
    for (int k = 0; k < 4; ++k)
        QVERIFY(!s[size_t(k)].Testo.contains('!'));
    QCOMPARE(KiroISlotName(16), QStringLiteral("activation text of input 7 (slot 17)"));
    QCOMPARE(KiroISlotName(15), QStringLiteral("restore text of input 6 (slot 16)"));
}

void TestKiroIRecords::roundTrip_data()
{
    QTest::addColumn<bool>("ericsson");
    QTest::newRow("MOTOROLA") << false;
    QTest::newRow("ERICSSON") << true;
}

void TestKiroIRecords::roundTrip()
{
    QFETCH(bool, ericsson);
    const KiroIMaker maker = ericsson ? KiroIMaker::Ericsson : KiroIMaker::Motorola;
    const Tag_GlobalBuffer im = busyImage();
    const Answer a = sendAndLoad(im, maker);

    Tag_GlobalBuffer back = freshImage();
    ApplyPhonebookKiroI(a.entries, maker, back);
    const SlotsParseReport report = ParseSlotsKiroI(a.texts, back);
    QVERIFY2(!report.suspect(), qPrintable(report.problems.join(QLatin1Char('\n'))));
    QCOMPARE(report.parsed, 17);

    const SlotArray sent = EncodeRecordsKiroI(im);
    const SlotArray again = EncodeRecordsKiroI(back);
    for (int s = 0; s < SlotCount; ++s)
        QCOMPARE(again[size_t(s)].Testo, sent[size_t(s)].Testo);
    // The output reserved for phone entry 1 alone: range 01-01 and entry 1's right back.
    QVERIFY(sent[0].Testo.contains("O1=H;M:Boiler,1;01-01,030;"));
    QVERIFY(TestBit(back.Numeri[0].Uscite, 0));
    QVERIFY(!TestBit(back.Numeri[1].Uscite, 0));
    QCOMPARE(back.Uscite[0].TempoOn, quint8(30));
    QCOMPARE(back.Opzioni.CodUscSms.bytes(), QByteArray("4321"));
    QCOMPARE(back.ComDig.Numero2, im.ComDig.Numero2);
    QCOMPARE(back.ComDig.Numero4, im.ComDig.Numero4);
    QVERIFY(back.ComDig.Numero1.isEmpty());
    for (int i = 0; i < 95; ++i) {
        QCOMPARE(back.Numeri[size_t(i)].Numero, im.Numeri[size_t(i)].Numero);
        if (im.Numeri[size_t(i)].Numero.isEmpty())
            continue;
        // MOTOROLA labels are cut to the modem's text length (16 here); ERICSSON keeps them whole.
        const QByteArray label = im.Numeri[size_t(i)].Descrizione.bytes();
        QCOMPARE(back.Numeri[size_t(i)].Descrizione.bytes(), ericsson ? label : label.left(16).trimmed());
    }
}

// An ERICSSON store that skipped the IP record's prompt holds every later
// slot one message lower: the records read in the wrong place are refused
// and reported, and their fields keep their values.
void TestKiroIRecords::ericssonShiftedStore()
{
    const Tag_GlobalBuffer im = busyImage();
    const SlotArray sent = EncodeRecordsKiroI(im);
    SlotTexts texts{};
    for (int n = 1; n <= SlotCount; ++n) {
        const int slot = n - 1 < KiroISlotIP ? n - 1 : n;   // message 3 got slot 3, and so on
        if (slot < SlotCount)
            texts[size_t(n - 1)] = sent[size_t(slot)].Testo;
    }
    Tag_GlobalBuffer back = freshImage();
    const Tag_GlobalBuffer before = back;
    const SlotsParseReport report = ParseSlotsKiroI(texts, back);
    QCOMPARE(report.refused, (QList<int>{KiroISlotIP, KiroISlotEvents}));
    QVERIFY(report.suspect());
    QCOMPARE(report.problems.size(), 2);
    QVERIFY(report.problems[0].startsWith(QLatin1String("IP record")));
    QCOMPARE(back.Opzioni.Prefisso, before.Opzioni.Prefisso);
    QCOMPARE(back.ComDig.Eventi, before.ComDig.Eventi);
    QCOMPARE(back.Uscite, im.Uscite);   // slots before the gap are right
}

void TestKiroIRecords::truncatedRecords_data()
{
    QTest::addColumn<int>("slot");
    for (int s = 0; s <= KiroISlotEvents; ++s)
        QTest::newRow(qPrintable(KiroISlotName(s))) << s;
}

// No checksum to catch a cut message: a prefix either still holds every
// item or is refused, and a refused one leaves the image as it was.
void TestKiroIRecords::truncatedRecords()
{
    QFETCH(int, slot);
    const QByteArray record = EncodeRecordsKiroI(busyImage())[size_t(slot)].Testo;
    const Tag_GlobalBuffer before = freshImage();
    int refused = 0;
    for (qsizetype n = 0; n < record.size(); ++n) {
        Tag_GlobalBuffer im = before;
        const QByteArray cut(record.constData(), n);
        const RecordParseResult r = ParseRecordKiroI(slot, cut, im);
        if (!r.ok) {
            ++refused;
            QVERIFY(r.problem.startsWith(KiroISlotName(slot)));
            QVERIFY(im == before);
        }
    }
    QVERIFY(refused >= record.size() - 2);
}

void TestKiroIRecords::phonebookPerMaker()
{
    const std::vector<stRecAgenda> motorola = {
        ParsePhonebookLine("+CPBR: 1,\"3\",129,\"PX1\""),
        ParsePhonebookLine("+CPBR: 100,\"000010000020\",129,\"#77\""),
        ParsePhonebookLine("+CPBR: 101,\"111\",129,\"First\""),
        ParsePhonebookLine("+CPBR: 196,\"0196\",129,\"CONTACT ID 1\""),
    };
    Tag_GlobalBuffer im = freshImage();
    ApplyPhonebookKiroI(motorola, KiroIMaker::Motorola, im);
    QCOMPARE(im.Opzioni.CodUscSms.bytes(), QByteArray("77"));
    QCOMPARE(im.Numeri[0].Numero.bytes(), QByteArray("111"));
    QCOMPARE(im.Numeri[0].Descrizione.bytes(), QByteArray("First"));
    QCOMPARE(im.ComDig.Numero1.bytes(), QByteArray("0196"));

    const std::vector<stRecAgenda> ericsson = {
        ParsePhonebookLine("+CPBR: 1,\"111\",129,\"PX is a name here\""),
        ParsePhonebookLine("+CPBR: 95,\"195\",129,\"Last\""),
        ParsePhonebookLine("+CPBR: 99,\"0499\",129,\"CONTACT ID 4\""),
        ParsePhonebookLine("+CPBR: 100,\"000000000000\",129,\"#123456789\""),
    };
    Tag_GlobalBuffer e = freshImage();
    ApplyPhonebookKiroI(ericsson, KiroIMaker::Ericsson, e);
    QCOMPARE(e.Numeri[0].Descrizione.bytes(), QByteArray("PX is a name here"));
    QCOMPARE(e.Numeri[94].Numero.bytes(), QByteArray("195"));
    QCOMPARE(e.ComDig.Numero4.bytes(), QByteArray("0499"));
    QCOMPARE(e.Opzioni.CodUscSms.bytes(), QByteArray("12345678"));   // cut to 8
}

void TestKiroIRecords::phonebookWrites()
{
    Tag_GlobalBuffer im = freshImage();
    im.Numeri[0].Numero = "111";
    im.Numeri[0].Descrizione = "Twenty characters!!!";
    im.ComDig.Numero1 = "0196";
    im.Opzioni.CodUscSms = " 12 ";
    const std::vector<PhonebookWrite> m = PhonebookWritesKiroI(im, KiroIMaker::Motorola, 8, kNow);
    QCOMPARE(m.size(), size_t(3));
    QCOMPARE(PhonebookWriteCommand(m[0]), QByteArray("at+cpbw=101,\"111\",,\"Twenty c\"\r"));
    QCOMPARE(m[0].numeriIndex, 0);
    QCOMPARE(m[1].entry, 196);
    QCOMPARE(m[2].entry, 100);
    QCOMPARE(m[2].label, QByteArray("#12"));
    const std::vector<PhonebookWrite> e = PhonebookWritesKiroI(im, KiroIMaker::Ericsson, 8, kNow);
    QCOMPARE(e.size(), size_t(3));
    QCOMPARE(PhonebookWriteCommand(e[0]), QByteArray("at+cpbw=1,\"111\",,\"Twenty characters!!!\"\r"));
    QCOMPARE(PhonebookWriteCommand(e[1]), QByteArray("at+cpbw=96,\"0196\",,\"CONTACT ID 1\"\r"));
    QCOMPARE(e[2].entry, 100);
}

void TestKiroIRecords::entry100Minutes_data()
{
    QTest::addColumn<TDateTime>("smsDate");
    QTest::addColumn<TDateTime>("smsTime");
    QTest::addColumn<TDateTime>("testDate");
    QTest::addColumn<TDateTime>("testTime");
    QTest::addColumn<QByteArray>("number");
    // now is 10:00:30; only the date of the date field and the hour and minute of the time field count.
    QTest::newRow("89 and 0 minutes") << at(2026, 3, 10, 23, 59) << at(2001, 1, 1, 11, 30, 45) << at(2026, 3, 10, 0, 0)
                                      << at(2026, 3, 10, 9, 0) << QByteArray("000089000000");
    QTest::newRow("next day, now") << at(2026, 3, 11, 0, 0) << at(1999, 1, 1, 10, 0) << at(2026, 3, 10, 0, 0)
                                   << at(2026, 3, 10, 10, 0) << QByteArray("001439000000");
    QTest::newRow("years ahead: held to 6 digits") << at(2030, 1, 1, 0, 0) << at(2030, 1, 1, 0, 0)
                                                   << at(2026, 3, 10, 0, 0) << at(2026, 3, 10, 10, 2)
                                                   << QByteArray("999999000001");
}

void TestKiroIRecords::entry100Minutes()
{
    QFETCH(TDateTime, smsDate);
    QFETCH(TDateTime, smsTime);
    QFETCH(TDateTime, testDate);
    QFETCH(TDateTime, testTime);
    QFETCH(QByteArray, number);
    Tag_GlobalBuffer im = freshImage();
    im.Opzioni.SMSDataPrimo = smsDate;
    im.Opzioni.SMSOraPrimo = smsTime;
    im.ComDig.SegDataPrimo = testDate;
    im.ComDig.SegOraPrimo = testTime;
    QCOMPARE(Entry100NumberKiroI(im, kNow), number);
}

void TestKiroIRecords::sendTimeCheck_data()
{
    QTest::addColumn<bool>("inUse");
    QTest::addColumn<TDateTime>("first");
    QTest::addColumn<bool>("ok");
    QTest::newRow("in use, past") << true << at(2026, 3, 9, 8, 0) << false;
    QTest::newRow("in use, this minute") << true << at(2026, 3, 10, 10, 0) << false;
    QTest::newRow("in use, next minute") << true << at(2026, 3, 10, 10, 1) << true;
    QTest::newRow("not in use, past") << false << at(2026, 3, 9, 8, 0) << true;
}

void TestKiroIRecords::sendTimeCheck()
{
    QFETCH(bool, inUse);
    QFETCH(TDateTime, first);
    QFETCH(bool, ok);
    Tag_GlobalBuffer im = freshImage();
    if (inUse)
        im.Ingressi[6].SMSAttiv = "periodic";
    im.Opzioni.SMSDataPrimo = first;
    im.Opzioni.SMSOraPrimo = first;
    QCOMPARE(SendTimeCheckKiroI(im, kNow), ok);
}

void TestKiroIRecords::minuteCounters_data()
{
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<TDateTime>("expected");
    // now is 10:00:30; the first date is kept to the minute.
    QTest::newRow("unread keeps the value") << qint64(-1) << qint64(600) << 1.0;
    QTest::newRow("30 minutes left: the end of the 31st minute") << qint64(30) << qint64(600) << at(2026, 3, 10, 10, 31);
    QTest::newRow("due now: one interval on") << qint64(0) << qint64(600) << at(2026, 3, 10, 20, 1);
    QTest::newRow("due now, no interval: five minutes on") << qint64(0) << qint64(0) << at(2026, 3, 10, 10, 6);
    QTest::newRow("the date held agrees with the count: kept") << qint64(31) << qint64(600) << at(2026, 3, 10, 10, 31);
}

void TestKiroIRecords::minuteCounters()
{
    QFETCH(qint64, minutes);
    QFETCH(qint64, interval);
    QFETCH(TDateTime, expected);
    // The image holds 10:31 (as a Send wrote it) or a date long past.
    const TDateTime held = minutes == 31 ? at(2026, 3, 10, 10, 31) : 1.0;
    Tag_GlobalBuffer im = freshImage();
    im.Opzioni.SMSDataPrimo = im.Opzioni.SMSOraPrimo = held;
    im.ComDig.SegDataPrimo = im.ComDig.SegOraPrimo = held;
    im.Opzioni.SMSIntervallo = quint32(interval);
    im.ComDig.SegIntervallo = quint32(interval);
    ApplyMinuteCountersKiroI(im, minutes, -1, kNow);
    QCOMPARE(qRound64(im.Opzioni.SMSDataPrimo * 86400), qRound64(expected * 86400));
    QCOMPARE(im.Opzioni.SMSOraPrimo, im.Opzioni.SMSDataPrimo);
    QCOMPARE(im.ComDig.SegDataPrimo, held);
    ApplyMinuteCountersKiroI(im, -1, minutes, kNow);
    QCOMPARE(qRound64(im.ComDig.SegDataPrimo * 86400), qRound64(expected * 86400));
    // A Send of the loaded date writes the counter back (a report due now
    // comes back as its next time).
    if (minutes > 0 && minutes != 31)
        QCOMPARE(MinutesUntilFirstSmsKiroI(im, kNow), minutes);
}

void TestKiroIRecords::makerOf()
{
    QVERIFY(KiroIMakerOf(QStringLiteral("MOTOROLA")) == KiroIMaker::Motorola);
    QVERIFY(KiroIMakerOf(QStringLiteral("Sony Ericsson")) == KiroIMaker::Ericsson);
    QVERIFY(!KiroIMakerOf(QStringLiteral("SIEMENS")));
}

void TestKiroIRecords::checkFields_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<char>("character");
    QTest::newRow("clean") << 0 << QByteArray("ok " + kAccents) << QString() << '\0';
    QTest::newRow("quote in activation text 7") << 0 << QByteArray("a\"") << QStringLiteral("Ingressi[6].SMSAttiv") << '"';
    QTest::newRow("restore text 7 is not sent") << 1 << QByteArray("a\"") << QString() << '\0';
    QTest::newRow("quote in outputs code") << 2 << QByteArray("1\"2") << QStringLiteral("Opzioni.CodUscSms") << '"';
    QTest::newRow("semicolon in prefix") << 3 << QByteArray("0;") << QStringLiteral("Opzioni.Prefisso") << ';';
    QTest::newRow("colon in event code") << 4 << QByteArray(":") << QStringLiteral("ComDig.Eventi[13].CodiceEvento2") << ':';
    QTest::newRow("row 14 is not sent") << 5 << QByteArray(":") << QString() << '\0';
    QTest::newRow("digits to remove 12") << 6 << QByteArray() << QStringLiteral("Opzioni.CifreRim") << '\0';
}

void TestKiroIRecords::checkFields()
{
    QFETCH(int, what);
    QFETCH(QByteArray, value);
    QFETCH(QString, field);
    QFETCH(char, character);
    Tag_GlobalBuffer im = busyImage();
    switch (what) {
    case 0: im.Ingressi[6].SMSAttiv = value; break;
    case 1: im.Ingressi[6].SMSRipr = value; break;
    case 2: im.Opzioni.CodUscSms = value; break;
    case 3: im.Opzioni.Prefisso = value; break;
    case 4: im.ComDig.Eventi[13].CodiceEvento2 = value; break;
    case 5: im.ComDig.Eventi[14].CodiceEvento2 = value; break;
    case 6: im.Opzioni.CifreRim = 12; break;
    }
    const auto p = CheckFieldsKiroI(im);
    if (field.isEmpty()) {
        QVERIFY2(!p, p ? qPrintable(p->message()) : "");
        return;
    }
    QVERIFY(p);
    QCOMPARE(p->field, field);
    QCOMPARE(p->character, character);
}

void TestKiroIRecords::cliRecords_data()
{
    QTest::addColumn<bool>("good");
    QTest::newRow("sendable") << true;
    QTest::newRow("quote in a free text") << false;
}

// kiro-cli records prints the texts a Send would store, or refuses the file.
void TestKiroIRecords::cliRecords()
{
    QFETCH(bool, good);
    Tag_Cliente customer;
    customer.TipoCentrale = DeviceKiroI;
    Tag_GlobalBuffer im = busyImage();
    if (!good)
        im.Ingressi[0].SMSAttiv = "say \"hi\"";
    im.Opzioni.SMSDataPrimo = NowDateTime() + 30;   // the periodic SMS still ahead
    im.Opzioni.SMSOraPrimo = im.Opzioni.SMSDataPrimo;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("c.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(WriteConfigurationJson(customer, im));
    file.close();
    QProcess cli;
    cli.setWorkingDirectory(test::runtimeDir());
    cli.start(test::cliProgram(), {QStringLiteral("records"), QStringLiteral("--model"), QStringLiteral("kiro-i"),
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
    QVERIFY(SendRecordTextsKiroI(im2, NowDateTime(), &texts, &error));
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

QTEST_GUILESS_MAIN(TestKiroIRecords)
#include "tst_kiroi_records.moc"
