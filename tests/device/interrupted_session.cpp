// kiro-cli send stopped in the middle by SIGINT, SIGTERM or SIGKILL, for
// each model, on the simulated module: SIGINT and SIGTERM end the session
// (0xFF, port closed), say what was written and exit 130 / 143; after any of
// the three the next Load on the same module succeeds (after a SIGKILL the
// session start frees the controller left in pass-through).
//
// Run per model so that ctest runs the parts side by side:
//   tst_interrupted_send --part kiro-g [QtTest options]

#include "core/model/configfile.h"
#include "core/model/image.h"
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

const char *g_part = nullptr;   // the model name the run is limited to

QStringList device(const ModelRow &m, const QString &pty)
{
    return {QStringLiteral("--model"), QString::fromLatin1(m.name), QStringLiteral("--port"), pty,
            QStringLiteral("--timeout"), QStringLiteral("2"), QStringLiteral("--firmware"),
            QString::fromLatin1(m.firmware)};
}

} // namespace

class TestInterruptedSend : public QObject
{
    Q_OBJECT
private slots:
    void nextLoadSucceeds_data();
    void nextLoadSucceeds();

private:
    QTemporaryDir m_home;
};

void TestInterruptedSend::nextLoadSucceeds_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("signal");
    for (int m = 0; m < 3; ++m) {
        if (qstrcmp(g_part, Models[m].name) != 0)
            continue;
        for (int sig : {SIGINT, SIGTERM, SIGKILL}) {
            const char *sigName = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGKILL";
            QTest::addRow("%s %s", Models[m].name, sigName) << m << sig;
        }
    }
}

void TestInterruptedSend::nextLoadSucceeds()
{
    QFETCH(int, model);
    QFETCH(int, signal);
    const ModelRow &m = Models[model];
    sim::Options o;
    o.model = m.model;
    o.maker = m.maker;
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

    QProcess send;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path());
    env.insert(QStringLiteral("KIRO_KEYRING"), QStringLiteral("0"));
    send.setProcessEnvironment(env);
    send.setWorkingDirectory(test::runtimeDir());
    send.start(test::cliProgram(), QStringList{QStringLiteral("send")} << device(m, module.slavePath())
                                                                       << QStringLiteral("-i") << input);
    QVERIFY(send.waitForStarted(10000));
    // Into the writing: a dozen commands after the start.
    QTRY_VERIFY_WITH_TIMEOUT(module.commandCount() >= 14 || send.state() == QProcess::NotRunning, 60000);
    QVERIFY2(send.state() == QProcess::Running, send.readAllStandardError().constData());
    ::kill(pid_t(send.processId()), signal);
    QVERIFY(send.waitForFinished(30000));
    const QByteArray err = send.readAllStandardError();
    if (signal == SIGKILL) {
        QCOMPARE(send.exitStatus(), QProcess::CrashExit);
    } else {
        QCOMPARE(send.exitStatus(), QProcess::NormalExit);
        QCOMPARE(send.exitCode(), 128 + signal);
        const QByteArray name = signal == SIGINT ? "SIGINT" : "SIGTERM";
        QVERIFY2(err.contains("send interrupted by " + name), err.constData());
        QVERIFY2(err.contains("were written in full"), err.constData());
        QVERIFY2(err.contains("the module was released and the port closed"), err.constData());
        QVERIFY(!module.inPassThrough());
        qInfo("%s", err.trimmed().constData());
    }

    const QString output = dir.filePath(QStringLiteral("out.json"));
    const test::ProgramRun r = test::RunCli(QStringList{QStringLiteral("load")} << device(m, module.slavePath())
                                                                                << QStringLiteral("-o") << output);
    QVERIFY2(r.code == 0, r.err.constData());
    QVERIFY(QFile::exists(output));
    QVERIFY(!module.inPassThrough());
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
    TestInterruptedSend test;
    return QTest::qExec(&test, args);
}

#include "interrupted_send.moc"
