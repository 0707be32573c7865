// KIRO-I Load and Send against the simulated module (kiro-sim) with a
// MOTOROLA and an ERICSSON modem on a real pseudo-terminal: known
// configurations in each maker's layout, Send then Load round trips, the
// minute counters, the edge cases of the sequences and the simulator's
// faults ending in their texts with the image untouched and the controller
// out of pass-through.

#include "core/transfer/nothingheld.h"
#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/deviceworker.h"
#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/transfer/kiroi_records.h"
#include "core/transfer/kiroi_transfer.h"
#include "core/transfer/loadsend.h"
#include "devicetest.h"
#include "programrun.h"
#include "testpaths.h"

#include "simulator.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace kiro;
namespace sim = kiro::sim;

Q_DECLARE_METATYPE(sim::Faults)
Q_DECLARE_METATYPE(sim::Maker)

namespace {

constexpr int CharTimeout = 150;   // ms
constexpr int Unit = 5;            // delay unit, ms

Tag_GlobalBuffer freshImage()
{
    Tag_GlobalBuffer image;
    ResetImage(image, DeviceKiroI, NowDateTime());
    return image;
}

// Runs a Load or a Send on the simulator's line; onStep (may be empty) sees each gauge step.
LoadSendResult run(sim::Simulator &module, const Tag_GlobalBuffer &image, bool load,
                   const std::function<void(int)> &onStep = {})
{
    return test::RunLoadSend(module, DeviceKiroI, QByteArray("1.00"), Unit, image, load, onStep);
}

// Every field the KIRO-I records and phone book carry, away from its default.
Tag_GlobalBuffer filledImage()
{
    Tag_GlobalBuffer g = freshImage();
    for (int i = 0; i < 4; ++i) {
        Tag_Uscita &u = g.Uscite[size_t(i)];
        u.Polarita = quint8((i + 1) % 2);
        u.OUTRESERV = false;
        u.MaskEventiKIRO_I = quint8(0x03 << i);
    }
    g.Uscite[2].OUTRESERV = true;
    g.Uscite[2].Messaggio = QByteArray("Boiler");
    g.Uscite[2].Conferma = 1;
    g.Uscite[2].Tipo = 1;
    g.Uscite[2].TempoOn = 20;
    g.Uscite[2].MaskEventiKIRO_I = freshImage().Uscite[2].MaskEventiKIRO_I;   // not carried by an M: item
    for (int i = 0; i < 95; ++i) {
        g.Numeri[size_t(i)].Numero = QByteArray("0345") + QByteArray::number(1000 + i);
        g.Numeri[size_t(i)].Descrizione = QByteArray("Contact ") + QByteArray::number(i);
        g.Numeri[size_t(i)].Uscite = 0;
    }
    g.Numeri[0].Uscite = 0x04;   // output 3: right held by entry 1 only
    g.ComDig.Numero1 = QByteArray("0298001");
    g.ComDig.Numero2 = QByteArray("0298002");
    g.ComDig.Numero3 = QByteArray("0298003");
    g.ComDig.Numero4 = QByteArray("0298004");
    for (int i = 0; i < 7; ++i) {
        Tag_Ingresso &in = g.Ingressi[size_t(i)];
        in.MaskSms = quint8(0x11 << (i % 4));
        if (i < 6) {
            in.SMSAttiv = QByteArray("Alarm zone ") + QByteArray::number(i + 1);
            in.SMSRipr = QByteArray("Zone ") + QByteArray::number(i + 1) + " ok";
        }
        if (i < 4)
            in.Polarita = quint8(i % 2);
        if (i < 3) {
            in.ServKIRO_I_1 = i == 0;
            in.ServKIRO_I_2 = i != 0;
        }
    }
    g.Opzioni.SMSIntervallo = 600;
    g.ComDig.SegIntervallo = 1200;
    g.ComDig.Eventi[8].CodiceUtente = QByteArray("9876");
    for (int pair = 0; pair < 4; ++pair) {
        for (int k = 0; k < 2; ++k) {
            Tag_Evento &e = g.ComDig.Eventi[size_t(2 * pair + k)];
            e.Invia = quint8((pair + k + 1) % 2);
            e.CodiceUtente = QByteArray("55") + QByteArray::number(10 + pair);
            e.CodiceEvento1 = QByteArray("1");
            e.CodiceEvento2 = QByteArray::number(20 + pair);
        }
    }
    for (int m = 8; m < 14; ++m) {
        g.ComDig.Eventi[size_t(m)].Invia = quint8(m % 2);
        const int first = m < 12 ? m - m % 2 : m;
        g.ComDig.Eventi[size_t(m)].CodiceEvento2 = QByteArray::number(60 + first);
    }
    g.ComDig.Eventi[13].Invia = 1;
    g.ComDig.Eventi[13].CodiceEvento2 = QByteArray("24");
    g.Opzioni.ControlloCredito = 7;
    g.Opzioni.ControlloCreditoAttivo = true;
    g.Opzioni.Priorita = 1;
    g.Opzioni.CifreRim = 4;
    g.Opzioni.Prefisso = QByteArray("0039");
    g.Opzioni.CodUscSms = QByteArray("4711");
    return g;
}

sim::Simulator *startModule(sim::Maker maker, const sim::Faults &faults = {}, const sim::Behaviour &behaviour = {},
                            std::optional<sim::SimState> state = std::nullopt)
{
    sim::Options o;
    o.model = sim::Model::KiroI;
    o.maker = maker;
    o.faults = faults;
    o.behaviour = behaviour;
    auto *m = state ? new sim::Simulator(o, *state) : new sim::Simulator(o);
    if (!m->start()) {
        delete m;
        return nullptr;
    }
    return m;
}

} // namespace

class TestKiroITransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kiro::test::ProgramFolder pf;
        pf.load(QStringLiteral("English"), DeviceKiroI);
        AtChannel::SetCharTimeoutForTests(CharTimeout);
    }
    void cleanupTestCase() { AtChannel::SetCharTimeoutForTests(0); }
    void cleanup() { Flags.CancelRequested = false; }

    // Hand-written records in each maker's layout.
    void loadKnownConfiguration_data()
    {
        QTest::addColumn<sim::Maker>("maker");
        QTest::newRow("MOTOROLA") << sim::Maker::Motorola;
        QTest::newRow("ERICSSON") << sim::Maker::Ericsson;
    }
    void loadKnownConfiguration()
    {
        QFETCH(sim::Maker, maker);
        const bool moto = maker == sim::Maker::Motorola;
        sim::SimState s = sim::SimState::defaults(sim::Model::KiroI, maker);
        const QByteArray outputs = "O1=H;E:10100000;O2=L;E:00000000;O3=L;M:Boiler,1;01-01,020;O4=L;E:00000000;";
        const QByteArray events = "A:10,1234;140;B:00,0000;100;C:00,0000;100;D:00,0000;100;E:00,00;F:00,00;"
                                  "G:00,00;H:10,24;";
        const QByteArray freeText = "Zone 1 alarm";
        if (moto) {
            test::AddSimMessage(s, 7, outputs);
            test::AddSimMessage(s, 3, events);
            test::AddSimMessage(s, 12, freeText);
            test::AddSimEntry(s, 1, "7", "PX1");
            test::AddSimEntry(s, 4, "3", "PX4");
            test::AddSimEntry(s, 5, "12", "PX5");
            test::AddSimEntry(s, 101, "0111", "Dan");
            test::AddSimEntry(s, 196, "0200", "CONTACT ID 1");
        } else {
            test::AddSimMessage(s, 1, outputs);
            test::AddSimMessage(s, 4, events);
            test::AddSimMessage(s, 5, freeText);
            test::AddSimEntry(s, 1, "0111", "Dan");
            test::AddSimEntry(s, 96, "0200", "CONTACT ID 1");
        }
        test::AddSimEntry(s, 100, "000000000000", "#77");
        std::unique_ptr<sim::Simulator> module(startModule(maker, {}, {}, s));
        QVERIFY(module);
        const LoadSendResult r = run(*module, freshImage(), true);
        QVERIFY2(r.ok, qPrintable(r.failureLine()));
        QCOMPARE(r.image.Uscite[0].MaskEventiKIRO_I, quint8(5));
        QVERIFY(r.image.Uscite[2].OUTRESERV);
        QCOMPARE(r.image.Uscite[2].TempoOn, quint8(20));
        QCOMPARE(r.image.Numeri[0].Uscite & 0x04, 0x04);
        QCOMPARE(r.image.ComDig.Eventi[0].Invia, quint8(1));
        QCOMPARE(r.image.ComDig.Eventi[0].CodiceUtente.bytes(), QByteArray("1234"));
        QCOMPARE(r.image.ComDig.Eventi[13].Invia, quint8(1));
        QCOMPARE(r.image.ComDig.Eventi[13].CodiceEvento2.bytes(), QByteArray("24"));
        QCOMPARE(r.image.Ingressi[0].SMSAttiv.bytes(), freeText);
        QCOMPARE(r.image.Numeri[0].Numero.bytes(), QByteArray("0111"));
        QCOMPARE(r.image.Numeri[0].Descrizione.bytes(), QByteArray("Dan"));
        QCOMPARE(r.image.ComDig.Numero1.bytes(), QByteArray("0200"));
        QCOMPARE(r.image.Opzioni.CodUscSms.bytes(), QByteArray("77"));
        QVERIFY2(r.warnings.contains(NothingHeldWarning(SettingsKind::Inputs)), qPrintable(r.warnings.join('\n')));
        QVERIFY(!module->inPassThrough());
    }

    void sendThenLoadRoundTrip_data()
    {
        QTest::addColumn<sim::Maker>("maker");
        QTest::addColumn<int>("echo");
        QTest::newRow("MOTOROLA") << sim::Maker::Motorola << -1;
        QTest::newRow("ERICSSON") << sim::Maker::Ericsson << -1;
        QTest::newRow("ERICSSON, echo on") << sim::Maker::Ericsson << 1;
    }
    void sendThenLoadRoundTrip()
    {
        QFETCH(sim::Maker, maker);
        QFETCH(int, echo);
        sim::SimState s = sim::SimState::defaults(sim::Model::KiroI, maker);
        s.phonebookTextLength = 20;
        test::AddSimMessage(s, 30, "left over");
        sim::Behaviour b;
        b.echo = echo;
        std::unique_ptr<sim::Simulator> module(startModule(maker, {}, b, s));
        QVERIFY(module);
        const Tag_GlobalBuffer image = filledImage();
        const LoadSendResult sent = run(*module, image, false);
        QVERIFY2(sent.ok, qPrintable(sent.failureLine()));
        QVERIFY(!module->inPassThrough());
        QCOMPARE(sent.recordsDone, sent.recordsTotal);
        const sim::SimState after = module->state();
        if (maker == sim::Maker::Ericsson) {
            QCOMPARE(after.messages.at(1).text, EncodeOutputsRecordKiroI(image));
            QCOMPARE(after.messages.at(25).text, QByteArray());
            QCOMPARE(after.phonebook.at(96).text, QByteArray("CONTACT ID 1"));
        } else {
            QCOMPARE(int(after.messages.size()), sent.recordsTotal);
            QCOMPARE(after.phonebook.at(1).text, QByteArray("PX1"));
            QCOMPARE(after.phonebook.at(196).text, QByteArray("CONTACT ID 1"));
        }
        QCOMPARE(after.phonebook.at(100).text, QByteArray("#4711"));

        const LoadSendResult loaded = run(*module, freshImage(), true);
        QVERIFY2(loaded.ok, qPrintable(loaded.failureLine()));
        QVERIFY2(loaded.warnings.isEmpty(), qPrintable(loaded.warnings.join('\n')));
        Tag_GlobalBuffer expected = sent.image;
        // The periodic dates come from the controller's counters, not the records.
        expected.Opzioni.SMSDataPrimo = loaded.image.Opzioni.SMSDataPrimo;
        expected.Opzioni.SMSOraPrimo = loaded.image.Opzioni.SMSOraPrimo;
        expected.ComDig.SegDataPrimo = loaded.image.ComDig.SegDataPrimo;
        expected.ComDig.SegOraPrimo = loaded.image.ComDig.SegOraPrimo;
        // KIRO-G fields that ResetImage sets from the time of the reset.
        expected.Opzioni.SMSDataOraPrimo = loaded.image.Opzioni.SMSDataOraPrimo;
        expected.Opzioni.SegDataOraPrimo = loaded.image.Opzioni.SegDataOraPrimo;
        QVERIFY2(loaded.image == expected, qPrintable(test::ImageDifferences(DeviceKiroI, expected, loaded.image)));
        QVERIFY(!module->inPassThrough());
    }

    // The controller's counters set the first periodic times; "ERR" keeps them.
    void minuteCounters()
    {
        sim::SimState s = sim::SimState::defaults(sim::Model::KiroI, sim::Maker::Motorola);
        s.controller.smsCounter = -1;   // answers "ERR"
        s.controller.testCounter = 90;
        std::unique_ptr<sim::Simulator> module(startModule(sim::Maker::Motorola, {}, {}, s));
        QVERIFY(module);
        Tag_GlobalBuffer base = freshImage();
        base.Opzioni.SMSDataPrimo = 40000.0;
        const double now = NowDateTime();
        const LoadSendResult r = run(*module, base, true);
        QVERIFY2(r.ok, qPrintable(r.failureLine()));
        QVERIFY(std::abs(r.image.ComDig.SegDataPrimo - (now + 90.0 / 1440)) < 2.0 / 1440);
        // The date is kept; the time field's hour and minute join it.
        QCOMPARE(std::floor(r.image.Opzioni.SMSDataPrimo), 40000.0);
        QCOMPARE(r.image.Opzioni.SMSOraPrimo, r.image.Opzioni.SMSDataPrimo);
    }

    // The first periodic message in the past: text 506 and nothing sent.
    void periodicMessageInThePast()
    {
        std::unique_ptr<sim::Simulator> module(startModule(sim::Maker::Ericsson));
        QVERIFY(module);
        Tag_GlobalBuffer image = filledImage();
        image.Ingressi[6].SMSAttiv = QByteArray("Periodic report");
        image.Opzioni.SMSDataPrimo = std::floor(NowDateTime()) - 1;
        image.Opzioni.SMSOraPrimo = 8.0 / 24;
        const LoadSendResult r = run(*module, image, false);
        QVERIFY(!r.ok);
        QCOMPARE(r.errorText, 506);
        QCOMPARE(module->commandCount(), 0);
    }

    // A value the module cannot store stops the Send before anything goes out.
    void fieldCheckBeforeSending()
    {
        std::unique_ptr<sim::Simulator> module(startModule(sim::Maker::Motorola));
        QVERIFY(module);
        Tag_GlobalBuffer image = filledImage();
        image.Ingressi[2].SMSRipr = QByteArray("bad\x1Atext");
        const LoadSendResult r = run(*module, image, false);
        QVERIFY(!r.ok);
        QVERIFY2(r.errorMessage.contains(QStringLiteral("Ingressi[2].SMSRipr")), qPrintable(r.errorMessage));
        QCOMPARE(module->commandCount(), 0);
    }

    // A maker other than MOTOROLA and ERICSSON: text 236 naming it, nothing written.
    void otherMakerRefused()
    {
        sim::Behaviour b;
        b.replies = {{"AT+CGMI", {"SIEMENS"}}};
        std::unique_ptr<sim::Simulator> module(startModule(sim::Maker::Ericsson, {}, b));
        QVERIFY(module);
        const sim::SimState before = module->state();
        const Tag_GlobalBuffer image = filledImage();
        for (bool load : {false, true}) {
            const LoadSendResult r = run(*module, image, load);
            QVERIFY(!r.ok);
            QCOMPARE(r.errorText, 236);
            QVERIFY2(r.detail.contains(QStringLiteral("SIEMENS")), qPrintable(r.detail));
            QVERIFY(r.image == image);
            QVERIFY(!module->inPassThrough());
        }
        QCOMPARE(module->state().messages, before.messages);
        QCOMPARE(module->state().phonebook, before.phonebook);
    }

    // A module that is not ready to be programmed: text 237, nothing written.
    void moduleNotReady()
    {
        sim::SimState s = sim::SimState::defaults(sim::Model::KiroI, sim::Maker::Motorola);
        s.controller.notReady = true;
        std::unique_ptr<sim::Simulator> module(startModule(sim::Maker::Motorola, {}, {}, s));
        QVERIFY(module);
        const LoadSendResult r = run(*module, filledImage(), false);
        QVERIFY(!r.ok);
        QCOMPARE(r.errorText, 237);
        QCOMPARE(module->state().phonebook, s.phonebook);
        QVERIFY(!module->inPassThrough());
    }

    void faults_data()
    {
        QTest::addColumn<sim::Maker>("maker");
        QTest::addColumn<bool>("load");
        QTest::addColumn<sim::Faults>("faults");
        QTest::addColumn<int>("text");
        QTest::addColumn<QString>("step");
        auto f = [](auto set) {
            sim::Faults x;
            set(x);
            return x;
        };
        for (sim::Maker maker : {sim::Maker::Motorola, sim::Maker::Ericsson}) {
            const char *m = maker == sim::Maker::Motorola ? "MOTOROLA" : "ERICSSON";
            auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s %s", m, name) << maker; };
            row("load: reply delay") << true << f([](sim::Faults &x) { x.delayMs = 400; }) << 237 << "handshake";
            row("load: bad frame checksum") << true << f([](sim::Faults &x) { x.badChecksum = true; }) << 237
                                            << "handshake";
            row("load: mode byte refused") << true << f([](sim::Faults &x) { x.modeReply = 0xFD; }) << 237
                                           << "handshake";
            row("load: phone book refused") << true << f([](sim::Faults &x) { x.errorOn = {"AT+CPBR"}; }) << 122
                                            << "phone book";
            row("load: line hung up") << true << f([](sim::Faults &x) { x.hangupAfter = 9; }) << 122 << "";
            row("send: mode byte refused") << false << f([](sim::Faults &x) { x.modeReply = 0xFD; }) << 237
                                           << "handshake";
            row("send: bad frame checksum") << false << f([](sim::Faults &x) { x.badChecksum = true; }) << 237
                                            << "ready";
            row("send: store refused") << false << f([](sim::Faults &x) { x.errorOn = {"AT+CMGW"}; }) << 123
                                       << "storing";
            row("send: phone write refused") << false << f([](sim::Faults &x) { x.errorOn = {"AT+CPBW"}; }) << 123
                                             << "phone";
            row("send: line hung up") << false << f([](sim::Faults &x) { x.hangupAfter = 40; }) << 123 << "";
        }
        QTest::addRow("MOTOROLA load: listing refused")
            << sim::Maker::Motorola << true << f([](sim::Faults &x) { x.errorOn = {"AT+CMGL"}; }) << 122
            << "stored messages";
        QTest::addRow("MOTOROLA send: delete-all not acknowledged")
            << sim::Maker::Motorola << false << f([](sim::Faults &x) { x.errorOn = {"AT+CMGD"}; }) << 123
            << "AT+CMGD=1,4";
        QTest::addRow("ERICSSON load: message read refused")
            << sim::Maker::Ericsson << true << f([](sim::Faults &x) { x.errorOn = {"AT+CMGF"}; }) << 122
            << "AT+CMGF";
    }
    void faults()
    {
        QFETCH(sim::Maker, maker);
        QFETCH(bool, load);
        QFETCH(sim::Faults, faults);
        QFETCH(int, text);
        QFETCH(QString, step);
        std::unique_ptr<sim::Simulator> module(startModule(maker, faults));
        QVERIFY(module);
        const Tag_GlobalBuffer image = filledImage();
        const LoadSendResult r = run(*module, image, load);
        QVERIFY(!r.ok);
        QCOMPARE(r.errorText, text);
        QVERIFY2((r.step + r.detail).contains(step), qPrintable(r.failureLine()));
        QVERIFY(!r.errorMessage.isEmpty());
        if (load)
            QVERIFY(r.image == image);
        if (module->hungUp())
            QCOMPARE(r.status, LinkStatus::PortError);
        else
            QVERIFY(!module->inPassThrough());
    }

    // ERICSSON: a store whose prompt never comes stops the Send at that
    // message (the later slots would otherwise land one message too low).
    void ericssonMissingPromptStops()
    {
        sim::Behaviour b;
        b.replies = {{"AT+CMGW", {"+CMS ERROR: 500"}}};
        std::unique_ptr<sim::Simulator> module(startModule(sim::Maker::Ericsson, {}, b));
        QVERIFY(module);
        const LoadSendResult r = run(*module, filledImage(), false);
        QVERIFY(!r.ok);
        QCOMPARE(r.errorText, 123);
        QVERIFY2(r.step.contains(QStringLiteral("message 1 of 25")), qPrintable(r.failureLine()));
        QVERIFY(r.detail.contains(QStringLiteral("prompt")));
        QVERIFY(!module->inPassThrough());
    }

    void cancelledLoad()
    {
        std::unique_ptr<sim::Simulator> module(startModule(sim::Maker::Ericsson));
        QVERIFY(module);
        const Tag_GlobalBuffer image = filledImage();
        const LoadSendResult r = run(*module, image, true, [](int step) {
            if (step >= 20)
                Flags.CancelRequested = true;
        });
        Flags.CancelRequested = false;
        QVERIFY(!r.ok);
        QCOMPARE(r.status, LinkStatus::Cancelled);
        QVERIFY(r.image == image);
        QVERIFY(!module->inPassThrough());
    }

    // kiro-cli send and load --model kiro-i (MOTOROLA): the file's values
    // reach the module and come back as configuration JSON.
    void commandLine()
    {
        std::unique_ptr<sim::Simulator> module(startModule(sim::Maker::Motorola));
        QVERIFY(module);
        QTemporaryDir dir;
        Tag_GlobalBuffer image = freshImage();
        image.Opzioni.Prefisso = QByteArray("0041");
        image.Numeri[0].Numero = QByteArray("0555123");
        Tag_Cliente customer;
        customer.TipoCentrale = DeviceKiroI;
        const QString input = dir.filePath(QStringLiteral("in.json"));
        QFile f(input);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(WriteConfigurationJson(customer, image));
        f.close();
        const QStringList common = {QStringLiteral("--model"), QStringLiteral("kiro-i"), QStringLiteral("--port"),
                                    module->slavePath(), QStringLiteral("--timeout"), QStringLiteral("5")};
        const test::ProgramRun sent =
            test::RunCli(QStringList{QStringLiteral("send")} << common << QStringLiteral("-i") << input);
        QVERIFY2(sent.code == 0, sent.err.constData());
        const test::ProgramRun loaded = test::RunCli(QStringList{QStringLiteral("load")} << common);
        QVERIFY2(loaded.code == 0, loaded.err.constData());
        Tag_Cliente c;
        Tag_GlobalBuffer back;
        QString error;
        QVERIFY2(ReadConfigurationJson(loaded.out, c, back, &error), qPrintable(error));
        QCOMPARE(int(c.TipoCentrale), int(DeviceKiroI));
        QCOMPARE(back.Opzioni.Prefisso.bytes(), QByteArray("0041"));
        QCOMPARE(back.Numeri[0].Numero.bytes(), QByteArray("0555123"));
        QVERIFY(!module->inPassThrough());
    }
};

QTEST_GUILESS_MAIN(TestKiroITransfer)
#include "tst_kiroi_transfer.moc"
