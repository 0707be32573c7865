#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/pages/outputs.h"
#include "core/transfer/kiroa_records.h"
#include "testpaths.h"

#include <QProcess>
#include <memory>
#include <cstring>
#include <QTemporaryDir>
#include <QtTest>

using namespace kiro;

// An image change, given to the data tables as a function pointer.
using Setup = void (*)(Tag_GlobalBuffer &);
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(kiro::KiroAFamily)

namespace {

constexpr KiroAFamily F10 = KiroAFamily::F10;
constexpr KiroAFamily F11 = KiroAFamily::F11;

void nothing(Tag_GlobalBuffer &) {}

Tag_GlobalBuffer defaults()
{
    Tag_GlobalBuffer g;
    ResetImage(g, DeviceKiroA, 46000.25);
    return g;
}

QByteArray repeat(char c, int n)
{
    return QByteArray(n, c);
}

// A KIRO-A image with every field the records carry set away from the
// defaults, normalised as the pages keep it (a service input has no
// message and no mask, a reserved output has no condition).
Tag_GlobalBuffer populated(bool commutaChiama)
{
    Tag_GlobalBuffer g = defaults();
    Tag_Ingresso *in = g.Ingressi.data();
    in[0].Serv = true; in[0].Messaggio = 0; in[0].MaskTel = 0; in[0].Polarita = 0;
    in[0].SmsA = 8; in[0].SmsR = 1; in[0].MaskSms = 0x81;
    in[1].Messaggio = 7; in[1].MaskTel = 0xFF; in[1].Polarita = 1; in[1].SmsA = 0; in[1].SmsR = 0; in[1].MaskSms = 0xFF;
    in[2].Messaggio = 0; in[2].MaskTel = 0x5A; in[2].Polarita = 0; in[2].SmsA = 3; in[2].SmsR = 4; in[2].MaskSms = 0;
    in[3].Messaggio = 2; in[3].MaskTel = commutaChiama ? 1 : 0x80; in[3].Polarita = 1;
    in[3].SmsA = 5; in[3].SmsR = 6; in[3].MaskSms = 0x10;

    Tag_Uscita *u = g.Uscite.data();
    for (int i = 0; i < 5; ++i)
        ClearConditions(u[i]);
    u[0].FP = u[0].FG = true; u[0].Polarita = 0;
    u[1].OUTRESERV = true; u[1].Messaggio = "APRI"; u[1].Polarita = 1;
    u[2].BC = u[2].BP = u[2].CO = true; u[2].Polarita = 0;
    u[3].CI = u[3].MS = true; u[3].Polarita = 1;
    u[4].OUTRESERV = true; u[4].Messaggio = "ABCDEFGHIJKLMNOPQRST"; u[4].Polarita = 0;

    Tag_Opzioni &o = g.Opzioni;
    o.Voceinlinea = 0; o.Squillo = 0; o.Selezione = 1;
    o.Richiama = 1;
    o.Prefisso = "0039";
    o.CifreRim = 3;
    o.CodUscSms = "AB12CD34";
    o.UsaGsm = commutaChiama ? 0 : 1;
    o.CommutaChiama = commutaChiama ? 1 : 0;

    g.TestiSms[1] = repeat('x', 140);
    g.TestiSms[2] = "";
    for (int k = 3; k <= 8; ++k)
        g.TestiSms[size_t(k)] = QByteArray("Testo ") + char('0' + k) + " \xe0 casa";

    g.Numeri[0].Numero = "+3912345678901234567";
    g.Numeri[1].Numero = "";
    for (int i = 2; i < 8; ++i)
        g.Numeri[size_t(i)].Numero = "0123456" + QByteArray::number(i);
    return g;
}

// Sets every field the records of the family carry to a value that differs
// from populated().
void scramble(Tag_GlobalBuffer &g, KiroAFamily family)
{
    for (int i = 0; i < 4; ++i) {
        Tag_Ingresso &in = g.Ingressi[size_t(i)];
        in.Polarita ^= 1;
        in.Messaggio = 4;
        in.MaskTel = 0x33;
        if (family == F11) {
            in.Serv = !in.Serv;
            in.SmsA = 7; in.SmsR = 7; in.MaskSms = 0x42;
        }
    }
    for (Tag_Uscita &u : g.Uscite) {
        u.Polarita ^= 1;
        u.FP = !u.FP; u.FG = !u.FG; u.BC = !u.BC; u.BP = !u.BP; u.CO = !u.CO; u.CI = !u.CI; u.MS = !u.MS;
        if (family == F11) {
            u.OUTRESERV = !u.OUTRESERV;
            u.Messaggio = "old";
        }
    }
    Tag_Opzioni &o = g.Opzioni;
    o.Voceinlinea = 1; o.Squillo = 0; o.Selezione = 0;
    o.Richiama ^= 1;
    o.Prefisso = "77";
    if (family == F11) {
        o.CifreRim = 9;
        o.CodUscSms = "zz";
        o.UsaGsm ^= 1;
        o.CommutaChiama ^= 1;
        for (int k = 1; k <= 8; ++k)
            g.TestiSms[size_t(k)] = "old text";
    }
    for (int i = 0; i < 8; ++i)
        g.Numeri[size_t(i)].Numero = "999";
}

} // namespace

class TestKiroARecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_folder.load(); }
    void families_data();
    void families();
    void encode_data();
    void encode();
    void parse_data();
    void parse();
    void roundTrip_data();
    void roundTrip();
    void truncatedRecords_data();
    void truncatedRecords();
    void recordSet();
    void phoneEntries_data();
    void phoneEntries();
    void identify();
    void fieldChecks_data();
    void fieldChecks();
    void cliRecords();
    void cliRefusesBadFile();

private:
    test::ProgramFolder m_folder;
};

void TestKiroARecords::families_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<KiroAFamily>("family");
    QTest::addColumn<int>("records");
    QTest::newRow("1.00") << "1.00" << F10 << 3;
    QTest::newRow("1.09") << "1.09" << F10 << 3;
    QTest::newRow("1.10") << "1.10" << F11 << 14;
    QTest::newRow("1.19") << "1.19" << F11 << 14;
    QTest::newRow("0.99") << "0.99" << KiroAFamily::None << 0;
    QTest::newRow("1.20") << "1.20" << KiroAFamily::None << 0;
    QTest::newRow("2.10") << "2.10" << KiroAFamily::None << 0;
    QTest::newRow("garbage") << "x" << KiroAFamily::None << 0;
}

void TestKiroARecords::families()
{
    QFETCH(QString, firmware);
    QFETCH(KiroAFamily, family);
    QFETCH(int, records);
    QCOMPARE(KiroAFamilyOf(firmware), family);
    QCOMPARE(KiroARecordCount(family), records);
    const KiroARecordSet set = EncodeRecordsKiroA(defaults(), firmware);
    QCOMPARE(set.records.size(), records);
    QCOMPARE(set.phoneBook.size(), records ? 100 : 0);
}

void TestKiroARecords::encode_data()
{
    QTest::addColumn<int>("record");
    QTest::addColumn<KiroAFamily>("family");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QByteArray>("expected");

    // AV
    QTest::newRow("AV defaults") << 0 << F10 << Setup(nothing)
                                 << QByteArray("AV1=100000000;AV2=100000000;AV3=100000000;AV4=100000000;");
    QTest::newRow("AV mask 5 message 0") << 0 << F10
        << Setup(+[](Tag_GlobalBuffer &g) { g.Ingressi[0].MaskTel = 5; })
        << QByteArray("AV1=110100000;AV2=100000000;AV3=100000000;AV4=100000000;");
    QTest::newRow("AV all bits, message 8") << 0 << F11
        << Setup(+[](Tag_GlobalBuffer &g) { g.Ingressi[2].MaskTel = 0xFF; g.Ingressi[2].Messaggio = 7; })
        << QByteArray("AV1=100000000;AV2=100000000;AV3=811111111;AV4=100000000;");
    QTest::newRow("AV SERV 1.1") << 0 << F11
        << Setup(+[](Tag_GlobalBuffer &g) { g.Ingressi[1].Serv = true; g.Ingressi[1].MaskTel = 3; })
        << QByteArray("AV1=100000000;AV2=SERV;AV3=100000000;AV4=100000000;");
    QTest::newRow("AV SERV not in 1.0") << 0 << F10
        << Setup(+[](Tag_GlobalBuffer &g) { g.Ingressi[1].Serv = true; g.Ingressi[1].MaskTel = 3; })
        << QByteArray("AV1=100000000;AV2=111000000;AV3=100000000;AV4=100000000;");
    QTest::newRow("AV switch-and-call 1.1") << 0 << F11
        << Setup(+[](Tag_GlobalBuffer &g) {
               g.Opzioni.CommutaChiama = 1; g.Ingressi[3].MaskTel = 0xFF; g.Ingressi[3].Messaggio = 2;
               g.Ingressi[3].Serv = true; })
        << QByteArray("AV1=100000000;AV2=100000000;AV3=100000000;AV4=300000000;");
    QTest::newRow("AV switch-and-call ignored in 1.0") << 0 << F10
        << Setup(+[](Tag_GlobalBuffer &g) { g.Opzioni.CommutaChiama = 1; g.Ingressi[3].MaskTel = 0xFF; })
        << QByteArray("AV1=100000000;AV2=100000000;AV3=100000000;AV4=111111111;");

    // OS
    QTest::newRow("OS defaults") << 1 << F10 << Setup(nothing)
                                 << QByteArray("OS1=FP;OS2=FG;OS3=BC;OS4=BP,MS;OS5=CO,CI;");
    QTest::newRow("OS all on output 1") << 1 << F11
        << Setup(+[](Tag_GlobalBuffer &g) {
               for (auto &u : g.Uscite) ClearConditions(u);
               for (int c = 2; c <= 8; ++c) *ConditionFlag(g.Uscite[0], c) = true; })
        << QByteArray("OS1=FP,FG,BC,BP,CO,CI,MS;OS2=;OS3=;OS4=;OS5=;");
    QTest::newRow("OS none") << 1 << F11
        << Setup(+[](Tag_GlobalBuffer &g) { for (auto &u : g.Uscite) ClearConditions(u); })
        << QByteArray("OS1=;OS2=;OS3=;OS4=;OS5=;");

    // IP
    QTest::newRow("IP defaults 1.0") << 2 << F10 << Setup(nothing) << QByteArray("IP=HHHH;OP=HHHHH;VS=1;RC=0;");
    QTest::newRow("IP defaults 1.1") << 2 << F11 << Setup(nothing) << QByteArray("IP=HHHH;OP=HHHHH;VS=1;RC=0;BD=0;");
    QTest::newRow("IP all set 1.1") << 2 << F11
        << Setup(+[](Tag_GlobalBuffer &g) {
               g.Ingressi[0].Polarita = 0; g.Ingressi[2].Polarita = 0;
               g.Uscite[0].Polarita = 0; g.Uscite[1].Polarita = 0; g.Uscite[4].Polarita = 0;
               g.Opzioni.Voceinlinea = 0; g.Opzioni.Squillo = 1; g.Opzioni.Richiama = 1;
               g.Opzioni.Prefisso = "0039"; g.Opzioni.CifreRim = 4; })
        << QByteArray("IP=LHLH;OP=LLHHL;VS=0;RC=1;PRE=0039;BD=4;");
    QTest::newRow("IP prefix 1.0 no BD") << 2 << F10
        << Setup(+[](Tag_GlobalBuffer &g) {
               g.Opzioni.Voceinlinea = 0; g.Opzioni.Selezione = 1; g.Opzioni.Prefisso = "1"; g.Opzioni.CifreRim = 2; })
        << QByteArray("IP=HHHH;OP=HHHHH;VS=2;RC=0;PRE=1;");
    QTest::newRow("IP no answer mode") << 2 << F10
        << Setup(+[](Tag_GlobalBuffer &g) { g.Opzioni.Voceinlinea = 0; })
        << QByteArray("IP=HHHH;OP=HHHHH;;RC=0;");

    // AS
    QTest::newRow("AS defaults") << 3 << F11 << Setup(nothing)
                                 << QByteArray("AS1=0000000000;AS2=0000000000;AS3=0000000000;AS4=0000000000;");
    QTest::newRow("AS values") << 3 << F11
        << Setup(+[](Tag_GlobalBuffer &g) {
               g.Ingressi[0].SmsA = 8; g.Ingressi[0].SmsR = 1; g.Ingressi[0].MaskSms = 0x81;
               g.Ingressi[3].MaskSms = 0xFF; })
        << QByteArray("AS1=8110000001;AS2=0000000000;AS3=0000000000;AS4=0011111111;");

    // OR
    QTest::newRow("OR defaults") << 4 << F11 << Setup(nothing) << QByteArray("OR=00000;SC=##;CG=;");
    QTest::newRow("OR example") << 4 << F11
        << Setup(+[](Tag_GlobalBuffer &g) {
               g.Uscite[1].OUTRESERV = true; g.Opzioni.CodUscSms = " 99 "; g.Opzioni.CommutaChiama = 1; })
        << QByteArray("OR=01000;SC=#99#;CG=2;");
    QTest::newRow("OR GSM wins, all reserved") << 4 << F11
        << Setup(+[](Tag_GlobalBuffer &g) {
               for (auto &u : g.Uscite) u.OUTRESERV = true;
               g.Opzioni.CodUscSms = "12345678"; g.Opzioni.UsaGsm = 1; g.Opzioni.CommutaChiama = 1; })
        << QByteArray("OR=11111;SC=#12345678#;CG=1;");

    // Output texts
    QTest::newRow("texts empty") << 5 << F11 << Setup(nothing) << QByteArray(";;;;;");
    QTest::newRow("texts full") << 5 << F11
        << Setup(+[](Tag_GlobalBuffer &g) {
               g.Uscite[0].Messaggio = "ABCDEFGHIJKLMNOPQRST"; g.Uscite[3].Messaggio = "Luce"; })
        << QByteArray("ABCDEFGHIJKLMNOPQRST;;;Luce;;");

    // SMS texts
    QTest::newRow("SMS 1 trimmed") << 6 << F11
        << Setup(+[](Tag_GlobalBuffer &g) { g.TestiSms[1] = " \tAllarme \xe0 casa\r\n "; })
        << QByteArray("Allarme \xe0 casa");
    QTest::newRow("SMS 8 empty") << 13 << F11 << Setup(+[](Tag_GlobalBuffer &g) { g.TestiSms[8] = "   "; })
                                 << QByteArray();
    QTest::newRow("SMS 8 full length") << 13 << F11
        << Setup(+[](Tag_GlobalBuffer &g) { g.TestiSms[8] = QByteArray(140, 'z'); }) << QByteArray(140, 'z');

    // Records a family does not have
    QTest::newRow("AS not in 1.0") << 3 << F10 << Setup(nothing) << QByteArray();
    QTest::newRow("no family") << 0 << KiroAFamily::None << Setup(nothing) << QByteArray();
}

void TestKiroARecords::encode()
{
    QFETCH(int, record);
    QFETCH(KiroAFamily, family);
    QFETCH(Setup, setup);
    QFETCH(QByteArray, expected);
    Tag_GlobalBuffer g = defaults();
    setup(g);
    QCOMPARE(BuildRecordKiroA(record, g, family), expected);
}

void TestKiroARecords::parse_data()
{
    QTest::addColumn<int>("record");
    QTest::addColumn<KiroAFamily>("family");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Setup>("expect");     // applied to the defaults: the image expected after parsing
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("count");        // ConteggioCondizioni after, -1: stays at its start value 99

    const Setup same = nothing;

    // AV
    QTest::newRow("AV 1.1 SERV and digits") << 0 << F11
        << QByteArray("\nAV1=SERV;av2=311000000;AV3=900000001;AV4=serv ;")
        << Setup(+[](Tag_GlobalBuffer &g) {
               g.Ingressi[0].Serv = true;
               g.Ingressi[1].Messaggio = 2; g.Ingressi[1].MaskTel = 3;
               g.Ingressi[2].Messaggio = 8; g.Ingressi[2].MaskTel = 0x80;
               g.Ingressi[3].Serv = true; })
        << true << -1;
    QTest::newRow("AV 1.0 digit 0 and other flags") << 0 << F10
        << QByteArray("\nAV1=0x1111111;AV2=100000000;AV3=100000000;AV4=811111111;")
        << Setup(+[](Tag_GlobalBuffer &g) { g.Ingressi[0].MaskTel = 0xFE; g.Ingressi[3].Messaggio = 7; g.Ingressi[3].MaskTel = 0xFF; })
        << true << -1;
    QTest::newRow("AV item missing") << 0 << F10 << QByteArray("\nAV1=811111111;AV2=811111111;AV4=811111111;")
                                     << same << false << -1;
    QTest::newRow("AV last item short") << 0 << F11 << QByteArray("\nAV1=811111111;AV2=SERV;AV3=811111111;AV4=8111")
                                        << same << false << -1;
    QTest::newRow("AV item cut by ';'") << 0 << F10 << QByteArray("\nAV1=1000;AV2=100000000;AV3=100000000;AV4=100000000;")
                                        << same << false << -1;
    QTest::newRow("AV echo of the read command") << 0 << F11 << QByteArray("at+cmgr=2") << same << false << -1;
    QTest::newRow("AV 5 characters ignored") << 0 << F11 << QByteArray("\nAV1=") << same << true << -1;
    QTest::newRow("AV empty ignored") << 0 << F10 << QByteArray() << same << true << -1;

    // OS
    QTest::newRow("OS example") << 1 << F10 << QByteArray("\nOS1=;OS2=FG,BC;OS3=;OS4=;OS5=;")
        << Setup(+[](Tag_GlobalBuffer &g) {
               for (auto &u : g.Uscite) ClearConditions(u);
               g.Uscite[1].FG = true; g.Uscite[1].BC = true; })
        << true << 2;
    QTest::newRow("OS by position, not by key") << 1 << F11 << QByteArray("\nOS5=MS;OS4=;OS3=;OS2=;OS1=FP,CI;")
        << Setup(+[](Tag_GlobalBuffer &g) {
               for (auto &u : g.Uscite) ClearConditions(u);
               g.Uscite[0].MS = true; g.Uscite[4].FP = true; g.Uscite[4].CI = true; })
        << true << 3;
    QTest::newRow("OS four items") << 1 << F11 << QByteArray("\nOS1=FP;OS2=FG;OS3=BC;OS4=BP,MS;") << same << false << -1;
    QTest::newRow("OS condition twice") << 1 << F11 << QByteArray("\nOS1=FP;OS2=FP;OS3=;OS4=;OS5=;") << same << false << -1;
    QTest::newRow("OS modem error") << 1 << F11 << QByteArray("\n+CMS ERROR: 321") << same << false << -1;
    QTest::newRow("OS 5 characters ignored") << 1 << F11 << QByteArray("OS1=;") << same << true << -1;

    // IP
    QTest::newRow("IP 1.1 all items") << 2 << F11 << QByteArray("\nIP=LHLH;OP=LLHHL;VS=0;RC=1;PRE=0039;BD=4;")
        << Setup(+[](Tag_GlobalBuffer &g) {
               g.Ingressi[0].Polarita = 0; g.Ingressi[2].Polarita = 0;
               g.Uscite[0].Polarita = 0; g.Uscite[1].Polarita = 0; g.Uscite[4].Polarita = 0;
               g.Opzioni.Voceinlinea = 0; g.Opzioni.Squillo = 1; g.Opzioni.Richiama = 1;
               g.Opzioni.Prefisso = "0039"; g.Opzioni.CifreRim = 4; })
        << true << -1;
    QTest::newRow("IP 1.0 ignores BD") << 2 << F10 << QByteArray("\nIP=HHHH;OP=HHHHH;VS=2;RC=0;BD=4;")
        << Setup(+[](Tag_GlobalBuffer &g) { g.Opzioni.Voceinlinea = 0; g.Opzioni.Selezione = 1; })
        << true << -1;
    QTest::newRow("IP lower case, odd values") << 2 << F11 << QByteArray("\nip=hlxl;op=hhhhh;vs=9;rc=7;pre=123456;bd=x;")
        << Setup(+[](Tag_GlobalBuffer &g) {
               g.Ingressi[1].Polarita = 0; g.Ingressi[2].Polarita = 0; g.Ingressi[3].Polarita = 0;
               g.Opzioni.Prefisso = "1234"; g.Opzioni.CifreRim = 0; })
        << true << -1;
    QTest::newRow("IP short prefix") << 2 << F10 << QByteArray("\nIP=HHHH;OP=HHHHH;VS=1;RC=0;PRE=12;")
        << Setup(+[](Tag_GlobalBuffer &g) { g.Opzioni.Prefisso = "12"; }) << true << -1;
    QTest::newRow("IP 5 characters ignored") << 2 << F10 << QByteArray("\nIP=L") << same << true << -1;
    QTest::newRow("IP three input polarities") << 2 << F10 << QByteArray("\nIP=LLL;OP=LLLLL;VS=1;RC=0;") << same << false << -1;
    QTest::newRow("IP OP missing") << 2 << F10 << QByteArray("\nIP=HHHH;VS=1;RC=0;") << same << false << -1;
    QTest::newRow("IP polarities short") << 2 << F10 << QByteArray("\nOP=HHHHH;IP=HH") << same << false << -1;

    // AS
    QTest::newRow("AS values") << 3 << F11 << QByteArray("\nAS1=8110000001;AS2=0011111111;as3=x900000000;AS4=1200000000;")
        << Setup(+[](Tag_GlobalBuffer &g) {
               g.Ingressi[0].SmsA = 8; g.Ingressi[0].SmsR = 1; g.Ingressi[0].MaskSms = 0x81;
               g.Ingressi[1].MaskSms = 0xFF;
               g.Ingressi[2].SmsR = 9;
               g.Ingressi[3].SmsA = 1; g.Ingressi[3].SmsR = 2; })
        << true << -1;
    QTest::newRow("AS 5 characters ignored") << 3 << F11 << QByteArray("AS1=8") << same << true << -1;
    QTest::newRow("AS short") << 3 << F11 << QByteArray("\nAS1=8110000001;AS2=0011111111;AS3=0000000000;AS4=12")
                              << same << false << -1;
    QTest::newRow("AS item cut by ';'") << 3 << F11 << QByteArray("\nAS1=81;AS2=0011111111;AS3=0000000000;AS4=1200000000;")
                                        << same << false << -1;
    QTest::newRow("AS not in 1.0") << 3 << F10 << QByteArray("\nAS1=8110000001;AS2=0011111111;AS3=0000000000;AS4=1200000000;")
                                   << same << false << -1;

    // OR
    QTest::newRow("OR example") << 4 << F11 << QByteArray("\nOR=01000;SC=#99#;CG=2;")
        << Setup(+[](Tag_GlobalBuffer &g) {
               g.Uscite[1].FG = false; g.Uscite[1].OUTRESERV = true;
               g.Opzioni.CodUscSms = "99"; g.Opzioni.CommutaChiama = 1; g.Ingressi[3].MaskTel = 1; })
        << true << 6;
    QTest::newRow("OR reserves BP,MS output") << 4 << F11 << QByteArray("\nOR=00010;SC=##;CG=1;")
        << Setup(+[](Tag_GlobalBuffer &g) {
               g.Uscite[3].BP = false; g.Uscite[3].MS = false; g.Uscite[3].OUTRESERV = true;
               g.Opzioni.UsaGsm = 1; })
        << true << 5;
    QTest::newRow("OR code cut to 8") << 4 << F11 << QByteArray("\nOR=00000;SC=#123456789#;CG=;")
        << Setup(+[](Tag_GlobalBuffer &g) { g.Opzioni.CodUscSms = "12345678"; }) << true << 7;
    QTest::newRow("OR short text keeps SC") << 4 << F11 << QByteArray("\n#12#")
        << Setup(+[](Tag_GlobalBuffer &g) { g.Opzioni.CodUscSms = "12"; }) << true << 7;
    QTest::newRow("OR short text keeps CG") << 4 << F11 << QByteArray("CG=1")
        << Setup(+[](Tag_GlobalBuffer &g) { g.Opzioni.UsaGsm = 1; }) << true << 7;
    QTest::newRow("OR echo does not reserve") << 4 << F11 << QByteArray("at+cmgr=6") << same << false << -1;
    QTest::newRow("OR flags short") << 4 << F11 << QByteArray("\nOR=010") << same << false << -1;
    QTest::newRow("OR four flags") << 4 << F11 << QByteArray("\nOR=1111;SC=##;CG=;") << same << false << -1;
    QTest::newRow("OR code unterminated") << 4 << F11 << QByteArray("\nOR=11111;SC=#99;CG=2;") << same << false << -1;

    // Output texts
    QTest::newRow("texts") << 5 << F11 << QByteArray("\nLuce;Cancello;;Pompa;12345678901234567890XX;")
        << Setup(+[](Tag_GlobalBuffer &g) {
               g.Uscite[0].Messaggio = "Luce"; g.Uscite[1].Messaggio = "Cancello";
               g.Uscite[3].Messaggio = "Pompa"; g.Uscite[4].Messaggio = "12345678901234567890"; })
        << true << -1;
    QTest::newRow("texts all empty") << 5 << F11 << QByteArray("\n;;;;;") << same << true << -1;
    QTest::newRow("texts 5 characters ignored") << 5 << F11 << QByteArray(";;;;;") << same << true << -1;
    QTest::newRow("texts four items") << 5 << F11 << QByteArray("\na;b;c;d;e") << same << false << -1;

    // SMS texts
    QTest::newRow("SMS trimmed") << 6 << F11 << QByteArray("\n  Allarme \xe0 casa \r")
        << Setup(+[](Tag_GlobalBuffer &g) { g.TestiSms[1] = "Allarme \xe0 casa"; }) << true << -1;
    QTest::newRow("SMS blank is empty") << 13 << F11 << QByteArray("\n ")
        << Setup(+[](Tag_GlobalBuffer &g) { g.TestiSms[8] = ""; }) << true << -1;
    QTest::newRow("SMS nothing read") << 7 << F11 << QByteArray() << same << true << -1;
    QTest::newRow("SMS header line empties") << 8 << F11
        << QByteArray("+CMGR: \"STO UNSENT\",\"\",,") << Setup(+[](Tag_GlobalBuffer &g) { g.TestiSms[3] = ""; })
        << true << -1;
    QTest::newRow("SMS cut to 140") << 9 << F11 << ("\n" + QByteArray(150, 'q'))
        << Setup(+[](Tag_GlobalBuffer &g) { g.TestiSms[4] = QByteArray(140, 'q'); }) << true << -1;
    QTest::newRow("SMS empty slot") << 10 << F11 << QByteArray("+CMS ERROR: 321") << same << false << -1;
    QTest::newRow("SMS not in 1.0") << 6 << F10 << QByteArray("\nhello") << same << false << -1;

    QTest::newRow("no family") << 0 << KiroAFamily::None << QByteArray("\nAV1=100000000;AV2=100000000;AV3=100000000;AV4=100000000;")
                               << same << false << -1;
    QTest::newRow("record 14") << 14 << F11 << QByteArray("\nhello") << same << false << -1;
}

void TestKiroARecords::parse()
{
    QFETCH(int, record);
    QFETCH(KiroAFamily, family);
    QFETCH(QByteArray, text);
    QFETCH(Setup, expect);
    QFETCH(bool, ok);
    QFETCH(int, count);

    Tag_GlobalBuffer image = defaults();
    Tag_GlobalBuffer expected = defaults();
    expect(expected);
    int conditionCount = 99;
    QString problem = QStringLiteral("stale");
    const bool result = ParseRecordKiroA(record, text, image, family, &problem, &conditionCount);
    QCOMPARE(result, ok);
    QCOMPARE(problem.isEmpty(), ok);
    if (!ok)
        QVERIFY2(problem.contains(QLatin1String("record")), qPrintable(problem));
    QVERIFY(image == expected);
    QCOMPARE(conditionCount, count < 0 ? 99 : count);
    if (count >= 0)
        QCOMPARE(conditionCount, CountConditions(image));
}

void TestKiroARecords::roundTrip_data()
{
    QTest::addColumn<KiroAFamily>("family");
    QTest::addColumn<bool>("commutaChiama");
    QTest::newRow("1.0") << F10 << false;
    QTest::newRow("1.1 GSM switch") << F11 << false;
    QTest::newRow("1.1 switch and call") << F11 << true;
}

void TestKiroARecords::roundTrip()
{
    QFETCH(KiroAFamily, family);
    QFETCH(bool, commutaChiama);
    const Tag_GlobalBuffer source = populated(commutaChiama);
    QVERIFY(!CheckFieldsKiroA(source, family));

    const KiroARecordSet set = EncodeRecordsKiroA(source, family);
    QCOMPARE(set.records.size(), KiroARecordCount(family));

    Tag_GlobalBuffer target = source;
    scramble(target, family);
    QVERIFY(!(target == source));
    int count = 0;
    for (const KiroARecord &r : set.records) {
        // As the reader gets it: the stored body after one LF.
        QString problem;
        QVERIFY2(ParseRecordKiroA(KiroARecordOfMessage(r.messageIndex), "\n" + r.body(), target, family, &problem, &count),
                 qPrintable(problem));
    }
    for (const KiroAPhoneEntry &e : set.phoneBook) {
        const QByteArray line = e.number.isEmpty()
            ? QByteArray("OK")
            : "+CPBR: " + QByteArray::number(e.index) + ",\"" + e.number + "\",129,\"" + e.label + "\"";
        QString problem;
        QVERIFY2(ParsePhoneEntryKiroA(e.index, line, target, &problem), qPrintable(problem));
    }
    QCOMPARE(count, CountConditions(source));
    QVERIFY(target == source);
}

void TestKiroARecords::truncatedRecords_data()
{
    QTest::addColumn<KiroAFamily>("family");
    QTest::newRow("1.0") << F10;
    QTest::newRow("1.1") << F11;
}

// Every prefix of every record, in a buffer of exactly its size (so the
// address sanitizer sees a read past the end): a refused text changes nothing.
void TestKiroARecords::truncatedRecords()
{
    QFETCH(KiroAFamily, family);
    const Tag_GlobalBuffer source = populated(true);
    for (const KiroARecord &r : EncodeRecordsKiroA(source, family).records) {
        const QByteArray full = "\n" + r.body();
        for (qsizetype n = 0; n <= full.size(); ++n) {
            std::unique_ptr<char[]> buffer(new char[size_t(std::max<qsizetype>(n, 1))]);
            std::memcpy(buffer.get(), full.constData(), size_t(n));
            Tag_GlobalBuffer image = defaults();
            const Tag_GlobalBuffer before = image;
            QString problem;
            int count = 0;
            if (!ParseRecordKiroA(r.record, QByteArrayView(buffer.get(), n), image, family, &problem, &count)) {
                QVERIFY2(image == before, qPrintable(problem));
                QVERIFY(!problem.isEmpty());
            }
        }
    }
    const QByteArray reply = "+CPBR: 1,\"0123456\",129,\"TELNUM1\"";
    for (qsizetype n = 0; n <= reply.size(); ++n) {
        std::unique_ptr<char[]> buffer(new char[size_t(std::max<qsizetype>(n, 1))]);
        std::memcpy(buffer.get(), reply.constData(), size_t(n));
        Tag_GlobalBuffer image = defaults();
        QString problem;
        ParsePhoneEntryKiroA(1, QByteArrayView(buffer.get(), n), image, &problem);
    }
}

void TestKiroARecords::recordSet()
{
    Tag_GlobalBuffer g = populated(false);
    const KiroARecordSet set = EncodeRecordsKiroA(g, QStringLiteral("1.15"));
    QCOMPARE(set.family, F11);
    QCOMPARE(set.records.size(), 14);
    for (int r = 0; r < 14; ++r) {
        QCOMPARE(set.records[r].record, r);
        QCOMPARE(set.records[r].messageIndex, r + 2);
        QCOMPARE(set.records[r].text, BuildRecordKiroA(r, g, F11));
    }
    // SMS text 2 is empty: flagged, stored as a blank.
    QVERIFY(set.records[7].empty);
    QCOMPARE(set.records[7].body(), QByteArray(" "));
    QVERIFY(!set.records[6].empty);
    QCOMPARE(set.phoneBook.size(), 100);
    QCOMPARE(set.phoneBook[0].number, QByteArray("+3912345678901234567"));
    QCOMPARE(set.phoneBook[7].label, QByteArray("TELNUM8"));
    QCOMPARE(PhoneBookWriteCommandKiroA(set.phoneBook[2]), QByteArray("at+cpbw=3,01234562,,TELNUM3"));
    QCOMPARE(PhoneBookWriteCommandKiroA(set.phoneBook[1]), QByteArray("at+cpbw=2"));
}

void TestKiroARecords::phoneEntries_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("number");   // expected Numero of entry k (before: "old")
    QTest::newRow("number") << 3 << QByteArray("+CPBR: 3,\"0123456\",129,\"TELNUM3\"") << true << QByteArray("0123456");
    QTest::newRow("cut to 20") << 1 << QByteArray("+CPBR: 1,\"123456789012345678901234\",129,\"TELNUM1\"") << true
                               << QByteArray("12345678901234567890");
    QTest::newRow("empty entry answers OK") << 2 << QByteArray("OK") << true << QByteArray();
    QTest::newRow("leading LF") << 8 << QByteArray("\n+CPBR: 8,\"+39 02\",145,\"TELNUM8\"") << true << QByteArray("+39 02");
    QTest::newRow("modem error") << 4 << QByteArray("+CME ERROR: 21") << false << QByteArray("old");
    QTest::newRow("one quote") << 4 << QByteArray("+CPBR: 4,\"01234") << false << QByteArray("old");
    QTest::newRow("other entry") << 4 << QByteArray("+CPBR: 5,\"0123\",129,\"TELNUM5\"") << false << QByteArray("old");
    QTest::newRow("not a phone-book reply") << 4 << QByteArray("+CMGR: \"STO UNSENT\",\"\",,") << false << QByteArray("old");
}

void TestKiroARecords::phoneEntries()
{
    QFETCH(int, k);
    QFETCH(QByteArray, line);
    QFETCH(bool, ok);
    QFETCH(QByteArray, number);
    Tag_GlobalBuffer g = defaults();
    for (auto &n : g.Numeri)
        n.Numero = "old";
    QString problem;
    QCOMPARE(ParsePhoneEntryKiroA(k, line, g, &problem), ok);
    QCOMPARE(problem.isEmpty(), ok);
    QCOMPARE(g.Numeri[size_t(k - 1)].Numero.bytes(), number);
    for (int i = 0; i < 100; ++i) {
        if (i != k - 1)
            QCOMPARE(g.Numeri[size_t(i)].Numero.bytes(), QByteArray("old"));
    }
}

void TestKiroARecords::identify()
{
    QCOMPARE(IdentifyRecordKiroA("\nAV1=100000000;"), 0);
    QCOMPARE(IdentifyRecordKiroA("os1=FP;"), 1);
    QCOMPARE(IdentifyRecordKiroA("\nIP=HHHH;"), 2);
    QCOMPARE(IdentifyRecordKiroA("AS1=0000000000;"), 3);
    QCOMPARE(IdentifyRecordKiroA("\nOR=00000;SC=##;CG=;"), 4);
    QCOMPARE(IdentifyRecordKiroA("\nLuce;;;;;"), -1);
    QCOMPARE(IdentifyRecordKiroA(""), -1);
}

void TestKiroARecords::fieldChecks_data()
{
    QTest::addColumn<KiroAFamily>("family");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("field");      // empty: no problem
    QTest::addColumn<int>("character");

    QTest::newRow("clean") << F11 << Setup(nothing) << QString() << 0;
    QTest::newRow("quote in number") << F10 << Setup(+[](Tag_GlobalBuffer &g) { g.Numeri[3].Numero = "12\"3"; })
                                     << "Numeri[3].Numero" << int('"');
    QTest::newRow("comma in number") << F11 << Setup(+[](Tag_GlobalBuffer &g) { g.Numeri[0].Numero = "123,4"; })
                                     << "Numeri[0].Numero" << int(',');
    QTest::newRow("semicolon in number") << F11 << Setup(+[](Tag_GlobalBuffer &g) { g.Numeri[7].Numero = "1;AT"; })
                                         << "Numeri[7].Numero" << int(';');
    QTest::newRow("CR in number") << F10 << Setup(+[](Tag_GlobalBuffer &g) { g.Numeri[5].Numero = "1\rATD"; })
                                  << "Numeri[5].Numero" << int('\r');
    QTest::newRow("ESC in number") << F10 << Setup(+[](Tag_GlobalBuffer &g) { g.Numeri[1].Numero = "1\x1b"; })
                                   << "Numeri[1].Numero" << 0x1b;
    QTest::newRow("quote in entry 10") << F11 << Setup(+[](Tag_GlobalBuffer &g) { g.Numeri[9].Numero = "\""; })
                                       << "Numeri[9].Numero" << int('"');
    QTest::newRow("comma in entry 100") << F10 << Setup(+[](Tag_GlobalBuffer &g) { g.Numeri[99].Numero = "1,2"; })
                                        << "Numeri[99].Numero" << int(',');
    QTest::newRow("LF in SMS text") << F11 << Setup(+[](Tag_GlobalBuffer &g) { g.TestiSms[2] = "a\nb"; })
                                    << "TestiSms[2]" << int('\n');
    QTest::newRow("Ctrl-Z in SMS text") << F11 << Setup(+[](Tag_GlobalBuffer &g) { g.TestiSms[8] = "a\x1a" "b"; })
                                        << "TestiSms[8]" << 0x1a;
    QTest::newRow("quote in SMS text") << F11 << Setup(+[](Tag_GlobalBuffer &g) { g.TestiSms[1] = "say \"hi\""; })
                                       << "TestiSms[1]" << int('"');
    QTest::newRow("trailing CR LF trimmed") << F11 << Setup(+[](Tag_GlobalBuffer &g) { g.TestiSms[1] = "Hello\r\n"; })
                                            << QString() << 0;
    QTest::newRow("CMGR in SMS text") << F11 << Setup(+[](Tag_GlobalBuffer &g) { g.TestiSms[3] = "see cmgr"; })
                                      << "TestiSms[3]" << 0;
    QTest::newRow("SMS texts not sent in 1.0") << F10 << Setup(+[](Tag_GlobalBuffer &g) { g.TestiSms[2] = "a\nb"; })
                                               << QString() << 0;
    QTest::newRow("hash in outputs code") << F11 << Setup(+[](Tag_GlobalBuffer &g) { g.Opzioni.CodUscSms = "12#4"; })
                                          << "Opzioni.CodUscSms" << int('#');
    QTest::newRow("key in outputs code") << F11 << Setup(+[](Tag_GlobalBuffer &g) { g.Opzioni.CodUscSms = "CG=1"; })
                                         << "Opzioni.CodUscSms" << int('=');
    QTest::newRow("outputs code not sent in 1.0") << F10 << Setup(+[](Tag_GlobalBuffer &g) { g.Opzioni.CodUscSms = "1;"; })
                                                  << QString() << 0;
    QTest::newRow("semicolon in output text") << F11 << Setup(+[](Tag_GlobalBuffer &g) { g.Uscite[2].Messaggio = "a;b"; })
                                              << "Uscite[2].Messaggio" << int(';');
    QTest::newRow("hash in output text") << F11 << Setup(+[](Tag_GlobalBuffer &g) { g.Uscite[4].Messaggio = "a#"; })
                                         << "Uscite[4].Messaggio" << int('#');
    QTest::newRow("semicolon in prefix 1.0") << F10 << Setup(+[](Tag_GlobalBuffer &g) { g.Opzioni.Prefisso = "0;"; })
                                             << "Opzioni.Prefisso" << int(';');
    QTest::newRow("key in prefix") << F11 << Setup(+[](Tag_GlobalBuffer &g) { g.Opzioni.Prefisso = "BD=5"; })
                                   << "Opzioni.Prefisso" << int('=');
    QTest::newRow("voice message 9") << F10 << Setup(+[](Tag_GlobalBuffer &g) { g.Ingressi[1].Messaggio = 9; })
                                     << "Ingressi[1].Messaggio" << 0;
    QTest::newRow("SMS index 10") << F11 << Setup(+[](Tag_GlobalBuffer &g) { g.Ingressi[3].SmsR = 10; })
                                  << "Ingressi[3].SmsR" << 0;
    QTest::newRow("SMS index not sent in 1.0") << F10 << Setup(+[](Tag_GlobalBuffer &g) { g.Ingressi[3].SmsR = 10; })
                                               << QString() << 0;
    QTest::newRow("digits to remove 12") << F11 << Setup(+[](Tag_GlobalBuffer &g) { g.Opzioni.CifreRim = 12; })
                                         << "Opzioni.CifreRim" << 0;
}

void TestKiroARecords::fieldChecks()
{
    QFETCH(KiroAFamily, family);
    QFETCH(Setup, setup);
    QFETCH(QString, field);
    QFETCH(int, character);
    Tag_GlobalBuffer g = populated(false);
    setup(g);
    const std::optional<FieldProblem> p = CheckFieldsKiroA(g, family);
    if (field.isEmpty()) {
        QVERIFY2(!p, p ? qPrintable(p->message()) : "");
        return;
    }
    QVERIFY(p.has_value());
    QCOMPARE(p->field, field);
    QCOMPARE(int(uchar(p->character)), character);
    QVERIFY(p->message().startsWith(field + QLatin1Char(' ')));
}

void TestKiroARecords::cliRecords()
{
    QTemporaryDir dir;
    Tag_Cliente customer;
    customer.TipoCentrale = DeviceKiroA;
    customer.Rel_firmware = "1.10";
    const Tag_GlobalBuffer image = populated(false);
    const QString file = dir.filePath(QStringLiteral("conf.json"));
    QString error;
    QVERIFY2(WriteFileAtomically(file, WriteConfigurationJson(customer, image), &error), qPrintable(error));

    QProcess p;
    p.setWorkingDirectory(test::runtimeDir());
    p.start(test::cliProgram(), {QStringLiteral("records"), QStringLiteral("--model"), QStringLiteral("kiro-a"),
                                 QStringLiteral("-i"), file});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QByteArray expected;
    for (const KiroARecord &r : EncodeRecordsKiroA(image, F11).records) {
        if (!r.empty)
            expected += DecodeCp1252(r.text).toUtf8() + '\n';
    }
    QCOMPARE(p.readAllStandardOutput(), expected);

    // --firmware overrides the file: family 1.0 gives three records.
    p.start(test::cliProgram(), {QStringLiteral("records"), QStringLiteral("--model"), QStringLiteral("kiro-a"),
                                 QStringLiteral("--firmware"), QStringLiteral("1.00"), QStringLiteral("-i"), file});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(p.readAllStandardOutput().count('\n'), 3);
}

void TestKiroARecords::cliRefusesBadFile()
{
    QTemporaryDir dir;
    Tag_Cliente customer;
    customer.Rel_firmware = "1.10";
    Tag_GlobalBuffer image = populated(false);
    image.TestiSms[4] = "two\nlines";
    const QString file = dir.filePath(QStringLiteral("bad.json"));
    QString error;
    QVERIFY2(WriteFileAtomically(file, WriteConfigurationJson(customer, image), &error), qPrintable(error));

    auto run = [&](const QStringList &args, int code) {
        QProcess p;
        p.setWorkingDirectory(test::runtimeDir());
        p.start(test::cliProgram(), args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), code);
        QVERIFY(p.readAllStandardOutput().isEmpty());
        QVERIFY(!p.readAllStandardError().isEmpty());
    };
    const QString records = QStringLiteral("records");
    run({records, QStringLiteral("--model"), QStringLiteral("kiro-a"), QStringLiteral("-i"), file}, 1);
    run({records, QStringLiteral("--model"), QStringLiteral("kiro-a"), QStringLiteral("-i"),
         dir.filePath(QStringLiteral("missing.json"))}, 1);
    run({records, QStringLiteral("--model"), QStringLiteral("kiro-a"), QStringLiteral("--firmware"),
         QStringLiteral("2.10"), QStringLiteral("-i"), file}, 1);
    run({records, QStringLiteral("-i"), file}, 2);
    run({records, QStringLiteral("--model"), QStringLiteral("kiro-x"), QStringLiteral("-i"), file}, 2);
    run({records, QStringLiteral("--model"), QStringLiteral("kiro-a")}, 2);
}

QTEST_GUILESS_MAIN(TestKiroARecords)
#include "tst_kiroa_records.moc"
