// The office key of an archive's passwords, used as installers use it with
// kiro-cli: two installers (two home folders with key files, no keyring)
// share the office archive once one has created the key and the other has
// unlocked it; a third without the passphrase gets no password and no file;
// a wrong passphrase is refused; the stored archive holds no password in
// clear; changing the passphrase keeps every password readable; a copy
// between archives keeps them readable for an installer who unlocked both;
// the SQLite archive is made readable by its user only. The cases run in
// order on one archive (SQLite, or PostgreSQL with
// KIRO_ARCHIVE_BACKEND=postgresql). Beside them: the addresses of an office
// server (TLS and service options, never a password shown), and a
// pg_service.conf entry reaching the server; the passphrase typed on a
// real pseudo-terminal, never echoed.

#include "archive_backend.h"
#include "archive_fixture.h"
#include "core/model/archive.h"
#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/model/secret.h"
#include "testpaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#endif

using namespace kiro;
using namespace kiro::test;

namespace {

struct CliResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

const QByteArray Passphrase = "office lamp 42 green";
const QByteArray NewPassphrase = "brighter lamp 43 blue";

// One installer: a home folder of their own (settings and key files).
struct Installer {
    QTemporaryDir home;
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestArchiveKey : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void ownPasswordsMoveToTheOfficeKey();
    void refusals_data();
    void refusals();
    void secondInstallerUnlocks();
    void thirdWithoutThePassphrase();
    void noPasswordInClear();
    void changingThePassphrase();
    void copyKeepsPasswords();
    void lockedLoadInProcess();
    void sqliteArchiveForItsUserOnly();
    void serverAddresses_data();
    void serverAddresses();
    void serviceFileEntry();
    void passphraseTypedOnTheTerminal_data();
    void passphraseTypedOnTheTerminal();

private:
    // kiro-cli as one installer; passphrase: KIRO_ARCHIVE_PASSPHRASE (none
    // when null), fresh: KIRO_ARCHIVE_NEW_PASSPHRASE. No terminal is open to
    // it, so a missing passphrase cannot be typed.
    CliResult run(const Installer &who, const QStringList &args, const QByteArray &passphrase = {},
                  const QByteArray &fresh = {});
    // kiro-cli archive ARGS --archive <the office archive>
    CliResult office(const Installer &who, const QStringList &args, const QByteArray &passphrase = {},
                     const QByteArray &fresh = {});
    qint32 importCustomer(const Installer &who, const QString &where, const QByteArray &name, const QByteArray &password);
    // The exported password of a customer, or the failure.
    CliResult exportPassword(const Installer &who, const QString &where, qint32 serial, QByteArray *password);
    QString freshArchive(const QString &name);

    ProgramFolder m_program;
    QTemporaryDir m_data;
    QTemporaryDir m_scratch;
    ArchiveBackend m_backend;
    QString m_where;
    Installer m_a, m_b, m_c;
    qint32 m_alpha = 0, m_beta = 0;
    QStringList m_extraDatabases;
};

void TestArchiveKey::initTestCase()
{
    QString why;
    if (!m_backend.available(&why))
        QSKIP(qPrintable(why));
    m_where = m_backend.fresh(m_data.filePath(QStringLiteral("Office")));
    QVERIFY(!m_where.isEmpty());
    m_program.load();
    SetLowPassphraseCostForTests(true);
    SetKeyringAllowed(false);
}

void TestArchiveKey::cleanupTestCase()
{
    for (const QString &db : std::as_const(m_extraDatabases)) {
        RawDb admin(ArchiveBackend::adminUrl());
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db));
    }
    m_backend.dropAll();
}

CliResult TestArchiveKey::run(const Installer &who, const QStringList &args, const QByteArray &passphrase,
                              const QByteArray &fresh)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), who.home.path());
    env.insert(QStringLiteral("HOME"), who.home.path());
    env.insert(QStringLiteral("KIRO_KEYRING"), QStringLiteral("0"));
    env.insert(QStringLiteral("KIRO_TEST_PASSPHRASE_COST"), QStringLiteral("low"));
    env.remove(QStringLiteral("KIRO_ARCHIVE_PASSPHRASE"));
    env.remove(QStringLiteral("KIRO_ARCHIVE_NEW_PASSPHRASE"));
    if (!passphrase.isNull())
        env.insert(QStringLiteral("KIRO_ARCHIVE_PASSPHRASE"), QString::fromUtf8(passphrase));
    if (!fresh.isNull())
        env.insert(QStringLiteral("KIRO_ARCHIVE_NEW_PASSPHRASE"), QString::fromUtf8(fresh));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(m_program.path());
#ifdef Q_OS_UNIX
    // No controlling terminal: a passphrase prompt would wait for the person
    // running the tests.
    p.setChildProcessModifier([] { ::setsid(); });
#endif
    p.start(cliProgram(), args);
    CliResult r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

CliResult TestArchiveKey::office(const Installer &who, const QStringList &args, const QByteArray &passphrase,
                                 const QByteArray &fresh)
{
    return run(who, QStringList{QStringLiteral("archive")} + args + QStringList{QStringLiteral("--archive"), m_where},
               passphrase, fresh);
}

qint32 TestArchiveKey::importCustomer(const Installer &who, const QString &where, const QByteArray &name,
                                      const QByteArray &password)
{
    Tag_Cliente c = makeCustomer(DeviceKiroG, name, QByteArray::number(qHash(name) % 9000 + 1000));
    auto img = std::make_unique<Tag_GlobalBuffer>();
    ResetImage(*img, DeviceKiroG, NowDateTime());
    fillImage(*img, 3);
    img->Pwd = password;
    const QString file = QDir(who.home.path()).filePath(QString::fromLatin1(name) + QStringLiteral(".json"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return 0;
    f.write(WriteConfigurationJson(c, *img));
    f.close();
    const CliResult r = run(who, {QStringLiteral("archive"), QStringLiteral("import"), QStringLiteral("-i"), file,
                                  QStringLiteral("--archive"), where});
    if (r.exitCode != 0)
        qWarning() << "import:" << r.err;
    return r.exitCode == 0 ? r.out.trimmed().toInt() : 0;
}

CliResult TestArchiveKey::exportPassword(const Installer &who, const QString &where, qint32 serial, QByteArray *password)
{
    const QString file = QDir(who.home.path()).filePath(QStringLiteral("export-%1.json").arg(serial));
    QFile::remove(file);
    const CliResult r = run(who, {QStringLiteral("archive"), QStringLiteral("export"), QString::number(serial),
                                  QStringLiteral("-o"), file, QStringLiteral("--archive"), where});
    password->clear();
    if (r.exitCode == 0) {
        Tag_Cliente c;
        auto img = std::make_unique<Tag_GlobalBuffer>();
        QString error;
        if (ReadConfigurationJson(fileBytes(file), c, *img, &error))
            *password = img->Pwd.bytes();
    } else if (QFile::exists(file)) {
        *password = "<a file was written>";
    }
    return r;
}

QString TestArchiveKey::freshArchive(const QString &name)
{
    if (!m_backend.pg())
        return m_scratch.filePath(name);
    const QString db = QStringLiteral("kiro_key_%1_%2").arg(name).arg(QCoreApplication::applicationPid());
    RawDb admin(ArchiveBackend::adminUrl());
    admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db));
    if (!admin.exec(QStringLiteral("CREATE DATABASE %1").arg(db)))
        return QString();
    m_extraDatabases << db;
    return ArchiveBackend::urlOf(db);
}

void TestArchiveKey::ownPasswordsMoveToTheOfficeKey()
{
    // Saved before the office key exists: protected with A's own key.
    m_alpha = importCustomer(m_a, m_where, "Alpha Impianti", "alpha-pass-1");
    QVERIFY(m_alpha > 0);
    RawDb raw(m_where);
    QVERIFY(raw.value(QStringLiteral("SELECT Pwd FROM GPRS")).toString().startsWith(QLatin1String(SecretPrefix)));

    const CliResult created = office(m_a, {QStringLiteral("key"), QStringLiteral("create")}, Passphrase);
    QVERIFY2(created.exitCode == 0, created.err.constData());
    QVERIFY2(created.err.contains("2 stored passwords"), created.err.constData());
    // Every stored password, the kept versions too, now under the archive key.
    QVERIFY(raw.value(QStringLiteral("SELECT Pwd FROM GPRS")).toString().startsWith(QLatin1String(ArchiveSecretPrefix)));
    QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM Storico WHERE Pwd NOT LIKE 'enc3:%'")).toInt(), 0);
    QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM KiroKey")).toInt(), 1);
    // A keeps the key in a file only A can read.
    const QString keyId = raw.value(QStringLiteral("SELECT KeyId FROM KiroKey")).toString();
    const QString keyFile = QDir(m_a.home.path()).filePath(QStringLiteral("Kiro/archive-%1.key").arg(keyId));
    QVERIFY2(QFile::exists(keyFile), qPrintable(keyFile));
#ifdef Q_OS_UNIX
    QCOMPARE(QFileInfo(keyFile).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    QByteArray password;
    const CliResult back = exportPassword(m_a, m_where, m_alpha, &password);
    QVERIFY2(back.exitCode == 0, back.err.constData());
    QCOMPARE(password, QByteArray("alpha-pass-1"));
}

void TestArchiveKey::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("passphrase");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("says");
    QTest::newRow("a second key") << QStringList{QStringLiteral("create")} << Passphrase << 1 << QByteArray("already");
    QTest::newRow("wrong passphrase") << QStringList{QStringLiteral("unlock")} << QByteArray("office lamp 42 grey") << 1
                                      << QByteArray("passphrase is wrong");
    QTest::newRow("no passphrase and no terminal") << QStringList{QStringLiteral("unlock")} << QByteArray() << 1
                                                   << QByteArray("KIRO_ARCHIVE_PASSPHRASE");
    QTest::newRow("passphrase as an argument") << QStringList{QStringLiteral("unlock"), QStringLiteral("--passphrase"),
                                                              QString::fromUtf8(Passphrase)}
                                               << QByteArray() << 2 << QByteArray("never an argument");
    QTest::newRow("unknown action") << QStringList{QStringLiteral("open")} << Passphrase << 2 << QByteArray("usage");
    QTest::newRow("change: wrong current passphrase") << QStringList{QStringLiteral("change")}
                                                      << QByteArray("not the passphrase") << 1
                                                      << QByteArray("passphrase is wrong");
}

void TestArchiveKey::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, passphrase);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, says);
    RawDb raw(m_where);
    const QString before = raw.value(QStringLiteral("SELECT Wrapped FROM KiroKey")).toString();
    const CliResult r = office(m_b, QStringList{QStringLiteral("key")} + args, passphrase, NewPassphrase);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(says), r.err.constData());
    QVERIFY(!r.err.contains(Passphrase));
    QCOMPARE(raw.value(QStringLiteral("SELECT Wrapped FROM KiroKey")).toString(), before);
    QVERIFY(QDir(QDir(m_b.home.path()).filePath(QStringLiteral("Kiro")))
                .entryList({QStringLiteral("archive-*.key")}, QDir::Files)
                .isEmpty());
}

void TestArchiveKey::secondInstallerUnlocks()
{
    // Before unlocking, B cannot read Alpha's password: no file, the customer
    // and what to do named.
    QByteArray password;
    CliResult r = exportPassword(m_b, m_where, m_alpha, &password);
    QCOMPARE(r.exitCode, 1);
    QVERIFY(password.isEmpty());
    QVERIFY2(r.err.contains("Alpha Impianti") && r.err.contains("kiro-cli archive key unlock"), r.err.constData());
    // Nor save one: the archive is locked for B.
    QCOMPARE(importCustomer(m_b, m_where, "Beta Sicurezza", "beta-pass-2"), 0);

    r = office(m_b, {QStringLiteral("key"), QStringLiteral("unlock")}, Passphrase);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    m_beta = importCustomer(m_b, m_where, "Beta Sicurezza", "beta-pass-2");
    QVERIFY(m_beta > 0);
    r = exportPassword(m_b, m_where, m_alpha, &password);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(password, QByteArray("alpha-pass-1"));
    r = exportPassword(m_a, m_where, m_beta, &password);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(password, QByteArray("beta-pass-2"));
}

void TestArchiveKey::thirdWithoutThePassphrase()
{
    QByteArray password;
    const CliResult r = exportPassword(m_c, m_where, m_beta, &password);
    QCOMPARE(r.exitCode, 1);
    QVERIFY(password.isEmpty());   // and no file
    QVERIFY2(r.err.contains("Beta Sicurezza") && r.err.contains("kiro-cli archive key unlock"), r.err.constData());
    QVERIFY(!r.err.contains("beta-pass"));
    // The list needs no password; an export without secrets says so.
    QCOMPARE(office(m_c, {QStringLiteral("list")}).exitCode, 0);
    const CliResult without = office(m_c, {QStringLiteral("export"), QString::number(m_beta), QStringLiteral("--without-secrets")});
    QVERIFY2(without.exitCode == 0, without.err.constData());
    QVERIFY2(without.err.contains("without its passwords"), without.err.constData());
    Tag_Cliente c;
    auto img = std::make_unique<Tag_GlobalBuffer>();
    QString error;
    QVERIFY2(ReadConfigurationJson(without.out, c, *img, &error), qPrintable(error));
    QVERIFY(img->Pwd.isEmpty());
    QCOMPARE(c.Nome.text(), QStringLiteral("Beta Sicurezza"));
    // A copy and the remote reference fail the same way, before anything is done.
    const QString target = freshArchive(QStringLiteral("third"));
    const CliResult copy = run(m_c, {QStringLiteral("archive"), QStringLiteral("copy"), QStringLiteral("--from"), m_where,
                                     QStringLiteral("--to"), target});
    QCOMPARE(copy.exitCode, 1);
    QVERIFY2(copy.err.contains("kiro-cli archive key unlock"), copy.err.constData());
    QCOMPARE(Archive(target).exists() ? RawDb(target).total(QStringLiteral("Clienti")) : 0, 0);
    const QString edited = QDir(m_c.home.path()).filePath(QStringLiteral("edited.json"));
    {
        QFile f(edited);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(without.out);
    }
    const CliResult remote = run(m_c, {QStringLiteral("remote"), QStringLiteral("--model"), QStringLiteral("kiro-g"),
                                       QStringLiteral("--port"), QStringLiteral("/dev/null"), QStringLiteral("-i"), edited,
                                       QStringLiteral("--customer"), QString::number(m_beta), QStringLiteral("--archive"),
                                       m_where, QStringLiteral("--dry-run")});
    QCOMPARE(remote.exitCode, 1);
    QVERIFY(remote.out.isEmpty());
    QVERIFY2(remote.err.contains("Beta Sicurezza") && remote.err.contains("unlock"), remote.err.constData());
}

void TestArchiveKey::noPasswordInClear()
{
    QByteArray stored;
    if (m_backend.pg()) {
        // The office's backup, as pg_dump writes it.
        QString pgDump;
        QDirIterator it(QStringLiteral("/usr/lib/postgresql"), {QStringLiteral("pg_dump")}, QDir::Files,
                        QDirIterator::Subdirectories);
        if (it.hasNext())
            pgDump = it.next();
        if (pgDump.isEmpty())
            QSKIP("pg_dump is not installed");
        ArchiveLocation loc;
        QString error;
        QVERIFY(ArchiveLocation::Parse(m_where, &loc, &error));
        QProcess dump;
        dump.start(pgDump, {QStringLiteral("-h"), loc.host, QStringLiteral("-p"), QString::number(loc.port),
                            QStringLiteral("-U"), loc.user, loc.database});
        QVERIFY(dump.waitForFinished(60000));
        QCOMPARE(dump.exitCode(), 0);
        stored = dump.readAllStandardOutput();
        QVERIFY(stored.contains("Alpha Impianti"));   // the dump holds the customers
    } else {
        for (const QString &name : QDir(m_where).entryList(QDir::Files))
            stored += fileBytes(QDir(m_where).filePath(name));
        QVERIFY(stored.contains("Alpha Impianti"));
    }
    for (const QByteArray &secret : {QByteArray("alpha-pass-1"), QByteArray("beta-pass-2"), Passphrase})
        QVERIFY2(!stored.contains(secret), secret.constData());
}

void TestArchiveKey::changingThePassphrase()
{
    CliResult r = office(m_a, {QStringLiteral("key"), QStringLiteral("change")}, Passphrase, NewPassphrase);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // Those who unlocked before read on; every password is readable.
    QByteArray password;
    r = exportPassword(m_b, m_where, m_alpha, &password);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(password, QByteArray("alpha-pass-1"));
    // The old passphrase no longer unlocks; the new one does.
    r = office(m_c, {QStringLiteral("key"), QStringLiteral("unlock")}, Passphrase);
    QCOMPARE(r.exitCode, 1);
    r = office(m_c, {QStringLiteral("key"), QStringLiteral("unlock")}, NewPassphrase);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    for (const auto &[serial, expected] : {std::pair{m_alpha, QByteArray("alpha-pass-1")}, std::pair{m_beta, QByteArray("beta-pass-2")}}) {
        r = exportPassword(m_c, m_where, serial, &password);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(password, expected);
    }
}

void TestArchiveKey::copyKeepsPasswords()
{
    // A SQLite archive of A's with a key of its own, and (on the PostgreSQL
    // run) a second server database with yet another.
    const QString laptop = m_scratch.filePath(QStringLiteral("Laptop"));
    CliResult r = run(m_a, {QStringLiteral("archive"), QStringLiteral("key"), QStringLiteral("create"), QStringLiteral("--data"), laptop},
                      "laptop passphrase 7");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    r = run(m_a, {QStringLiteral("archive"), QStringLiteral("copy"), QStringLiteral("--from"), m_where, QStringLiteral("--to"), laptop});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QByteArray password;
    r = exportPassword(m_a, laptop, m_beta, &password);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(password, QByteArray("beta-pass-2"));
    // The copy holds the laptop's key's values, not the office's.
    RawDb laptopRaw(laptop);
    const QString copied = laptopRaw.value(QStringLiteral("SELECT Pwd FROM GPRS WHERE SerialCli = %1").arg(m_beta)).toString();
    QVERIFY(copied.startsWith(QLatin1String(ArchiveSecretPrefix)));
    QVERIFY(copied != RawDb(m_where).value(QStringLiteral("SELECT Pwd FROM GPRS WHERE SerialCli = %1").arg(m_beta)).toString());

    // And back into a fresh archive with its own key.
    const QString back = freshArchive(QStringLiteral("back"));
    QVERIFY(!back.isEmpty());
    r = run(m_a, {QStringLiteral("archive"), QStringLiteral("key"), QStringLiteral("create"), QStringLiteral("--archive"), back},
            "another passphrase 8");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    r = run(m_a, {QStringLiteral("archive"), QStringLiteral("copy"), QStringLiteral("--from"), laptop, QStringLiteral("--to"), back});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    r = exportPassword(m_a, back, m_alpha, &password);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(password, QByteArray("alpha-pass-1"));
    // B has not unlocked the laptop's archive: B's copy from it stops before
    // anything is written.
    const QString third = freshArchive(QStringLiteral("bcopy"));
    r = run(m_b, {QStringLiteral("archive"), QStringLiteral("copy"), QStringLiteral("--from"), laptop, QStringLiteral("--to"), third});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(Archive(third).exists() ? RawDb(third).total(QStringLiteral("Clienti")) : 0, 0);
}

void TestArchiveKey::lockedLoadInProcess()
{
    // This process has unlocked nothing: a load fails, says why and that the
    // archive is locked; without secrets it reads the rest.
    SetSecretKeyFile(m_scratch.filePath(QStringLiteral("nobody/archive.key")));
    Archive archive(m_where);
    QCOMPARE(archive.keyState(), ArchiveKeyState::Locked);
    Tag_Cliente c;
    auto img = std::make_unique<Tag_GlobalBuffer>();
    img->Pwd = "before";
    LoadResult r = archive.LoadCustomer(m_alpha, c, *img);
    QVERIFY(r.found);
    QVERIFY(!r.ok);
    QVERIFY(r.secretLocked);
    QVERIFY2(r.error.contains(QLatin1String("Alpha Impianti")), qPrintable(r.error));
    QCOMPARE(img->Pwd, FixedText<32>("before"));
    r = archive.LoadCustomer(m_alpha, c, *img, LoadSecrets::Omitted);
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(img->Pwd.isEmpty());
    QCOMPARE(c.Nome.text(), QStringLiteral("Alpha Impianti"));
    // Unlocked in process: read, and the window's save works.
    const ArchiveKeyResult unlocked = archive.UnlockKey(NewPassphrase);
    QVERIFY2(unlocked.ok, qPrintable(unlocked.message));
    QCOMPARE(archive.keyState(), ArchiveKeyState::Unlocked);
    r = archive.LoadCustomer(m_alpha, c, *img);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(img->Pwd, FixedText<32>("alpha-pass-1"));
}

void TestArchiveKey::sqliteArchiveForItsUserOnly()
{
#ifndef Q_OS_UNIX
    QSKIP("file modes are a Unix matter");
#else
    // Made by the program: the file 0600 in a folder 0700.
    const QString made = m_scratch.filePath(QStringLiteral("new/Data"));
    QVERIFY(importCustomer(m_a, made, "Gamma", "") > 0);
    const QString file = QDir(made).filePath(Archive::FileName());
    QCOMPARE(QFileInfo(file).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(QFileInfo(made).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    CliResult r = run(m_a, {QStringLiteral("doctor"), QStringLiteral("--data"), made});
    QVERIFY2(r.exitCode == 0, r.out.constData());

    // One made wider by someone: left as it is, and the doctor says so.
    const QFileDevice::Permissions wide = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                        | QFileDevice::ReadOther;
    QVERIFY(QFile::setPermissions(file, wide));
    QVERIFY(importCustomer(m_a, made, "Delta", "") > 0);
    QCOMPARE(QFileInfo(file).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), wide);
    r = run(m_a, {QStringLiteral("doctor"), QStringLiteral("--data"), made});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.out.contains("chmod 600"), r.out.constData());
#endif
}

void TestArchiveKey::serverAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("shown");     // display(), or what the error says
    QTest::addColumn<QString>("options");   // the libpq keywords passed on
    QTest::newRow("TLS checked") << QStringLiteral("postgresql://kiro@db.office:5433/kiro?sslmode=verify-full&sslrootcert=/etc/kiro/ca.pem")
                                 << true << QStringLiteral("postgresql://kiro@db.office:5433/kiro")
                                 << QStringLiteral("sslmode='verify-full' sslrootcert='/etc/kiro/ca.pem'");
    QTest::newRow("service entry") << QStringLiteral("postgresql:///?service=office") << true
                                   << QStringLiteral("postgresql:///?service=office") << QStringLiteral("service='office'");
    QTest::newRow("socket folder") << QStringLiteral("postgresql://kiro@/kiro?host=/run/postgresql&port=5432") << true
                                   << QStringLiteral("postgresql://kiro@/kiro?host=/run/postgresql&port=5432") << QString();
    QTest::newRow("password in the URL, never shown") << QStringLiteral("postgres://kiro:Secret77@db/kiro") << true
                                                      << QStringLiteral("postgresql://kiro@db/kiro") << QString();
    QTest::newRow("password as a parameter, never shown") << QStringLiteral("postgresql://kiro@db/kiro?password=Secret77")
                                                          << true << QStringLiteral("postgresql://kiro@db/kiro") << QString();
    QTest::newRow("unknown parameter") << QStringLiteral("postgresql://kiro@db/kiro?sslkey=/tmp/k") << false
                                       << QStringLiteral("unknown parameter 'sslkey'") << QString();
}

void TestArchiveKey::serverAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, ok);
    QFETCH(QString, shown);
    QFETCH(QString, options);
    ArchiveLocation loc;
    QString error;
    QCOMPARE(ArchiveLocation::Parse(url, &loc, &error), ok);
    if (!ok) {
        QVERIFY2(error.contains(shown), qPrintable(error));
        QVERIFY(!error.contains(QLatin1String("Secret77")));
        return;
    }
    QCOMPARE(loc.display(), shown);
    QCOMPARE(loc.options, options);
    QCOMPARE(loc.password, url.contains(QLatin1String("Secret77")) ? QStringLiteral("Secret77") : QString());
    QCOMPARE(Archive(url).filePath(), shown);
}

void TestArchiveKey::serviceFileEntry()
{
    if (!m_backend.pg())
        QSKIP("a PostgreSQL matter");
    ArchiveLocation server;
    QString error;
    QVERIFY(ArchiveLocation::Parse(m_where, &server, &error));
    const QString file = m_scratch.filePath(QStringLiteral("pg_service.conf"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[kiro-office]\nhost=%1\nport=%2\ndbname=%3\nuser=%4\n")
                    .arg(server.host)
                    .arg(server.port)
                    .arg(server.database, server.user)
                    .toUtf8());
    }
    qputenv("PGSERVICEFILE", QFile::encodeName(file));
    const ArchiveProbe probe = ProbeArchive(QStringLiteral("postgresql:///?service=kiro-office"), QString());
    qunsetenv("PGSERVICEFILE");
    QCOMPARE(int(probe.result), int(ArchiveProbe::Result::Works));
    QVERIFY(probe.customers >= 2);
    QCOMPARE(probe.keyState, ArchiveKeyState::Unlocked);
}

void TestArchiveKey::passphraseTypedOnTheTerminal_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("again");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("says");
    QTest::newRow("typed twice") << QByteArray("typed on the terminal 1") << QByteArray("typed on the terminal 1") << 0
                                 << QByteArray("office key was created");
    QTest::newRow("the two differ") << QByteArray("typed on the terminal 1") << QByteArray("typed on the terminal 2") << 1
                                    << QByteArray("differ");
}

void TestArchiveKey::passphraseTypedOnTheTerminal()
{
#ifndef Q_OS_LINUX
    QSKIP("a Linux pseudo-terminal");
#else
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, again);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, says);
    const QString data = m_scratch.filePath(QStringLiteral("tty-%1").arg(exitCode));
    const QByteArray program = QFile::encodeName(cliProgram());
    const QByteArray folder = QFile::encodeName(data);
    const QByteArray home = QFile::encodeName(m_c.home.path());
    const QByteArray programFolder = QFile::encodeName(m_program.path());
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    QVERIFY(child >= 0);
    if (child == 0) {
        ::chdir(programFolder.constData());
        ::setenv("XDG_CONFIG_HOME", home.constData(), 1);
        ::setenv("KIRO_KEYRING", "0", 1);
        ::setenv("KIRO_TEST_PASSPHRASE_COST", "low", 1);
        ::unsetenv("KIRO_ARCHIVE_PASSPHRASE");
        ::execl(program.constData(), "kiro-cli", "archive", "key", "create", "--data", folder.constData(),
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    // Everything the terminal shows, until the program has asked for `marker`.
    QByteArray shown;
    auto readUntil = [&](const QByteArray &marker) {
        while (marker.isEmpty() || !shown.contains(marker)) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0)
                return false;
            char buffer[512];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                return marker.isEmpty();   // the program has ended
            shown.append(buffer, n);
        }
        return true;
    };
    QVERIFY2(readUntil("passphrase for the archive: "), shown.constData());
    QVERIFY(::write(master, first.constData(), size_t(first.size())) == first.size() && ::write(master, "\n", 1) == 1);
    QVERIFY2(readUntil("again: "), shown.constData());
    QVERIFY(::write(master, again.constData(), size_t(again.size())) == again.size() && ::write(master, "\n", 1) == 1);
    readUntil(QByteArray());
    ::close(master);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), exitCode);
    QVERIFY2(shown.contains(says), shown.constData());
    QVERIFY2(!shown.contains("typed on the terminal"), shown.constData());   // never echoed
#endif
}

QTEST_GUILESS_MAIN(TestArchiveKey)
#include "tst_archive_key.moc"
