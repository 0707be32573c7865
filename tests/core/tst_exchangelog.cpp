// The time-left estimate of a device session, and the exchange log: its
// records, its bound and the masking of secrets.

#include "core/link/exchangelog.h"
#include "core/link/progressreport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kiro;

class TestExchangeLog : public QObject
{
    Q_OBJECT
private slots:
    void timeLeft_data();
    void timeLeft();
    void timeLeftReadingsNeverJumpUp();
    void masksSecrets_data();
    void masksSecrets();
    void recordsPerLineAndWrite();
    void keepsTheLastBytes();
    void appendsToTheLogFile();
};

// A sequence: known pauses announced, then steps each `activeMs` apart
// plus a pause of `pauseMs` slept between steps.
void TestExchangeLog::timeLeft_data()
{
    QTest::addColumn<qint64>("expectedPauseMs");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("activeMs");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("seconds");

    QTest::newRow("nothing known") << qint64(0) << 0 << 0 << 0 << 100 << -1;
    QTest::newRow("known pauses only") << qint64(12000) << 0 << 0 << 0 << 100 << 12;
    // 10 steps at 200 ms of waiting each, 90 steps to go: 18 s.
    QTest::newRow("pace of the steps") << qint64(0) << 10 << 200 << 0 << 100 << 18;
    // The pauses slept between steps are not counted in the pace, and
    // count down what was announced: 20 s - 10 x 1 s = 10 s, plus 18 s.
    QTest::newRow("pauses apart from the pace") << qint64(20000) << 10 << 200 << 1000 << 100 << 28;
    // Beyond the gauge maximum only the pauses are left.
    QTest::newRow("gauge exceeded") << qint64(5000) << 10 << 200 << 0 << 5 << 5;
    // No gauge maximum yet: the pace says nothing.
    QTest::newRow("no maximum") << qint64(0) << 10 << 200 << 0 << 0 << -1;
}

void TestExchangeLog::timeLeft()
{
    QFETCH(qint64, expectedPauseMs);
    QFETCH(int, steps);
    QFETCH(int, activeMs);
    QFETCH(int, pauseMs);
    QFETCH(int, maximum);
    QFETCH(int, seconds);
    TimeLeftEstimate e;
    e.expectPauses(expectedPauseMs);
    qint64 now = 1000;
    e.stepped(now, 0);
    for (int i = 1; i <= steps; ++i) {
        e.paused(pauseMs);
        now += activeMs + pauseMs;
        e.stepped(now, i);
    }
    QCOMPARE(e.secondsLeft(steps, maximum), seconds);
}

// A Send whose first steps are quick phone-book writes and whose last are
// slow message stores: the estimate from the pace jumps up when the pace
// changes; the readings shown rise by at most a second each and still
// reach what is left.
void TestExchangeLog::timeLeftReadingsNeverJumpUp()
{
    TimeLeftEstimate e;
    qint64 now = 0;
    int step = 0;
    const int maximum = 200;
    e.stepped(now, step);
    QList<int> shown;
    QList<int> estimates;
    auto go = [&](int steps, int msEach) {
        for (int i = 0; i < steps; ++i) {
            now += msEach;
            e.stepped(now, ++step);
            estimates << e.secondsLeft(step, maximum);
            shown << e.reading(step, maximum);
        }
    };
    go(100, 20);    // phone book: 20 ms a step
    go(100, 3000);  // messages: 3 s a step
    int largestEstimateRise = 0, largestShownRise = 0;
    for (qsizetype i = 1; i < shown.size(); ++i) {
        if (shown[i - 1] < 0)
            continue;   // not known yet
        largestEstimateRise = std::max(largestEstimateRise, estimates[i] - estimates[i - 1]);
        largestShownRise = std::max(largestShownRise, shown[i] - shown[i - 1]);
    }
    QVERIFY2(largestEstimateRise > 5, "the pace change no longer shows; the case tests nothing");
    QCOMPARE(largestShownRise, TimeLeftEstimate::MaxRiseSeconds);
    QCOMPARE(shown.last(), 0);
}

void TestExchangeLog::masksSecrets_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");   // as they come, one direction
    QTest::addColumn<QByteArray>("shown");

    QTest::newRow("PIN") << QList<QByteArray>{"AT+CPIN=8264\r"} << QByteArray("AT+CPIN=****\r");
    QTest::newRow("PIN in pieces") << QList<QByteArray>{"AT+CP", "IN=82", "64\rAT\r"}
                                   << QByteArray("AT+CPIN=****\rAT\r");
    QTest::newRow("PUK and new PIN") << QList<QByteArray>{"at+cpin=12345678,1111\r"}
                                     << QByteArray("at+cpin=*************\r");
    QTest::newRow("lock and change") << QList<QByteArray>{"AT+CLCK=\"SC\",0,1234\rAT+CPWD=\"SC\",1,2\r"}
                                     << QByteArray("AT+CLCK=***********\rAT+CPWD=********\r");
    QTest::newRow("PIN question is no secret") << QList<QByteArray>{"+CPIN: SIM PIN\r\n"}
                                               << QByteArray("+CPIN: SIM PIN\r\n");
    QTest::newRow("GPRS password of a record")
        << QList<QByteArray>{"R:010;U:user;P:Zq7", "pw;S:00100;!123", "\x1a"}
        << QByteArray("R:010;U:user;P:*****;S:00100;!123\x1a");
    QTest::newRow("Ctrl-Z ends the password") << QList<QByteArray>{";P:abc\x1aOK"} << QByteArray(";P:***\x1aOK");
}

void TestExchangeLog::masksSecrets()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QByteArray, shown);
    LogSecretMask mask;
    QByteArray out;
    for (const QByteArray &c : chunks)
        out += mask.apply(c);
    QCOMPARE(out, shown);
}

void TestExchangeLog::recordsPerLineAndWrite()
{
    ExchangeLog log(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("KIRO-I"));
    log.sent("AT+CMGR=12\r");
    log.received("\r\n+CMGR: \"STO UNSENT\"\r\nO1=H;");
    log.received("E:10100000;\r\n\r\nOK\r\n");
    log.sent(QByteArray(1, char(0xFF)));
    log.finish(QStringLiteral("ok"));
    const QList<QByteArray> lines = log.text().split('\n');
    QVERIFY(lines.at(0).startsWith("# Exchange log of the session started "));
    QVERIFY(lines.at(0).endsWith(" on /dev/ttyUSB0 (KIRO-I)"));
    QStringList body;
    for (const QByteArray &l : lines) {
        if (!l.isEmpty() && !l.startsWith('#'))
            body << QString::fromLatin1(l.mid(13));   // after "hh:mm:ss.zzz "
    }
    QCOMPARE(body, (QStringList{
                       QStringLiteral("> 41 54 2b 43 4d 47 52 3d 31 32 0d  |AT+CMGR=12.|"),
                       QStringLiteral("< 0d 0a  |..|"),
                       QStringLiteral("< 2b 43 4d 47 52 3a 20 22 53 54 4f 20 55 4e 53 45 4e 54 22 0d 0a  "
                                      "|+CMGR: \"STO UNSENT\"..|"),
                       QStringLiteral("< 4f 31 3d 48 3b 45 3a 31 30 31 30 30 30 30 30 3b 0d 0a  |O1=H;E:10100000;..|"),
                       QStringLiteral("< 0d 0a  |..|"),
                       QStringLiteral("< 4f 4b 0d 0a  |OK..|"),
                       QStringLiteral("> ff  |.|"),
                   }));
    QVERIFY(lines.at(lines.size() - 2).startsWith("# Session ended "));
    QVERIFY(lines.at(lines.size() - 2).endsWith(": ok"));
    // Nothing is recorded after the end.
    log.sent("AT\r");
    QCOMPARE(log.recordCount(), body.size());
}

void TestExchangeLog::keepsTheLastBytes()
{
    ExchangeLog log(QStringLiteral("pty"), QString());
    const QByteArray line = QByteArray(ExchangeLog::LineBytes - 2, 'x') + "\r\n";
    const int lines = int(ExchangeLog::MaxBytes / line.size()) + 100;
    for (int i = 0; i < lines; ++i)
        log.received(line);
    log.received("LAST\r\n");
    QVERIFY(log.droppedRecords() >= 100);
    QVERIFY(log.recordCount() * line.size() <= ExchangeLog::MaxBytes + line.size());
    const QByteArray text = log.text();
    QVERIFY(text.contains(QByteArray::number(log.droppedRecords()) + " earlier records left out"));
    QVERIFY(text.contains("|LAST..|"));
}

void TestExchangeLog::appendsToTheLogFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("support.log"));
    QVERIFY(SetExchangeLogFile(path));
    for (int session = 0; session < 2; ++session) {
        ExchangeLog log(QStringLiteral("pty"), QStringLiteral("KIRO-G"));
        log.sent("AT+CPIN=8264\r");
        log.received("\r\nOK\r\n");
        log.finish(QStringLiteral("ok"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // What the file gets is what the window shows, session after session.
        QVERIFY(f.readAll().endsWith(log.text()));
    }
    QVERIFY(SetExchangeLogFile(QString()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    QCOMPARE(all.count("# Exchange log of the session"), 2);
    QVERIFY(!all.contains("8264"));
    QCOMPARE(f.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    QVERIFY(!SetExchangeLogFile(dir.filePath(QStringLiteral("no/such/folder/x.log"))));
}

QTEST_GUILESS_MAIN(TestExchangeLog)
#include "tst_exchangelog.moc"
