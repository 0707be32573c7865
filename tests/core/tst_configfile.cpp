#include "core/model/configfile.h"
#include "testpaths.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace kiro;

class TestConfigFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_folder.load(); }
    void roundTrip_data();
    void roundTrip();
    void rejects_data();
    void rejects();
    void cutsLongTexts();
    void writtenForTheUserOnly_data();
    void writtenForTheUserOnly();
    void notesNameEachCutAndFault_data();
    void notesNameEachCutAndFault();
    void dateTimeText_data();
    void dateTimeText();

private:
    static Tag_GlobalBuffer fullImage(int type);
    test::ProgramFolder m_folder;
};

// Every field set to a value other than its default, texts at full length
// with Windows-1252 characters, numbers at their extremes.
Tag_GlobalBuffer TestConfigFile::fullImage(int type)
{
    Tag_GlobalBuffer g;
    ResetImage(g, type, 45657.5);   // 2024-12-31 12:00
    for (int i = 0; i < 100; ++i) {
        g.Numeri[size_t(i)].Numero = QByteArray::number(3330000000LL + i);
        g.Numeri[size_t(i)].Avvisatore = i % 2;
        g.Numeri[size_t(i)].Uscite = quint8(255 - i);
    }
    g.Numeri[0].Descrizione = "\xE0\xE8\xEC\xF2\xF9\x80 \"quoted\"; x!";
    g.Messaggi[7] = QByteArray(255, 'm');
    g.Ingressi[7].SMSAttiv = QByteArray(100, 'a');
    g.Ingressi[7].SMSRipr = "ripristino \x80";
    g.Ingressi[6].ServKIRO_I_1 = true;
    g.Ingressi[6].ServKIRO_I_2 = true;
    g.Ingressi[5].MaskTel = 255;
    g.Uscite[4].OUTRESERV = true;
    g.Uscite[4].Messaggio = "APRI";
    g.Uscite[4].TempoOn = 254;
    g.Uscite[4].Conferma = 2;
    g.Opzioni.SMSIntervallo = 4294967295u;
    g.Opzioni.CifreRim = -2147483647 - 1;
    g.Opzioni.SegDataOraPrimo = 2147483647;
    g.Opzioni.SMSDataOraPrimo = -5;
    // Date-time fields travel with whole seconds.
    TextToDateTime(QStringLiteral("2024-12-31T23:59:59"), &g.Opzioni.SMSOraPrimo);
    g.TestiSms[8] = QByteArray(140, 's');
    g.ComDig.Numero4 = "0039021234567";
    g.ComDig.Eventi[17].CodiceUtente = "1234";
    g.ComDig.Eventi[17].Invia = 1;
    g.ComDig.SegIntervallo = 43200;
    g.IP = {255, 255, 255, 255};
    g.IP2 = {0, 0, 0, 0};
    g.Port = 65535;
    g.Port2 = 0;
    g.APN = "internet.example";
    g.Pwd = "p\xE0ss";
    g.SuperAttiva = true;
    return g;
}

void TestConfigFile::roundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("KIRO-A") << 21;
    QTest::newRow("KIRO-I") << 22;
    QTest::newRow("KIRO-G") << 19;
}

void TestConfigFile::roundTrip()
{
    QFETCH(int, type);
    Tag_Cliente c;
    c.SerialCli = 42;
    c.Nome = "Rossi \x80 & \"figli\"";
    c.TipoCentrale = quint8(type);
    c.CodiceCliente = "0007";
    c.DataUltModifica = 45291.0;   // 2023-12-31
    c.NotaPresente = true;
    c.Rel_firmware = "1.10";
    const Tag_GlobalBuffer g = fullImage(type);

    const QByteArray json = WriteConfigurationJson(c, g);
    Tag_Cliente c2;
    Tag_GlobalBuffer g2;
    QString error;
    QVERIFY2(ReadConfigurationJson(json, c2, g2, &error), qPrintable(error));
    QVERIFY(c2 == c);
    QVERIFY(g2 == g);
    QCOMPARE(WriteConfigurationJson(c2, g2), json);
}

void TestConfigFile::rejects_data()
{
    // A path into the document, the JSON value put there (or "DELETE"), and
    // the start of the expected message.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("out of range") << "image.Numeri.3.Uscite" << "300" << "image.Numeri[3].Uscite: 300 is out of range 0..255";
    QTest::newRow("negative byte") << "image.Ingressi.0.MaskTel" << "-1" << "image.Ingressi[0].MaskTel: -1 is out of range";
    QTest::newRow("fraction") << "image.Port" << "1.5" << "image.Port: 1.5 is not an integer";
    // Far outside any integer type: the number as the file writes it.
    QTest::newRow("huge port") << "image.Port" << "1e300" << "image.Port: 1e300 is out of range -2147483648..2147483647";
    QTest::newRow("huge negative") << "image.Port2" << "-1e300" << "image.Port2: -1e300 is out of range";
    QTest::newRow("beyond 64 bits") << "image.Super" << "1e19" << "image.Super: 1e19 is out of range";
    QTest::newRow("small fraction") << "image.Port" << "2.5e-7" << "image.Port: 2.5e-7 is not an integer";
    QTest::newRow("exponent of a byte") << "image.Numeri.3.Uscite" << "1e3" << "image.Numeri[3].Uscite: 1000 is out of range 0..255";
    QTest::newRow("wrong type") << "image.SuperAttiva" << "1" << "image.SuperAttiva: expected true or false";
    QTest::newRow("text as number") << "customer.Nome" << "5" << "customer.Nome: expected a text";
    QTest::newRow("missing key") << "image.Opzioni.Priorita" << "DELETE" << "image.Opzioni.Priorita: missing";
    QTest::newRow("unknown key") << "image.Opzioni.Extra" << "1" << "image.Opzioni.Extra: unknown key";
    QTest::newRow("short array") << "image.IP" << "[1,2,3]" << "image.IP: expected 4 elements, found 3";
    QTest::newRow("not 1252") << "image.APN" << "\"\\u4e2d\"" << "image.APN: the character U+4E2D";
    QTest::newRow("bad date") << "image.ComDig.SegDataPrimo" << "\"2024-02-30T00:00:00\"" << "image.ComDig.SegDataPrimo: \"2024-02-30T00:00:00\" is not a date-time";
    QTest::newRow("device type") << "customer.TipoCentrale" << "20" << "customer.TipoCentrale: 20 is not a device type";
    QTest::newRow("format") << "format" << "\"other\"" << "format: expected";
    QTest::newRow("top-level key") << "extra" << "1" << "extra: unknown key";
}

static QJsonValue setAt(QJsonValue node, QStringList path, const QJsonValue &value, bool remove)
{
    const QString key = path.takeFirst();
    if (node.isArray()) {
        QJsonArray a = node.toArray();
        const int i = key.toInt();
        a[i] = path.isEmpty() ? value : setAt(a[i], path, value, remove);
        return a;
    }
    QJsonObject o = node.toObject();
    if (path.isEmpty()) {
        if (remove)
            o.remove(key);
        else
            o[key] = value;
    } else {
        o[key] = setAt(o[key], path, value, remove);
    }
    return o;
}

// A KIRO-A configuration of defaults as a document, with the JSON value
// put at path ("DELETE": the key taken out).
static QJsonObject defaultsWith(const QString &path, const QString &value)
{
    Tag_Cliente c;
    Tag_GlobalBuffer g;
    ResetImage(g, 21, 45000.0);
    const QJsonObject root = QJsonDocument::fromJson(WriteConfigurationJson(c, g)).object();
    const bool remove = value == QStringLiteral("DELETE");
    const QJsonValue v = remove ? QJsonValue() : QJsonDocument::fromJson("[" + value.toUtf8() + "]").array().at(0);
    return setAt(root, path.split(QLatin1Char('.')), v, remove).toObject();
}

void TestConfigFile::rejects()
{
    QFETCH(QString, path);
    QFETCH(QString, value);
    QFETCH(QString, message);
    const QJsonObject root = defaultsWith(path, value);

    Tag_Cliente before;
    before.Nome = "untouched";
    Tag_GlobalBuffer image;
    image.Port = 77;
    Tag_Cliente customer = before;
    QString error;
    QVERIFY(!ReadConfigurationJson(QJsonDocument(root).toJson(), customer, image, &error));
    QVERIFY2(error.startsWith(message), qPrintable(error));
    QVERIFY(customer == before);
    QCOMPARE(image.Port, 77);
}

void TestConfigFile::cutsLongTexts()
{
    Tag_Cliente c;
    Tag_GlobalBuffer g;
    QJsonObject root = QJsonDocument::fromJson(WriteConfigurationJson(c, g)).object();
    root = setAt(root, {QStringLiteral("image"), QStringLiteral("Numeri"), QStringLiteral("0"), QStringLiteral("Numero")},
                 QStringLiteral("1234567890123456789012345"), false).toObject();
    QString error;
    QVERIFY2(ReadConfigurationJson(QJsonDocument(root).toJson(), c, g, &error), qPrintable(error));
    QCOMPARE(g.Numeri[0].Numero.bytes(), QByteArray("12345678901234567890"));
}

void TestConfigFile::writtenForTheUserOnly_data()
{
    QTest::addColumn<bool>("existed");   // a file of that name open to others was there
    QTest::newRow("new file") << false;
    QTest::newRow("over a file others could read") << true;
}

// A configuration file holds the GPRS password: only its user reads it.
void TestConfigFile::writtenForTheUserOnly()
{
    QFETCH(bool, existed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shop.json"));
    if (existed) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.setPermissions(old.permissions() | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    Tag_Cliente c;
    c.TipoCentrale = DeviceKiroG;
    Tag_GlobalBuffer g;
    g.Pwd = "gprsPw";
    QString error;
    QVERIFY2(WriteConfigurationFile(path, c, g, &error), qPrintable(error));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
    QVERIFY(QFileInfo(path).permissions() & QFileDevice::ReadOwner);
}

void TestConfigFile::notesNameEachCutAndFault_data()
{
    // A path into the document, the JSON value put there, the note expected
    // (empty: none) and the value read.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("read");
    QTest::newRow("customer code cut") << "customer.CodiceCliente" << "\"C-002\""
        << "customer.CodiceCliente: a text of 5 characters, cut to the 4 the field holds" << "C-00";
    QTest::newRow("phone number cut") << "image.Numeri.3.Numero" << "\"1234567890123456789012\""
        << "image.Numeri[3].Numero: a text of 22 characters, cut to the 20 the field holds" << "12345678901234567890";
    QTest::newRow("letter in a prefix kept and named") << "image.Opzioni.Prefisso" << "\"01x\""
        << "image.Opzioni.Prefisso: \"01x\": holds only digits" << "01x";
    QTest::newRow("input message out of range") << "image.Ingressi.1.Messaggio" << "9"
        << "image.Ingressi[1].Messaggio: 9: must be 0 to 7" << "9";
    QTest::newRow("a text that fits") << "customer.CodiceCliente" << "\"0012\"" << "" << "0012";
}

void TestConfigFile::notesNameEachCutAndFault()
{
    QFETCH(QString, path);
    QFETCH(QString, value);
    QFETCH(QString, note);
    const QJsonObject root = defaultsWith(path, value);
    Tag_Cliente c;
    Tag_GlobalBuffer g;
    QString error;
    QStringList notes, faults;
    QVERIFY2(ReadConfigurationJson(QJsonDocument(root).toJson(), c, g, &error, &notes, &faults), qPrintable(error));
    QCOMPARE(notes + faults, note.isEmpty() ? QStringList() : QStringList{note});
    const QJsonObject back = QJsonDocument::fromJson(WriteConfigurationJson(c, g)).object();
    QJsonValue v = back;
    for (const QString &key : path.split(QLatin1Char('.')))
        v = v.isArray() ? v.toArray().at(key.toInt()) : v.toObject().value(key);
    QTEST(v.isString() ? v.toString() : QString::number(v.toInteger()), "read");
}

void TestConfigFile::dateTimeText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch") << 0.0 << "1899-12-30T00:00:00";
    QTest::newRow("year end") << 45657.0 + 86399.0 / 86400 << "2024-12-31T23:59:59";
    QTest::newRow("leap day") << 45351.5 << "2024-02-29T12:00:00";
    QTest::newRow("rounds up to next day") << 45657.0 + 86399.6 / 86400 << "2025-01-01T00:00:00";
}

void TestConfigFile::dateTimeText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(DateTimeToText(value), text);
    TDateTime back = -1;
    QVERIFY(TextToDateTime(text, &back));
    QCOMPARE(DateTimeToText(back), text);
}

QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
