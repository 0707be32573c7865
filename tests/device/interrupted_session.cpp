// kiro-cli stopped by SIGINT, SIGTERM or SIGKILL in the middle of a Load or
// a Send, for each model, on the simulated module, at three places: while
// the Load reads the module (a listing or a stored message), while the
// modem takes a message text of the Send (its "> " prompt pending), while
// the Send writes the phone book. SIGINT and SIGTERM end the session (a
// pending message text cancelled with ESC, the module let go, the port
// closed), say what was done and exit 130 / 143, and leave the modem
// neither in pass-through nor taking a message text. After any of the
// three the next Load on the same module succeeds: a modem that a killed
// run left taking a message text is cleared by that Load.
//
// The time from the signal to kiro-cli's exit is printed (the installer's
// Ctrl+C should act within 2 s); only a generous bound is checked.
//
// Run per model so that ctest runs the parts side by side:
//   tst_interrupted_session --part kiro-g [QtTest options]

#include "core/model/configfile.h"
#include "core/model/image.h"
#include "devicetest.h"
#include "programrun.h"
#include "testpaths.h"

#include "simulator.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>

using namespace kiro;
namespace sim = kiro::sim;

namespace {

constexpr int CharTimeoutMs = 200;   // the next Load's, in this process
constexpr int DelayUnitMs = 2;
// The prompt of a message text comes this late: the modem is taking a
// message text meanwhile, long enough to be seen and shorter than any
// program's wait for the prompt.
constexpr int PromptDelayMs = 700;

struct ModelRow {
    const char *name;
    sim::Model model;
    sim::Maker maker;
    int type;
    const char *firmware;
};

const ModelRow Models[] = {
    {"kiro-a", sim::Model::KiroA, sim::Maker::Ericsson, DeviceKiroA, "1.12"},
    {"kiro-i", sim::Model::KiroI, sim::Maker::Ericsson, DeviceKiroI, "1.00"},
    {"kiro-g", sim::Model::KiroG, sim::Maker::Motorola, DeviceKiroG, "2.10"},
};

// Where the run is stopped.
enum class Phase {
    Reading,        // a Load, once a listing or a stored record was asked for
    MessageEntry,   // a Send, while the modem takes a message text
    PhoneBook,      // a Send, once a phone-book entry is being written or cleared
};

const char *g_part = nullptr;   // the model name the run is limited to

QStringList device(const ModelRow &m, const QString &pty)
{
    return {QStringLiteral("--model"), QString::fromLatin1(m.name), QStringLiteral("--port"), pty,
            QStringLiteral("--timeout"), QStringLiteral("2"), QStringLiteral("--firmware"),
            QString::fromLatin1(m.firmware)};
}

bool reached(Phase phase, const sim::Simulator &module)
{
    const QByteArray last = module.lastModemCommand().toUpper();
    switch (phase) {
    case Phase::Reading:   // past the identification (message 1 of a KIRO-A)
        return (last.contains("CMGR") && !last.endsWith("CMGR=1")) || last.contains("CMGL") || last.contains("CPBR");
    case Phase::MessageEntry:
        return module.inTextEntry();
    case Phase::PhoneBook:
        return last.contains("CPBW");
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Phase)

class TestInterruptedSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void nextLoadSucceeds_data();
    void nextLoadSucceeds();

private:
    QTemporaryDir m_home;
};

void TestInterruptedSession::initTestCase()
{
    AtChannel::SetCharTimeoutForTests(CharTimeoutMs);
}

void TestInterruptedSession::nextLoadSucceeds_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<int>("signal");
    const std::pair<Phase, const char *> phases[] = {
        {Phase::Reading, "load, reading"},
        {Phase::MessageEntry, "send, message text pending"},
        {Phase::PhoneBook, "send, phone book"},
    };
    for (int m = 0; m < 3; ++m) {
        if (qstrcmp(g_part, Models[m].name) != 0)
            continue;
        for (const auto &[phase, phaseName] : phases) {
            for (int sig : {SIGINT, SIGTERM, SIGKILL}) {
                const char *sigName = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGKILL";
                QTest::addRow("%s %s %s", Models[m].name, phaseName, sigName) << m << phase << sig;
            }
        }
    }
}

void TestInterruptedSession::nextLoadSucceeds()
{
    QFETCH(int, model);
    QFETCH(Phase, phase);
    QFETCH(int, signal);
    const ModelRow &m = Models[model];
    const bool load = phase == Phase::Reading;
    sim::Options o;
    o.model = m.model;
    o.maker = m.maker;
    o.faults.promptDelayMs = PromptDelayMs;
    sim::Simulator module(o, sim::SimState::defaults(o.model, o.maker, QString::fromLatin1(m.firmware)));
    QVERIFY(module.start());

    QTemporaryDir dir;
    Tag_Cliente customer;
    customer.TipoCentrale = quint8(m.type);
    customer.Rel_firmware = m.firmware;
    Tag_GlobalBuffer image;
    ResetImage(image, m.type, 0);
    for (int i = 0; i < 8; ++i)
        image.Numeri[size_t(i)].Numero = QByteArray("02123456") + QByteArray::number(i);
    const QString input = dir.filePath(QStringLiteral("in.json"));
    QString error;
    QVERIFY(WriteFileAtomically(input, WriteConfigurationJson(customer, image), &error));

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path());
    env.insert(QStringLiteral("KIRO_KEYRING"), QStringLiteral("0"));
    cli.setProcessEnvironment(env);
    cli.setWorkingDirectory(test::runtimeDir());
    const QString command = load ? QStringLiteral("load") : QStringLiteral("send");
    QStringList args = QStringList{command} << device(m, module.slavePath());
    if (load)
        args << QStringLiteral("-o") << dir.filePath(QStringLiteral("out.json"));
    else
        args << QStringLiteral("-i") << input;
    cli.start(test::cliProgram(), args);
    QVERIFY(cli.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(reached(phase, module) || cli.state() == QProcess::NotRunning, 90000);
    QVERIFY2(cli.state() == QProcess::Running, cli.readAllStandardError().constData());
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(cli.processId()), signal);
    QVERIFY(cli.waitForFinished(30000));
    const qint64 exitMs = clock.elapsed();
    const QByteArray err = cli.readAllStandardError();
    const char *sigName = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGKILL";
    qInfo("%s: kiro-cli %s stopped by %s after \"%s\": exited %lld ms after the signal", m.name,
          qPrintable(command), sigName, module.lastModemCommand().constData(), exitMs);
    if (signal == SIGKILL) {
        QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
        // What the next Load must get past: a modem taking a message text,
        // its prompt on the line. (The installer starts again later than
        // the prompt's delay here.)
        if (phase == Phase::MessageEntry) {
            QVERIFY2(module.inTextEntry(), "the killed Send did not leave the modem taking a message text");
            QTest::qWait(PromptDelayMs + 500);
        }
    } else {
        QVERIFY2(exitMs < 10000, qPrintable(QStringLiteral("%1 ms from the signal to the exit").arg(exitMs)));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 128 + signal);
        QVERIFY2(err.contains(command.toLatin1() + " interrupted by " + sigName), err.constData());
        QVERIFY2(err.contains(load ? "the module's configuration is unchanged" : "were written in full"),
                 err.constData());
        QVERIFY2(err.contains("the module was released and the port closed"), err.constData());
        QVERIFY(!module.inPassThrough());
        QVERIFY2(!module.inTextEntry(), "left taking a message text");
        if (load)
            QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.json"))));
    }

    Flags.reset();
    Flags.ModuleOnline = true;   // the LCD monitor's verdict before a KIRO-A Load
    Tag_GlobalBuffer start;
    ResetImage(start, m.type, 0);
    const LoadSendResult next = test::RunLoadSend(module, m.type, m.firmware, DelayUnitMs, start, true);
    QVERIFY2(next.ok, qPrintable(QStringLiteral("next Load: ") + next.failureLine()));
    QVERIFY(!module.inPassThrough());
    QVERIFY(!module.inTextEntry());
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--part"));
    static QByteArray part;
    if (at >= 0 && at + 1 < args.size()) {
        part = args.at(at + 1).toLatin1();
        args.remove(at, 2);
    }
    g_part = part.constData();
    if (part != "kiro-a" && part != "kiro-i" && part != "kiro-g") {
        std::fprintf(stderr, "usage: %s --part kiro-a|kiro-i|kiro-g [QtTest options]\n", argv[0]);
        return 2;
    }
    TestInterruptedSession test;
    return QTest::qExec(&test, args);
}

#include "interrupted_session.moc"
