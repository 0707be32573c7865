// The program `kiro` started as a user would: from its program folder, with
// its own settings. With the data-folder marker it stays up; without it, it
// shows the start-up message of the language and ends by itself.

#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString programPath() { return kiro::test::runtimeDir() + QStringLiteral("/kiro"); }

// A child environment: offscreen, boxes answered by themselves, settings in
// a scratch folder of their own.
QProcessEnvironment childEnvironment(const QString &configHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KIRO_NONINTERACTIVE"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return env;
}

// Starts program (kiro, kiro-cli) as a user would: from its program folder,
// with its settings in configHome.
void startIn(QProcess &child, const QString &folder, const QString &configHome, const QString &program,
             const QStringList &args = {})
{
    child.setWorkingDirectory(folder);
    child.setProcessEnvironment(childEnvironment(configHome));
    child.start(program, args);
}

// What a run of kiro from its program folder showed on stderr in its first
// ms milliseconds; ended: it ended by itself (or never started) meanwhile.
struct FirstMoments {
    bool ended = false;
    int exitCode = 0;
    QString err;
};

FirstMoments runForAWhile(const QString &folder, int ms)
{
    QTemporaryDir config;
    QProcess kiro;
    startIn(kiro, folder, config.path(), programPath());
    FirstMoments r;
    if (!kiro.waitForStarted(10000)) {
        r.ended = true;
        r.err = QStringLiteral("kiro did not start: ") + kiro.errorString();
        return r;
    }
    r.ended = kiro.waitForFinished(ms);
    QByteArray err = kiro.readAllStandardError();
    if (r.ended) {
        r.exitCode = kiro.exitCode();
    } else {
        kiro.kill();
        kiro.waitForFinished(10000);
        err += kiro.readAllStandardError();
    }
    r.err = QString::fromLocal8Bit(err);
    return r;
}

QString line5Of(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> lines = f.readAll().split('\n');
    return lines.size() > 4 ? QString::fromLatin1(lines[4].trimmed()) : QString();
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void staysUpWithMarker();
    void endsWithMessageWithoutMarker_data();
    void endsWithMessageWithoutMarker();
    void quitsOnSignal_data();
    void quitsOnSignal();
    void damagedLanguageFileIsNamedOnce();
    void noCoreFile_data();
    void noCoreFile();
};

void TestStartup::initTestCase()
{
    QVERIFY2(QFileInfo(programPath()).isExecutable(), qPrintable(programPath() + QStringLiteral(" not built")));
}

void TestStartup::staysUpWithMarker()
{
    kiro::test::ProgramFolder pf(true);
    const FirstMoments run = runForAWhile(pf.path(), 2000);
    if (run.ended)
        QFAIL(qPrintable(QStringLiteral("kiro ended by itself (exit %1): %2").arg(run.exitCode).arg(run.err)));
    const QString shown = run.err;
    const QString refusal = line5Of(pf.path() + QStringLiteral("/LANGUAGE/English/English.500"));
    QVERIFY(!refusal.isEmpty());
    QVERIFY2(!shown.contains(refusal), qPrintable(shown));
}

void TestStartup::endsWithMessageWithoutMarker_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "English";
    QTest::newRow("Italiano") << "Italiano";
}

void TestStartup::endsWithMessageWithoutMarker()
{
    QFETCH(QString, language);
    kiro::test::ProgramFolder pf(false);
    QTemporaryDir config;
    {
        // The child reads ~/.config/Kiro/Kiro.conf below XDG_CONFIG_HOME.
        QDir(config.path()).mkpath(QStringLiteral("Kiro"));
        QFile conf(config.path() + QStringLiteral("/Kiro/Kiro.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[Miscellaneous]\nLanguage=" + language.toLatin1() + "\n");
    }
    QProcess kiro;
    startIn(kiro, pf.path(), config.path(), programPath());
    QVERIFY(kiro.waitForStarted(10000));
    QVERIFY2(kiro.waitForFinished(30000), "kiro did not end without the data-folder marker");
    QCOMPARE(kiro.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromLocal8Bit(kiro.readAllStandardError());
    const QString expected = line5Of(pf.path() + QStringLiteral("/LANGUAGE/") + language + QLatin1Char('/') + language + QStringLiteral(".500"));
    QVERIFY(!expected.isEmpty());
    QVERIFY2(err.contains(expected), qPrintable(err));
}

// SIGINT and SIGTERM end the window through its event loop (a device job
// would be cancelled and its session ended), with 128 + the signal.
void TestStartup::quitsOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestStartup::quitsOnSignal()
{
    QFETCH(int, signal);
    kiro::test::ProgramFolder pf(true);
    QTemporaryDir config;
    QProcess kiro;
    startIn(kiro, pf.path(), config.path(), programPath());
    QVERIFY(kiro.waitForStarted(10000));
    QVERIFY2(!kiro.waitForFinished(3000), kiro.readAllStandardError().constData());
    ::kill(pid_t(kiro.processId()), signal);
    QVERIFY(kiro.waitForFinished(20000));
    QCOMPARE(kiro.exitStatus(), QProcess::NormalExit);
    QCOMPARE(kiro.exitCode(), 128 + signal);
}

// English.ln3 overwritten with other bytes: the program starts all the
// same and names the file, once.
void TestStartup::damagedLanguageFileIsNamedOnce()
{
    kiro::test::ProgramFolder pf(true);
    const QString file = pf.path() + QStringLiteral("/LANGUAGE/English/English.ln3");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(2000, '\0'));
    }
    const FirstMoments run = runForAWhile(pf.path(), 3000);
    QVERIFY2(!run.ended, qPrintable(run.err));
    const QString shown = run.err;
    QVERIFY2(shown.count(QDir::toNativeSeparators(file)) == 1, qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("damaged")), qPrintable(shown));
}

void TestStartup::noCoreFile_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("kiro") << programPath() << QStringList();
    // Waiting for its configuration on standard input.
    QTest::newRow("kiro-cli") << kiro::test::cliProgram() << QStringList{QStringLiteral("records"), QStringLiteral("--model"), QStringLiteral("kiro-a"), QStringLiteral("-i"), QStringLiteral("/dev/stdin")};
}

// A crash leaves no core file with the passwords in it: the core-file
// limit of the running program is 0.
void TestStartup::noCoreFile()
{
#ifndef Q_OS_LINUX
    QSKIP("the limits of a running program are read from /proc");
#endif
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    kiro::test::ProgramFolder pf(true);
    QTemporaryDir config;
    QProcess child;
    startIn(child, pf.path(), config.path(), program, args);
    QVERIFY(child.waitForStarted(10000));
    QVERIFY2(!child.waitForFinished(2000), child.readAllStandardError().constData());
    QFile limits(QStringLiteral("/proc/%1/limits").arg(child.processId()));
    QVERIFY(limits.open(QIODevice::ReadOnly));
    QByteArray core;
    for (const QByteArray &line : limits.readAll().split('\n')) {
        if (line.startsWith("Max core file size"))
            core = line.simplified();
    }
    child.kill();
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(core, QByteArray("Max core file size 0 0 bytes"));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
