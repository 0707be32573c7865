// The field table, the whole-image check and repair behind kiro-cli check,
// and the command itself on a table of broken files.
#include "core/model/configfile.h"
#include "core/model/fields.h"
#include "core/model/image.h"
#include "core/pages/check.h"

#include "programrun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kiro;

namespace {

using Breaker = void (*)(Tag_GlobalBuffer &);

struct Config {
    Tag_Cliente customer;
    std::unique_ptr<Tag_GlobalBuffer> image = std::make_unique<Tag_GlobalBuffer>();
};

Config makeConfig(int type, const char *firmware)
{
    Config c;
    c.customer.TipoCentrale = quint8(type);
    c.customer.Rel_firmware = firmware;
    ResetImage(*c.image, type, 46000.5);
    return c;
}

QStringList paths(const QList<ImageProblem> &problems)
{
    QStringList out;
    for (const ImageProblem &p : problems)
        out << p.path;
    return out;
}

// Every leaf path under "image" of a written configuration.
void leafPaths(const QString &prefix, const QJsonValue &v, QStringList *out)
{
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            leafPaths(prefix + QLatin1Char('.') + it.key(), it.value(), out);
    } else if (v.isArray()) {
        const QJsonArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i)
            leafPaths(prefix + QStringLiteral("[%1]").arg(i), a.at(i), out);
    } else {
        out->append(prefix);
    }
}

bool writeConfig(const QString &path, const Config &c)
{
    QString error;
    return WriteFileAtomically(path, WriteConfigurationJson(c.customer, *c.image), &error);
}

} // namespace

Q_DECLARE_METATYPE(Breaker)

class TestPagesCheck : public QObject
{
    Q_OBJECT
private slots:
    void fieldLookup_data();
    void fieldLookup();
    void everyFilePathHasARow();
    void cleanText_data();
    void cleanText();

    void defaultsPass_data();
    void defaultsPass();
    void brokenImage_data();
    void brokenImage();

    void cliCheck();
};

void TestPagesCheck::fieldLookup_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("caption");
    QTest::addColumn<int>("capacity");
    QTest::newRow("phone number") << "image.Numeri[3].Numero" << int(DeviceKiroI) << 28 << 20;
    QTest::newRow("pattern form") << "Numeri[].Descrizione" << 0 << 27 << 20;
    QTest::newRow("account code") << "image.ComDig.Eventi[5].CodiceUtente" << 0 << 302 << 4;
    QTest::newRow("KIRO-A command text") << "image.Uscite[0].Messaggio" << int(DeviceKiroA) << 81 << 10;
    QTest::newRow("KIRO-I command text") << "image.Uscite[0].Messaggio" << int(DeviceKiroI) << 81 << 8;
    QTest::newRow("SMS text") << "image.TestiSms[4]" << 0 << 63 << 120;
    QTest::newRow("unknown") << "image.Nothing" << 0 << 0 << -1;
}

void TestPagesCheck::fieldLookup()
{
    QFETCH(QString, path);
    QFETCH(int, type);
    QFETCH(int, capacity);
    const FieldInfo *f = FindField(path, type);
    QCOMPARE(f != nullptr, capacity >= 0);
    QTEST(FieldCaption(path), "caption");
    if (f)
        QCOMPARE(f->capacity, capacity);
}

void TestPagesCheck::everyFilePathHasARow()
{
    Config c = makeConfig(DeviceKiroG, "2.10");
    const QJsonObject root = QJsonDocument::fromJson(WriteConfigurationJson(c.customer, *c.image)).object();
    QStringList leaves;
    leafPaths(QStringLiteral("image"), root.value(QStringLiteral("image")), &leaves);
    QVERIFY(leaves.size() > 500);
    for (const QString &p : leaves)
        QVERIFY2(FindField(p), qPrintable(p));
}

void TestPagesCheck::cleanText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clean");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<int>("cut");
    QTest::newRow("number keeps + and digits") << "Numeri[].Numero" << "+39 (02) 123" << "+3902123" << 4 << 0;
    QTest::newRow("prefix cut to 4") << "Opzioni.Prefisso" << "012345" << "0123" << 0 << 2;
    QTest::newRow("lower-case hex refused") << "ComDig.Eventi[].CodiceEvento2" << "3a" << "3" << 1 << 0;
    QTest::newRow("SMS text without [ _") << "TestiSms[]" << "a[b]_c" << "abc" << 3 << 0;
    QTest::newRow("label keeps accents") << "Numeri[].Descrizione" << QString::fromUtf8("Caffè €") << QString::fromUtf8("Caffè €") << 0 << 0;
    QTest::newRow("label drops what 1252 lacks") << "Numeri[].Descrizione" << QString::fromUtf8("Ωmega\t") << "mega" << 2 << 0;
}

void TestPagesCheck::cleanText()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    int dropped = -1, cut = -1;
    const FieldInfo *f = FindField(path);
    QVERIFY(f);
    QTEST(CleanFieldText(*f, text, &dropped, &cut), "clean");
    QTEST(dropped, "dropped");
    QTEST(cut, "cut");
}

void TestPagesCheck::defaultsPass_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("firmware");
    QTest::newRow("KIRO-A 1.00") << int(DeviceKiroA) << "1.00";
    QTest::newRow("KIRO-A 1.10") << int(DeviceKiroA) << "1.10";
    QTest::newRow("KIRO-I") << int(DeviceKiroI) << "1.00";
    QTest::newRow("KIRO-G") << int(DeviceKiroG) << "2.10";
}

void TestPagesCheck::defaultsPass()
{
    QFETCH(int, type);
    QFETCH(QString, firmware);
    Config c = makeConfig(type, qPrintable(firmware));
    QCOMPARE(paths(CheckImage(*c.image, c.customer)), QStringList());
    // Repair is idempotent: a second pass changes nothing.
    NormaliseImage(*c.image, c.customer);
    QCOMPARE(paths(CheckImage(*c.image, c.customer)), QStringList());
    const Tag_GlobalBuffer once = *c.image;
    NormaliseImage(*c.image, c.customer);
    QVERIFY(*c.image == once);
}

void TestPagesCheck::brokenImage_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<Breaker>("breaker");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("repairable");
    const int A = DeviceKiroA, I = DeviceKiroI;
    QTest::newRow("condition driving two outputs") << A << "1.10"
        << Breaker([](Tag_GlobalBuffer &g) { g.Uscite[1].FP = true; }) << "image.Uscite[1].FP" << true;
    QTest::newRow("reserved output driven by a condition") << A << "1.10"
        << Breaker([](Tag_GlobalBuffer &g) { g.Uscite[0].OUTRESERV = true; }) << "image.Uscite[0].FP" << true;
    QTest::newRow("input 4 with both GSM functions") << A << "1.10"
        << Breaker([](Tag_GlobalBuffer &g) { g.Opzioni.UsaGsm = 1; g.Opzioni.CommutaChiama = 1; }) << "image.Opzioni.CommutaChiama" << true;
    QTest::newRow("switch to GSM before 1.1") << A << "1.00"
        << Breaker([](Tag_GlobalBuffer &g) { g.Opzioni.UsaGsm = 1; }) << "image.Opzioni.UsaGsm" << true;
    QTest::newRow("switch and call still sends SMS") << A << "1.10"
        << Breaker([](Tag_GlobalBuffer &g) { g.Opzioni.CommutaChiama = 1; g.Ingressi[3].MaskTel = 1; g.Ingressi[3].MaskSms = 4; }) << "image.Ingressi[3]" << true;
    QTest::newRow("disabled input with calls") << A << "1.10"
        << Breaker([](Tag_GlobalBuffer &g) { g.Ingressi[1].Serv = true; g.Ingressi[1].MaskTel = 3; }) << "image.Ingressi[1]" << true;
    QTest::newRow("no answer mode") << A << "1.10"
        << Breaker([](Tag_GlobalBuffer &g) { g.Opzioni.Voceinlinea = 0; }) << "image.Opzioni.Voceinlinea" << true;
    QTest::newRow("letter in a phone number") << A << "1.10"
        << Breaker([](Tag_GlobalBuffer &g) { g.Numeri[2].Numero = "02x123"; }) << "image.Numeri[2].Numero" << true;
    QTest::newRow("voice message description too long") << A << "1.10"
        << Breaker([](Tag_GlobalBuffer &g) { g.Messaggi[0] = "A description of 25 chars"; }) << "image.Messaggi[0]" << true;
    QTest::newRow("SMS text with an underscore") << A << "1.10"
        << Breaker([](Tag_GlobalBuffer &g) { g.TestiSms[3] = "door_open"; }) << "image.TestiSms[3]" << true;
    QTest::newRow("SMS choice out of the list") << A << "1.10"
        << Breaker([](Tag_GlobalBuffer &g) { g.Ingressi[0].SmsA = 9; }) << "image.Ingressi[0].SmsA" << true;
    QTest::newRow("TempoOn above 254") << I << "1.00"
        << Breaker([](Tag_GlobalBuffer &g) { g.Uscite[0].OUTRESERV = true; g.Uscite[0].MaskEventiKIRO_I = 0; g.Uscite[0].Tipo = 1; g.Uscite[0].TempoOn = 255; }) << "image.Uscite[0].TempoOn" << true;
    QTest::newRow("TempoOn 1 on a timed output") << I << "1.00"
        << Breaker([](Tag_GlobalBuffer &g) { g.Uscite[0].OUTRESERV = true; g.Uscite[0].MaskEventiKIRO_I = 0; g.Uscite[0].Tipo = 1; g.Uscite[0].TempoOn = 1; }) << "image.Uscite[0].TempoOn" << true;
    QTest::newRow("TempoOn on an output not timed") << I << "1.00"
        << Breaker([](Tag_GlobalBuffer &g) { g.Uscite[1].TempoOn = 5; }) << "image.Uscite[1].TempoOn" << true;
    QTest::newRow("reserved output driven by an event") << I << "1.00"
        << Breaker([](Tag_GlobalBuffer &g) { g.Uscite[4].OUTRESERV = true; g.Uscite[4].MaskEventiKIRO_I = 2; }) << "image.Uscite[4].MaskEventiKIRO_I" << true;
    QTest::newRow("output rights in two blocks") << I << "1.00"
        << Breaker([](Tag_GlobalBuffer &g) { g.Uscite[0].OUTRESERV = true; g.Uscite[0].MaskEventiKIRO_I = 0; g.Numeri[2].Uscite = 1; g.Numeri[5].Uscite = 1; }) << "image.Numeri[].Uscite" << true;
    QTest::newRow("output right without reserve") << I << "1.00"
        << Breaker([](Tag_GlobalBuffer &g) { g.Numeri[2].Uscite = 2; }) << "image.Uscite[1].OUTRESERV" << true;
    QTest::newRow("option A input sending SMS") << I << "1.00"
        << Breaker([](Tag_GlobalBuffer &g) { g.Ingressi[1].ServKIRO_I_1 = true; g.Ingressi[1].MaskSms = 1; }) << "image.Ingressi[1]" << true;
    QTest::newRow("lower-case account code") << I << "1.00"
        << Breaker([](Tag_GlobalBuffer &g) { g.ComDig.Eventi[8].CodiceUtente = "ab"; for (int e = 9; e < 14; ++e) g.ComDig.Eventi[size_t(e)].CodiceUtente = "AB"; }) << "image.ComDig.Eventi[8].CodiceUtente" << true;
    QTest::newRow("letter in a centre number") << I << "1.00"
        << Breaker([](Tag_GlobalBuffer &g) { g.ComDig.Numero2 = "02-1234"; }) << "image.ComDig.Numero2" << true;
    QTest::newRow("space in a KIRO-I command text") << I << "1.00"
        << Breaker([](Tag_GlobalBuffer &g) { g.Uscite[2].Messaggio = "GATE ON"; }) << "image.Uscite[2].Messaggio" << true;
    QTest::newRow("confirmation on an output not reserved") << I << "1.00"
        << Breaker([](Tag_GlobalBuffer &g) { g.Uscite[3].Conferma = 2; }) << "image.Uscite[3].Conferma" << true;
    QTest::newRow("confirmation by SMS without a command text") << I << "1.00"
        << Breaker([](Tag_GlobalBuffer &g) { g.Uscite[1].OUTRESERV = true; g.Uscite[1].MaskEventiKIRO_I = 0; g.Uscite[1].Conferma = 1; }) << "image.Uscite[1].Conferma" << true;
    QTest::newRow("KIRO-G confirmation on an output not reserved") << int(DeviceKiroG) << "2.10"
        << Breaker([](Tag_GlobalBuffer &g) { g.Uscite[0].Conferma = 1; }) << "image.Uscite[0].Conferma" << true;
    QTest::newRow("events reported without a number") << I << "1.00"
        << Breaker([](Tag_GlobalBuffer &g) { g.ComDig.Eventi[4].Invia = 1; }) << "image.ComDig.Numero1" << false;
    // What Send refuses and no page rule lists: listed all the same.
    QTest::newRow("KIRO-G balance code splitting its record") << int(DeviceKiroG) << "2.10"
        << Breaker([](Tag_GlobalBuffer &g) { g.Opzioni.StringaControllo = "*123#;."; }) << "image.Opzioni.StringaControllo" << false;
    QTest::newRow("KIRO-G APN with a comma") << int(DeviceKiroG) << "2.10"
        << Breaker([](Tag_GlobalBuffer &g) { g.APN = "web,it"; }) << "image.APN" << true;
}

void TestPagesCheck::brokenImage()
{
    QFETCH(int, type);
    QFETCH(QString, firmware);
    QFETCH(Breaker, breaker);
    QFETCH(QString, path);
    QFETCH(bool, repairable);
    Config c = makeConfig(type, qPrintable(firmware));
    breaker(*c.image);
    const QList<ImageProblem> found = CheckImage(*c.image, c.customer);
    QCOMPARE(paths(found), QStringList{path});
    QVERIFY(!found.first().rule.isEmpty());
    NormaliseImage(*c.image, c.customer);
    QCOMPARE(paths(CheckImage(*c.image, c.customer)), repairable ? QStringList() : QStringList{path});
}

void TestPagesCheck::cliCheck()
{
    using kiro::test::RunCli;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString clean = dir.filePath(QStringLiteral("clean.json"));
    const QString broken = dir.filePath(QStringLiteral("broken.json"));
    const QString fixedFile = dir.filePath(QStringLiteral("fixed.json"));
    Config c = makeConfig(DeviceKiroA, "1.10");
    QVERIFY(writeConfig(clean, c));
    c.image->Uscite[2].FG = true;               // FG already drives output 2
    c.image->Opzioni.UsaGsm = 1;
    c.image->Opzioni.CommutaChiama = 1;
    QVERIFY(writeConfig(broken, c));

    auto r = RunCli({QStringLiteral("check"), QStringLiteral("-i"), clean});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QByteArray());

    r = RunCli({QStringLiteral("check"), QStringLiteral("-i"), broken});
    QCOMPARE(r.code, 1);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith("image.Uscite[2].FG: true: condition FG already drives output 2"));
    QVERIFY(lines[1].startsWith("image.Opzioni.CommutaChiama: 1: "));

    r = RunCli({QStringLiteral("check"), QStringLiteral("-i"), broken, QStringLiteral("--fix"), QStringLiteral("-o"), fixedFile});
    QCOMPARE(r.code, 0);
    QVERIFY(r.err.contains("found: image.Uscite[2].FG"));
    QCOMPARE(QFileInfo(fixedFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    r = RunCli({QStringLiteral("check"), QStringLiteral("-i"), fixedFile});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QByteArray());

    // A value holding a terminal sequence is shown escaped, never obeyed.
    const QString hostile = dir.filePath(QStringLiteral("hostile.json"));
    Config h = makeConfig(DeviceKiroA, "1.10");
    h.image->Numeri[0].Descrizione = "Shop\x1b[2J\x1b]0;x\x07";
    QVERIFY(writeConfig(hostile, h));
    r = RunCli({QStringLiteral("check"), QStringLiteral("-i"), hostile});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.out.contains("image.Numeri[0].Descrizione: \"Shop\\x1B[2J\\x1B]0;x\\x07\""), r.out.constData());
    QVERIFY(!r.out.contains('\x1b') && !r.out.contains('\x07'));

    r = RunCli({QStringLiteral("check"), QStringLiteral("-i"), clean, QStringLiteral("-o"), fixedFile});
    QCOMPARE(r.code, 2);
    r = RunCli({QStringLiteral("check"), QStringLiteral("-i"), dir.filePath(QStringLiteral("missing.json"))});
    QCOMPARE(r.code, 1);
}

QTEST_GUILESS_MAIN(TestPagesCheck)
#include "tst_pages_check.moc"
