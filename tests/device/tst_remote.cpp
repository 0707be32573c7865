// Remote programming end to end on two simulated modules: the module on
// the cable (MOTOROLA or ERICSSON modem) sends the commands by SMS, the
// distant module (KIRO-I or KIRO-G) applies them as a delivered module
// would, and a Load of it then equals a cable Send of the edited
// configuration. Also: a message the modem refuses stops the run with
// "k of N sent" and the rest can be sent; kiro-cli remote.

#include "core/link/atchannel.h"
#include "core/link/deviceworker.h"
#include "core/app/settings.h"
#include "core/model/archive.h"
#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/remote/remotecompose.h"
#include "core/remote/remotesend.h"

#include "devicetest.h"
#include "programrun.h"
#include "testpaths.h"
#include "simremote.h"
#include "simulator.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <memory>

using namespace kiro;
namespace sim = kiro::sim;

Q_DECLARE_METATYPE(sim::Maker)

namespace {

constexpr int CharTimeout = 150;   // ms
constexpr int Unit = 5;            // delay unit, ms
const QByteArray kNumber = "3331234567";

sim::Model simModel(int type)
{
    return type == DeviceKiroG ? sim::Model::KiroG : sim::Model::KiroI;
}

QByteArray firmwareOf(int type)
{
    return type == DeviceKiroG ? QByteArray("2.10") : QByteArray("1.00");
}

sim::Options simOptions(int type, sim::Maker maker)
{
    sim::Options o;
    o.model = simModel(type);
    o.maker = maker;
    return o;
}

// The configuration last saved: a few numbers, a receiving centre, free texts.
Tag_GlobalBuffer savedImage(int type)
{
    Tag_GlobalBuffer im;
    ResetImage(im, type, NowDateTime());
    im.Numeri[0].Numero = "0211111111";
    im.Numeri[0].Descrizione = "Office";
    im.Numeri[1].Numero = "0222222222";
    im.Numeri[1].Descrizione = "Home";
    im.ComDig.Numero1 = "0600000001";
    im.Ingressi[0].SMSAttiv = "Alarm zone 1";
    return im;
}

// The same after the installer's edits: records and entries changed,
// an entry cleared, a centre added.
Tag_GlobalBuffer editedImage(int type)
{
    Tag_GlobalBuffer im = savedImage(type);
    im.Numeri[1].Numero.clear();
    im.Numeri[5].Numero = "3470000006";
    im.Numeri[5].Descrizione = "Neighbour";
    im.Numeri[40].Numero = "+390541000041";
    im.Numeri[40].Descrizione = "Installer";
    im.ComDig.Numero3 = "0600000003";
    im.Uscite[2].Polarita = quint8(1 - im.Uscite[2].Polarita);
    im.Ingressi[1].Polarita = quint8(1 - im.Ingressi[1].Polarita);
    im.ComDig.Eventi[2].CodiceUtente = "4321";
    if (type == DeviceKiroG) {
        im.UserName = "gprsuser";
        im.Pwd = "s3cret";
        im.Account = "0000012345";
    } else {
        im.Ingressi[0].SMSAttiv = "Alarm zone one";
        im.Ingressi[3].SMSRipr = "Door closed";
    }
    return im;
}

RemoteSendResult runRemote(sim::Simulator &local, int type, const RemoteSendRequest &request)
{
    DeviceJobOptions options;
    options.port.PortName = local.slavePath();
    options.deviceType = type;
    options.delayUnit = Unit;
    PresetLinkUi linkUi;
    options.ui = &linkUi;
    RemoteSendResult result;
    RunDeviceJob(options, [&](DeviceSession &s) {
        result = SendRemoteCommands(s, request);
        return DeviceResult();
    });
    return result;
}

QStringList deviceArgs(int type, const sim::Simulator &module)
{
    return {QStringLiteral("--model"), type == DeviceKiroG ? QStringLiteral("kiro-g") : QStringLiteral("kiro-i"),
            QStringLiteral("--port"), module.slavePath(), QStringLiteral("--timeout"), QString::number(Unit)};
}

} // namespace

class TestRemote : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        test::ProgramFolder program;
        program.load(QStringLiteral("English"), DeviceKiroI);
        AtChannel::SetCharTimeoutForTests(CharTimeout);
    }
    void cleanupTestCase() { AtChannel::SetCharTimeoutForTests(0); }

    void differencesReachTheDistantModule_data();
    void differencesReachTheDistantModule();
    void refusedMessageAndResume();
    void noPrompt();
    void cancelBetweenLines();
    void cliRemote();
    void cliRefusesKiroA();
    void simProgramPlaysTheDistantModule();
};

void TestRemote::differencesReachTheDistantModule_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<sim::Maker>("localMaker");
    QTest::addColumn<sim::Maker>("distantMaker");

    QTest::newRow("KIRO-I through MOTOROLA to ERICSSON")
        << int(DeviceKiroI) << sim::Maker::Motorola << sim::Maker::Ericsson;
    QTest::newRow("KIRO-I through ERICSSON to MOTOROLA")
        << int(DeviceKiroI) << sim::Maker::Ericsson << sim::Maker::Motorola;
    QTest::newRow("KIRO-G through ERICSSON") << int(DeviceKiroG) << sim::Maker::Ericsson << sim::Maker::Motorola;
}

void TestRemote::differencesReachTheDistantModule()
{
    QFETCH(int, type);
    QFETCH(sim::Maker, localMaker);
    QFETCH(sim::Maker, distantMaker);

    const Tag_GlobalBuffer saved = savedImage(type);
    const Tag_GlobalBuffer edited = editedImage(type);

    // The distant module holds the saved configuration (sent by cable once).
    sim::Simulator distant(simOptions(type, distantMaker));
    QVERIFY(distant.start());
    LoadSendResult cable = test::RunLoadSend(distant, type, firmwareOf(type), Unit, saved, false);
    QVERIFY2(cable.ok, qPrintable(cable.failureLine()));
    distant.stop();

    // The differences go out through the module on the cable.
    sim::Simulator local(simOptions(type, localMaker));
    QVERIFY(local.start());
    RemoteSendRequest request;
    request.number = kNumber;
    request.lines = ComposeRemoteCommands(edited, &saved, type, NowDateTime());
    request.pauseMs = 0;
    QVERIFY(request.lines.size() >= 8);
    const RemoteSendResult r = runRemote(local, type, request);
    QVERIFY2(r.ok(), qPrintable(r.summary()));
    QCOMPARE(r.sent, int(request.lines.size()));
    const std::vector<sim::SentMessage> sent = local.state().sent;
    QCOMPARE(int(sent.size()), int(request.lines.size()));
    for (size_t i = 0; i < sent.size(); ++i) {
        QCOMPARE(sent[i].to, kNumber);
        QCOMPARE(sent[i].text, request.lines[qsizetype(i)]);
    }

    // The distant module receives them; a Load of it equals a cable Send of the edits.
    sim::SimState s = distant.state();
    QCOMPARE(sim::ApplyRemoteMessages(s, sent, kNumber), int(sent.size()));
    distant.setState(s);
    QVERIFY(distant.start());
    Tag_GlobalBuffer base;   // what a Load starts from, the same for both
    ResetImage(base, type, NowDateTime());
    LoadSendResult load = test::RunLoadSend(distant, type, firmwareOf(type), Unit, base, true);
    QVERIFY2(load.ok, qPrintable(load.failureLine()));
    const Tag_GlobalBuffer remoteLoaded = load.image;

    sim::Simulator twin(simOptions(type, distantMaker));
    QVERIFY(twin.start());
    cable = test::RunLoadSend(twin, type, firmwareOf(type), Unit, edited, false);
    QVERIFY2(cable.ok, qPrintable(cable.failureLine()));
    load = test::RunLoadSend(twin, type, firmwareOf(type), Unit, base, true);
    QVERIFY2(load.ok, qPrintable(load.failureLine()));
    const Tag_GlobalBuffer cableLoaded = load.image;

    // Both models keep the first periodic times as time still to run (KIRO-G
    // in seconds, KIRO-I in minutes): they count down between a Send and a
    // Load, so the two Loads agree to a minute; the image holds each moment
    // in both forms.
    Tag_GlobalBuffer remoteSeen = remoteLoaded;
    QVERIFY(std::abs(remoteSeen.Opzioni.SMSDataOraPrimo - cableLoaded.Opzioni.SMSDataOraPrimo) <= 60);
    QVERIFY(std::abs(remoteSeen.Opzioni.SegDataOraPrimo - cableLoaded.Opzioni.SegDataOraPrimo) <= 60);
    constexpr double oneMinute = 1.0 / (24 * 60) + 1e-9;
    QVERIFY(std::abs(remoteSeen.Opzioni.SMSDataPrimo - cableLoaded.Opzioni.SMSDataPrimo) <= oneMinute);
    QVERIFY(std::abs(remoteSeen.ComDig.SegDataPrimo - cableLoaded.ComDig.SegDataPrimo) <= oneMinute);
    remoteSeen.Opzioni.SMSDataOraPrimo = cableLoaded.Opzioni.SMSDataOraPrimo;
    remoteSeen.Opzioni.SegDataOraPrimo = cableLoaded.Opzioni.SegDataOraPrimo;
    remoteSeen.Opzioni.SMSDataPrimo = cableLoaded.Opzioni.SMSDataPrimo;
    remoteSeen.Opzioni.SMSOraPrimo = cableLoaded.Opzioni.SMSOraPrimo;
    remoteSeen.ComDig.SegDataPrimo = cableLoaded.ComDig.SegDataPrimo;
    remoteSeen.ComDig.SegOraPrimo = cableLoaded.ComDig.SegOraPrimo;
    QVERIFY2(remoteSeen == cableLoaded, qPrintable(test::ImageDifferences(type, cableLoaded, remoteSeen)));
    QCOMPARE(remoteLoaded.Numeri[40].Numero.bytes(), QByteArray("+390541000041"));
    QVERIFY(remoteLoaded.Numeri[1].Numero.isEmpty());
}

void TestRemote::refusedMessageAndResume()
{
    const int type = DeviceKiroI;
    sim::Options o = simOptions(type, sim::Maker::Ericsson);
    o.behaviour.refuseSms = 7;
    sim::Simulator local(o);
    QVERIFY(local.start());
    RemoteSendRequest request;
    request.number = kNumber;
    const Tag_GlobalBuffer saved = savedImage(type);
    request.lines = ComposeRemoteCommands(editedImage(type), &saved, type, NowDateTime());
    request.pauseMs = 0;
    const int n = int(request.lines.size());
    QVERIFY(n > 7);

    RemoteSendResult r = runRemote(local, type, request);
    QCOMPARE(r.stop, RemoteSendStop::Refused);
    QCOMPARE(r.sent, 6);
    QCOMPARE(r.total, n);
    QVERIFY(r.canResume());
    QCOMPARE(r.modemAnswer, QByteArray("+CMS ERROR: 500"));
    QVERIFY2(r.summary().contains(QStringLiteral("6 of %1").arg(n)), qPrintable(r.summary()));
    QVERIFY2(r.summary().contains(QStringLiteral("+CMS ERROR: 500")), qPrintable(r.summary()));
    QCOMPARE(int(local.state().sent.size()), 6);

    request.firstLine = r.sent;
    r = runRemote(local, type, request);
    QVERIFY2(r.ok(), qPrintable(r.summary()));
    QCOMPARE(r.sent, n);
    const std::vector<sim::SentMessage> sent = local.state().sent;
    QCOMPARE(int(sent.size()), n);
    for (int i = 0; i < n; ++i)
        QCOMPARE(sent[size_t(i)].text, request.lines[i]);
}

void TestRemote::noPrompt()
{
    // A modem that answers the send command with an error: nothing goes out,
    // the answer is reported, the line is left.
    sim::Options o = simOptions(DeviceKiroG, sim::Maker::Motorola);
    o.faults.errorOn << "AT+CMGS";
    sim::Simulator local(o);
    QVERIFY(local.start());
    RemoteSendRequest request;
    request.number = kNumber;
    request.lines = {"#*a*x*", "#*r*01*"};
    request.pauseMs = 0;
    const RemoteSendResult r = runRemote(local, DeviceKiroG, request);
    QCOMPARE(r.stop, RemoteSendStop::Refused);
    QCOMPARE(r.sent, 0);
    QCOMPARE(r.modemAnswer, QByteArray("ERROR"));
    QVERIFY(local.state().sent.empty());
    QVERIFY(!local.inPassThrough());
}

void TestRemote::cancelBetweenLines()
{
    // Cancel during the pause after a message: the run stops before the
    // next one, says how far it got, and the rest can be sent.
    sim::Simulator local(simOptions(DeviceKiroI, sim::Maker::Motorola));
    QVERIFY(local.start());
    RemoteSendRequest request;
    request.number = kNumber;
    request.lines = {"#*r*01*", "#*r*02*", "#*r*03*", "#*r*04*"};
    request.pauseMs = 400;
    DeviceJobOptions options;
    options.port.PortName = local.slavePath();
    options.deviceType = DeviceKiroI;
    options.delayUnit = Unit;
    auto result = std::make_shared<RemoteSendResult>();
    DeviceWorker worker;
    QSignalSpy finished(&worker, &DeviceWorker::finished);
    connect(&worker, &DeviceWorker::progress, &worker, [&worker](int step, int) {
        if (step == 1)
            worker.cancel();
    });
    QVERIFY(worker.start(options, [request, result](DeviceSession &s) {
        *result = SendRemoteCommands(s, request);
        return DeviceResult();
    }));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(result->stop, RemoteSendStop::Cancelled);
    QCOMPARE(result->sent, 1);
    QVERIFY(result->canResume());
    QCOMPARE(int(local.state().sent.size()), 1);
    QVERIFY(!local.inPassThrough());

    Flags.CancelRequested = false;
    request.firstLine = result->sent;
    request.pauseMs = 0;
    const RemoteSendResult rest = runRemote(local, DeviceKiroI, request);
    QVERIFY2(rest.ok(), qPrintable(rest.summary()));
    QCOMPARE(int(local.state().sent.size()), 4);
}

void TestRemote::cliRemote()
{
    const int type = DeviceKiroI;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Tag_Cliente customer;
    customer.TipoCentrale = quint8(type);
    const QString input = dir.filePath(QStringLiteral("edited.json"));
    const QString reference = dir.filePath(QStringLiteral("saved.json"));
    QString error;
    QVERIFY(WriteFileAtomically(input, WriteConfigurationJson(customer, editedImage(type)), &error));
    QVERIFY(WriteFileAtomically(reference, WriteConfigurationJson(customer, savedImage(type)), &error));

    sim::Options o = simOptions(type, sim::Maker::Motorola);
    o.behaviour.refuseSms = 7;
    sim::Simulator local(o);
    QVERIFY(local.start());
    const QStringList common = deviceArgs(type, local)
        << QStringLiteral("-i") << input << QStringLiteral("--reference") << reference << QStringLiteral("--to")
        << QString::fromLatin1(kNumber) << QStringLiteral("--pause") << QStringLiteral("0");

    // --dry-run: the lines, nothing sent.
    test::ProgramRun run = test::RunCli(QStringList{QStringLiteral("remote")} << common << QStringLiteral("--dry-run"));
    QVERIFY2(run.code == 0, run.err.constData());
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    const int n = int(lines.size());
    QVERIFY(n > 7);
    QVERIFY(lines.first().startsWith("#*"));
    QVERIFY(local.state().sent.empty());

    // The 7th message is refused: 6 of N, exit 1, the --from that sends the rest.
    run = test::RunCli(QStringList{QStringLiteral("remote")} << common);
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(QStringLiteral("6 of %1").arg(n).toLatin1()), run.err.constData());
    QVERIFY2(run.err.contains("+CMS ERROR: 500"), run.err.constData());
    QVERIFY2(run.err.contains("--from 7"), run.err.constData());
    QCOMPARE(run.out.trimmed().split('\n'), lines);
    QCOMPARE(int(local.state().sent.size()), 6);

    run = test::RunCli(QStringList{QStringLiteral("remote")} << common << QStringLiteral("--from")
                                                               << QStringLiteral("7"));
    QVERIFY2(run.code == 0, run.err.constData());
    QVERIFY2(run.err.contains(QStringLiteral("%1 of %1").arg(n).toLatin1()), run.err.constData());
    const std::vector<sim::SentMessage> sent = local.state().sent;
    QCOMPARE(int(sent.size()), n);
    for (int i = 0; i < n; ++i)
        QCOMPARE(sent[size_t(i)].text, lines[i]);

    // The reference from the archive gives the same lines as the reference file.
    Tag_Cliente archived;
    archived.TipoCentrale = quint8(type);
    archived.Nome = "Rossi";
    archived.CodiceCliente = "0001";
    {
        Archive archive(dir.path());
        const SaveResult saved = archive.SaveCustomer(archived, savedImage(type), QString(), [] { return true; });
        QVERIFY2(saved.ok(), qPrintable(saved.message));
    }
    run = test::RunCli(QStringList{QStringLiteral("remote")} << deviceArgs(type, local) << QStringLiteral("-i") << input
                                                               << QStringLiteral("--customer")
                                                               << QString::number(archived.SerialCli)
                                                               << QStringLiteral("--data") << dir.path()
                                                               << QStringLiteral("--dry-run"));
    QVERIFY2(run.code == 0, run.err.constData());
    QCOMPARE(run.out.trimmed().split('\n'), lines);

    // Usage: no comparison named; a number that is no number.
    run = test::RunCli(QStringList{QStringLiteral("remote")} << deviceArgs(type, local) << QStringLiteral("-i")
                                                               << input << QStringLiteral("--dry-run"));
    QCOMPARE(run.code, 2);
    run = test::RunCli(QStringList{QStringLiteral("remote")} << common << QStringLiteral("--to")
                                                               << QStringLiteral("333\"\r\nATD112;"));
    QCOMPARE(run.code, 2);
}

void TestRemote::cliRefusesKiroA()
{
    QTemporaryDir dir;
    Tag_Cliente customer;
    customer.TipoCentrale = DeviceKiroA;
    Tag_GlobalBuffer image;
    ResetImage(image, DeviceKiroA, NowDateTime());
    const QString input = dir.filePath(QStringLiteral("a.json"));
    QString error;
    QVERIFY(WriteFileAtomically(input, WriteConfigurationJson(customer, image), &error));
    const test::ProgramRun run = test::RunCli(
        {QStringLiteral("remote"), QStringLiteral("--model"), QStringLiteral("kiro-a"), QStringLiteral("--port"),
         QStringLiteral("/dev/null"), QStringLiteral("-i"), input, QStringLiteral("--all"), QStringLiteral("--dry-run")});
    QCOMPARE(run.code, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY(!run.err.isEmpty());
}

void TestRemote::simProgramPlaysTheDistantModule()
{
    // The module on the cable sent four messages: two to the distant
    // module, one to another number, one that is no command.
    QTemporaryDir dir;
    const QString sender = dir.filePath(QStringLiteral("local.json"));
    const QString distantState = dir.filePath(QStringLiteral("distant.json"));
    const QString logPath = dir.filePath(QStringLiteral("local.log"));
    sim::SimState local = sim::SimState::defaults(sim::Model::KiroG, sim::Maker::Motorola);
    local.sent = {{kNumber, "#*r*05,\"0212345\",,\"A label longer than sixteen\"*"},
                  {"999", "#*r*06,\"666\",,\"Other\"*"},
                  {kNumber, "#*a*O1=H;E:10000000;!123*"},
                  {kNumber, "hello"}};
    QString error;
    QVERIFY2(local.save(sender, &error), qPrintable(error));

    QProcess p;
    p.start(test::simProgram(), {QStringLiteral("--model"), QStringLiteral("kiro-g"), QStringLiteral("--state"),
                                 distantState, QStringLiteral("--inbox"), sender, QStringLiteral("--number"),
                                 QString::fromLatin1(kNumber)});
    QVERIFY(p.waitForStarted());
    QVERIFY(p.waitForReadyRead(10000));
    QVERIFY(p.readLine().startsWith("/dev/"));
    p.terminate();
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    sim::SimState distant;
    QVERIFY2(distant.load(distantState, &error), qPrintable(error));
    QCOMPARE(distant.phonebook.at(105).number, QByteArray("0212345"));
    QCOMPARE(distant.phonebook.at(105).text, QByteArray("A label longer t"));   // the modem's 16 characters
    QVERIFY(!distant.phonebook.count(106));
    const sim::PhoneEntry directory = distant.phonebook.at(1);
    QCOMPARE(directory.text, QByteArray("PX1"));
    QCOMPARE(distant.messages.at(directory.number.toInt()).text, QByteArray("O1=H;E:10000000;!123"));

    // A cleared entry and a replaced record, applied in order.
    QVERIFY(sim::ApplyRemoteCommand(distant, "#*r*05*"));
    QVERIFY(sim::ApplyRemoteCommand(distant, "#*a*O1=L*"));
    QVERIFY(!distant.phonebook.count(105));
    QCOMPARE(distant.messages.at(directory.number.toInt()).text, QByteArray("O1=L"));
    QVERIFY(!sim::ApplyRemoteCommand(distant, "#*r*00*"));
    QVERIFY(!sim::ApplyRemoteCommand(distant, "#*z*x*"));

    // The module on the cable logs each message it sends and the one it refuses.
    sim::Options o = simOptions(DeviceKiroI, sim::Maker::Motorola);
    o.logFile = logPath;
    o.behaviour.refuseSms = 2;
    sim::Simulator module(o);
    QVERIFY(module.start());
    RemoteSendRequest request;
    request.number = kNumber;
    request.lines = {"#*r*01*", "#*r*02*"};
    request.pauseMs = 0;
    const RemoteSendResult r = runRemote(module, DeviceKiroI, request);
    QCOMPARE(r.sent, 1);
    module.stop();
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY2(text.contains("! sms 1 to 3331234567: #*r*01*"), text.constData());
    QVERIFY2(text.contains("! +CMS ERROR: 500 to message 2 for 3331234567"), text.constData());
}

QTEST_GUILESS_MAIN(TestRemote)
#include "tst_remote.moc"
