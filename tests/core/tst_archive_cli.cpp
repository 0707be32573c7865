// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-cli archive: import then export gives the same configuration; list,
// delete and the failures with their exit codes.

#include "archive_backend.h"
#include "archive_fixture.h"
#include "core/app/settings.h"
#include "core/model/archive.h"
#include "core/model/configfile.h"
#include "core/model/secret.h"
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
    void historyAndKeptVersions();
    void diff();
    void copyBetweenArchives();
    void passwordInAddress_data();
    void passwordInAddress();

private:
    CliResult cli(const QStringList &args);
    CliResult run(const QStringList &args);   // kiro-cli with exactly these arguments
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
    return run(QStringList{QStringLiteral("archive")} + args + QStringList{QStringLiteral("--archive"), m_where});
}

CliResult TestArchiveCli::run(const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path());   // settings and key file
    env.insert(QStringLiteral("KIRO_KEYRING"), QStringLiteral("0"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(m_program.path());
    p.start(cliProgram(), args);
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
    // It holds the GPRS password: its user's only.
    QCOMPARE(QFileInfo(outFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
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

void TestArchiveCli::historyAndKeptVersions()
{
    SetKeyringAllowed(false);
    SetSecretKeyFile(m_home.filePath(QStringLiteral("Kiro/archive.key")));
    Archive archive(m_where);
    Tag_Cliente c = makeCustomer(DeviceKiroG, "Versions", "7001");
    std::vector<std::unique_ptr<Tag_GlobalBuffer>> images;
    qint32 version = 0;
    for (int s = 1; s <= 3; ++s) {
        images.push_back(std::make_unique<Tag_GlobalBuffer>());
        ResetImage(*images.back(), DeviceKiroG, NowDateTime());
        fillImage(*images.back(), 40 + s);
        const SaveResult r = archive.SaveCustomer(c, *images.back(), QString(), [] { return true; }, version);
        QVERIFY2(r.ok(), qPrintable(r.message));
        version = r.version;
    }
    archive.close();
    const QString serial = QString::number(c.SerialCli);
    const CliResult history = cli({QStringLiteral("history"), serial});
    QVERIFY2(history.exitCode == 0, history.err.constData());
    const QJsonArray list = QJsonDocument::fromJson(history.out).array();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].toObject().value(QStringLiteral("version")).toInt(), 3);
    QCOMPARE(list[2].toObject().value(QStringLiteral("version")).toInt(), 1);
    for (const char *key : {"version", "saved", "machine", "user"})
        QVERIFY2(list[0].toObject().contains(QLatin1String(key)), key);

    const CliResult v2 = cli({QStringLiteral("export"), serial, QStringLiteral("--version"), QStringLiteral("2")});
    QVERIFY2(v2.exitCode == 0, v2.err.constData());
    Tag_Cliente back;
    auto backImg = std::make_unique<Tag_GlobalBuffer>();
    QString error;
    QVERIFY2(ReadConfigurationJson(v2.out, back, *backImg, &error), qPrintable(error + QString::fromUtf8(v2.out.left(200))));
    QCOMPARE(archivedDifferences(DeviceKiroG, *images[1], *backImg), QStringList());
    QCOMPARE(backImg->Pwd, images[1]->Pwd);

    const CliResult none = cli({QStringLiteral("export"), serial, QStringLiteral("--version"), QStringLiteral("9")});
    QCOMPARE(none.exitCode, 1);
    QVERIFY(none.err.contains("no kept version"));
    QCOMPARE(cli({QStringLiteral("history")}).exitCode, 2);
}

void TestArchiveCli::diff()
{
    Tag_Cliente c = makeCustomer(DeviceKiroI, "Diff", "7100");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    ResetImage(*img, DeviceKiroI, NowDateTime());
    fillImage(*img, 3);
    const QString a = writeConfig(c, *img, QStringLiteral("diff-a.json"));
    img->Numeri[3].Numero = "+39999";
    img->Uscite[1].TempoOn = 77;
    c.Comune = "Altrove";
    c.DataUltModifica += 3;   // bookkeeping: not a difference
    const QString b = writeConfig(c, *img, QStringLiteral("diff-b.json"));

    const CliResult same = run({QStringLiteral("diff"), a, a});
    QCOMPARE(same.exitCode, 0);
    QVERIFY(same.out.isEmpty());

    const CliResult differ = run({QStringLiteral("diff"), a, b});
    QCOMPARE(differ.exitCode, 1);
    const QStringList lines = QString::fromUtf8(differ.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.contains(QStringLiteral("Number (image.Numeri[3].Numero)\t\"+393003\"\t\"+39999\"")));
    QVERIFY(lines.contains(QStringLiteral("On time (s) (image.Uscite[1].TempoOn)\t52\t77")));
    QVERIFY(lines.contains(QStringLiteral("customer.Comune\t\"Citt\u00e0\"\t\"Altrove\"")));
    // A value holding a terminal sequence or a tab: shown escaped, the columns kept.
    c.Comune = "Alt\x1b[2J\trove";
    const QString hostile = writeConfig(c, *img, QStringLiteral("diff-c.json"));
    const CliResult escaped = run({QStringLiteral("diff"), b, hostile});
    QCOMPARE(escaped.exitCode, 1);
    QCOMPARE(escaped.out, QByteArray("customer.Comune\t\"Altrove\"\t\"Alt\\x1B[2J\\trove\"\n"));

    // The archive side: the customer as archived and its kept versions.
    const CliResult imported = cli({QStringLiteral("import"), QStringLiteral("-i"), a});
    QVERIFY2(imported.exitCode == 0, imported.err.constData());
    const QString serial = QString::fromLatin1(imported.out.trimmed());
    const QStringList where{QStringLiteral("--archive"), m_where};
    const QString exported = m_home.filePath(QStringLiteral("diff-exported.json"));
    QCOMPARE(cli({QStringLiteral("export"), serial, QStringLiteral("-o"), exported}).exitCode, 0);
    const CliResult asArchived = run(QStringList{QStringLiteral("diff"), QStringLiteral("archive:") + serial, exported} + where);
    QVERIFY2(asArchived.exitCode == 0, asArchived.out.constData());
    QCOMPARE(run(QStringList{QStringLiteral("diff"), QStringLiteral("archive:%1@1").arg(serial), b} + where).exitCode, 1);
    // A side that cannot be read is a data failure, as in every command.
    QCOMPARE(run(QStringList{QStringLiteral("diff"), QStringLiteral("archive:%1@5").arg(serial), a} + where).exitCode, 1);

    const CliResult missing = run({QStringLiteral("diff"), a, m_home.filePath(QStringLiteral("missing.json"))});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.out.isEmpty() && missing.err.contains("cannot read"), missing.err.constData());
}

void TestArchiveCli::copyBetweenArchives()
{
    // Whatever the earlier cases left in the test archive is copied to a
    // SQLite folder; on the PostgreSQL run it goes on from there into a
    // second PostgreSQL database, and each copy lists the same.
    const QByteArray listed = cli({QStringLiteral("list")}).out;
    QVERIFY(QJsonDocument::fromJson(listed).array().size() >= 3);
    QTemporaryDir folder;
    const CliResult copied = run({QStringLiteral("archive"), QStringLiteral("copy"), QStringLiteral("--from"), m_where,
                                  QStringLiteral("--to"), folder.path()});
    QVERIFY2(copied.exitCode == 0, copied.err.constData());
    QCOMPARE(copied.out.trimmed().toInt(), int(QJsonDocument::fromJson(listed).array().size()));
    QCOMPARE(run({QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--data"), folder.path()}).out, listed);

    // Into an archive that holds customers: refused, nothing changed.
    const CliResult again = run({QStringLiteral("archive"), QStringLiteral("copy"), QStringLiteral("--from"), m_where,
                                 QStringLiteral("--to"), folder.path()});
    QCOMPARE(again.exitCode, 1);
    QVERIFY(again.err.contains("empty"));

    if (m_backend.pg()) {
        const QString second = ArchiveBackend::urlOf(QStringLiteral("kiro_copy%1").arg(QCoreApplication::applicationPid()));
        {
            RawDb admin(ArchiveBackend::adminUrl());
            admin.exec(QStringLiteral("DROP DATABASE IF EXISTS kiro_copy%1").arg(QCoreApplication::applicationPid()));
            QVERIFY(admin.exec(QStringLiteral("CREATE DATABASE kiro_copy%1").arg(QCoreApplication::applicationPid())));
        }
        const CliResult back = run({QStringLiteral("archive"), QStringLiteral("copy"), QStringLiteral("--from"), folder.path(),
                                    QStringLiteral("--to"), second});
        QVERIFY2(back.exitCode == 0, back.err.constData());
        QCOMPARE(run({QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--archive"), second}).out, listed);
        // New customers in the copy get serials after the copied ones.
        Archive copy(second);
        Tag_Cliente c = makeCustomer(DeviceKiroA, "After the copy", "7900");
        auto img = std::make_unique<Tag_GlobalBuffer>();
        QVERIFY(copy.SaveCustomer(c, *img, QString(), [] { return false; }).ok());
        copy.close();
        RawDb admin(ArchiveBackend::adminUrl());
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS kiro_copy%1 WITH (FORCE)").arg(QCoreApplication::applicationPid()));
    }
}

void TestArchiveCli::passwordInAddress_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("warned");
    // A server that is not there: the warning comes before the connection fails.
    const QString nowhere = QStringLiteral("@/kiro?host=%1").arg(m_home.filePath(QStringLiteral("no-server")));
    QTest::newRow("user:password@") << QStringList{QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--archive"),
                                                   QStringLiteral("postgresql://kiro:Secret77") + nowhere}
                                    << true;
    QTest::newRow("password parameter") << QStringList{QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--archive"),
                                                       QStringLiteral("postgresql://kiro") + nowhere + QStringLiteral("&password=Secret77")}
                                        << true;
    QTest::newRow("copy from such an address")
        << QStringList{QStringLiteral("archive"), QStringLiteral("copy"), QStringLiteral("--from"),
                       QStringLiteral("postgresql://kiro:Secret77") + nowhere, QStringLiteral("--to"), m_home.filePath(QStringLiteral("copy"))}
        << true;
    QTest::newRow("no password") << QStringList{QStringLiteral("archive"), QStringLiteral("list"), QStringLiteral("--archive"),
                                                QStringLiteral("postgresql://kiro") + nowhere}
                                 << false;
}

// A password written in the archive's address on the command line is used,
// and draws a warning: every user of the computer sees it in the process list.
void TestArchiveCli::passwordInAddress()
{
    QFETCH(QStringList, args);
    QFETCH(bool, warned);
    const CliResult r = run(args);
    QCOMPARE(r.exitCode, 1);   // no server there
    QCOMPARE(r.err.contains("list of processes"), warned);
    if (warned)
        QVERIFY2(r.err.contains(".pgpass") && r.err.contains("PGPASSWORD") && r.err.contains("keyring"), r.err.constData());
    QVERIFY2(!r.err.contains("Secret77"), r.err.constData());
}

QTEST_GUILESS_MAIN(TestArchiveCli)
#include "tst_archive_cli.moc"
