// What a Load or a Send on the simulated module tells while it runs: the
// step in words, changing as the sequence goes ("Reading message 12 of
// 25"), an estimate of the time left, and the exchange log of the session
// with the commands that went over the line. kiro-cli --log writes the same
// log to a file and prints nothing more when stderr is not a terminal.

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/deviceworker.h"
#include "core/link/exchangelog.h"
#include "core/model/image.h"
#include "core/transfer/loadsend.h"
#include "devicetest.h"
#include "fullimage.h"
#include "programrun.h"
#include "testpaths.h"

#include "simulator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace kiro;
namespace sim = kiro::sim;

Q_DECLARE_METATYPE(sim::Model)
Q_DECLARE_METATYPE(sim::Maker)

namespace {

constexpr int Unit = 5;   // delay unit, ms

struct Seen {
    QStringList texts;              // each step text, in order, without repeats
    QList<QPair<qint64, int>> left; // (ms since the start, seconds left) when known
    qint64 totalMs = 0;
    LoadSendResult result;
};

Seen runWatched(sim::Simulator &module, int deviceType, const QByteArray &firmware, const Tag_GlobalBuffer &image,
                bool load)
{
    Seen seen;
    QElapsedTimer clock;
    clock.start();
    seen.result = test::RunLoadSend(module, deviceType, firmware, Unit, image, load, {}, LoadSendAnswer::Yes,
                                    [&](const ProgressReport &r) {
                                        if (!r.text.isEmpty() && (seen.texts.isEmpty() || seen.texts.last() != r.text))
                                            seen.texts << r.text;
                                        if (r.secondsLeft >= 0)
                                            seen.left.append({clock.elapsed(), r.secondsLeft});
                                    });
    seen.totalMs = clock.elapsed();
    return seen;
}

} // namespace

class TestProgressSteps : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::ProgramFolder> m_folder;

private slots:
    void initTestCase()
    {
        m_folder = std::make_unique<test::ProgramFolder>();
        m_folder->load(QStringLiteral("English"), DeviceKiroI);
        AtChannel::SetCharTimeoutForTests(150);
    }
    void cleanupTestCase() { AtChannel::SetCharTimeoutForTests(0); }

    void stepsAndLog_data();
    void stepsAndLog();
    void cliLogFile();
};

void TestProgressSteps::stepsAndLog_data()
{
    QTest::addColumn<sim::Model>("model");
    QTest::addColumn<sim::Maker>("maker");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<bool>("load");
    QTest::addColumn<QStringList>("steps");       // step texts (their start) that must show, in this order
    QTest::addColumn<QByteArrayList>("commands"); // the text column of lines the log must hold

    // texts: 4821-4826 4831
    QTest::newRow("KIRO-I ERICSSON Load")
        << sim::Model::KiroI << sim::Maker::Ericsson << int(DeviceKiroI) << QByteArray("1.00") << true
        << QStringList{LangText(4827), LangText(4822).arg(1).arg(25), LangText(4822).arg(12).arg(25),
                       LangText(4822).arg(25).arg(25)}
        << QByteArrayList{"|AT+CPBR=1,100.|", "|AT+CMGR=1.|", "|AT+CMGR=12.|", "|AT+CMGR=25.|"};
    QTest::newRow("KIRO-A Send")
        << sim::Model::KiroA << sim::Maker::Ericsson << int(DeviceKiroA) << QByteArray("1.05") << false
        << QStringList{LangText(4821), LangText(4824).arg(1).arg(39), LangText(4824).arg(39).arg(39),
                       LangText(4825).arg(3), LangText(4826).arg(1).arg(3)}
        << QByteArrayList{"|ATH.|", "|at+cmgd=40.|", "|at+cpbw=3,03451002,,TELNUM3.|", "|at+cmgw=,,\"STO UNSENT\".|"};
    QTest::newRow("KIRO-G Send")
        << sim::Model::KiroG << sim::Maker::Motorola << int(DeviceKiroG) << QByteArray("2.10") << false
        << QStringList{LangText(4827), LangText(4825).arg(101), LangText(4826).arg(1).arg(QString()),
                       LangText(4831).arg(1).arg(QString())}
        << QByteArrayList{"|AT+CMGD=1,4.|", "|AT+CMGW=.|", "|AT+MIPCALL=0.|"};
}

void TestProgressSteps::stepsAndLog()
{
    QFETCH(sim::Model, model);
    QFETCH(sim::Maker, maker);
    QFETCH(int, deviceType);
    QFETCH(QByteArray, firmware);
    QFETCH(bool, load);
    QFETCH(QStringList, steps);
    QFETCH(QByteArrayList, commands);

    LoadLanguageFile(QStringLiteral("English"), deviceType == DeviceKiroG);
    sim::Options o;
    o.model = model;
    o.maker = maker;
    sim::Simulator module(o, sim::SimState::defaults(o.model, o.maker, QString::fromLatin1(firmware)));
    QVERIFY(module.start());
    Tag_GlobalBuffer image = test::FullImage(deviceType);
    Flags.ModuleOnline = true;   // as the LCD monitor would have seen it
    const Seen seen = runWatched(module, deviceType, firmware, image, load);
    QVERIFY2(seen.result.ok, qPrintable(seen.result.failureLine()));

    // The steps show in the order the sequence takes them.
    qsizetype at = 0;
    for (const QString &step : steps) {
        qsizetype found = -1;
        for (qsizetype i = at; i < seen.texts.size() && found < 0; ++i)
            found = seen.texts.at(i).startsWith(step) ? i : -1;
        QVERIFY2(found >= 0, qPrintable(QStringLiteral("\"%1\" not shown after \"%2\"; shown: %3")
                                            .arg(step, at > 0 ? seen.texts.at(at - 1) : QString(),
                                                 seen.texts.mid(at, 30).join(QStringLiteral(" | ")))));
        at = found + 1;
    }
    // The time left came, and it runs down to the end.
    QVERIFY(!seen.left.isEmpty());
    QVERIFY(seen.left.last().second <= seen.left.first().second + 1);
    // How good the estimate was half way (for the record, not a limit).
    for (const auto &[ms, seconds] : seen.left) {
        if (ms >= seen.totalMs / 2) {
            qInfo("%s: at %.1f s of %.1f s the estimate said %d s left (%.1f s were)", QTest::currentDataTag(),
                  ms / 1000.0, seen.totalMs / 1000.0, seconds, (seen.totalMs - ms) / 1000.0);
            break;
        }
    }

    // The exchange log of that session: its commands, and how it ended.
    const std::shared_ptr<ExchangeLog> log = LastExchangeLog();
    QVERIFY(log);
    const QByteArray text = log->text();
    QVERIFY(text.startsWith("# Exchange log of the session started "));
    QVERIFY(text.contains(module.slavePath().toUtf8()));
    for (const QByteArray &command : commands)
        QVERIFY2(text.contains(" > ") && text.contains(command), command.constData());
    QVERIFY(text.contains(" < "));
    QVERIFY(text.trimmed().split('\n').last().startsWith("# Session ended "));
}

void TestProgressSteps::cliLogFile()
{
    sim::Options o;
    o.model = sim::Model::KiroI;
    o.maker = sim::Maker::Ericsson;
    sim::Simulator module(o);
    QVERIFY(module.start());
    QTemporaryDir dir;
    const QString logFile = dir.filePath(QStringLiteral("support.log"));
    const QStringList load{QStringLiteral("load"), QStringLiteral("--model"), QStringLiteral("kiro-i"),
                           QStringLiteral("--port"), module.slavePath(), QStringLiteral("--timeout"),
                           QStringLiteral("5")};
    const test::ProgramRun plain = test::RunCli(load);
    QCOMPARE(plain.code, 0);
    // --log goes before the command or among its options.
    const test::ProgramRun logged = test::RunCli(QStringList{QStringLiteral("--log"), logFile} + load);
    QCOMPARE(logged.code, 0);
    const test::ProgramRun again = test::RunCli(load + QStringList{QStringLiteral("--log"), logFile});
    QCOMPARE(again.code, 0);
    // Not on a terminal: no progress line, the output as without --log.
    QCOMPARE(logged.err, plain.err);
    QCOMPARE(again.err, plain.err);
    QVERIFY(!logged.err.contains('\r'));
    QVERIFY(!logged.out.isEmpty());

    QFile f(logFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QCOMPARE(text.count("# Exchange log of the session started "), 2);
    QCOMPARE(text.count("# Session ended "), 2);
    QCOMPARE(text.count("|AT+CMGR=25.|"), 2);
    // One line per record: "hh:mm:ss.zzz > hex  |text|".
    const QRegularExpression record(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d [<>]( [0-9a-f]{2})+  \\|.*\\|$"));
    for (const QByteArray &line : text.split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            QVERIFY2(record.match(QString::fromLatin1(line)).hasMatch(), line.constData());
    }

    const test::ProgramRun help = test::RunCli({QStringLiteral("--help")});
    QVERIFY(help.out.contains("--log FILE"));
    const test::ProgramRun missing = test::RunCli({QStringLiteral("load"), QStringLiteral("--log")});
    QCOMPARE(missing.code, 2);
}

QTEST_GUILESS_MAIN(TestProgressSteps)
#include "tst_progress_steps.moc"
