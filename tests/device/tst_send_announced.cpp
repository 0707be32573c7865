// What a Send or a Load on the simulated module says before and after it
// works: a first periodic date that is not in the future stops the Send
// naming the field, once, unless the dates are to be moved; labels the
// phone book would cut are listed and stop kiro-cli send unless accepted,
// and those a modem with a shorter label length cuts during the Send are
// named and announced in the summary;
// a Load of a module of another model stops before the image changes,
// naming both models; the gauge ends at its maximum, the time left never
// jumps up, and each command ends with its summary line.

#include "core/app/settings.h"
#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/transfer/kiroi_records.h"
#include "core/transfer/loadsend.h"
#include "devicetest.h"
#include "fasttest.h"
#include "fullimage.h"
#include "programrun.h"
#include "testpaths.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace kiro;
using namespace kiro::test;

namespace {

QString writeConfig(const QTemporaryDir &dir, int type, const Tag_GlobalBuffer &image)
{
    Tag_Cliente customer;
    customer.TipoCentrale = quint8(type);
    const QString path = dir.filePath(QStringLiteral("in.json"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(WriteConfigurationJson(customer, image));
    return path;
}

QStringList cliDevice(sim::Model model, const sim::Simulator &module)
{
    return {QStringLiteral("--model"), QString::fromLatin1(ModelOf(deviceTypeOf(model)).name).toLower(),
            QStringLiteral("--port"), module.slavePath(), QStringLiteral("--timeout"), QStringLiteral("5")};
}

// A KIRO-I image whose periodic SMS is in use with its first date a day
// and a half ago, every ten hours.
Tag_GlobalBuffer periodicInThePast()
{
    Tag_GlobalBuffer g = FullImage(DeviceKiroI);
    g.Ingressi[6].SMSAttiv = QByteArray("Periodic");
    g.Opzioni.SMSIntervallo = 600;
    const TDateTime first = std::floor((NowDateTime() - 1.5) * 1440.0) / 1440.0;
    g.Opzioni.SMSDataPrimo = first;
    g.Opzioni.SMSOraPrimo = first;
    return g;
}

} // namespace

class TestSendAnnounced : public QObject
{
    Q_OBJECT

    FastDeviceTest m_setup;   // the program folder and the short waits

private slots:
    void init() { ResetCommandFlags(); }

    // kiro-cli send of a KIRO-I file whose first periodic SMS is past:
    // refused naming the field once, nothing on the line; with
    // --advance-dates the date moves to the next time the interval gives.
    void periodicDateInThePast_data()
    {
        QTest::addColumn<sim::Maker>("maker");
        QTest::addColumn<bool>("advance");
        QTest::newRow("MOTOROLA, refused") << sim::Maker::Motorola << false;
        QTest::newRow("ERICSSON, refused") << sim::Maker::Ericsson << false;
        QTest::newRow("MOTOROLA, --advance-dates") << sim::Maker::Motorola << true;
    }
    void periodicDateInThePast()
    {
        QFETCH(sim::Maker, maker);
        QFETCH(bool, advance);
        auto module = startModule(sim::Model::KiroI, maker);
        QVERIFY(module);
        QTemporaryDir dir;
        const Tag_GlobalBuffer image = periodicInThePast();
        const auto expected = NextFirstSmsKiroI(image, NowDateTime());
        QVERIFY(expected);
        QVERIFY(*expected > NowDateTime());
        QVERIFY(*expected - NowDateTime() <= 600.0 / 1440);
        QStringList args = QStringList{QStringLiteral("send")} << cliDevice(sim::Model::KiroI, *module)
                                                                << QStringLiteral("-i")
                                                                << writeConfig(dir, DeviceKiroI, image);
        if (advance)
            args << QStringLiteral("--advance-dates");
        const ProgramRun r = RunCli(args);
        if (!advance) {
            QCOMPARE(r.code, 1);
            QCOMPARE(r.err.count('\n'), 1);
            QCOMPARE(r.err.count("Opzioni.SMSDataPrimo"), 1);
            QVERIFY2(r.err.contains("--advance-dates"), r.err.constData());
            QCOMPARE(module->commandCount(), 0);
            return;
        }
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY2(r.err.contains("Opzioni.SMSDataPrimo moved to"), r.err.constData());
        // The module counts down to the moved date.
        Tag_GlobalBuffer base;
        ResetImage(base, DeviceKiroI, NowDateTime());
        const LoadSendResult loaded = run(*module, sim::Model::KiroI, base, true, TransferOptions{});
        QVERIFY2(loaded.ok, qPrintable(loaded.failureLine()));
        QVERIFY(SendTimeCheckKiroI(loaded.image, NowDateTime()));
    }

    // The core function the window asks before a Send: what is cut, what is
    // moved, per model; and a KIRO-I Send with advanceDates moves the date.
    void changesBeforeSending_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("labelLength");
        QTest::addColumn<QByteArray>("label");
        QTest::addColumn<bool>("periodicPast");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("KIRO-G, 20 characters, modem keeps 16")
            << int(DeviceKiroG) << 16 << QByteArray("Maintenance office 2") << false
            << QStringList{QStringLiteral("Numeri[4].Descrizione")};
        QTest::newRow("KIRO-G, 16 characters fit") << int(DeviceKiroG) << 16 << QByteArray("Maintenance offi")
                                                   << false << QStringList{};
        QTest::newRow("KIRO-G, trailing blanks are no cut") << int(DeviceKiroG) << 16
                                                            << QByteArray("Dan                 ") << false
                                                            << QStringList{};
        QTest::newRow("KIRO-I, label and past date")
            << int(DeviceKiroI) << 12 << QByteArray("Night porter desk") << true
            << QStringList{QStringLiteral("Numeri[4].Descrizione"), QStringLiteral("Opzioni.SMSDataPrimo")};
        QTest::newRow("KIRO-I, nothing") << int(DeviceKiroI) << 20 << QByteArray("Night porter desk") << false
                                         << QStringList{};
    }
    void changesBeforeSending()
    {
        QFETCH(int, type);
        QFETCH(int, labelLength);
        QFETCH(QByteArray, label);
        QFETCH(bool, periodicPast);
        QFETCH(QStringList, fields);
        Tag_GlobalBuffer image = type == DeviceKiroI && periodicPast ? periodicInThePast() : FullImage(type);
        image.Numeri[4].Descrizione = label;
        ModuleCapacities module;
        module.phonebookLabel = labelLength;
        QStringList found;
        for (const SendChange &c : ChangesBeforeSending(image, type, module, NowDateTime())) {
            found << c.field;
            QVERIFY(c.line().startsWith(c.field));
            if (c.kind == SendChange::Kind::Cut)
                QVERIFY2(c.what.contains(QString::number(labelLength)), qPrintable(c.what));
        }
        QCOMPARE(found, fields);
    }

    // kiro-cli send lists the labels the phone book would cut and writes
    // nothing unless --accept-changes.
    void labelsCut_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("listed, nothing sent") << false;
        QTest::newRow("--accept-changes") << true;
    }
    void labelsCut()
    {
        QFETCH(bool, accept);
        auto module = startModule(sim::Model::KiroG, sim::Maker::Motorola);
        QVERIFY(module);
        QTemporaryDir dir;
        Tag_GlobalBuffer image = FullImage(DeviceKiroG);
        image.Numeri[2].Descrizione = QByteArray("Maintenance office 2");
        image.Numeri[7].Descrizione = QByteArray("Caretaker, building B");
        QStringList args = QStringList{QStringLiteral("send")} << cliDevice(sim::Model::KiroG, *module)
                                                                << QStringLiteral("-i")
                                                                << writeConfig(dir, DeviceKiroG, image);
        if (accept)
            args << QStringLiteral("--accept-changes");
        const ProgramRun r = RunCli(args);
        if (!accept) {
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains("Numeri[2].Descrizione") && r.err.contains("Numeri[7].Descrizione")
                         && r.err.contains("--accept-changes"),
                     r.err.constData());
            QCOMPARE(module->commandCount(), 0);
            return;
        }
        QVERIFY2(r.code == 0, r.err.constData());
        QCOMPARE(module->state().phonebook.at(103).text, QByteArray("Maintenance offi"));
    }

    // A modem that keeps fewer characters a label than the caller assumed:
    // the Send goes on, names the labels it cut beyond those listed
    // before, and its summary says so.
    void labelsCutDuringSend_data()
    {
        QTest::addColumn<sim::Model>("model");
        QTest::addColumn<int>("modemLength");
        QTest::addColumn<QStringList>("cut");
        QTest::newRow("KIRO-I MOTOROLA, 20 assumed, the modem keeps 16")
            << sim::Model::KiroI << 16 << QStringList{QStringLiteral("Numeri[2].Descrizione")};
        QTest::newRow("KIRO-G, 16 assumed, the modem keeps 12")
            << sim::Model::KiroG << 12
            << QStringList{QStringLiteral("Numeri[2].Descrizione"), QStringLiteral("Numeri[7].Descrizione")};
        QTest::newRow("KIRO-G, the modem keeps the 16 assumed") << sim::Model::KiroG << 16 << QStringList{};
    }
    void labelsCutDuringSend()
    {
        QFETCH(sim::Model, model);
        QFETCH(int, modemLength);
        QFETCH(QStringList, cut);
        auto module = startModule(model, sim::Maker::Motorola);
        QVERIFY(module);
        sim::SimState state = module->state();
        state.phonebookTextLength = modemLength;
        module->setState(state);
        const int type = deviceTypeOf(model);
        Tag_GlobalBuffer image;
        ResetImage(image, type, NowDateTime());
        image.Numeri[2].Numero = "+39021234567";
        image.Numeri[2].Descrizione = "Maintenance office 2";   // 20: cut at 16 (listed for a KIRO-G) and at 12
        image.Numeri[7].Numero = "+39027654321";
        image.Numeri[7].Descrizione = "Caretaker B 14";         // 14: cut at 12 only
        const LoadSendResult r = run(*module, model, image, false, TransferOptions{});
        QVERIFY2(r.ok, qPrintable(r.failureLine()));
        QCOMPARE(r.phonebookLabel, modemLength);
        QStringList fields;
        for (const SendChange &c : r.labelsCut)
            fields << c.field;
        QCOMPARE(fields, cut);
        const QString announced = QStringLiteral("%1 phone-book label(s) cut to %2 characters").arg(cut.size()).arg(modemLength);
        QCOMPARE(r.summary().contains(announced), !cut.isEmpty());
        QCOMPARE(module->state().phonebook.at(103).text, QByteArray("Maintenance office 2").left(modemLength).trimmed());
    }

    // A Load of a module of another model stops before the image changes,
    // naming both models; kiro-cli load writes no file.
    void otherModel_data()
    {
        QTest::addColumn<sim::Model>("module");
        QTest::addColumn<sim::Maker>("maker");
        QTest::addColumn<sim::Model>("loading");
        QTest::addColumn<bool>("kiroAText");
        QTest::addColumn<int>("found");
        QTest::addColumn<QString>("message");
        QTest::newRow("KIRO-G loaded as KIRO-I") << sim::Model::KiroG << sim::Maker::Motorola << sim::Model::KiroI
                                                 << false << int(DeviceKiroG)
                                                 << QStringLiteral("This module is a KIRO-G, not a KIRO-I");
        QTest::newRow("KIRO-I loaded as KIRO-G") << sim::Model::KiroI << sim::Maker::Motorola << sim::Model::KiroG
                                                 << false << int(DeviceKiroI)
                                                 << QStringLiteral("This module is a KIRO-I, not a KIRO-G");
        QTest::newRow("KIRO-A text in message 1, loaded as KIRO-I")
            << sim::Model::KiroI << sim::Maker::Ericsson << sim::Model::KiroI << true << int(DeviceKiroA)
            << QStringLiteral("This module is a KIRO-A, not a KIRO-I");
        // Which of the two has the controller does not show: no model to switch to.
        QTest::newRow("KIRO-I loaded as KIRO-A") << sim::Model::KiroI << sim::Maker::Motorola << sim::Model::KiroA
                                                 << false << 0
                                                 << QStringLiteral("This module is a KIRO-I or a KIRO-G, not a KIRO-A");
    }
    void otherModel()
    {
        QFETCH(sim::Model, module);
        QFETCH(sim::Maker, maker);
        QFETCH(sim::Model, loading);
        QFETCH(bool, kiroAText);
        QFETCH(int, found);
        QFETCH(QString, message);
        sim::SimState s = sim::SimState::defaults(module, maker, QString::fromLatin1(firmwareOf(module)));
        if (kiroAText)
            AddSimMessage(s, 1, "KIRO-A rev. 1.05");
        sim::Options o;
        o.model = module;
        o.maker = maker;
        QTemporaryDir logDir;
        o.logFile = logDir.filePath(QStringLiteral("exchange.log"));
        sim::Simulator sim(o, s);
        QVERIFY(sim.start());
        if (!kiroAText) {
            const LoadSendResult stored = run(sim, module, FullImage(deviceTypeOf(module)), false, TransferOptions{});
            QVERIFY2(stored.ok, qPrintable(stored.failureLine()));
        }
        Tag_GlobalBuffer base;
        ResetImage(base, deviceTypeOf(loading), NowDateTime());
        QFile log(o.logFile);
        QVERIFY(log.open(QIODevice::ReadOnly));
        log.readAll();   // what the Send that stored the records exchanged
        const LoadSendResult r = run(sim, loading, base, true, TransferOptions{});
        QVERIFY(!r.ok);
        QCOMPARE(r.errorMessage, message);
        if (loading == sim::Model::KiroA) {
            // The Load told the model before it sent anything that changes
            // the module: no digit a controller takes for an output command.
            QByteArray sent;
            for (const QByteArray &line : log.readAll().split('\n')) {
                if (line.contains(" > "))
                    sent += line.mid(line.indexOf('|') + 1).chopped(1);
            }
            QVERIFY2(sent.startsWith("AT+CMGF="), sent.constData());
            for (const char output : {'0', '1', '2', '3', '4'})
                QVERIFY2(!sent.contains(output), sent.constData());
        }
        QCOMPARE(r.otherModel, found);
        QVERIFY(r.image == base);
        QVERIFY2(r.summary().startsWith(QStringLiteral("Load failed: ") + message), qPrintable(r.summary()));
        QVERIFY(!sim.inPassThrough());
        if (loading == sim::Model::KiroA)
            return;   // kiro-cli waits the full identification time here

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("out.json"));
        const ProgramRun cli = RunCli(QStringList{QStringLiteral("load")} << cliDevice(loading, sim)
                                                                          << QStringLiteral("-o") << file);
        QCOMPARE(cli.code, 1);
        QVERIFY2(cli.err.contains(message.toLatin1()), cli.err.constData());
        QVERIFY(!QFile::exists(file));
    }

    // The gauge ends at its maximum, the time left never rises by more
    // than 5 s from one reading to the next, and the summary says what
    // was written and how long it took.
    void progressAndSummary_data()
    {
        QTest::addColumn<sim::Model>("model");
        QTest::addColumn<sim::Maker>("maker");
        QTest::newRow("KIRO-G Send") << sim::Model::KiroG << sim::Maker::Motorola;
        QTest::newRow("KIRO-I MOTOROLA Send") << sim::Model::KiroI << sim::Maker::Motorola;
        QTest::newRow("KIRO-I ERICSSON Send") << sim::Model::KiroI << sim::Maker::Ericsson;
    }
    void progressAndSummary()
    {
        QFETCH(sim::Model, model);
        QFETCH(sim::Maker, maker);
        sim::Faults slow;
        slow.delayMs = 15;   // a modem that takes its time: the pace matters
        auto module = startModule(model, maker, slow);
        QVERIFY(module);
        const int type = deviceTypeOf(model);
        QList<int> left;
        int lastStep = 0, lastMaximum = 0;
        const LoadSendResult r = RunLoadSend(*module, type, firmwareOf(model), FastUnit, FullImage(type), false, {},
                                             LoadSendAnswer::No, [&](const ProgressReport &p) {
                                                 if (p.secondsLeft >= 0)
                                                     left << p.secondsLeft;
                                                 lastStep = p.step;
                                                 lastMaximum = p.maximum;
                                             });
        QVERIFY2(r.ok, qPrintable(r.failureLine()));
        QVERIFY(lastMaximum > 0);
        QCOMPARE(lastStep, lastMaximum);
        QVERIFY(!left.isEmpty());
        QCOMPARE(left.last(), 0);
        int largestRise = 0;
        for (qsizetype i = 1; i < left.size(); ++i)
            largestRise = std::max(largestRise, left[i] - left[i - 1]);
        qInfo("%s: %lld readings, first %d s, largest rise %d s, took %.1f s", QTest::currentDataTag(),
              qlonglong(left.size()), left.first(), largestRise, r.elapsedMs / 1000.0);
        QVERIFY2(largestRise <= 5, qPrintable(QStringLiteral("the time left rose by %1 s").arg(largestRise)));

        const QString summary = r.summary();
        QVERIFY2(summary.startsWith(QStringLiteral("Send complete: %1 records and %2 phone-book entries written")
                                        .arg(r.recordsDone)
                                        .arg(r.phoneEntries)),
                 qPrintable(summary));
        QVERIFY(r.recordsDone > 0 && r.phoneEntries > 0);
    }

    // A Send that fails half way says at which step, that the module was
    // freed, and what was already written.
    void failureSummary()
    {
        sim::Faults faults;
        faults.errorOn = {"AT+CMGW"};
        auto module = startModule(sim::Model::KiroG, sim::Maker::Motorola, faults);
        QVERIFY(module);
        const LoadSendResult r = RunLoadSend(*module, DeviceKiroG, firmwareOf(sim::Model::KiroG), FastUnit,
                                             FullImage(DeviceKiroG), false);
        QVERIFY(!r.ok);
        const QString summary = r.summary();
        QVERIFY2(summary.startsWith(QStringLiteral("Send failed: ")), qPrintable(summary));
        QVERIFY2(summary.contains(r.step), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("the module was freed")), qPrintable(summary));
        QVERIFY(r.phoneEntries >= 95);
        QVERIFY2(summary.endsWith(QStringLiteral("already written: 0 of %1 records and %2 phone-book entries")
                                      .arg(r.recordsTotal)
                                      .arg(r.phoneEntries)),
                 qPrintable(summary));
        QVERIFY(!module->inPassThrough());
    }
};

QTEST_GUILESS_MAIN(TestSendAnnounced)
#include "tst_send_announced.moc"
