// Files read with a size limit: a device, a pipe or a huge file given where
// a configuration, a language file or a key is expected ends at once with
// an error that names the file, never a hang or a full memory.

#include "core/base/boundedread.h"
#include "programrun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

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

QTEST_GUILESS_MAIN(TestBoundedFiles)
#include "tst_bounded_files.moc"
