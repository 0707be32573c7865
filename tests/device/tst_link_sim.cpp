// The controller protocol, identification, queries and PIN unlock against
// the simulated module (kiro-sim) on a real pseudo-terminal, with its fault
// options; and the device worker that runs such exchanges off the window
// thread.

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/deviceworker.h"
#include "core/link/identify.h"
#include "core/link/pin.h"
#include "core/model/image.h"
#include "testpaths.h"

#include "simulator.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace kiro;
namespace sim = kiro::sim;

Q_DECLARE_METATYPE(sim::Faults)
Q_DECLARE_METATYPE(kiro::LinkStatus)

namespace {

constexpr int CharTimeout = 300;   // ms; the tests that check the 2-s limit itself are in tst_link_port
constexpr int Unit = 5;            // delay unit, ms

// A running simulated module and a channel on its pseudo-terminal.
struct Rig {
    std::unique_ptr<sim::Simulator> module;
    TComm port;
    PresetLinkUi ui;
    std::unique_ptr<AtChannel> channel;

    Rig(sim::Model model, sim::Maker maker, const sim::Faults &faults = {}, const sim::Behaviour &behaviour = {},
        const std::optional<sim::SimState> &state = std::nullopt)
    {
        sim::Options o;
        o.model = model;
        o.maker = maker;
        o.faults = faults;
        o.behaviour = behaviour;
        module = state ? std::make_unique<sim::Simulator>(o, *state) : std::make_unique<sim::Simulator>(o);
        if (!module->start())
            return;
        port.PortName = module->slavePath();
        channel = std::make_unique<AtChannel>(port, &ui);
        channel->setDeviceType(model == sim::Model::KiroA ? DeviceKiroA
                               : model == sim::Model::KiroI ? DeviceKiroI
                                                            : DeviceKiroG);
        channel->setDelayUnit(Unit);
    }
    bool open() { return channel && channel->EnsurePortOpen(); }
    AtChannel &ch() { return *channel; }
};

sim::Faults faultsWith(void (*set)(sim::Faults &))
{
    sim::Faults f;
    set(f);
    return f;
}

} // namespace

class TestLinkSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<kiro::DeviceResult>();
        kiro::test::ProgramFolder pf;
        QVERIFY(pf.isValid());
        pf.load();
    }
    void init()
    {
        AtChannel::SetCharTimeoutForTests(CharTimeout);
        SetUnlockSettleMsForTests(20);
        SetLastPinRefused(false);
        Flags.reset();
    }
    void cleanupTestCase()
    {
        AtChannel::SetCharTimeoutForTests(0);
        SetUnlockSettleMsForTests(0);
    }

    // ---- Pass-through handshake ---------------------------------------------
    void handshake_data()
    {
        QTest::addColumn<bool>("writeMode");
        QTest::newRow("read mode C3") << false;
        QTest::newRow("write mode CC") << true;
    }
    void handshake()
    {
        QFETCH(bool, writeMode);
        Rig r(sim::Model::KiroI, sim::Maker::Motorola);
        QVERIFY(r.open());
        QVERIFY(r.ch().EnterPassThrough(writeMode));
        QVERIFY(r.module->inPassThrough());
        QVERIFY(r.ch().passThroughMayBeOn());
        QVERIFY(r.ch().SendAndWaitOk("AT\r"));
        QVERIFY(r.ch().LeavePassThrough());
        QVERIFY(!r.module->inPassThrough());
        QVERIFY(!r.ch().passThroughMayBeOn());
    }

    // Each fault the line can show makes the handshake fail by result, with
    // the status that tells a silent line from a wrong answer, within the
    // character time-outs it waits (frame, 200 ms, acknowledgement).
    void handshakeFaults_data()
    {
        QTest::addColumn<sim::Faults>("faults");
        QTest::addColumn<LinkStatus>("status");
        QTest::newRow("mode byte answered FD") << faultsWith([](sim::Faults &f) { f.modeReply = 0xFD; })
                                               << LinkStatus::Unexpected;
        QTest::newRow("wrong checksum") << faultsWith([](sim::Faults &f) { f.badChecksum = true; })
                                        << LinkStatus::Unexpected;
        QTest::newRow("checksum byte dropped") << faultsWith([](sim::Faults &f) { f.dropByte = 4; })
                                               << LinkStatus::Unexpected;
        QTest::newRow("first byte corrupted") << faultsWith([](sim::Faults &f) { f.corruptByte = 1; })
                                              << LinkStatus::Unexpected;
        QTest::newRow("silent after ?") << faultsWith([](sim::Faults &f) { f.silentAfter = 1; }) << LinkStatus::Silent;
        QTest::newRow("slow beyond the character time-out")
            << faultsWith([](sim::Faults &f) { f.delayMs = 3 * CharTimeout; }) << LinkStatus::Silent;
        QTest::newRow("hang-up after ?") << faultsWith([](sim::Faults &f) { f.hangupAfter = 1; }) << LinkStatus::PortError;
    }
    void handshakeFaults()
    {
        QFETCH(sim::Faults, faults);
        QFETCH(LinkStatus, status);
        Rig r(sim::Model::KiroG, sim::Maker::Motorola, faults);
        QVERIFY(r.open());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!r.ch().EnterPassThrough(false));
        QCOMPARE(r.ch().status(), status);
        QVERIFY(!r.ch().statusText().isEmpty());
        // A silent "?" is followed by 0xFF and a second "?" (a controller
        // left in pass-through answers that): at most four waits.
        QVERIFY2(clock.elapsed() < 4 * CharTimeout + 200 + 500, qPrintable(QString::number(clock.elapsed())));
    }

    // ---- Reply matchers --------------------------------------------------------
    void sendAndGetReply_data()
    {
        QTest::addColumn<int>("echo");
        QTest::addColumn<QByteArrayList>("errorOn");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("echo off") << 0 << QByteArrayList{} << true << QByteArray("+CGMI: \"MOTOROLA\"");
        QTest::newRow("echo on: echo passed over") << 1 << QByteArrayList{} << true << QByteArray("+CGMI: \"MOTOROLA\"");
        QTest::newRow("ERROR") << 0 << QByteArrayList{"AT+CGMI"} << false << QByteArray("ERROR");
    }
    void sendAndGetReply()
    {
        QFETCH(int, echo);
        QFETCH(QByteArrayList, errorOn);
        QFETCH(bool, ok);
        QFETCH(QByteArray, reply);
        sim::Faults f;
        f.errorOn = errorOn;
        sim::Behaviour b;
        b.echo = echo;
        Rig r(sim::Model::KiroI, sim::Maker::Motorola, f, b);
        QVERIFY(r.open());
        QVERIFY(r.ch().EnterPassThrough(false));
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(r.ch().SendAndGetReply("AT+CGMI\r", got), ok);
        QCOMPARE(got, reply);
        QVERIFY(clock.elapsed() < 1500);
        if (!ok)
            QCOMPARE(r.ch().status(), LinkStatus::Unexpected);
    }

    void sendAndWaitOk_data()
    {
        QTest::addColumn<int>("echo");
        QTest::addColumn<QByteArrayList>("errorOn");
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << 0 << QByteArrayList{} << true;
        QTest::newRow("echo on") << 1 << QByteArrayList{} << true;
        QTest::newRow("ERROR at once") << 0 << QByteArrayList{"AT+CMGF"} << false;
    }
    void sendAndWaitOk()
    {
        QFETCH(int, echo);
        QFETCH(QByteArrayList, errorOn);
        QFETCH(bool, ok);
        sim::Faults f;
        f.errorOn = errorOn;
        sim::Behaviour b;
        b.echo = echo;
        Rig r(sim::Model::KiroA, sim::Maker::Ericsson, f, b);
        QVERIFY(r.open());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(r.ch().SendAndWaitOk("AT+CMGF=1"), ok);
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        if (!ok) {
            QCOMPARE(r.ch().status(), LinkStatus::Unexpected);
            QVERIFY(r.ch().statusText().contains(QLatin1String("ERROR")));
        }
    }

    // ---- Identification ------------------------------------------------------------
    void identify_data()
    {
        QTest::addColumn<int>("maker");
        QTest::addColumn<int>("echo");
        QTest::addColumn<int>("form");
        QTest::addColumn<QStringList>("expected");   // maker, model, revision, serial, SIM id prefix, operator
        QTest::newRow("MOTOROLA") << int(sim::Maker::Motorola) << 0 << int(IdentifyForm::KiroI)
                                  << QStringList{"MOTOROLA", "G20 EU", "G20_G_0C.11.45R", "*imei", "0,", "*operator"};
        QTest::newRow("MOTOROLA, KIRO-G form") << int(sim::Maker::Motorola) << 0 << int(IdentifyForm::KiroG)
                                               << QStringList{"MOTOROLA", "G20 EU", "G20_G_0C.11.45R", "*imei", "0,", "*operator"};
        QTest::newRow("ERICSSON") << int(sim::Maker::Ericsson) << 0 << int(IdentifyForm::KiroI)
                                  << QStringList{"ERICSSON", "GM47 EU", "R2A07", "*imei", "+CRSM: 144,0,", "*operator"};
        QTest::newRow("ERICSSON, echo on") << int(sim::Maker::Ericsson) << 1 << int(IdentifyForm::KiroI)
                                           << QStringList{"ERICSSON", "GM47 EU", "R2A07", "*imei", "+CRSM: 144,0,", "*operator"};
    }
    void identify()
    {
        QFETCH(int, maker);
        QFETCH(int, echo);
        QFETCH(int, form);
        QFETCH(QStringList, expected);
        sim::Behaviour b;
        b.echo = echo;
        // ERICSSON modems name the model inside a longer product text; a
        // reply of 4 characters or less is passed over like a bare "OK".
        if (maker == int(sim::Maker::Ericsson))
            b.replies = {{"AT+CGMM", {"1130802-BVGM47"}}};
        Rig r(sim::Model::KiroI, sim::Maker(maker), {}, b);
        const sim::Identity id = r.module->state().identity;
        QVERIFY(r.open());
        TDatiModulo data;
        QVERIFY(IdentifyModem(r.ch(), data, true, false, IdentifyForm(form)));
        QVERIFY(!r.module->inPassThrough());
        QCOMPARE(data.Costruttore, expected[0]);
        QCOMPARE(data.Modello, expected[1]);
        QCOMPARE(data.Revisione, expected[2]);
        QCOMPARE(data.Seriale, QString::fromLatin1(id.imei));
        QVERIFY2(data.IdSim.startsWith(expected[4]), qPrintable(data.IdSim));
        QVERIFY(data.IdSim.endsWith(QString::fromLatin1(id.iccid)));
        QCOMPARE(data.Operatore, QString::fromLatin1(id.operatorName));
    }

    void identifyEdgeCases_data()
    {
        QTest::addColumn<int>("maker");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<QString>("maker_");
        QTest::addColumn<QString>("model");
        QTest::newRow("quoted mixed case upper-cased")
            << int(sim::Maker::Motorola) << QByteArray("AT+CGMI") << QByteArrayList{"+CGMI: \"Motorola\""}
            << "MOTOROLA" << "G20 EU";
        QTest::newRow("unquoted MOTOROLA as sent")
            << int(sim::Maker::Motorola) << QByteArray("AT+CGMI") << QByteArrayList{"MOTOROLA"} << "MOTOROLA" << "G20 EU";
        QTest::newRow("GM48") << int(sim::Maker::Ericsson) << QByteArray("AT+CGMM") << QByteArrayList{"1130802-BVGM48"}
                              << "ERICSSON" << "GM48 AM";
        QTest::newRow("other Ericsson model") << int(sim::Maker::Ericsson) << QByteArray("AT+CGMM")
                                              << QByteArrayList{"T39m GSM"} << "ERICSSON" << "T39m GSM";
    }
    void identifyEdgeCases()
    {
        QFETCH(int, maker);
        QFETCH(QByteArray, command);
        QFETCH(QByteArrayList, lines);
        QFETCH(QString, maker_);
        QFETCH(QString, model);
        sim::Behaviour b;
        b.replies = {{command, lines}};
        Rig r(sim::Model::KiroI, sim::Maker(maker), {}, b);
        QVERIFY(r.open());
        TDatiModulo data;
        QVERIFY(IdentifyModem(r.ch(), data, true, false));
        QCOMPARE(data.Costruttore, maker_);
        QCOMPARE(data.Modello, model);
    }

    // A modem that refuses one query keeps the later fields as they were.
    void identifyStopsAtTheFirstRefusal()
    {
        sim::Faults f;
        f.errorOn = {"AT+CGSN"};
        sim::Behaviour b;
        b.replies = {{"AT+CGMM", {"1130802-BVGM47"}}};
        Rig r(sim::Model::KiroI, sim::Maker::Ericsson, f, b);
        QVERIFY(r.open());
        TDatiModulo data;
        data.Seriale = QStringLiteral("old serial");
        data.Operatore = QStringLiteral("old operator");
        QVERIFY(IdentifyModem(r.ch(), data, true, false));
        QCOMPARE(data.Revisione, QStringLiteral("R2A07"));
        QCOMPARE(data.Seriale, QStringLiteral("old serial"));
        QCOMPARE(data.Operatore, QStringLiteral("old operator"));
        QVERIFY(!r.module->inPassThrough());
    }

    void identifyRefusedHandshake()
    {
        sim::Faults f;
        f.modeReply = 0xFD;
        Rig r(sim::Model::KiroG, sim::Maker::Motorola, f);
        QVERIFY(r.open());
        TDatiModulo data;
        data.Costruttore = QStringLiteral("untouched");
        QVERIFY(!IdentifyModem(r.ch(), data, true, false, IdentifyForm::KiroG));
        QCOMPARE(data.Costruttore, QStringLiteral("untouched"));
    }

    // The line goes away in the middle of identification: no crash, no hang.
    void identifyHangUp()
    {
        sim::Faults f;
        f.hangupAfter = 4;
        Rig r(sim::Model::KiroI, sim::Maker::Motorola, f);
        QVERIFY(r.open());
        TDatiModulo data;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(IdentifyModem(r.ch(), data, true, false));
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(data.Costruttore, QStringLiteral("MOTOROLA"));
        QVERIFY(data.Seriale.isEmpty());
        QCOMPARE(r.ch().status(), LinkStatus::PortError);
    }

    // ---- KIRO-A firmware probe ---------------------------------------------------
    void probeFirmware()
    {
        const sim::SimState state = sim::SimState::defaults(sim::Model::KiroA, sim::Maker::Ericsson, QStringLiteral("1.12"));
        Rig r(sim::Model::KiroA, sim::Maker::Ericsson, {}, {}, state);
        QString rel = QStringLiteral("1.00");
        QCOMPARE(ProbeFirmware(r.ch(), rel), 1);
        QCOMPARE(rel, QStringLiteral("1.12"));
        QCOMPARE(ProbeFirmware(r.ch(), rel), 0);
        QCOMPARE(rel, QStringLiteral("1.12"));
    }

    void probeFirmwareNotKiro()
    {
        sim::SimState state = sim::SimState::defaults(sim::Model::KiroA, sim::Maker::Ericsson);
        state.messages[1].text = "HELLO";
        Rig r(sim::Model::KiroA, sim::Maker::Ericsson, {}, {}, state);
        QString rel = QStringLiteral("1.00");
        QCOMPARE(ProbeFirmware(r.ch(), rel), 3);
        QCOMPARE(rel, QStringLiteral("1.00"));
    }

    void probeFirmwareSilent()
    {
        sim::Faults f;
        f.silentAfter = 1;
        sim::Behaviour b;
        b.echo = 0;
        Rig r(sim::Model::KiroA, sim::Maker::Ericsson, f, b);
        QString rel = QStringLiteral("1.00");
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(ProbeFirmware(r.ch(), rel), 2);
        // The 3-s wait for the line, then one try at clearing a message
        // entry (ESC and "AT", a character time-out each).
        QVERIFY2(clock.elapsed() < 4000 + 3 * CharTimeout + 500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(r.ch().status(), LinkStatus::Silent);
    }

    void probeFirmwareNoPort()
    {
        TComm port;
        port.PortName = QStringLiteral("/dev/kiro-no-such-port");
        PresetLinkUi ui;
        AtChannel ch(port, &ui);
        QString rel = QStringLiteral("1.00");
        QCOMPARE(ProbeFirmware(ch, rel), 2);
        QCOMPARE(ui.warnings.size(), 1);
        QVERIFY(ui.warnings.first().startsWith(LangText(119)));
    }

    // ---- Queries ----------------------------------------------------------------
    void queryCredit()
    {
        Rig r(sim::Model::KiroG, sim::Maker::Motorola);
        QVERIFY(r.open());
        QVERIFY(QueryCredit(r.ch(), true, "*123#"));
        QCOMPARE(r.ui.informations, QStringList{QStringLiteral("\"Credit 5.00 EUR\",15")});
        QVERIFY(!r.module->inPassThrough());
    }

    void queryCreditWithoutQuote()
    {
        sim::Behaviour b;
        b.replies = {{"AT+CUSD", {"+CUSD: 4"}}};
        Rig r(sim::Model::KiroG, sim::Maker::Motorola, {}, b);
        QVERIFY(r.open());
        QVERIFY(QueryCredit(r.ch(), true, "*123#"));
        QCOMPARE(r.ui.informations, QStringList{LangText(164)});
    }

    void listPhonebookHead_data()
    {
        QTest::addColumn<int>("model");
        QTest::newRow("KIRO-A (CR added)") << int(sim::Model::KiroA);
        QTest::newRow("KIRO-I (own CR)") << int(sim::Model::KiroI);
    }
    void listPhonebookHead()
    {
        QFETCH(int, model);
        sim::SimState state = sim::SimState::defaults(sim::Model(model), sim::Maker::Ericsson);
        state.phonebook[1] = {"3331234567", 129, "Casa"};
        state.phonebook[2] = {"3337654321", 129, "Ufficio"};
        Rig r(sim::Model(model), sim::Maker::Ericsson, {}, {}, state);
        QVERIFY(r.open());
        if (model != int(sim::Model::KiroA))
            QVERIFY(r.ch().EnterPassThrough(false));
        QByteArray text;
        ListPhonebookHead(r.ch(), text);
        const QList<QByteArray> lines = SplitReplyLines(text);
        QVERIFY2(lines.contains("+CPBR: 1,\"3331234567\",129,\"Casa\""), text.constData());
        QVERIFY(lines.contains("+CPBR: 2,\"3337654321\",129,\"Ufficio\""));
    }

    void controllerVersion_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("warn");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("warnings");
        QTest::newRow("1.05") << QByteArray("105") << true << false << 0;
        QTest::newRow("1.09 bound") << QByteArray("109") << true << false << 0;
        QTest::newRow("1.10 warns") << QByteArray("110") << true << true << 1;
        QTest::newRow("1.10 quiet") << QByteArray("110") << false << true << 0;
    }
    void controllerVersion()
    {
        QFETCH(QByteArray, version);
        QFETCH(bool, warn);
        QFETCH(bool, result);
        QFETCH(int, warnings);
        sim::SimState state = sim::SimState::defaults(sim::Model::KiroI, sim::Maker::Motorola);
        state.controller.version = version;
        Rig r(sim::Model::KiroI, sim::Maker::Motorola, {}, {}, state);
        QCOMPARE(ReadControllerVersion(r.ch(), warn), result);
        QCOMPARE(r.ui.warnings.size(), warnings);
    }

    void controllerVersionBadFrame()
    {
        sim::Faults f;
        f.badChecksum = true;
        Rig r(sim::Model::KiroI, sim::Maker::Motorola, f);
        QVERIFY(!ReadControllerVersion(r.ch(), true));
        QCOMPARE(r.ch().status(), LinkStatus::Unexpected);
    }

    void controllerVersionsKiroG_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("versionG");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("2.10") << QByteArray("210") << QByteArray("100") << false << "1.00.01.210";
        QTest::newRow("2.11 too new") << QByteArray("211") << QByteArray("100") << true << "1.00.01.211";
    }
    void controllerVersionsKiroG()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, versionG);
        QFETCH(bool, result);
        QFETCH(QString, text);
        sim::SimState state = sim::SimState::defaults(sim::Model::KiroG, sim::Maker::Motorola);
        state.controller.version = version;
        state.controller.versionG = versionG;
        Rig r(sim::Model::KiroG, sim::Maker::Motorola, {}, {}, state);
        QVERIFY(r.open());
        QString got;
        QCOMPARE(ReadControllerVersionsKiroG(r.ch(), got, true), result);
        QCOMPARE(got, text);
        QCOMPARE(r.ui.warnings.size(), result ? 1 : 0);
    }

    // ---- Module ready and PIN ------------------------------------------------------
    void checkModuleReady()
    {
        {
            Rig r(sim::Model::KiroI, sim::Maker::Motorola);
            QVERIFY(r.open());
            QVERIFY(CheckModuleReady(r.ch()));
        }
        sim::SimState state = sim::SimState::defaults(sim::Model::KiroG, sim::Maker::Motorola);
        state.controller.notReady = true;
        Rig r(sim::Model::KiroG, sim::Maker::Motorola, {}, {}, state);
        QVERIFY(r.open());
        QVERIFY(!CheckModuleReady(r.ch()));
        QVERIFY(r.port.isOpen());   // neither opens nor closes
    }

    void unlockNotNeeded()
    {
        Rig r(sim::Model::KiroI, sim::Maker::Motorola);
        QVERIFY(UnlockSimIfNeeded(r.ch(), PinDialogKind::KiroAI));
        QCOMPARE(r.ui.pinQuestions, 0);
        QVERIFY(!r.port.isOpen());
    }

    void unlock_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("switchOff");
        QTest::addColumn<QByteArrayList>("errorOn");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("locked");        // the SIM still asks for its PIN afterwards
        QTest::addColumn<bool>("enabled");       // its PIN request is still on
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("warnings");
        QTest::newRow("unlock only") << int(PinDialogKind::KiroAI) << "1234" << false << QByteArrayList{} << true
                                     << false << true << 1 << 0;
        QTest::newRow("unlock, blanks trimmed") << int(PinDialogKind::KiroAI) << " 1234 " << false << QByteArrayList{}
                                                << true << false << true << 1 << 0;
        QTest::newRow("unlock and switch off") << int(PinDialogKind::KiroAI) << "1234" << true << QByteArrayList{}
                                               << true << false << false << 1 << 0;
        QTest::newRow("KIRO-G switches off") << int(PinDialogKind::KiroG) << "1234" << true << QByteArrayList{} << true
                                             << false << false << 1 << 0;
        QTest::newRow("wrong PIN") << int(PinDialogKind::KiroAI) << "9999" << false << QByteArrayList{} << false << true
                                   << true << 1 << 1;
        // The SIM is unlocked already; the dialog stays open and asks again
        // (the preset answers give up the second time).
        QTest::newRow("switch-off refused three times")
            << int(PinDialogKind::KiroAI) << "1234" << true << QByteArrayList{"AT+CLCK"} << false << false << true << 2 << 1;
    }
    void unlock()
    {
        QFETCH(int, kind);
        QFETCH(QString, pin);
        QFETCH(bool, switchOff);
        QFETCH(QByteArrayList, errorOn);
        QFETCH(bool, result);
        QFETCH(bool, locked);
        QFETCH(bool, enabled);
        QFETCH(int, questions);
        QFETCH(int, warnings);
        const sim::Model model = kind == int(PinDialogKind::KiroG) ? sim::Model::KiroG : sim::Model::KiroI;
        sim::SimState state = sim::SimState::defaults(model, sim::Maker::Motorola);
        state.sim.pinEnabled = true;
        state.sim.pinRequired = true;
        sim::Faults f;
        f.errorOn = errorOn;
        Rig r(model, sim::Maker::Motorola, f, {}, state);
        r.ui.pin = PinEntry{pin, switchOff};
        r.ui.maxPinQuestions = 1;
        QCOMPARE(UnlockSimIfNeeded(r.ch(), PinDialogKind(kind)), result);
        QCOMPARE(r.ui.pinQuestions, questions);
        QCOMPARE(r.ui.warnings.size(), warnings);
        if (warnings)
            QCOMPARE(r.ui.warnings.first(), LangText(234));
        const sim::SimState after = r.module->state();
        QCOMPARE(after.sim.pinRequired, locked);
        QCOMPARE(after.sim.pinEnabled, enabled);
        QVERIFY(!r.module->inPassThrough());
        QVERIFY(!r.port.isOpen());
        // The PIN never appears in what the link reports.
        QVERIFY(!r.ch().statusText().contains(pin.trimmed()));
    }

    // After a refused PIN the next dialog is told so; a UI that does not
    // confirm another try sends nothing more to the SIM.
    void refusedPinIsNotRetriedBlindly()
    {
        sim::SimState state = sim::SimState::defaults(sim::Model::KiroI, sim::Maker::Motorola);
        state.sim.pinEnabled = true;
        state.sim.pinRequired = true;
        Rig r(sim::Model::KiroI, sim::Maker::Motorola, {}, {}, state);
        r.ui.pin = PinEntry{QStringLiteral("0000"), false};
        QVERIFY(!UnlockSimIfNeeded(r.ch(), PinDialogKind::KiroAI));
        QVERIFY(LastPinRefused());
        const int attemptsLeft = r.module->state().sim.pinAttempts;
        QVERIFY(!UnlockSimIfNeeded(r.ch(), PinDialogKind::KiroAI));
        QCOMPARE(r.module->state().sim.pinAttempts, attemptsLeft);
        r.ui.retryAfterRefusal = true;
        r.ui.pin = PinEntry{QStringLiteral("1234"), false};
        QVERIFY(UnlockSimIfNeeded(r.ch(), PinDialogKind::KiroAI));
        QVERIFY(!LastPinRefused());
    }

    // A modem with echo on repeats the command with the PIN: no message
    // of the link repeats it.
    void refusedPinWithEchoLeavesNoTrace()
    {
        sim::SimState state = sim::SimState::defaults(sim::Model::KiroI, sim::Maker::Ericsson);
        state.sim.pinEnabled = true;
        state.sim.pinRequired = true;
        sim::Behaviour b;
        b.echo = 1;
        Rig r(sim::Model::KiroI, sim::Maker::Ericsson, {}, b, state);
        QVERIFY(r.open());
        QVERIFY(r.ch().EnterPassThrough(false));
        QVERIFY(!r.ch().SendAndWaitOk("AT+CPIN=\"8642\"\r"));
        QVERIFY(!r.ch().statusText().isEmpty());
        QVERIFY2(!r.ch().statusText().contains(QLatin1String("8642")), qPrintable(r.ch().statusText()));
        QVERIFY(!r.ch().SendAndWaitOk("AT+CLCK=\"SC\",0,\"8642\"\r"));
        QVERIFY2(!r.ch().statusText().contains(QLatin1String("8642")), qPrintable(r.ch().statusText()));
    }

    void unlockPassThroughRefused()
    {
        sim::SimState state = sim::SimState::defaults(sim::Model::KiroI, sim::Maker::Motorola);
        state.sim.pinEnabled = true;
        state.sim.pinRequired = true;
        sim::Faults f;
        f.modeReply = 0xFD;
        Rig r(sim::Model::KiroI, sim::Maker::Motorola, f, {}, state);
        r.ui.pin = PinEntry{QStringLiteral("1234"), false};
        r.ui.maxPinQuestions = 2;
        QVERIFY(!UnlockSimIfNeeded(r.ch(), PinDialogKind::KiroAI));
        QCOMPARE(r.ui.pinQuestions, 3);   // stays open: asked again until the user gives up
        QVERIFY(r.module->state().sim.pinRequired);
    }

    void statusPagePin_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<int>("result");
        QTest::newRow("right") << "1234" << int(StatusPinResult::Sent);
        QTest::newRow("wrong") << "4321" << int(StatusPinResult::Refused);
    }
    void statusPagePin()
    {
        QFETCH(QString, pin);
        QFETCH(int, result);
        sim::SimState state = sim::SimState::defaults(sim::Model::KiroI, sim::Maker::Motorola);
        state.sim.pinEnabled = true;
        state.sim.pinRequired = true;
        Rig r(sim::Model::KiroI, sim::Maker::Motorola, {}, {}, state);
        QVERIFY(r.open());
        QCOMPARE(int(SendStatusPagePin(r.ch(), pin)), result);
        QVERIFY(!r.ch().statusText().contains(pin));
        QCOMPARE(r.module->state().sim.pinRequired, result != int(StatusPinResult::Sent));
        QVERIFY(!r.module->inPassThrough());
    }

    // ---- Minute counters ------------------------------------------------------------
    void minuteCounters()
    {
        sim::SimState state = sim::SimState::defaults(sim::Model::KiroI, sim::Maker::Motorola);
        state.controller.smsCounter = 70000;
        state.controller.testCounter = -1;   // "ERR"
        Rig r(sim::Model::KiroI, sim::Maker::Motorola, {}, {}, state);
        QVERIFY(r.open());
        qint32 sms = -5, test = -5;
        QVERIFY(r.ch().ReadMinuteCounters(sms, test));
        QCOMPARE(sms, 70000);
        QCOMPARE(test, 0);
    }

    // ---- Device worker -----------------------------------------------------------------
    // A job that leaves the controller in pass-through: the worker sends 0xFF
    // and closes the port when it returns; progress arrives by signal.
    void workerEndsTheSession()
    {
        sim::Options o;
        o.model = sim::Model::KiroI;
        o.maker = sim::Maker::Motorola;
        sim::Simulator module(o);
        QVERIFY(module.start());
        DeviceJobOptions options;
        options.port.PortName = module.slavePath();
        options.deviceType = DeviceKiroI;
        options.delayUnit = Unit;
        options.progressActive = true;
        DeviceWorker worker;
        QSignalSpy progress(&worker, &DeviceWorker::progress);
        QSignalSpy finished(&worker, &DeviceWorker::finished);
        Qt::HANDLE jobThread = nullptr;
        QVERIFY(worker.start(options, [&](DeviceSession &s) {
            jobThread = QThread::currentThreadId();
            s.setProgressMaximum(10);
            if (!s.channel().EnsurePortOpen() || !s.channel().EnterPassThrough(false))
                return s.result();
            QByteArray reply;
            s.channel().SendAndGetReply("AT+CGMI\r", reply);
            return DeviceResult();
        }));
        QVERIFY(!worker.start(options, {}));   // one job at a time
        QVERIFY(finished.wait(5000));
        QVERIFY(finished.first().first().value<DeviceResult>().ok());
        QVERIFY(jobThread != QThread::currentThreadId());
        QVERIFY(progress.size() >= 4);
        QCOMPARE(progress.last().at(1).toInt(), 10);
        QVERIFY(worker.wait(2000));
        QVERIFY(!module.inPassThrough());
        QVERIFY(!Flags.ProgressActive);
        // The port is free again for another program.
        TComm again;
        again.PortName = module.slavePath();
        QVERIFY(OpenPort(again));
    }

    void workerCancel()
    {
        sim::Options o;
        o.model = sim::Model::KiroG;
        o.maker = sim::Maker::Motorola;
        o.faults.delayMs = 150;
        sim::Simulator module(o);
        QVERIFY(module.start());
        DeviceJobOptions options;
        options.port.PortName = module.slavePath();
        options.deviceType = DeviceKiroG;
        options.delayUnit = Unit;
        DeviceWorker worker;
        QSignalSpy finished(&worker, &DeviceWorker::finished);
        std::atomic<int> exchanges{0};
        QVERIFY(worker.start(options, [&](DeviceSession &s) {
            if (!s.channel().EnsurePortOpen() || !s.channel().EnterPassThrough(false))
                return s.result();
            while (!s.cancelled()) {
                if (!s.channel().SendAndWaitOk("AT\r"))
                    return s.result();
                ++exchanges;
            }
            return DeviceResult{LinkStatus::Cancelled, QStringLiteral("cancelled")};
        }));
        QTRY_VERIFY_WITH_TIMEOUT(exchanges >= 1, 5000);
        QElapsedTimer clock;
        clock.start();
        worker.cancel();
        QVERIFY(finished.wait(5000));
        QVERIFY(clock.elapsed() < 1500);
        QCOMPARE(finished.first().first().value<DeviceResult>().status, LinkStatus::Cancelled);
        QVERIFY(worker.wait(2000));
        QVERIFY(!module.inPassThrough());
    }

    void runDeviceJobReportsThePortRefusal()
    {
        DeviceJobOptions options;
        options.port.PortName = QStringLiteral("/dev/kiro-no-such-port");
        const DeviceResult r = RunDeviceJob(options, [](DeviceSession &s) {
            if (!s.channel().EnsurePortOpen())
                return s.result();
            return DeviceResult();
        });
        QCOMPARE(r.status, LinkStatus::PortError);
        QVERIFY(r.text.contains(QLatin1String("does not exist")));
    }
};

QTEST_GUILESS_MAIN(TestLinkSim)
#include "tst_link_sim.moc"
