// The port layer and the line and frame readers on a real pseudo-terminal
// whose other end the test plays byte by byte (exact bytes, exact silences,
// a line that goes away).

#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/comm.h"
#include "core/model/image.h"

#include <QElapsedTimer>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <thread>

using namespace kiro;

namespace {

// A bare pseudo-terminal. The port layer opens path(); the test writes what
// the module would send with send() and reads what the program sent with
// received(). answerNextWrite() answers the next bytes the program sends.
class RawLine
{
public:
    RawLine()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        m_path = QString::fromLocal8Bit(ptsname(m_master));
        // Kept open so the master never sees a hang-up between opens.
        m_slave = ::open(ptsname(m_master), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(m_slave, &t);
        cfmakeraw(&t);
        tcsetattr(m_slave, TCSANOW, &t);
    }
    ~RawLine()
    {
        if (m_answer.joinable())
            m_answer.join();
        hangUp();
    }
    bool isValid() const { return m_master >= 0 && m_slave >= 0; }
    QString path() const { return m_path; }

    void send(const QByteArray &bytes)
    {
        if (m_master >= 0)
            QCOMPARE(::write(m_master, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    }
    QByteArray received(int waitMs = 100)
    {
        QByteArray out;
        char buf[512];
        pollfd p{m_master, POLLIN, 0};
        while (m_master >= 0 && ::poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, n);
            waitMs = 30;
        }
        return out;
    }
    // Waits for the program to send something, then (after delayMs) answers.
    void answerNextWrite(const QByteArray &reply, int delayMs = 0)
    {
        if (m_answer.joinable())
            m_answer.join();
        m_answer = std::thread([this, reply, delayMs] {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return;
            char buf[512];
            ::read(m_master, buf, sizeof buf);
            if (delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            if (!reply.isEmpty())
                ::write(m_master, reply.constData(), size_t(reply.size()));
        });
    }
    void hangUpAfter(int ms)
    {
        if (m_answer.joinable())
            m_answer.join();
        m_answer = std::thread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            hangUp();
        });
    }
    void hangUp()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
        m_slave = m_master = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    std::thread m_answer;
};

constexpr int ShortCharTimeout = 150;

// A line and an open channel on it, KIRO-G unless told otherwise.
struct Bench {
    RawLine line;
    TComm port;
    AtChannel channel{port};
    explicit Bench(int deviceType = DeviceKiroG)
    {
        port.PortName = line.path();
        channel.setDeviceType(deviceType);
        channel.setDelayUnit(5);
    }
    bool open() { return line.isValid() && channel.EnsurePortOpen(); }
};

const QByteArray Silent = QByteArrayLiteral("<silent>");

} // namespace

class TestLinkPort : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        AtChannel::SetCharTimeoutForTests(ShortCharTimeout);
        Flags.reset();
    }
    void cleanupTestCase() { AtChannel::SetCharTimeoutForTests(0); }

    void sendLine_data()
    {
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("KIRO-A adds a second CR") << int(DeviceKiroA) << QByteArray("AT+CGMI\r") << QByteArray("AT+CGMI\r\r");
        QTest::newRow("KIRO-G unchanged") << int(DeviceKiroG) << QByteArray("AT+CGMI\r") << QByteArray("AT+CGMI\r");
        QTest::newRow("KIRO-I controller byte bare") << int(DeviceKiroI) << QByteArray("?") << QByteArray("?");
        QTest::newRow("KIRO-A controller byte with CR") << int(DeviceKiroA) << QByteArray("8") << QByteArray("8\r");
        QTest::newRow("empty KIRO-A") << int(DeviceKiroA) << QByteArray() << QByteArray("\r");
        QTest::newRow("empty KIRO-I") << int(DeviceKiroI) << QByteArray() << QByteArray("\r");
        QTest::newRow("8-bit bytes pass") << int(DeviceKiroG) << QByteArray("\xC3") << QByteArray("\xC3");
    }
    void sendLine()
    {
        QFETCH(int, deviceType);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, wire);
        Bench b(deviceType);
        QVERIFY(b.open());
        QVERIFY(b.channel.SendLine(text));
        QCOMPARE(b.line.received(), wire);
    }

    void sendMessageBody()
    {
        Bench b;
        QVERIFY(b.open());
        QVERIFY(b.channel.SendMessageBody("#*A*1*"));
        QCOMPARE(b.line.received(), QByteArray("#*A*1*\x1A"));
    }

    void sendLineDropsStaleInput()
    {
        Bench b;
        QVERIFY(b.open());
        b.line.send("STALE\r\n");
        QTest::qWait(50);
        b.line.answerNextWrite("\r\nNEW\r\n");
        QVERIFY(b.channel.SendLine("AT\r"));
        QByteArray line;
        QVERIFY(b.channel.ReadLine(line));
        QCOMPARE(line, QByteArray("NEW"));
    }

    void flushInput()
    {
        Bench b;
        QVERIFY(b.open());
        b.line.send("0123456789");
        QTest::qWait(50);
        QCOMPARE(BytesWaiting(b.port), 10);
        FlushInput(b.port);
        QCOMPARE(BytesWaiting(b.port), 0);
    }

    void readLine_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArrayList>("expected");
        QTest::newRow("empty lines skipped") << QByteArray("\r\n\r\nOK\r\n") << QByteArrayList{"OK", Silent};
        QTest::newRow("cut after 65") << QByteArray(100, 'x') + "\r"
                                      << QByteArrayList{QByteArray(65, 'x'), QByteArray(35, 'x'), Silent};
        QTest::newRow("LF dropped inside") << QByteArray("AB\nC\r") << QByteArrayList{"ABC", Silent};
        QTest::newRow("CR alone ends") << QByteArray("ONE\rTWO\r") << QByteArrayList{"ONE", "TWO", Silent};
        QTest::newRow("partial then silence") << QByteArray("PART") << QByteArrayList{Silent};
        QTest::newRow("8-bit text") << QByteArray("Citt\xE0\r") << QByteArrayList{"Citt\xE0", Silent};
    }
    void readLine()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArrayList, expected);
        Bench b;
        QVERIFY(b.open());
        b.line.send(input);
        for (const QByteArray &want : expected) {
            QByteArray line = "keep";
            const bool ok = b.channel.ReadLine(line);
            if (want == Silent) {
                QVERIFY(!ok);
                QCOMPARE(line, QByteArray("keep"));   // untouched on silence
                if (input == "PART")   // something came, then nothing: not a silent line
                    QCOMPARE(b.channel.status(), LinkStatus::Unexpected);
            } else {
                QVERIFY(ok);
                QCOMPARE(line, want);
            }
        }
    }

    void readLongLine()
    {
        Bench b;
        QVERIFY(b.open());
        b.line.send(QByteArray(200, 'y') + "\r" + "TAIL");
        QByteArray line;
        QVERIFY(b.channel.ReadLongLine(line));
        QCOMPARE(line, QByteArray(161, 'y'));
        QVERIFY(b.channel.ReadLongLine(line));
        QCOMPARE(line, QByteArray(39, 'y'));
        QVERIFY(!b.channel.ReadLongLine(line));
        QCOMPARE(line, QByteArray("TAIL"));   // partial text kept
    }

    void readRawLine()
    {
        Bench b;
        QVERIFY(b.open());
        b.line.send(QByteArray("AB\nC\r") + QByteArray(170, 'z') + "END");
        QByteArray line;
        QVERIFY(b.channel.ReadRawLine(line));
        QCOMPARE(line, QByteArray("AB\nC"));
        QVERIFY(b.channel.ReadRawLine(line));
        QCOMPARE(line, QByteArray(160, 'z'));   // the 161st is gathered and removed
        QVERIFY(!b.channel.ReadRawLine(line));
        QCOMPARE(line, QByteArray(9, 'z') + "END");
    }

    void readUntilOk_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("phone book") << QByteArray("\r\n+CPBR: 1,\"333\",129,\"A\"\r\n\r\nOK\r\n") << true
                                    << QByteArray("\r\n+CPBR: 1,\"333\",129,\"A\"\r\n\r\nOK");
        QTest::newRow("lower ok") << QByteArray("fine ok") << true << QByteArray("fine ok");
        QTest::newRow("beyond 500") << QByteArray(600, 'q') << true << QByteArray(501, 'q');
        QTest::newRow("silence keeps partial") << QByteArray("\r\nERROR\r\n") << false << QByteArray("\r\nERROR\r\n");
    }
    void readUntilOk()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, ok);
        QFETCH(QByteArray, text);
        Bench b;
        QVERIFY(b.open());
        b.line.send(input);
        QByteArray got;
        QCOMPARE(b.channel.ReadUntilOk(got), ok);
        QCOMPARE(got, text);
    }

    void readChunk()
    {
        Bench b;
        QVERIFY(b.open());
        b.line.send(QByteArray(40, 'c'));
        QByteArray text;
        QVERIFY(b.channel.ReadChunk(text));
        QCOMPARE(text, QByteArray(33, 'c'));
        QVERIFY(b.channel.ReadChunk(text));
        QCOMPARE(text, QByteArray(7, 'c'));
        b.line.send("AB\r\nCD");
        QVERIFY(b.channel.ReadChunk(text));
        QCOMPARE(text, QByteArray("ABCD"));
        QVERIFY(b.channel.ReadChunk(text));   // silence: still true, empty
        QCOMPARE(text, QByteArray());
    }

    void readFrame_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("count");
        QTest::newRow("PRG E9") << QByteArray("PRG\xE9") << true << true << 4;
        QTest::newRow("PRG E8") << QByteArray("PRG\xE8") << true << false << 4;
        QTest::newRow("PRG E8 unverified") << QByteArray("PRG\xE8") << false << true << 4;
        QTest::newRow("single zero byte") << QByteArray(1, '\0') << true << true << 1;
        QTest::newRow("single byte 5") << QByteArray("\x05") << true << false << 1;
        QTest::newRow("nothing") << QByteArray() << false << false << 0;
        QTest::newRow("five bytes: four read") << QByteArray("PRG\xE9X") << true << true << 4;
    }
    void readFrame()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, verify);
        QFETCH(bool, ok);
        QFETCH(int, count);
        Bench b;
        QVERIFY(b.open());
        Flags.ProgressActive = true;
        int steps = 0;
        b.channel.setProgressCallback([&] { ++steps; });
        b.line.send(input);
        Frame f;
        QCOMPARE(b.channel.ReadFrame(f, 3, verify), ok);
        QCOMPARE(f.count, count);
        QCOMPARE(steps, 1);   // a gauge step also when nothing came
        QCOMPARE(f[count], quint8(0));
        if (input.size() > 4)
            QCOMPARE(BytesWaiting(b.port), 1);
    }

    void readCharTimedWaitsTwoSecondsWithoutCpu()
    {
        AtChannel::SetCharTimeoutForTests(0);
        QCOMPARE(AtChannel::CharTimeoutMs(), 2000);
        Bench b;
        QVERIFY(b.open());
        QElapsedTimer clock;
        clock.start();
        const std::clock_t cpu0 = std::clock();
        QVERIFY(b.channel.ReadCharTimed().isEmpty());
        const qint64 waited = clock.elapsed();
        const double cpuMs = double(std::clock() - cpu0) * 1000.0 / CLOCKS_PER_SEC;
        QVERIFY2(waited >= 2000 && waited < 2600, qPrintable(QString::number(waited)));
        QVERIFY2(cpuMs < 200, qPrintable(QString::number(cpuMs)));
        b.line.send("X");
        QTest::qWait(20);
        clock.restart();
        QCOMPARE(b.channel.ReadCharTimed(), QByteArray("X"));
        QVERIFY(clock.elapsed() < 100);
    }

    void probeModem_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << QByteArray("\r\nOK\r\n") << 0;
        QTest::newRow("echo") << QByteArray("AT\r\r\nOK\r\n") << 2;
        QTest::newRow("no answer") << QByteArray() << 1;
    }
    void probeModem()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, result);
        AtChannel::SetCharTimeoutForTests(0);   // the real time limits
        Bench b;
        QVERIFY(b.open());
        b.line.answerNextWrite(reply);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(b.channel.ProbeModem(), result);
        if (result == 1)
            QVERIFY2(clock.elapsed() >= 3900 && clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    void lineQuiet()
    {
        Bench b(DeviceKiroA);
        QVERIFY(b.open());
        QVERIFY(b.channel.LineQuiet());
        QCOMPARE(b.line.received(), QByteArray("\r\r"));
        // A modem still talking: the line is not quiet.
        Flags.MonitorRunning = true;
        std::thread talker([&] {
            for (int i = 0; i < 6; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                b.line.send("\r\nRING\r\n");
            }
        });
        const bool quiet = b.channel.LineQuiet();
        talker.join();
        QVERIFY(!quiet);
        QCOMPARE(b.channel.status(), LinkStatus::Unexpected);
    }

    void cancelRefusesTheNextSend()
    {
        Bench b;
        QVERIFY(b.open());
        Flags.CancelRequested = true;
        QVERIFY(!b.channel.SendLine("AT\r"));
        QCOMPARE(b.channel.status(), LinkStatus::Cancelled);
        QCOMPARE(b.line.received(50), QByteArray());
        // The release of the line goes out even so.
        b.channel.ReleaseLine(10);
        QCOMPARE(b.line.received(), QByteArray("\xFF"));
    }

    void progressStepsPerLine()
    {
        Bench b;
        QVERIFY(b.open());
        int steps = 0;
        b.channel.setProgressCallback([&] { ++steps; });
        b.line.send("A\rB\r");
        QByteArray l;
        b.channel.ReadLine(l);
        QCOMPARE(steps, 0);   // not while ProgressActive is clear
        Flags.ProgressActive = true;
        b.channel.SendLine("AT\r");   // flushes "B"
        b.line.send("C\r");
        b.channel.ReadLine(l);
        b.channel.ReadLine(l);        // silence: no step
        QCOMPARE(steps, 2);
    }

    void unpluggedMidRead()
    {
        AtChannel::SetCharTimeoutForTests(5000);
        Bench b;
        QVERIFY(b.open());
        b.line.send("PART");
        b.line.hangUpAfter(200);
        QElapsedTimer clock;
        clock.start();
        QByteArray line;
        QVERIFY(!b.channel.ReadLine(line));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(b.channel.status(), LinkStatus::PortError);
        QVERIFY(!b.channel.SendLine("AT\r"));
        QCOMPARE(b.channel.status(), LinkStatus::PortError);
        Frame f;
        QVERIFY(!b.channel.ReadFrame(f, 3, true));
        QVERIFY(!b.channel.EnterPassThrough(false));
        b.channel.ClosePort();
    }

    void refusedOpenSaysWhy()
    {
        Bench b;
        QVERIFY(b.open());
        TComm second;
        second.PortName = b.line.path();
        QVERIFY(!OpenPort(second));
        QVERIFY(!second.isOpen());
        QCOMPARE(second.LastError, QStringLiteral("Device identifier is invalid or unsupported"));
        QVERIFY2(!second.LastOpenDetail.isEmpty(), qPrintable(second.LastOpenDetail));
        PresetLinkUi ui;
        AtChannel ch(second, &ui);
        QVERIFY(!ch.EnsurePortOpen());
        QCOMPARE(ch.status(), LinkStatus::PortError);
        QCOMPARE(ui.warnings.size(), 1);
        QVERIFY(ui.warnings.first().contains(second.LastOpenDetail));
    }

    void baudBeyondTheTableKeepsTheDriverRate()
    {
        RawLine line;
        TComm port;
        port.PortName = line.path();
        port.BaudIndex = 13;
        QVERIFY(OpenPort(port));
        QVERIFY(port.LastError.isEmpty());
        QVERIFY(OpenPort(port));   // reopening an open port closes it first
        ClosePort(port);
        QVERIFY(!port.isOpen());
    }

    void closedPortReadsNothing()
    {
        TComm port;
        AtChannel::SetCharTimeoutForTests(100);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(ReadCharTimed(port, 100).isEmpty());
        QVERIFY(clock.elapsed() >= 100);
        QVERIFY(ReadPort(port, 5).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLinkPort)
#include "tst_link_port.moc"
