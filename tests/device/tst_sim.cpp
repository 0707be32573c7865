// The simulated module itself, exercised through a real pseudo-terminal
// with plain POSIX I/O: controller protocol, AT commands per maker, message
// store, phone book, state file, faults, and the kiro-sim program.

#include "simmodule.h"
#include "simulator.h"
#include "testpaths.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace kiro::sim;

namespace {

// The program's end of the line: open the slave path raw, write bytes,
// read until a wanted text shows up or the line stays quiet.
class Line
{
public:
    explicit Line(const QString &path)
    {
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd >= 0) {
            struct termios t;
            tcgetattr(m_fd, &t);
            cfmakeraw(&t);
            tcsetattr(m_fd, TCSANOW, &t);
        }
    }
    ~Line()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }

    bool send(const QByteArray &bytes)
    {
        return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Reads until `until` appears in what came, `count` bytes came, or
    // timeoutMs passes. Sets hungUp when the line went away.
    QByteArray read(const QByteArray &until, int timeoutMs = 2000, int count = -1)
    {
        QByteArray got;
        QElapsedTimer total;
        total.start();
        while (total.elapsed() < timeoutMs) {
            struct pollfd p = {m_fd, POLLIN, 0};
            const int rc = ::poll(&p, 1, 20);
            if (rc > 0 && (p.revents & POLLIN)) {
                char buf[512];
                const ssize_t n = ::read(m_fd, buf, count > 0 ? size_t(count - got.size()) : sizeof buf);
                if (n > 0) {
                    got.append(buf, int(n));
                    if ((!until.isEmpty() && got.contains(until)) || (count > 0 && got.size() >= count))
                        return got;
                    continue;
                }
                if (n < 0 && errno == EIO) {
                    hungUp = true;
                    return got;
                }
            }
            if (rc > 0 && (p.revents & (POLLHUP | POLLERR))) {
                hungUp = true;
                return got;
            }
        }
        return got;
    }
    // What comes within ms (for "nothing comes").
    QByteArray quiet(int ms = 300) { return read({}, ms); }

    QByteArray ask(const QByteArray &bytes, const QByteArray &until = "OK\r\n", int timeoutMs = 2000)
    {
        if (!send(bytes))
            return "(write failed)";
        return read(until, timeoutMs);
    }
    // A one-byte answer (0xFE, 0xFF), or nothing within 600 ms.
    QByteArray byteFor(const QByteArray &command)
    {
        if (!send(command))
            return "(write failed)";
        return read({}, 600, 1);
    }
    // A controller command and its 4-byte frame.
    QByteArray frameFor(const QByteArray &command)
    {
        if (!send(command))
            return "(write failed)";
        return read({}, 2000, 4);
    }

    bool hungUp = false;

private:
    int m_fd = -1;
};

QByteArray frame(char a, char b, char c) { return Module::frame(quint8(a), quint8(b), quint8(c)); }

struct Running
{
    explicit Running(const Options &o) : sim(o) {}
    Running(const Options &o, const SimState &s) : sim(o, s) {}
    Simulator sim;
};

Options opts(Model model, Maker maker = Maker::Motorola)
{
    Options o;
    o.model = model;
    o.maker = maker;
    return o;
}

} // namespace

class TestSim : public QObject
{
    Q_OBJECT

private slots:
    void controllerHandshake();
    void controllerFrames();
    void serialPortReopens();
    void identificationPerMaker_data();
    void identificationPerMaker();
    void kiroAEchoAndIdentification();
    void kiroAMonitorCommands_data();
    void kiroAMonitorCommands();
    void messageStore();
    void phonebook();
    void callLists();
    void pinAndLock();
    void queriesAndGprs();
    void stateRoundTrip();
    void faults_data();
    void faults();
    void pacing();
    void program();
    void programOptions();
    void programUsage();
    void programHangup();
};

void TestSim::controllerHandshake()
{
    Simulator sim(opts(Model::KiroI));
    QVERIFY(sim.start());
    Line line(sim.slavePath());
    QVERIFY(line.isOpen());

    // A mode byte that does not follow "?" is not answered.
    line.send(QByteArray(1, char(0xC3)));
    QCOMPARE(line.quiet(), QByteArray());
    // 0xFF is answered in controller state as well.
    QCOMPARE(line.ask(QByteArray(1, char(0xFF)), QByteArray(1, char(0xFF))), QByteArray(1, char(0xFF)));

    QCOMPARE(line.ask("?", "PRG"), QByteArray("PRG\xE9"));
    QCOMPARE(line.ask(QByteArray(1, char(0xC3)), QByteArray(1, char(0xFE))), QByteArray(1, char(0xFE)));
    QVERIFY(sim.inPassThrough());
    // Echo is off on KIRO-I; the modem answers.
    QCOMPARE(line.ask("AT\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(line.ask(QByteArray(1, char(0xFF)), QByteArray(1, char(0xFF))), QByteArray(1, char(0xFF)));
    QVERIFY(!sim.inPassThrough());
    // Back at the controller: AT text is not for it.
    line.send("AT\r");
    QCOMPARE(line.quiet(), QByteArray());
    // Write mode.
    QCOMPARE(line.ask("?", "PRG"), QByteArray("PRG\xE9"));
    QCOMPARE(line.ask(QByteArray(1, char(0xCC)), QByteArray(1, char(0xFE))), QByteArray(1, char(0xFE)));
    QCOMPARE(line.ask("AT+CGMI\r"), QByteArray("\r\n+CGMI: \"MOTOROLA\"\r\n\r\nOK\r\n"));
}

void TestSim::serialPortReopens()
{
    // The program opens and closes the port for every operation.
    Simulator sim(opts(Model::KiroG));
    QVERIFY(sim.start());
    for (int round = 0; round < 3; ++round) {
        QSerialPort port(sim.slavePath());
        port.setBaudRate(9600);
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        port.write("?");
        QByteArray got;
        while (got.size() < 4 && port.waitForReadyRead(2000))
            got += port.readAll();
        QCOMPARE(got, QByteArray("PRG\xE9"));
        port.close();
    }
}

void TestSim::controllerFrames()
{
    SimState s = SimState::defaults(Model::KiroG, Maker::Motorola);
    s.controller.signal = 200;
    s.controller.alarms = 0x12;
    s.controller.supply = 180;
    s.controller.status = 2;
    s.controller.statusAlarms = 5;
    s.controller.inputs = 0x35;
    s.controller.inputOptions = 0xF0;
    s.controller.smsCounter = 0x01020304;
    s.controller.testCounter = -1;
    s.sim.pinEnabled = true;
    Simulator sim(opts(Model::KiroG), s);
    QVERIFY(sim.start());
    Line line(sim.slavePath());

    QCOMPARE(line.frameFor("7"), Module::frame(200, 0x12, 180));
    QCOMPARE(line.frameFor("="), Module::frame(5, 2, 0));
    // "8": inputs, options with the PIN request in bit 0, output time 1.
    QCOMPARE(line.frameFor("8"), Module::frame(0x35, 0xF1, 255));
    QCOMPARE(line.frameFor("6"), frame('2', '1', '0'));
    QCOMPARE(line.frameFor("5"), frame('1', '0', '0'));
    QCOMPARE(line.frameFor(";"), QByteArray("\x04\x03\x02\x01", 4));
    QCOMPARE(line.frameFor("<"), frame('E', 'R', 'R'));
    // Output 2 switched on, then the outputs frame shows it.
    QCOMPARE(line.frameFor("1"), Module::frame(0x02, 0x1F, 0));
    QCOMPARE(line.frameFor(":"), Module::frame(0x02, 0x1F, 0));
    QCOMPARE(line.frameFor(QByteArray(1, char(0xC6))), frame('O', 'K', ' '));
    // Carriage returns between commands are ignored.
    line.send("\r\n");
    QCOMPARE(line.quiet(), QByteArray());
}

void TestSim::identificationPerMaker_data()
{
    QTest::addColumn<int>("maker");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    const int m = int(Maker::Motorola), e = int(Maker::Ericsson);
    QTest::newRow("moto cgmi") << m << QByteArray("AT+CGMI") << QByteArray("+CGMI: \"MOTOROLA\"");
    QTest::newRow("moto cgmm") << m << QByteArray("AT+CGMM") << QByteArray("+CGMM: \"GSM900\",\"GSM1800\",\"GSM1900\",\"MODEL=G20\"");
    QTest::newRow("moto gmr") << m << QByteArray("AT+GMR") << QByteArray("+CGMR: \"G20_G_0C.11.45R\"");
    QTest::newRow("moto cgsn") << m << QByteArray("AT+CGSN") << QByteArray("+CGSN: \"351234567890123\"");
    QTest::newRow("moto crsm") << m << QByteArray("AT+CRSM=176,242") << QByteArray("+CRSM: 144,0,8939010000123456789");
    QTest::newRow("eric cgmi") << e << QByteArray("AT+CGMI") << QByteArray("ERICSSON");
    QTest::newRow("eric cgmm") << e << QByteArray("AT+CGMM") << QByteArray("1130802-BVGM47");
    QTest::newRow("eric gmr") << e << QByteArray("AT+GMR") << QByteArray("R2A07");
    QTest::newRow("eric cgsn") << e << QByteArray("AT+CGSN") << QByteArray("351234567890123");
    QTest::newRow("eric cops") << e << QByteArray("AT+COPS?") << QByteArray("+COPS: 0,0,\"SIMNET\"");
    QTest::newRow("eric csq") << e << QByteArray("AT+CSQ") << QByteArray("+CSQ: 17,99");
}

void TestSim::identificationPerMaker()
{
    QFETCH(int, maker);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    Simulator sim(opts(Model::KiroI, Maker(maker)));
    QVERIFY(sim.start());
    Line line(sim.slavePath());
    line.ask("?", "PRG");
    line.ask(QByteArray(1, char(0xC3)), QByteArray(1, char(0xFE)));
    QCOMPARE(line.ask(command + '\r'), "\r\n" + reply + "\r\n\r\nOK\r\n");
}

void TestSim::kiroAEchoAndIdentification()
{
    SimState s = SimState::defaults(Model::KiroA, Maker::Ericsson, QStringLiteral("1.12"));
    Simulator sim(opts(Model::KiroA, Maker::Ericsson), s);
    QVERIFY(sim.start());
    Line line(sim.slavePath());
    // Echo on at power-up, byte for byte; a second CR is an empty line.
    QCOMPARE(line.ask("AT\r\r", "OK\r\n\r"), QByteArray("AT\r\r\nOK\r\n\r"));
    QCOMPARE(line.ask("at+cmgr=1\r", "OK\r\n"),
             QByteArray("at+cmgr=1\r\r\n+CMGR: \"REC READ\",\"\",,\"26/01/01,12:00:00+04\"\r\nKIRO-A rev. 1.12\r\n\r\nOK\r\n"));
    QCOMPARE(line.ask("ATE0\r"), QByteArray("ATE0\r\r\nOK\r\n"));
    QCOMPARE(line.ask("AT\r"), QByteArray("\r\nOK\r\n"));
    // A line that is not an AT command gets no answer.
    line.send("6\r");
    QCOMPARE(line.quiet(), QByteArray());
}

void TestSim::kiroAMonitorCommands_data()
{
    // What the LCD monitor and the status page poll on a KIRO-A line.
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("gmm") << QByteArray("at+gmm") << QByteArray("1130802-BVGM47");
    QTest::newRow("gmi") << QByteArray("at+gmi") << QByteArray("ERICSSON");
    QTest::newRow("gmr") << QByteArray("at+gmr") << QByteArray("R2A07");
    QTest::newRow("gsn") << QByteArray("at+gsn") << QByteArray("351234567890123");
    QTest::newRow("scid") << QByteArray("at^scid") << QByteArray("^SCID: 8939010000123456789");
    QTest::newRow("csq") << QByteArray("at+csq") << QByteArray("+CSQ: 17,99");
    QTest::newRow("cops") << QByteArray("at+cops?") << QByteArray("+COPS: 0,0,\"SIMNET\"");
    QTest::newRow("monp") << QByteArray("at^monp")
                          << QByteArray("chann rs  dBm   PLMN  BCC C1 C2\r\n510   12  -89   22201 1   20 20\r\n"
                                        "518   9   -95   22201 1   20 20\r\n522   7   -99   22201 1   20 20\r\n"
                                        "530   5   -103  22201 1   20 20\r\n61    3   -107  22201 1   20 20\r\n"
                                        "70    2   -109  22201 1   20 20");
}

void TestSim::kiroAMonitorCommands()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    Simulator sim(opts(Model::KiroA, Maker::Ericsson));
    QVERIFY(sim.start());
    Line line(sim.slavePath());
    // Echo on: the command comes back first.
    QCOMPARE(line.ask(command + '\r'), command + "\r\r\n" + reply + "\r\n\r\nOK\r\n");
}

void TestSim::messageStore()
{
    Simulator sim(opts(Model::KiroA, Maker::Ericsson));
    QVERIFY(sim.start());
    Line line(sim.slavePath());
    line.ask("ATE0\r");

    auto store = [&line](const QByteArray &text) {
        const QByteArray prompt = line.ask("at+cmgw=,,\"STO UNSENT\"\r", "> ");
        if (prompt != "\r\n> ")
            return QByteArray("no prompt: " + prompt);
        return line.ask(text + '\x1a');
    };
    // Message 1 holds the identification: records land at 2, 3, 4.
    QCOMPARE(store("AV1=110100000;"), QByteArray("\r\n+CMGW: 2\r\n\r\nOK\r\n"));
    QCOMPARE(store("OS1=FP;"), QByteArray("\r\n+CMGW: 3\r\n\r\nOK\r\n"));
    QCOMPARE(store("caff\xe8 ;"), QByteArray("\r\n+CMGW: 4\r\n\r\nOK\r\n"));
    // The lowest free index is reused.
    QCOMPARE(line.ask("at+cmgd=3\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(line.ask("at+cmgd=30\r"), QByteArray("\r\nOK\r\n"));   // empty slot: OK
    QCOMPARE(store("IP=HHHH;"), QByteArray("\r\n+CMGW: 3\r\n\r\nOK\r\n"));
    // The record reader's view: header, then the text after one LF.
    QCOMPARE(line.ask("at+cmgr=4\r"), QByteArray("\r\n+CMGR: \"STO UNSENT\",\"\",\r\ncaff\xe8 ;\r\n\r\nOK\r\n"));
    QCOMPARE(line.ask("at+cmgr=9\r", "\r\n"), QByteArray("\r\n+CMS ERROR: 321\r\n"));
    const QByteArray list = line.ask("AT+CMGL=\"STO UNSENT\"\r");
    QCOMPARE(list, QByteArray("\r\n+CMGL: 2,\"STO UNSENT\",\"\",,\r\nAV1=110100000;\r\n"
                              "+CMGL: 3,\"STO UNSENT\",\"\",,\r\nIP=HHHH;\r\n"
                              "+CMGL: 4,\"STO UNSENT\",\"\",,\r\ncaff\xe8 ;\r\n\r\nOK\r\n"));
    QCOMPARE(sim.state().messages.at(4).text, QByteArray("caff\xe8 ;"));
    // AT+CSDH=1 (as a generic client sets it): the headers carry their
    // parameters, a received message its time stamp; ATZ goes back to the short form.
    QCOMPARE(line.ask("AT+CSDH=1\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(line.ask("at+cmgr=1\r"), QByteArray("\r\n+CMGR: \"REC READ\",\"\",,\"26/01/01,12:00:00+04\",129,4,0,0,"
                                                "\"+393359609600\",145,16\r\nKIRO-A rev. 1.05\r\n\r\nOK\r\n"));
    QCOMPARE(line.ask("at+cmgr=4\r"), QByteArray("\r\n+CMGR: \"STO UNSENT\",\"\",,129,17,0,0,167,\"+393359609600\",145,"
                                                "7\r\ncaff\xe8 ;\r\n\r\nOK\r\n"));
    QVERIFY(line.ask("AT+CMGL=\"ALL\"\r").startsWith("\r\n+CMGL: 1,\"REC READ\",\"\",,\"26/01/01,12:00:00+04\",129,16\r\n"
                                                    "KIRO-A rev. 1.05\r\n+CMGL: 2,\"STO UNSENT\",\"\",,,129,14\r\n"));
    QCOMPARE(line.ask("ATZ\r"), QByteArray("\r\nOK\r\n"));
    line.ask("ATE0\r");
    QCOMPARE(line.ask("at+cmgr=4\r"), QByteArray("\r\n+CMGR: \"STO UNSENT\",\"\",\r\ncaff\xe8 ;\r\n\r\nOK\r\n"));
    // ESC cancels a store.
    line.ask("at+cmgw\r", "> ");
    QCOMPARE(line.ask("drop\x1b"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(sim.state().messages.size(), size_t(4));
    // Delete everything.
    QCOMPARE(line.ask("AT+CMGD=1,4\r"), QByteArray("\r\nOK\r\n"));
    QVERIFY(sim.state().messages.empty());
    // A full store refuses.
    SimState s = sim.state();
    s.storeCapacity = 1;
    sim.setState(s);
    line.ask("ATE0\r");
    QCOMPARE(store("one"), QByteArray("\r\n+CMGW: 1\r\n\r\nOK\r\n"));
    line.ask("at+cmgw\r", "> ");
    QCOMPARE(line.ask("two\x1a", "\r\n"), QByteArray("\r\n+CMS ERROR: 322\r\n"));
}

void TestSim::phonebook()
{
    Simulator sim(opts(Model::KiroG, Maker::Motorola));
    QVERIFY(sim.start());
    Line line(sim.slavePath());
    line.ask("?", "PRG");
    line.ask(QByteArray(1, char(0xCC)), QByteArray(1, char(0xFE)));

    QCOMPARE(line.ask("AT+CPBS=\"ME\"\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(line.ask("at+cpbw=?\r"), QByteArray("\r\n+CPBW: (1-250),40,(129,145,161),16\r\n\r\nOK\r\n"));
    QCOMPARE(line.ask("AT+CPBR=?\r"), QByteArray("\r\n+CPBR: (1-250),40,16\r\n\r\nOK\r\n"));
    // The KIRO-A form (bare number and text) and the quoted form.
    QCOMPARE(line.ask("at+cpbw=3,0123456,,TELNUM3\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(line.ask("at+cpbw=101,\"+39333\",,\"Mario\"\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(line.ask("at+cpbw=1,\"5\",,\"PX1\"\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(line.ask("at+cpbw=2,\"1\",,\"A label too long here\"\r", "ERROR\r\n"), QByteArray("\r\nERROR\r\n"));
    QCOMPARE(line.ask("at+cpbr=3\r"), QByteArray("\r\n+CPBR: 3,\"0123456\",129,\"TELNUM3\"\r\n\r\nOK\r\n"));
    // An empty single entry answers only OK.
    QCOMPARE(line.ask("at+cpbr=4\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(line.ask("AT+CPBR=1,200\r"),
             QByteArray("\r\n+CPBR: 1,\"5\",129,\"PX1\"\r\n+CPBR: 3,\"0123456\",129,\"TELNUM3\"\r\n"
                        "+CPBR: 101,\"+39333\",145,\"Mario\"\r\n\r\nOK\r\n"));
    // One book: "SM" shows the same entries. Clearing an entry, also an empty one.
    line.ask("AT+CPBS=\"SM\"\r");
    QCOMPARE(line.ask("at+cpbw=3\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(line.ask("at+cpbw=7\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(sim.state().phonebook.size(), size_t(2));
    QCOMPARE(sim.state().phonebook.at(101).text, QByteArray("Mario"));
    QCOMPARE(line.ask("at+cpbr=251\r", "ERROR\r\n"), QByteArray("\r\nERROR\r\n"));
}

void TestSim::callLists()
{
    Simulator sim(opts(Model::KiroA, Maker::Ericsson));
    QVERIFY(sim.start());
    Line line(sim.slavePath());
    line.ask("ATE0\r");
    QCOMPARE(line.ask("AT+CPBS=\"RC\"\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(line.ask("AT+CPBR=1,10\r"),
             QByteArray("\r\n+CPBR: 1,\"0212345678\",129,\"Office\"\r\n+CPBR: 2,\"3351112222\",129,\"\"\r\n\r\nOK\r\n"));
    line.ask("AT+CPBS=\"MC\"\r");
    QCOMPARE(line.ask("AT+CPBR=1,10\r"), QByteArray("\r\n+CPBR: 1,\"0698765432\",129,\"Home\"\r\n\r\nOK\r\n"));
    line.ask("AT+CPBS=\"SM\"\r");
    QCOMPARE(line.ask("AT+CPBR=1,10\r"), QByteArray("\r\nOK\r\n"));
}

void TestSim::pinAndLock()
{
    SimState s = SimState::defaults(Model::KiroI, Maker::Ericsson);
    s.sim.pin = "4321";
    s.sim.pinEnabled = true;
    Simulator sim(opts(Model::KiroI, Maker::Ericsson), s);
    QVERIFY(sim.start());
    Line line(sim.slavePath());
    QCOMPARE(quint8(line.frameFor("8").at(1)) & 1, 1);
    line.ask("?", "PRG");
    line.ask(QByteArray(1, char(0xC3)), QByteArray(1, char(0xFE)));
    QCOMPARE(line.ask("AT+CPIN?\r"), QByteArray("\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"));
    QCOMPARE(line.ask("AT+CMGL=ALL\r", "\r\n"), QByteArray("\r\n+CMS ERROR: 311\r\n"));
    line.ask("AT+CMEE=1\r");
    QCOMPARE(line.ask("AT+CPIN=\"1111\"\r", "\r\n"), QByteArray("\r\n+CME ERROR: 16\r\n"));
    QCOMPARE(line.ask("AT+CPIN=\"4321\"\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(line.ask("AT+CLCK=\"SC\",2\r"), QByteArray("\r\n+CLCK: 1\r\n\r\nOK\r\n"));
    QCOMPARE(line.ask("AT+CLCK=\"SC\",0,\"4321\"\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(line.ask("AT+CLCK=\"SC\",2\r"), QByteArray("\r\n+CLCK: 0\r\n\r\nOK\r\n"));
    line.ask(QByteArray(1, char(0xFF)), QByteArray(1, char(0xFF)));
    QCOMPARE(quint8(line.frameFor("8").at(1)) & 1, 0);
    QVERIFY(!sim.state().sim.pinEnabled);
}

void TestSim::queriesAndGprs()
{
    for (Maker maker : {Maker::Motorola, Maker::Ericsson}) {
        Simulator sim(opts(Model::KiroG, maker));
        QVERIFY(sim.start());
        Line line(sim.slavePath());
        line.ask("?", "PRG");
        line.ask(QByteArray(1, char(0xC3)), QByteArray(1, char(0xFE)));
        QCOMPARE(line.ask("AT+CUSD=1, \"*123#\"\r", "15\r\n"),
                 QByteArray("\r\nOK\r\n\r\n+CUSD: 0,\"Credit 5.00 EUR\",15\r\n"));
        QCOMPARE(line.ask("AT+CCLK=\"24/02/29,13:45:00\"\r"), QByteArray("\r\nOK\r\n"));
        QVERIFY(line.ask("AT+CCLK?\r").startsWith("\r\n+CCLK: \"24/02/29,13:4"));
        QCOMPARE(line.ask("AT+CPMS=\"ME\"\r"), QByteArray("\r\n+CPMS: 0,100,0,100,0,100\r\n\r\nOK\r\n"));
        const QByteArray expected = maker == Maker::Motorola ? QByteArray("\r\nOK\r\n") : QByteArray("\r\nERROR\r\n");
        QCOMPARE(line.ask("AT+MIPCLOSE=1\r", expected), expected);
        QCOMPARE(line.ask("AT+MIPCALL=0\r", expected), expected);
    }
}

void TestSim::stateRoundTrip()
{
    SimState s = SimState::defaults(Model::KiroI, Maker::Ericsson);
    s.messages[5] = {"STO UNSENT", "", QByteArray("Porta aperta \x80 \xe0\xff\x01", 18)};
    s.phonebook[100] = {"000120000030", 129, "#1234"};
    s.calls["DC"][3] = {"555", 129, "Caf\xe9"};
    s.sim.pinEnabled = true;
    s.controller.smsCounter = -1;
    s.controller.outputTimes[4] = 7;
    s.sent.push_back({"3331234567", "#*a0*O1=H;*"});
    s.identity.operatorName = "I \xd6P";

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    QString error;
    QVERIFY2(s.save(path, &error), qPrintable(error));
    SimState back;
    QVERIFY2(back.load(path, &error), qPrintable(error));
    QVERIFY(back == s);

    // Bytes above 127 are written as the character of the same code.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray json = f.readAll();
    QVERIFY(json.contains("\\u0080") || json.contains("\xc2\x80"));

    // Characters of Windows-1252 above U+00FF stand for their byte.
    QCOMPARE(bytesFromJson(QStringLiteral("5 \u20AC \u2019 \u00E8 \u4E00")), QByteArray("5 \x80 \x92 \xE8 ?"));

    // A hand-written file with one section keeps the other defaults.
    QJsonObject partial{{QStringLiteral("model"), QStringLiteral("kiro-a")}};
    QVERIFY(SimState::fromJson(partial, &back, &error));
    QCOMPARE(back.messages.at(1).text, QByteArray("KIRO-A rev. 1.05"));
    // Broken files are refused with a reason.
    partial[QStringLiteral("store")] = QJsonObject{{QStringLiteral("messages"),
                                                    QJsonArray{QJsonObject{{QStringLiteral("index"), 0}}}}};
    QVERIFY(!SimState::fromJson(partial, &back, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!back.load(dir.filePath(QStringLiteral("missing.json")), &error));
}

void TestSim::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("delay") << "delay";
    QTest::newRow("drop-byte") << "drop";
    QTest::newRow("corrupt-byte") << "corrupt";
    QTest::newRow("bad-checksum") << "checksum";
    QTest::newRow("silent-after") << "silent";
    QTest::newRow("silent-after modem-only") << "modem";
    QTest::newRow("error-on") << "error";
    QTest::newRow("hangup-after") << "hangup";
    QTest::newRow("mode-reply") << "mode";
}

void TestSim::faults()
{
    QFETCH(QString, fault);
    Options o = opts(Model::KiroI, Maker::Ericsson);
    if (fault == QLatin1String("delay")) o.faults.delayMs = 400;
    if (fault == QLatin1String("drop")) o.faults.dropByte = 2;
    if (fault == QLatin1String("corrupt")) o.faults.corruptByte = 3;
    if (fault == QLatin1String("checksum")) o.faults.badChecksum = true;
    if (fault == QLatin1String("silent")) o.faults.silentAfter = 3;
    if (fault == QLatin1String("modem")) {
        o.faults.silentAfter = 3;
        o.faults.modemOnly = true;
    }
    if (fault == QLatin1String("error")) o.faults.errorOn = {"at+cgmi"};
    if (fault == QLatin1String("hangup")) o.faults.hangupAfter = 3;
    if (fault == QLatin1String("mode")) o.faults.modeReply = 0xFD;
    Simulator sim(o);
    QVERIFY(sim.start());
    Line line(sim.slavePath());

    // Commands: "?" (1), mode byte (2), "AT" (3), "AT+CGMI" (4), "AT" (5).
    QElapsedTimer t;
    t.start();
    const QByteArray prg = line.send("?") ? line.read({}, 1000, 4) : QByteArray();
    const qint64 prgMs = t.elapsed();
    const QByteArray mode = line.send(QByteArray(1, char(0xC3))) ? line.read({}, 600, 1) : QByteArray();
    const QByteArray at = line.ask("AT\r", "OK\r\n", 600);
    const QByteArray cgmi = fault == QLatin1String("hangup") ? line.quiet(500) : line.ask("AT+CGMI\r", "OK\r\n", 600);
    const QByteArray last = line.hungUp ? QByteArray() : line.ask("AT\r", "OK\r\n", 600);

    const QByteArray good("PRG\xE9");
    const QByteArray ok("\r\nOK\r\n");
    const QByteArray maker("\r\nERICSSON\r\n\r\nOK\r\n");
    if (fault == QLatin1String("delay")) {
        QCOMPARE(prg, good);
        QVERIFY2(prgMs >= 400, qPrintable(QString::number(prgMs)));
        QCOMPARE(cgmi, maker);
    } else if (fault == QLatin1String("drop")) {
        QCOMPARE(prg, QByteArray("PG\xE9"));   // "R" missing
        QCOMPARE(cgmi, maker);
    } else if (fault == QLatin1String("corrupt")) {
        QCOMPARE(prg, QByteArray("PR\xB8\xE9"));   // "G" inverted
    } else if (fault == QLatin1String("checksum")) {
        QCOMPARE(prg, QByteArray("PRG\xEA"));
        QCOMPARE(mode, QByteArray(1, char(0xFE)));   // single bytes have no checksum
    } else if (fault == QLatin1String("silent")) {
        QCOMPARE(at, ok);                        // the third command is still answered
        QCOMPARE(cgmi, QByteArray());
        QCOMPARE(last, QByteArray());
        // The whole module is dead.
        QCOMPARE(line.byteFor(QByteArray(1, char(0xFF))), QByteArray());
    } else if (fault == QLatin1String("modem")) {
        QCOMPARE(at, ok);
        QCOMPARE(cgmi, QByteArray());
        // The controller still answers.
        QCOMPARE(line.byteFor(QByteArray(1, char(0xFF))), QByteArray(1, char(0xFF)));
        QCOMPARE(line.frameFor("?"), QByteArray("PRG\xE9"));
    } else if (fault == QLatin1String("error")) {
        QCOMPARE(cgmi, QByteArray("\r\nERROR\r\n"));
        QCOMPARE(last, ok);
    } else if (fault == QLatin1String("hangup")) {
        QCOMPARE(at, ok);
        QVERIFY(line.hungUp);
        QVERIFY(sim.hungUp());
    } else if (fault == QLatin1String("mode")) {
        QCOMPARE(mode, QByteArray(1, char(0xFD)));
        QVERIFY(!sim.inPassThrough());
        QCOMPARE(at, QByteArray());
    }
}

void TestSim::pacing()
{
    Options o = opts(Model::KiroA, Maker::Ericsson);
    o.baud = 9600;
    Simulator sim(o);
    QVERIFY(sim.start());
    Line line(sim.slavePath());
    line.ask("ATE0\r");
    QElapsedTimer t;
    t.start();
    const QByteArray reply = line.ask("AT+CPMS=?\r");
    // 9600 baud, 8N1: about 1.04 ms a byte.
    QVERIFY(reply.endsWith("OK\r\n"));
    QVERIFY2(t.elapsed() >= reply.size() * 9 / 10, qPrintable(QString::number(t.elapsed())));
}

void TestSim::program()
{
    QTemporaryDir dir;
    const QString statePath = dir.filePath(QStringLiteral("module.json"));
    const QString logPath = dir.filePath(QStringLiteral("exchange.log"));
    SimState seed = SimState::defaults(Model::KiroA, Maker::Ericsson);
    seed.phonebook[2] = {"0123", 129, "TELNUM2"};
    QString error;
    QVERIFY(seed.save(statePath, &error));

    QProcess p;
    p.start(kiro::test::simProgram(), {QStringLiteral("--model"), QStringLiteral("kiro-a"), QStringLiteral("--state"), statePath,
                                       QStringLiteral("--firmware"), QStringLiteral("1.13"), QStringLiteral("--log"), logPath});
    QVERIFY(p.waitForStarted());
    QVERIFY(p.waitForReadyRead(5000));
    const QString path = QString::fromLocal8Bit(p.readLine()).trimmed();
    QVERIFY2(path.startsWith(QLatin1String("/dev/")), qPrintable(path));
    {
        Line line(path);
        QVERIFY(line.isOpen());
        QVERIFY(line.ask("at+cmgr=1\r").contains("KIRO-A rev. 1.13"));
        QVERIFY(line.ask("at+cpbr=2\r").contains("+CPBR: 2,\"0123\",129,\"TELNUM2\""));
        line.ask("at+cmgw\r", "> ");
        QVERIFY(line.ask("saved\x1a").contains("+CMGW: 2"));
        QVERIFY(line.ask("AT+CLCK=\"SC\",0,\"4321\"\r", "ERROR\r\n").contains("ERROR"));
    }
    p.terminate();
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);

    SimState back;
    QVERIFY2(back.load(statePath, &error), qPrintable(error));
    QCOMPARE(back.messages.at(2).text, QByteArray("saved"));
    QCOMPARE(back.phonebook.at(2).number, QByteArray("0123"));
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logText = log.readAll();
    QVERIFY(logText.contains("> 61 74 2b 63 6d 67 72 3d 31 0d  |at+cmgr=1.|"));
    // The PIN does not reach the log, neither sent nor echoed.
    QVERIFY(!logText.contains("4321"));
    QVERIFY(!logText.contains("34 33 32 31"));
    QVERIFY(logText.contains("|AT+CLCK=*************.|"));
}

void TestSim::programOptions()
{
    QProcess p;
    p.start(kiro::test::simProgram(),
            {QStringLiteral("--model"), QStringLiteral("kiro-i"), QStringLiteral("--maker"), QStringLiteral("ericsson"),
             QStringLiteral("--echo"), QStringLiteral("on"), QStringLiteral("--reply"), QStringLiteral("AT+CGMI=+CGMI: \"Motorola\""),
             QStringLiteral("--error-on"), QStringLiteral("at+cops"), QStringLiteral("--not-ready"),
             QStringLiteral("--controller-version"), QStringLiteral("109"), QStringLiteral("--pin"), QStringLiteral("1234")});
    QVERIFY(p.waitForStarted());
    QVERIFY(p.waitForReadyRead(5000));
    const QString path = QString::fromLocal8Bit(p.readLine()).trimmed();
    {
        Line line(path);
        QVERIFY(line.isOpen());
        QCOMPARE(line.frameFor("8"), Module::frame(0, 3, 255));   // PIN wanted, not ready
        QCOMPARE(line.frameFor("6"), frame('1', '0', '9'));
        QCOMPARE(line.frameFor("?"), QByteArray("PRG\xE9"));
        QCOMPARE(line.byteFor(QByteArray(1, char(0xC3))), QByteArray(1, char(0xFE)));
        QCOMPARE(line.ask("AT+CGMI\r"), QByteArray("AT+CGMI\r\r\n+CGMI: \"Motorola\"\r\n\r\nOK\r\n"));
        QCOMPARE(line.ask("AT+COPS?\r", "ERROR\r\n"), QByteArray("AT+COPS?\r\r\nERROR\r\n"));
        QCOMPARE(line.ask("AT+CPIN?\r"), QByteArray("AT+CPIN?\r\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"));
    }
    p.terminate();
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 0);
}

void TestSim::programUsage()
{
    QProcess p;
    p.start(kiro::test::simProgram(), {QStringLiteral("--help")});
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 0);
    const QByteArray help = p.readAllStandardOutput();
    for (const char *opt : {"--model", "--maker", "--state", "--baud", "--delay", "--drop-byte", "--corrupt-byte",
                            "--bad-checksum", "--silent-after", "--error-on", "--hangup-after", "--log", "--pin", "--firmware"})
        QVERIFY2(help.contains(opt), opt);

    const QList<QStringList> bad = {{},
                                    {QStringLiteral("--model"), QStringLiteral("kiro-x")},
                                    {QStringLiteral("--model"), QStringLiteral("kiro-a"), QStringLiteral("--maker"), QStringLiteral("nokia")},
                                    {QStringLiteral("--model"), QStringLiteral("kiro-a"), QStringLiteral("--drop-byte"), QStringLiteral("0")}};
    for (const QStringList &args : bad) {
        p.start(kiro::test::simProgram(), args);
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }

    // A state file that is not JSON: refused at start, left as it was.
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.json"));
    QFile f(broken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();
    p.start(kiro::test::simProgram(), {QStringLiteral("--model"), QStringLiteral("kiro-a"), QStringLiteral("--state"), broken});
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardOutput().isEmpty());
    QVERIFY(p.readAllStandardError().contains("broken.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("{ not json"));
}

void TestSim::programHangup()
{
    // After the line is closed the program still runs and saves its state.
    QTemporaryDir dir;
    const QString statePath = dir.filePath(QStringLiteral("module.json"));
    QProcess p;
    p.start(kiro::test::simProgram(), {QStringLiteral("--model"), QStringLiteral("kiro-a"), QStringLiteral("--state"), statePath,
                                       QStringLiteral("--hangup-after"), QStringLiteral("2")});
    QVERIFY(p.waitForStarted());
    QVERIFY(p.waitForReadyRead(5000));
    const QString path = QString::fromLocal8Bit(p.readLine()).trimmed();
    {
        Line line(path);
        line.ask("ATE0\r");
        line.ask("at+cpbw=1,555,,TELNUM1\r");
        line.quiet(500);
        QVERIFY(line.hungUp);
    }
    QVERIFY(!p.waitForFinished(300));
    p.terminate();
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 0);
    SimState back;
    QString error;
    QVERIFY2(back.load(statePath, &error), qPrintable(error));
    QCOMPARE(back.phonebook.at(1).number, QByteArray("555"));
}

QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
