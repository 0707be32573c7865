// kiro-cli archive: import then export gives the same configuration; list,
// delete and the failures with their exit codes.

#include "archive_backend.h"
#include "archive_fixture.h"
#include "core/app/settings.h"
#include "core/model/configfile.h"
#include "core/model/image.h"
#include "testpaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

using namespace kiro;
using namespace kiro::test;

namespace {

struct CliResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class TestArchiveCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { m_backend.dropAll(); }
    void importThenExport_data();
    void importThenExport();
    void listAndDelete();
    void failures();

private:
    CliResult cli(const QStringList &args);
    QString writeConfig(const Tag_Cliente &c, const Tag_GlobalBuffer &img, const QString &name);

    ProgramFolder m_program;
    QTemporaryDir m_home;
    QTemporaryDir m_data;
    ArchiveBackend m_backend;
    QString m_where;   // the data folder or the PostgreSQL URL
};

void TestArchiveCli::initTestCase()
{
    QString why;
    if (!m_backend.available(&why))
        QSKIP(qPrintable(why));
    m_where = m_backend.fresh(m_data.path());
    QVERIFY(!m_where.isEmpty());
    m_program.load();
}

CliResult TestArchiveCli::cli(const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path());   // settings and key file
    env.insert(QStringLiteral("KIRO_KEYRING"), QStringLiteral("0"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(m_program.path());
    p.start(cliProgram(), QStringList{QStringLiteral("archive")} + args + QStringList{QStringLiteral("--archive"), m_where});
    CliResult r;
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString TestArchiveCli::writeConfig(const Tag_Cliente &c, const Tag_GlobalBuffer &img, const QString &name)
{
    const QString path = m_home.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(WriteConfigurationJson(c, img));
    return path;
}

void TestArchiveCli::importThenExport_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("KIRO-A") << int(DeviceKiroA);
    QTest::newRow("KIRO-I") << int(DeviceKiroI);
    QTest::newRow("KIRO-G") << int(DeviceKiroG);
}

void TestArchiveCli::importThenExport()
{
    QFETCH(int, type);
    Tag_Cliente c = makeCustomer(type, "Import \xe8 " + QByteArray::number(type), QByteArray::number(1000 + type));
    auto img = std::make_unique<Tag_GlobalBuffer>();
    ResetImage(*img, type, NowDateTime());
    fillImage(*img, type);
    // Whole seconds: the file keeps date-times to the second.
    img->Opzioni.SMSOraPrimo = 0.5;
    img->ComDig.SegOraPrimo = 0.25;
    const QString file = writeConfig(c, *img, QStringLiteral("in-%1.json").arg(type));
    QVERIFY(!file.isEmpty());

    const CliResult imported = cli({QStringLiteral("import"), QStringLiteral("-i"), file});
    QVERIFY2(imported.exitCode == 0, imported.err.constData());
    bool ok = false;
    const int serial = imported.out.trimmed().toInt(&ok);
    QVERIFY(ok && serial > 0);

    const QString outFile = m_home.filePath(QStringLiteral("out-%1.json").arg(type));
    const CliResult exported = cli({QStringLiteral("export"), QString::number(serial), QStringLiteral("-o"), outFile});
    QVERIFY2(exported.exitCode == 0, exported.err.constData());
    QVERIFY(exported.out.isEmpty());
    QFile f(outFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    Tag_Cliente back;
    auto backImg = std::make_unique<Tag_GlobalBuffer>();
    QString error;
    QVERIFY2(ReadConfigurationJson(f.readAll(), back, *backImg, &error), qPrintable(error));
    QCOMPARE(archivedDifferences(type, *img, *backImg), QStringList());
    QCOMPARE(back.SerialCli, serial);
    back.SerialCli = 0;
    back.DataUltModifica = c.DataUltModifica;
    QCOMPARE(back, c);

    // The same on stdout.
    const CliResult toStdout = cli({QStringLiteral("export"), QString::number(serial)});
    QCOMPARE(toStdout.exitCode, 0);
    QVERIFY(ReadConfigurationJson(toStdout.out, back, *backImg, &error));
}

void TestArchiveCli::listAndDelete()
{
    const CliResult listed = cli({QStringLiteral("list")});
    QCOMPARE(listed.exitCode, 0);
    const QJsonArray list = QJsonDocument::fromJson(listed.out).array();
    QVERIFY(list.size() >= 3);
    QStringList names;
    for (const QJsonValue &v : list)
        names << v.toObject().value(QStringLiteral("Nome")).toString();
    QStringList sorted = names;
    sorted.sort();
    QCOMPARE(names, sorted);
    const QJsonObject first = list.first().toObject();
    for (const char *key : {"SerialCli", "Nome", "CodiceCliente", "TipoCentrale", "Comune", "Rel_firmware"})
        QVERIFY2(first.contains(QLatin1String(key)), key);

    const QString serial = QString::number(first.value(QStringLiteral("SerialCli")).toInt());
    QCOMPARE(cli({QStringLiteral("delete"), serial}).exitCode, 0);
    const CliResult again = cli({QStringLiteral("delete"), serial});
    QCOMPARE(again.exitCode, 1);
    QVERIFY(!again.err.isEmpty());
    QCOMPARE(cli({QStringLiteral("export"), serial}).exitCode, 1);
    QCOMPARE(QJsonDocument::fromJson(cli({QStringLiteral("list")}).out).array().size(), list.size() - 1);
}

void TestArchiveCli::failures()
{
    QCOMPARE(cli({}).exitCode, 2);
    QCOMPARE(cli({QStringLiteral("shred")}).exitCode, 2);
    QCOMPARE(cli({QStringLiteral("export")}).exitCode, 2);
    QCOMPARE(cli({QStringLiteral("export"), QStringLiteral("abc")}).exitCode, 2);
    QCOMPARE(cli({QStringLiteral("import")}).exitCode, 2);

    const CliResult missing = cli({QStringLiteral("import"), QStringLiteral("-i"), m_home.filePath(QStringLiteral("nope.json"))});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.out.isEmpty());

    // The same name twice: the second import is refused and changes nothing.
    Tag_Cliente c = makeCustomer(DeviceKiroA, "Twice", "4321");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    ResetImage(*img, DeviceKiroA, NowDateTime());
    const QString file = writeConfig(c, *img, QStringLiteral("twice.json"));
    QCOMPARE(cli({QStringLiteral("import"), QStringLiteral("-i"), file}).exitCode, 0);
    const int before = QJsonDocument::fromJson(cli({QStringLiteral("list")}).out).array().size();
    const CliResult second = cli({QStringLiteral("import"), QStringLiteral("-i"), file});
    QCOMPARE(second.exitCode, 1);
    QVERIFY(second.err.contains("Twice"));
    QCOMPARE(QJsonDocument::fromJson(cli({QStringLiteral("list")}).out).array().size(), before);

    // A file that is not a configuration.
    QFile bad(m_home.filePath(QStringLiteral("bad.json")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("{\"format\": \"kiro-configuration\"}");
    bad.close();
    QCOMPARE(cli({QStringLiteral("import"), QStringLiteral("-i"), bad.fileName()}).exitCode, 1);
}

QTEST_GUILESS_MAIN(TestArchiveCli)
#include "tst_archive_cli.moc"
