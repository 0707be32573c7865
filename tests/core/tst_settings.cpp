// Settings with their defaults and load rules, the string, path and bit
// helpers, firmware comparisons, the branding file and the start-up check.

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/app/settingsfile.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QtTest>

using namespace kiro;

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(content);
}

// Loads the settings of a scratch program folder from its isolated file.
void loadFrom(const test::ProgramFolder &pf, const QStringList &uiLanguages = {})
{
    QSettings store(pf.settingsFile(), QSettings::IniFormat);
    LoadSettings(store, pf.path(), uiLanguages);
}

QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        out << QString::fromLatin1(line);
    }
    return out;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void emptyStoreGivesDefaults();
    void loadRules_data();
    void loadRules();
    void language_data();
    void language();
    void savedGroupsReadBack();
    void refusedSettingsFile_data();
    void refusedSettingsFile();

    void firmwareAtLeast_data();
    void firmwareAtLeast();
    void firmwareFamily_data();
    void firmwareFamily();

    void joinPath_data();
    void joinPath();
    void stringHelpers();
    void bitHelpers();

    void branding_data();
    void branding();

    void startupCheckWithMarker();
    void startupCheckWithoutMarker();
    void startupCheckBadMessageFile_data();
    void startupCheckBadMessageFile();
    void startupCheckUnpacksPack();
};

void TestSettings::emptyStoreGivesDefaults()
{
    test::ProgramFolder pf;
    loadFrom(pf);
    QCOMPARE(Settings.LocalPort, 1);
    QCOMPARE(Settings.LocalPortName, QString());
    QCOMPARE(Settings.PauseLocal, 50);
    QCOMPARE(Settings.Language, QStringLiteral("English"));
    QCOMPARE(Settings.HelpDefault, QStringLiteral("English"));
    QCOMPARE(QDir::cleanPath(Settings.DataPath), QDir::cleanPath(pf.path() + QStringLiteral("/Data")));
    QCOMPARE(Settings.TipoCentrale, 21);
    QCOMPARE(Settings.TimeOut, 100);
    QCOMPARE(Settings.Firmware, QStringLiteral("1.00"));
    QVERIFY(Settings.Show1);
    QVERIFY(Settings.Show2);
    QCOMPARE(Settings.Show3, -1);
    QCOMPARE(QDir::cleanPath(Folder.Language), QDir::cleanPath(pf.path() + QStringLiteral("/LANGUAGE")));
    QVERIFY(Folder.Language.endsWith(QDir::separator()));
    QCOMPARE(QDir::cleanPath(Folder.ProductData), QDir::cleanPath(pf.path() + QStringLiteral("/Data/KIRO")));
    QCOMPARE(PortInUse, DefaultPortName(1));
}

void TestSettings::loadRules_data()
{
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("dataPath");
    QTest::addColumn<QString>("expectedFirmware");
    QTest::addColumn<QString>("expectedDataPath");   // empty: <program>/Data

    QTest::newRow("KIRO-I forces 1.00") << 22 << "2.10" << ".\\DATA" << "1.00" << "";
    QTest::newRow("KIRO-A keeps its release") << 21 << "1.10" << ".\\DATA" << "1.10" << "";
    QTest::newRow("KIRO-G keeps its release") << 19 << "2.10" << ".\\DATA" << "2.10" << "";
    QTest::newRow("firmware cut to 16") << 21 << "1.10-abcdefghijklmnop" << ".\\DATA" << "1.10-abcdefghijk" << "";
    QTest::newRow("own data path kept") << 21 << "1.00" << "/srv/kiro" << "1.00" << "/srv/kiro";
    QTest::newRow("default spelled otherwise is kept") << 21 << "1.00" << ".\\Data" << "1.00" << ".\\Data";
}

void TestSettings::loadRules()
{
    QFETCH(int, tipo);
    QFETCH(QString, firmware);
    QFETCH(QString, dataPath);
    QFETCH(QString, expectedFirmware);
    QFETCH(QString, expectedDataPath);
    test::ProgramFolder pf;
    {
        QSettings s(pf.settingsFile(), QSettings::IniFormat);
        s.setValue(QStringLiteral("Miscellaneous/TipoCentrale"), tipo);
        s.setValue(QStringLiteral("Miscellaneous/Firmware"), firmware);
        s.setValue(QStringLiteral("Miscellaneous/DataPath"), dataPath);
    }
    loadFrom(pf);
    QCOMPARE(Settings.TipoCentrale, tipo);
    QCOMPARE(Settings.Firmware, expectedFirmware);
    if (expectedDataPath.isEmpty())
        QCOMPARE(QDir::cleanPath(Settings.DataPath), QDir::cleanPath(pf.path() + QStringLiteral("/Data")));
    else
        QCOMPARE(Settings.DataPath, expectedDataPath);
}

void TestSettings::language_data()
{
    QTest::addColumn<QVariant>("stored");          // invalid: no "Language" value
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<QString>("packName");          // a "<name>.CMP" to drop in LANGUAGE
    QTest::addColumn<QString>("expected");

    const QVariant absent;
    QTest::newRow("absent, English system") << absent << QStringList{"en-GB"} << "" << "English";
    QTest::newRow("absent, Italian system") << absent << QStringList{"it-IT"} << "" << "Italiano";
    QTest::newRow("absent, system language without folder") << absent << QStringList{"de-DE"} << "" << "English";
    QTest::newRow("absent, no system language") << absent << QStringList{} << "" << "English";
    QTest::newRow("empty, Italian system") << QVariant(QString()) << QStringList{"it-IT"} << "" << "Italiano";
    QTest::newRow("blanks, Italian system") << QVariant(QStringLiteral("   ")) << QStringList{"it-IT"} << "" << "Italiano";
    QTest::newRow("stored Italiano") << QVariant(QStringLiteral("Italiano")) << QStringList{"en-US"} << "" << "Italiano";
    QTest::newRow("stored name without folder") << QVariant(QStringLiteral("Klingon")) << QStringList{"it-IT"} << "" << "English";
    QTest::newRow("stored name with a pack only") << QVariant(QStringLiteral("Deutsch")) << QStringList{} << "Deutsch" << "Deutsch";
}

void TestSettings::language()
{
    QFETCH(QVariant, stored);
    QFETCH(QStringList, uiLanguages);
    QFETCH(QString, packName);
    QFETCH(QString, expected);
    test::ProgramFolder pf;
    if (stored.isValid()) {
        QSettings s(pf.settingsFile(), QSettings::IniFormat);
        s.setValue(QStringLiteral("Miscellaneous/Language"), stored);
    }
    if (!packName.isEmpty())
        writeFile(pf.path() + QStringLiteral("/LANGUAGE/") + packName + QStringLiteral(".CMP"),
                  "BOF ->" + packName.toLatin1() + ".ln3\r\n00001=x\r\n");
    loadFrom(pf, uiLanguages);
    QCOMPARE(Settings.Language, expected);
}

void TestSettings::savedGroupsReadBack()
{
    test::ProgramFolder pf;
    loadFrom(pf);
    Settings.LocalPort = 3;
    Settings.LocalPortName = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
    Settings.Language = QStringLiteral("Italiano");
    Settings.TipoCentrale = 19;
    Settings.Firmware = QStringLiteral("2.10");
    Settings.TimeOut = 250;
    Settings.Show1 = false;
    Settings.Show3 = 123;
    Settings.InstallerName = QStringLiteral("Anna Rossi, Impianti & Sicurezza");
    for (int group : {0, 2, 3, 4, 5})
        SaveSettings(group);

    Settings = SettingsValues{};
    loadFrom(pf);
    QCOMPARE(Settings.LocalPort, 3);
    QCOMPARE(Settings.LocalPortName, QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"));
    QCOMPARE(SavedPortName(Settings), Settings.LocalPortName);
    QCOMPARE(PortInUse, Settings.LocalPortName);
    QCOMPARE(Settings.Language, QStringLiteral("Italiano"));
    QCOMPARE(Settings.TipoCentrale, 19);
    QCOMPARE(Settings.Firmware, QStringLiteral("2.10"));
    QCOMPARE(Settings.TimeOut, 250);
    QVERIFY(!Settings.Show1);
    QVERIFY(Settings.Show2);
    QCOMPARE(Settings.Show3, 123);
    QCOMPARE(Settings.InstallerName, QStringLiteral("Anna Rossi, Impianti & Sicurezza"));

    // An empty port name stands for the port number.
    Settings.LocalPortName.clear();
    SaveSettings(3);
    loadFrom(pf);
    QCOMPARE(SavedPortName(Settings), DefaultPortName(3));
}

void TestSettings::refusedSettingsFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("reason");
    QTest::newRow("at the limit") << "limit" << false << QString();
    QTest::newRow("one byte over") << "oversized" << true << "larger than 64 KiB";
    QTest::newRow("endless device") << "/dev/zero" << true << "not a regular file";
    QTest::newRow("link to a device") << "link" << true << "not a regular file";
    QTest::newRow("pipe") << "fifo" << true << "not a regular file";
    QTest::newRow("folder") << "folder" << true << "not a regular file";
}

void TestSettings::refusedSettingsFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, refused);
    QFETCH(QString, reason);
    test::ProgramFolder pf;
    // A file that would give KIRO-G, padded with a comment line to the size wanted.
    const QByteArray values = "[Miscellaneous]\nTipoCentrale=19\n;";
    const auto padded = [&](qint64 size) { return values + QByteArray(size - values.size() - 1, 'x') + '\n'; };
    QString path = pf.settingsFile();
    if (kind == QLatin1String("limit") || kind == QLatin1String("oversized")) {
        writeFile(path, padded(64 * 1024 + (kind == QLatin1String("oversized") ? 1 : 0)));
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("fifo")) {
        QVERIFY(QProcess::execute(QStringLiteral("mkfifo"), {path}) == 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        path = kind;
    }
    const auto sizeOf = [&] { return QFileInfo(path).size(); };
    const qint64 before = sizeOf();
    SetSettingsFile(path);
    Settings = SettingsValues{};
    LoadSettings(pf.path());   // must neither hang nor fill the memory
    QCOMPARE(!SettingsFileProblem().isEmpty(), refused);
    if (!refused) {
        QCOMPARE(Settings.TipoCentrale, 19);
        return;
    }
    QVERIFY2(SettingsFileProblem().contains(reason), qPrintable(SettingsFileProblem()));
    QVERIFY(SettingsFileProblem().contains(QDir::toNativeSeparators(path)));
    // The defaults, and nothing written over the file.
    QCOMPARE(Settings.TipoCentrale, 21);
    QCOMPARE(Settings.Language, QStringLiteral("English"));
    QCOMPARE(QDir::cleanPath(Settings.DataPath), QDir::cleanPath(pf.path() + QStringLiteral("/Data")));
    Settings.TipoCentrale = 22;
    SaveSettings(4);
    QCOMPARE(sizeOf(), before);
    QVERIFY(!SettingsFileProblem().isEmpty());
}

void TestSettings::firmwareAtLeast_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<double>("x");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1.00 >= 1.00") << "1.00" << 1.00 << true;
    QTest::newRow("1.09 >= 1.10") << "1.09" << 1.10 << false;
    QTest::newRow("1.10 >= 1.10") << "1.10" << 1.10 << true;
    QTest::newRow("1.19 >= 1.19") << "1.19" << 1.19 << true;
    QTest::newRow("1.19 >= 2.10") << "1.19" << 2.10 << false;
    QTest::newRow("2.10 >= 2.10") << "2.10" << 2.10 << true;
    QTest::newRow("1.1 >= 1.10") << "1.1" << 1.10 << true;
    QTest::newRow("blanks around") << " 1.10 " << 1.10 << true;
    QTest::newRow("not a number") << "abc" << 1.00 << false;
    QTest::newRow("empty") << "" << 1.00 << false;
}

void TestSettings::firmwareAtLeast()
{
    QFETCH(QString, release);
    QFETCH(double, x);
    QFETCH(bool, expected);
    QCOMPARE(FirmwareAtLeast(release, x), expected);
}

void TestSettings::firmwareFamily_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<int>("family");
    QTest::newRow("0.99") << "0.99" << 0;
    QTest::newRow("1.00") << "1.00" << 10;
    QTest::newRow("1.09") << "1.09" << 10;
    QTest::newRow("1.10") << "1.10" << 11;
    QTest::newRow("1.19") << "1.19" << 11;
    QTest::newRow("1.20") << "1.20" << 0;
    QTest::newRow("2.10") << "2.10" << 0;
    QTest::newRow("garbage") << "x.yz" << 0;
}

void TestSettings::firmwareFamily()
{
    QFETCH(QString, release);
    QFETCH(int, family);
    QCOMPARE(FirmwareFamily(release), family);
}

void TestSettings::joinPath_data()
{
    const QString s = QString(QDir::separator());
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no separator") << "a" << "b" << QString("a" + s + "b");
    QTest::newRow("left has one") << "a/" << "b" << "a/b";
    QTest::newRow("right has one") << "a" << "/b" << "a/b";
    QTest::newRow("both keep theirs") << "a/" << "/b" << "a//b";
    QTest::newRow("backslash counts") << "a\\" << "b" << "a\\b";
    QTest::newRow("backslash on the right") << "a" << "\\b" << "a\\b";
    QTest::newRow("empty left") << "" << "b" << QString(s + "b");
}

void TestSettings::joinPath()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, expected);
    QCOMPARE(JoinPath(a, b), expected);
}

void TestSettings::stringHelpers()
{
    QCOMPARE(PadLeft(QStringLiteral("7"), 5, QLatin1Char('0')), QStringLiteral("00007"));
    QCOMPARE(PadLeft(QStringLiteral("123456"), 5, QLatin1Char('0')), QStringLiteral("123456"));
    QCOMPARE(PadRight(QStringLiteral("ab"), 4, QLatin1Char(' ')), QStringLiteral("ab  "));
    QCOMPARE(PadRight(QStringLiteral("abcd"), 2, QLatin1Char(' ')), QStringLiteral("abcd"));
    QCOMPARE(TrimBlanks(QStringLiteral("  a b  ")), QStringLiteral("a b"));
    QCOMPARE(TrimBlanks(QStringLiteral("     ")), QString());
    QCOMPARE(TrimBlanks(QStringLiteral("\ta\t ")), QStringLiteral("\ta\t"));   // only blanks go
    QCOMPARE(StripMenuChars(QStringLiteral("&Language...")), QStringLiteral("Language"));
    QCOMPARE(StripMenuChars(QStringLiteral("Serial &port")), QStringLiteral("Serial port"));
    QCOMPARE(LastPos(QStringLiteral("a.b.c"), QLatin1Char('.')), 4);
    QCOMPARE(LastPos(QStringLiteral(".abc"), QLatin1Char('.')), 1);
    QCOMPARE(LastPos(QStringLiteral("abc"), QLatin1Char('.')), 0);
    QCOMPARE(LastPos(QString(), QLatin1Char('.')), 0);
}

void TestSettings::bitHelpers()
{
    QCOMPARE(SetBit<quint8>(0, 3, true), quint8(0x08));
    QCOMPARE(SetBit<quint8>(0xFF, 0, false), quint8(0xFE));
    QCOMPARE(SetBit<quint8>(0x80, 7, true), quint8(0x80));
    QCOMPARE(SetBit<int>(0, 20, true), 1 << 20);
    QCOMPARE(ClearBit<quint8>(0xFF, 7), quint8(0x7F));
    QCOMPARE(ClearBit<quint8>(0x00, 2), quint8(0x00));
    QVERIFY(TestBit<quint8>(0x80, 7));
    QVERIFY(!TestBit<quint8>(0x80, 6));
    QVERIFY(TestBit<quint8>(0x01, 0));
    QVERIFY(TestBit<int>(1 << 20, 20));
}

void TestSettings::branding_data()
{
    QTest::addColumn<QByteArray>("body");           // the [Personal] lines, without Password
    QTest::addColumn<QString>("password");          // "ok": the right check value; "" none
    QTest::addColumn<bool>("accepted");

    const QByteArray body = "Logo=Alfa Sicurezza\r\nLogoSoft=AS\r\nAddressWeb=www.example.com\r\n"
                            "Modem=GX-20\r\nFirm=Alfa Sicurezza, Torino\r\nKIRO=AS-GSM\r\n"
                            "CP4=Centrale 4\r\nVX8=Centrale VX\r\nCPR8=Not in the check\r\n";
    QTest::newRow("valid") << body << "ok" << true;
    QTest::newRow("valid, keys in other case, 8-bit text")
        << QByteArray("logo=Societ\xe0 \xc8sempio\r\nkiro=AS-GSM\r\nfirm=Alfa\r\n") << "ok" << true;
    QTest::newRow("wrong password") << body << "wrong" << false;
    QTest::newRow("negative password") << body << "-1" << false;
    QTest::newRow("password not a number") << body << "abc" << false;
    QTest::newRow("no password") << body << "" << false;
}

void TestSettings::branding()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    test::ProgramFolder pf;

    // The check value of what the file holds, computed as the program does.
    QByteArray file = "[Other]\r\nKIRO=not this one\r\n[Personal]\r\n" + body;
    writeFile(pf.path() + QStringLiteral("/PERSONAL.INI"), file);
    LoadBranding(pf.path());   // rejected (no password yet): built-in names
    std::array<QString, 53> names;
    QString logo, firm = QStringLiteral("Velmora Security srl"), modem = Branding.Modem;
    for (const QByteArray &line : body.split('\n')) {
        const QByteArray l = line.trimmed();
        const qsizetype eq = l.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = l.left(eq).toUpper();
        const QString value = QString::fromLatin1(l.mid(eq + 1));
        if (key == "LOGO")
            logo = value;
        else if (key == "FIRM")
            firm = value;
        else if (key == "MODEM")
            modem = value;
        else if (key == "KIRO")
            names[21] = names[22] = value;
        else {
            for (int row = 0; row < 53; ++row) {
                if (BrandingKeyForRow(row).toLatin1() == key)
                    names[size_t(row)] = value;
            }
        }
    }
    const int check = BrandingCheckValue(names, logo, firm, modem);
    QVERIFY(check >= 0 && check <= 255);
    if (password == QLatin1String("ok"))
        file += "Password=" + QByteArray::number(check) + "\r\n";
    else if (password == QLatin1String("wrong"))
        file += "Password=" + QByteArray::number((check + 1) % 256) + "\r\n";
    else if (!password.isEmpty())
        file += "Password=" + password.toLatin1() + "\r\n";
    writeFile(pf.path() + QStringLiteral("/PERSONAL.INI"), file);

    LoadBranding(pf.path());
    QCOMPARE(ProductNames[19], QStringLiteral("KIRO-G"));
    if (accepted) {
        QCOMPARE(ProductNames[21], names[21]);
        QCOMPARE(ProductNames[22], names[22]);
        QCOMPARE(ProductNames[0], names[0]);
        QCOMPARE(Branding.Logo, logo);
        QCOMPARE(Branding.Firm, firm);
    } else {
        QCOMPARE(ProductNames[21], QStringLiteral("KIRO-A"));
        QCOMPARE(ProductNames[22], QStringLiteral("KIRO-I"));
        QCOMPARE(Branding.Logo, QString());
        QCOMPARE(Branding.Firm, QStringLiteral("Velmora Security srl"));
    }

    // No file at all: the built-in names.
    QFile::remove(pf.path() + QStringLiteral("/PERSONAL.INI"));
    LoadBranding(pf.path());
    QCOMPARE(ProductNames[21], QStringLiteral("KIRO-A"));
    QCOMPARE(ProductNames[22], QStringLiteral("KIRO-I"));
    QCOMPARE(ProductNames[19], QStringLiteral("KIRO-G"));
}

void TestSettings::startupCheckWithMarker()
{
    test::ProgramFolder pf(true);
    loadFrom(pf);
    QString message = QStringLiteral("untouched");
    QVERIFY(StartupCheck(Settings.Language, &message));
}

void TestSettings::startupCheckWithoutMarker()
{
    test::ProgramFolder pf(false);
    loadFrom(pf);
    for (const QString &language : {QStringLiteral("English"), QStringLiteral("Italiano")}) {
        const QStringList lines = fileLines(Folder.Language + language + QLatin1Char('/') + language + QStringLiteral(".500"));
        QVERIFY(lines.size() >= 6);
        QVERIFY(!lines[4].isEmpty());
        QString message;
        QVERIFY(!StartupCheck(language, &message));
        QCOMPARE(message, lines[4] + QLatin1Char('\n') + lines[5] + QLatin1Char('\n') + ApplicationTitle());
    }
}

void TestSettings::startupCheckBadMessageFile_data()
{
    QTest::addColumn<QByteArray>("content");   // null: no file
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("five lines") << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n");
    QTest::newRow("empty") << QByteArray("");
}

void TestSettings::startupCheckBadMessageFile()
{
    QFETCH(QByteArray, content);
    test::ProgramFolder pf(false);
    loadFrom(pf);
    const QString path = Folder.Language + QStringLiteral("English/English.500");
    QFile::remove(path);
    if (!content.isNull())
        writeFile(path, content);
    QString message;
    QVERIFY(!StartupCheck(QStringLiteral("English"), &message));
    QVERIFY2(message.contains(QStringLiteral("English.500")), qPrintable(message));
}

void TestSettings::startupCheckUnpacksPack()
{
    test::ProgramFolder pf(true);
    loadFrom(pf);
    const QString pack = Folder.Language + QStringLiteral("Deutsch.CMP");
    writeFile(pack, "BOF ->Deutsch.ln3\r\n00001=Datei\r\nBOF ->Deutsch.500\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n");
    QString message;
    QVERIFY(StartupCheck(QStringLiteral("Deutsch"), &message));
    QVERIFY(!QFileInfo::exists(pack));
    QVERIFY(QFileInfo::exists(Folder.Language + QStringLiteral("Deutsch/Deutsch.ln3")));
    QVERIFY(QFileInfo::exists(Folder.Language + QStringLiteral("Deutsch/Deutsch.500")));

    // A pack of another language is left alone.
    const QString other = Folder.Language + QStringLiteral("Francais.CMP");
    writeFile(other, "BOF ->Francais.ln3\r\n00001=Fichier\r\n");
    QVERIFY(StartupCheck(QStringLiteral("English"), &message));
    QVERIFY(QFileInfo::exists(other));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
