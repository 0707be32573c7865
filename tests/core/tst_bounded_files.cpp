// Files read with a size limit: a device, a pipe or a huge file given where
// a configuration, a language file or a key is expected ends at once with
// an error that names the file, never a hang or a full memory.

#include "core/base/boundedread.h"
#include "programrun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace kiro;
using namespace kiro::test;

class TestBoundedFiles : public QObject
{
    Q_OBJECT
private slots:
    void limit_data();
    void limit();
    void cliInputs_data();
    void cliInputs();
    void hostileInputs_data();
    void hostileInputs();

private:
    QString bigFile(qint64 size);
    QTemporaryDir m_dir;
};

QString TestBoundedFiles::bigFile(qint64 size)
{
    const QString path = m_dir.filePath(QStringLiteral("big-%1.json").arg(size));
    QFile f(path);
    if (!f.exists() && f.open(QIODevice::WriteOnly)) {
        f.write(QByteArray(int(size), ' '));
        f.close();
    }
    return path;
}

void TestBoundedFiles::limit_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::newRow("at the limit") << bigFile(1000) << qint64(1000) << true << QString();
    QTest::newRow("one byte over") << bigFile(1001) << qint64(1000) << false << QStringLiteral("larger than 1000 bytes");
    QTest::newRow("empty") << bigFile(0) << qint64(10) << true << QString();
    QTest::newRow("endless device") << QStringLiteral("/dev/zero") << MaxConfigurationFileSize << false
                                    << QStringLiteral("larger than 1 MiB, more than any test file holds");
    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("none")) << qint64(10) << false
                             << QStringLiteral("none: ");
    QTest::newRow("folder") << m_dir.path() << qint64(10) << false << m_dir.path();
}

void TestBoundedFiles::limit()
{
    QFETCH(QString, path);
    QFETCH(qint64, limit);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    if (!QFile::exists(path) && path.startsWith(QLatin1String("/dev/")))
        QSKIP("no such device here");
    QByteArray data = "before";
    QString error;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(ReadFileLimited(path, limit, QStringLiteral("test file"), &data, &error), ok);
    QVERIFY(clock.elapsed() < 10000);
    if (ok) {
        QCOMPARE(data.size(), QFileInfo(path).size());
        QVERIFY(error.isEmpty());
    } else {
        QCOMPARE(data, QByteArray("before"));
        QVERIFY2(error.contains(message), qPrintable(error));
    }
}

void TestBoundedFiles::cliInputs_data()
{
    QTest::addColumn<QStringList>("args");
    const QString huge = bigFile(MaxConfigurationFileSize + 1);
    for (const QString &input : {QStringLiteral("/dev/zero"), huge}) {
        const char *what = input == huge ? "1 MiB + 1" : "/dev/zero";
        QTest::addRow("records %s", what) << QStringList{QStringLiteral("records"), QStringLiteral("--model"),
                                                         QStringLiteral("kiro-a"), QStringLiteral("-i"), input};
        QTest::addRow("send %s", what) << QStringList{QStringLiteral("send"), QStringLiteral("--model"),
                                                      QStringLiteral("kiro-g"), QStringLiteral("--port"),
                                                      QStringLiteral("/nonexistent"), QStringLiteral("-i"), input};
        QTest::addRow("archive import %s", what)
            << QStringList{QStringLiteral("archive"), QStringLiteral("import"), QStringLiteral("-i"), input,
                           QStringLiteral("--data"), m_dir.filePath(QStringLiteral("Data"))};
    }
}

void TestBoundedFiles::cliInputs()
{
    QFETCH(QStringList, args);
    QElapsedTimer clock;
    clock.start();
    const ProgramRun r = RunCli(args, 60000);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("larger than 1 MiB, more than any configuration file holds"), r.err.constData());
    QVERIFY(r.out.isEmpty());
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
}

namespace {

// A kiro-cli run with the most memory it held (its peak resident size, as
// the kernel counts it for the ended child) and how long it took.
struct MeasuredRun {
    int code = -1;          // -1: killed after the time-out or not started
    QByteArray err;
    qint64 peakKiB = 0;
    qint64 ms = 0;
};

MeasuredRun runMeasured(const QStringList &args, int timeoutMs)
{
    MeasuredRun r;
#ifdef Q_OS_UNIX
    QTemporaryFile err;
    if (!err.open())
        return r;
    // Everything the child needs, made before the fork.
    const QByteArray program = QFile::encodeName(kiro::test::cliProgram());
    const QByteArray folder = QFile::encodeName(kiro::test::runtimeDir());
    QList<QByteArray> argBytes{program};
    for (const QString &a : args)
        argBytes << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int errFd = err.handle();
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid < 0)
        return r;
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull < 0 || chdir(folder.constData()) != 0 || dup2(devNull, 0) < 0 || dup2(devNull, 1) < 0
            || dup2(errFd, 2) < 0)
            _exit(127);
        execv(program.constData(), argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    pid_t ended = 0;
    while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0 && clock.elapsed() < timeoutMs)
        QThread::msleep(10);
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
    } else if (WIFEXITED(status)) {
        r.code = WEXITSTATUS(status);
    }
    r.ms = clock.elapsed();
    r.peakKiB = usage.ru_maxrss;   // KiB on Linux
    err.seek(0);
    r.err = err.readAll();
#else
    Q_UNUSED(args);
    Q_UNUSED(timeoutMs);
#endif
    return r;
}

} // namespace

void TestBoundedFiles::hostileInputs_data()
{
    QTest::addColumn<QStringList>("args");   // "INPUT" stands for the input
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    // A file of 300 MB that takes no room on the disk.
    const QString huge = m_dir.filePath(QStringLiteral("huge.json"));
    {
        QFile f(huge);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(qint64(300) * 1024 * 1024));
    }
    // Nesting far deeper than the reader follows, within the size limit.
    const QString deep = m_dir.filePath(QStringLiteral("deep.json"));
    const QString deepObjects = m_dir.filePath(QStringLiteral("deep-objects.json"));
    {
        QFile f(deep), g(deepObjects);
        QVERIFY(f.open(QIODevice::WriteOnly) && g.open(QIODevice::WriteOnly));
        f.write(QByteArray(500000, '[') + QByteArray(500000, ']'));
        g.write(QByteArray("{\"a\":").repeated(170000) + '1' + QByteArray(170000, '}'));
    }
    const QString larger = QStringLiteral("larger than 1 MiB");
    const QString nested = QStringLiteral("too deeply nested");
    const QStringList check{QStringLiteral("check"), QStringLiteral("-i"), QStringLiteral("INPUT")};
    const QStringList remote{QStringLiteral("remote"), QStringLiteral("--model"), QStringLiteral("kiro-i"),
                             QStringLiteral("--port"), QStringLiteral("/nonexistent"), QStringLiteral("--all"),
                             QStringLiteral("--dry-run"), QStringLiteral("-i"), QStringLiteral("INPUT")};
    const QStringList diff{QStringLiteral("diff"), QStringLiteral("INPUT"), QStringLiteral("INPUT")};
    struct Command { const char *name; QStringList args; int code; };
    for (const Command &c : {Command{"check", check, 1}, Command{"remote", remote, 1}, Command{"diff", diff, 1}}) {
        QTest::addRow("%s /dev/zero", c.name) << c.args << QStringLiteral("/dev/zero") << c.code << larger;
        QTest::addRow("%s 300 MB", c.name) << c.args << huge << c.code << larger;
        QTest::addRow("%s deep arrays", c.name) << c.args << deep << c.code << nested;
        QTest::addRow("%s deep objects", c.name) << c.args << deepObjects << c.code << nested;
    }
}

// What no configuration file is: refused on one line at once, in little
// memory (never read whole, never parsed deeper than the reader goes).
void TestBoundedFiles::hostileInputs()
{
#ifndef Q_OS_LINUX
    QSKIP("the peak memory of a child is read as Linux counts it");
#endif
    QFETCH(QStringList, args);
    QFETCH(QString, input);
    QFETCH(int, code);
    QFETCH(QString, said);
    if (!QFile::exists(input))
        QSKIP("no such device here");
    args.replaceInStrings(QStringLiteral("INPUT"), input);
    const MeasuredRun r = runMeasured(args, 60000);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(said.toUtf8()), r.err.constData());
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY2(r.ms < 30000, qPrintable(QString::number(r.ms)));
    QVERIFY2(r.peakKiB < 100 * 1024, qPrintable(QStringLiteral("%1 KiB").arg(r.peakKiB)));
    qInfo("%s: %lld ms, %lld KiB at most", qPrintable(args.first()), r.ms, r.peakKiB);
}

QTEST_GUILESS_MAIN(TestBoundedFiles)
#include "tst_bounded_files.moc"
