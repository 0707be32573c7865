// After a session with a SIM PIN and a GPRS password (PIN unlock, Send and
// Load of a KIRO-G configuration, customer saved, settings saved, kiro-cli
// run on the same module), neither secret appears in clear in the
// program's messages, the simulator's exchange log, the program's own
// exchange log of each session, kiro-cli's messages and its --log file,
// the archive file or the settings file.

#include "core/app/settings.h"
#include "core/link/deviceworker.h"
#include "core/link/exchangelog.h"
#include "core/link/pin.h"
#include "core/model/archive.h"
#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/model/secret.h"
#include "devicetest.h"
#include "programrun.h"
#include "testpaths.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace kiro;
namespace sim = kiro::sim;

namespace {

const QByteArray Pin = "8264";
const QByteArray GprsPassword = "Zq7gprsPw";

QMutex messagesLock;
QByteArray messages;   // everything the program said through qDebug/qWarning

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    QMutexLocker lock(&messagesLock);
    messages += text.toUtf8() + '\n';
}

// The names of the places (and what they hold) where a secret shows.
QStringList whereSecretsShow(const QList<QPair<QString, QByteArray>> &places)
{
    QStringList found;
    for (const auto &[name, bytes] : places) {
        for (const QByteArray &secret : {Pin, GprsPassword}) {
            // In clear, and as the hex a byte dump would show.
            if (bytes.contains(secret) || bytes.contains(secret.toHex(' ')) || bytes.contains(secret.toHex()))
                found << QStringLiteral("%1 holds \"%2\"").arg(name, QString::fromLatin1(secret));
        }
    }
    return found;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSecretsInClear : public QObject
{
    Q_OBJECT
private slots:
    void noSecretInClear();
};

void TestSecretsInClear::noSecretInClear()
{
    AtChannel::SetCharTimeoutForTests(500);
    SetUnlockSettleMsForTests(10);
    QTemporaryDir dir;
    test::ProgramFolder program;
    program.load(QStringLiteral("English"), DeviceKiroG);
    SetKeyringAllowed(false);
    SetSecretKeyFile(dir.filePath(QStringLiteral("archive.key")));

    sim::Options o;
    o.model = sim::Model::KiroG;
    o.maker = sim::Maker::Motorola;   // what a KIRO-G module holds
    o.logFile = dir.filePath(QStringLiteral("sim.log"));
    sim::SimState s = sim::SimState::defaults(o.model, o.maker);
    s.sim.pin = Pin;
    s.sim.pinEnabled = true;
    s.sim.pinRequired = true;
    s.sim.pinAttempts = 3;
    sim::Simulator module(o, s);
    QVERIFY(module.start());

    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    QStringList said;   // what the program showed the installer
    QByteArray exchangeLogs;   // the program's exchange log of each session
    auto keepExchangeLog = [&exchangeLogs] {
        if (const std::shared_ptr<ExchangeLog> log = LastExchangeLog())
            exchangeLogs += log->text();
    };

    // The PIN unlock, as the window's dialog runs it.
    {
        DeviceJobOptions options;
        options.port.PortName = module.slavePath();
        options.deviceType = DeviceKiroG;
        options.delayUnit = 5;
        PresetLinkUi ui;
        ui.pin = PinEntry{QString::fromLatin1(Pin), false};
        options.ui = &ui;
        bool unlocked = false;
        const DeviceResult r = RunDeviceJob(options, [&](DeviceSession &session) {
            unlocked = UnlockSimIfNeeded(session.channel(), PinDialogKind::KiroG);
            return session.result();
        });
        said << ui.warnings << ui.informations << r.text;
        QVERIFY2(unlocked, qPrintable(said.join(u'\n')));
        keepExchangeLog();
    }

    // Send and Load of a configuration with a GPRS password.
    Tag_GlobalBuffer image;
    ResetImage(image, DeviceKiroG, 0);
    image.Pwd = GprsPassword;
    image.UserName = "user";
    image.APN = "internet";
    LoadSendResult sent = test::RunLoadSend(module, DeviceKiroG, "2.10", 5, image, false);
    said << sent.failureLine() << sent.detail << sent.warnings;
    QVERIFY2(sent.ok, qPrintable(sent.failureLine()));
    keepExchangeLog();
    LoadSendResult loaded = test::RunLoadSend(module, DeviceKiroG, "2.10", 5, image, true);
    said << loaded.failureLine() << loaded.detail << loaded.warnings;
    QVERIFY2(loaded.ok, qPrintable(loaded.failureLine()));
    QCOMPARE(loaded.image.Pwd.bytes(), GprsPassword);
    keepExchangeLog();

    // The customer in the archive, the settings saved.
    const QString data = dir.filePath(QStringLiteral("Data"));
    {
        Archive archive(data);
        Tag_Cliente c;
        c.TipoCentrale = DeviceKiroG;
        c.Nome = "Secret test";
        c.CodiceCliente = "0001";
        const SaveResult saved = archive.SaveCustomer(c, loaded.image, QString(), [] { return true; });
        QVERIFY2(saved.ok(), qPrintable(saved.message));
        Tag_Cliente back;
        Tag_GlobalBuffer fromArchive;
        const LoadResult l = archive.LoadCustomer(c.SerialCli, back, fromArchive);
        QVERIFY(l.ok);
        QCOMPARE(fromArchive.Pwd.bytes(), GprsPassword);
        said << l.warnings;
    }
    Settings.DataPath = data;
    SaveSettings(0);
    SaveSettings(2);
    qInstallMessageHandler(previous);

    // kiro-cli on the same module: its messages (the configuration it prints
    // is the installer's own file and carries the password by design).
    const QString cliLog = dir.filePath(QStringLiteral("cli-exchanges.log"));
    const test::ProgramRun cli = test::RunCli({QStringLiteral("--log"), cliLog, QStringLiteral("load"), QStringLiteral("--model"),
                                               QStringLiteral("kiro-g"), QStringLiteral("--port"), module.slavePath(),
                                               QStringLiteral("--timeout"), QStringLiteral("5"), QStringLiteral("-o"),
                                               dir.filePath(QStringLiteral("cli.json"))});
    QVERIFY2(cli.code == 0, cli.err.constData());
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("cli.json"))).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());   // its user's only
    module.stop();

    QList<QPair<QString, QByteArray>> places;
    places.append({QStringLiteral("the program's messages"), messages + said.join(u'\n').toUtf8()});
    places.append({QStringLiteral("the simulator log"), fileBytes(o.logFile)});
    places.append({QStringLiteral("kiro-cli's messages"), cli.err + cli.out});
    places.append({QStringLiteral("the program's exchange logs"), exchangeLogs});
    places.append({QStringLiteral("kiro-cli's --log file"), fileBytes(cliLog)});
    places.append({QStringLiteral("the settings file"), fileBytes(program.settingsFile())});
    QDirIterator files(data, QDir::Files, QDirIterator::Subdirectories);
    int archiveFiles = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        places.append({QStringLiteral("archive file %1").arg(path), fileBytes(path)});
        ++archiveFiles;
    }
    QVERIFY(archiveFiles > 0);
    QVERIFY(!fileBytes(o.logFile).isEmpty());
    QVERIFY(fileBytes(o.logFile).contains("+CPIN="));   // the unlock is in the log, masked
    QVERIFY(fileBytes(o.logFile).contains(";P:"));      // and the record with the password
    QVERIFY(exchangeLogs.contains("|AT+CPIN=****"));      // the program's logs hold them too, masked
    QVERIFY(exchangeLogs.contains(";P:*********;"));
    QVERIFY(fileBytes(cliLog).contains(";P:*********;"));
    QVERIFY(!fileBytes(program.settingsFile()).isEmpty());
    const QStringList found = whereSecretsShow(places);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestSecretsInClear)
#include "tst_secrets_in_clear.moc"
