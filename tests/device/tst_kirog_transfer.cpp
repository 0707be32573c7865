// KIRO-G Load and Send against the simulated module (kiro-sim, MOTOROLA
// modem) on a real pseudo-terminal: a known configuration read, a Send then
// Load round trip of every field the records carry, the edge cases of the
// sequences, and every fault of the simulator ending in its text with the
// image untouched and the controller out of pass-through.

#include "core/transfer/nothingheld.h"
#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/deviceworker.h"
#include "core/model/configfile.h"
#include "core/model/fields.h"
#include "core/model/image.h"
#include "core/transfer/kirog_records.h"
#include "core/transfer/kirog_transfer.h"
#include "core/transfer/loadsend.h"
#include "devicetest.h"
#include "programrun.h"
#include "testpaths.h"

#include "simulator.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace kiro;
namespace sim = kiro::sim;

Q_DECLARE_METATYPE(sim::Faults)

namespace {

constexpr int CharTimeout = 150;   // ms; the 2-s limit itself is tested with the channel
constexpr int Unit = 5;            // delay unit, ms

Tag_GlobalBuffer freshImage()
{
    Tag_GlobalBuffer image;
    ResetImage(image, DeviceKiroG, NowDateTime());
    return image;
}

// Runs a Load or a Send on the simulator's line; onStep (may be empty) sees each gauge step.
LoadSendResult run(sim::Simulator &module, const Tag_GlobalBuffer &image, bool load,
                   const std::function<void(int)> &onStep = {})
{
    return test::RunLoadSend(module, DeviceKiroG, QByteArray("2.10"), Unit, image, load, onStep);
}

// An image with every field the KIRO-G records and phone book carry set
// away from its default.
Tag_GlobalBuffer filledImage()
{
    Tag_GlobalBuffer g = freshImage();
    for (int i = 0; i < 4; ++i) {
        Tag_Uscita &u = g.Uscite[size_t(i)];
        u.Polarita = quint8(i % 2);
        u.OUTRESERV = false;
        u.MaskEventiKIRO_I = quint8(0x05 << i);
    }
    g.Uscite[1].OUTRESERV = true;
    g.Uscite[1].Messaggio = QByteArray("Gate");
    g.Uscite[1].Conferma = 1;
    g.Uscite[1].Tipo = 1;
    g.Uscite[1].TempoOn = 30;
    g.Uscite[1].MaskEventiKIRO_I = freshImage().Uscite[1].MaskEventiKIRO_I;   // not carried by an M: item
    for (int i = 0; i < 95; ++i) {
        g.Numeri[size_t(i)].Numero = QByteArray("0123") + QByteArray::number(4560 + i);
        g.Numeri[size_t(i)].Descrizione = QByteArray("Person ") + QByteArray::number(i);
        g.Numeri[size_t(i)].Uscite = 0;
    }
    g.Numeri[0].Descrizione = QByteArray("A label over sixteen");   // cut by the modem's text length
    g.Numeri[2].Uscite = 0x02;
    g.Numeri[3].Uscite = 0x02;
    g.ComDig.Numero1 = QByteArray("0299001");
    g.ComDig.Numero2 = QByteArray("0299002");
    g.ComDig.Numero3 = QByteArray("0299003");
    g.ComDig.Numero4 = QByteArray("0299004");
    for (int i = 0; i < 8; ++i) {
        Tag_Ingresso &in = g.Ingressi[size_t(i)];
        in.MaskSms = quint8(0x81 >> (i % 4));
        in.SMSAttiv = QByteArray("Alarm on input ") + QByteArray::number(i + 1);
        if (i < 7)
            in.SMSRipr = QByteArray("Input ") + QByteArray::number(i + 1) + " restored";
        if (i < 4)
            in.Polarita = quint8(i % 2);
        if (i < 3) {
            in.ServKIRO_I_1 = i != 1;
            in.ServKIRO_I_2 = i == 1;
        }
    }
    g.Opzioni.SMSIntervallo = 1440;
    g.ComDig.SegIntervallo = 720;
    g.ComDig.Eventi[8].CodiceUtente = QByteArray("4321");
    for (int pair = 0; pair < 4; ++pair) {
        for (int k = 0; k < 2; ++k) {
            Tag_Evento &e = g.ComDig.Eventi[size_t(2 * pair + k)];
            e.Invia = quint8((pair + k) % 2);
            e.CodiceUtente = QByteArray("12") + QByteArray::number(30 + pair);
            e.CodiceEvento1 = QByteArray("3");
            e.CodiceEvento2 = QByteArray::number(40 + pair);
        }
    }
    for (int m = 8; m < 18; ++m) {
        g.ComDig.Eventi[size_t(m)].Invia = quint8(m % 3 == 0);
        const int first = m < 14 ? m - m % 2 : m;
        g.ComDig.Eventi[size_t(m)].CodiceEvento2 = QByteArray::number(50 + first);
    }
    g.ComDig.Eventi[15].Invia = 0;
    g.InviaSuGPRS = true;
    g.Opzioni.ControlloCredito = 12;
    g.Opzioni.ControlloCreditoAttivo = true;
    g.Opzioni.StringaControllo = QByteArray("*123#");
    g.Opzioni.Priorita = 1;
    g.Opzioni.CifreRim = 3;
    g.Opzioni.Prefisso = QByteArray("39");
    g.IP = {10, 1, 2, 3};
    g.Port = 5050;
    g.IP2 = {192, 168, 100, 254};
    g.Port2 = 65000;
    g.Account = QByteArray("1234567890");
    g.DNIS = QByteArray("000111222333");
    g.UserName = QByteArray("installer");
    g.Pwd = QByteArray("secret");
    g.Super = 4242;
    g.SuperAttiva = true;
    g.APN = QByteArray("internet.example");
    g.APN2 = QByteArray("backup.example");
    g.CID1 = QByteArray("0611111");
    g.CID2 = QByteArray("0622222");
    g.CIDPresenti = true;
    // The periodic message in use, its first time a day ago.
    g.Opzioni.SMSDataOraPrimo = DateTimeToUnix(NowDateTime() - 1.0);
    g.Opzioni.SegDataOraPrimo = DateTimeToUnix(NowDateTime() + 2.0);
    return g;
}

sim::SimState moduleState()
{
    return sim::SimState::defaults(sim::Model::KiroG, sim::Maker::Motorola);
}

} // namespace

class TestKiroGTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kiro::test::ProgramFolder pf;
        pf.load(QStringLiteral("English"), DeviceKiroG);
        AtChannel::SetCharTimeoutForTests(CharTimeout);
    }
    void cleanupTestCase() { AtChannel::SetCharTimeoutForTests(0); }
    void cleanup() { Flags.CancelRequested = false; }

    // A module holding hand-written records: the directory points at
    // messages anywhere in the store.
    void loadKnownConfiguration()
    {
        sim::SimState s = moduleState();
        test::AddSimMessage(s, 4,
                            AppendChecksum("O1=H;E:10100000;O2=L;M:Gate,1;03-04,255;O3=L;E:00000000;O4=L;E:00000000;"));
        test::AddSimMessage(s, 9, "Front door open");
        test::AddSimMessage(s, 2,
                            AppendChecksum("A=10,11000000;B=00,00000000;C=00,00000000;D=00,00000000;E=00,00000000;"
                                           "F=00,00000000;G=00,00000000;H=00,00000000;"));
        test::AddSimEntry(s, 1, "4", "PX1");
        test::AddSimEntry(s, 2, "2", "PX2");
        test::AddSimEntry(s, 7, "9", "PX7");
        test::AddSimEntry(s, 101, "0123456", "Alice");
        test::AddSimEntry(s, 103, "0333", "Carol");
        test::AddSimEntry(s, 196, "0200", "CONTACT ID 1");
        sim::Options o;
        o.model = sim::Model::KiroG;
        o.maker = sim::Maker::Motorola;
        sim::Simulator module(o, s);
        QVERIFY(module.start());

        const Tag_GlobalBuffer base = freshImage();
        const LoadSendResult r = run(module, base, true);
        QVERIFY2(r.ok, qPrintable(r.failureLine()));
        QCOMPARE(r.image.Uscite[0].Polarita, quint8(1));
        QCOMPARE(r.image.Uscite[0].MaskEventiKIRO_I, quint8(5));
        QVERIFY(r.image.Uscite[1].OUTRESERV);
        QCOMPARE(r.image.Uscite[1].Messaggio.bytes(), QByteArray("Gate"));
        QCOMPARE(r.image.Uscite[1].TempoOn, quint8(0));   // "255": not timed, on-time 0 as the page stores it
        QCOMPARE(r.image.Uscite[1].Tipo, quint8(0));
        QCOMPARE(r.image.Numeri[2].Uscite & 0x02, 0x02);
        QCOMPARE(r.image.Numeri[3].Uscite & 0x02, 0x02);
        QCOMPARE(r.image.Ingressi[0].MaskSms, quint8(0x03));
        QCOMPARE(r.image.Ingressi[0].SMSAttiv.bytes(), QByteArray("Front door open"));
        QCOMPARE(r.image.Numeri[0].Numero.bytes(), QByteArray("0123456"));
        QCOMPARE(r.image.Numeri[0].Descrizione.bytes(), QByteArray("Alice"));
        QCOMPARE(r.image.Numeri[2].Descrizione.bytes(), QByteArray("Carol"));
        QCOMPARE(r.image.ComDig.Numero1.bytes(), QByteArray("0200"));
        // The records the module lacks are named; the image keeps their values.
        QVERIFY2(r.warnings.contains(NothingHeldWarning(SettingsKind::Options)), qPrintable(r.warnings.join('\n')));
        QCOMPARE(r.image.Opzioni.SMSIntervallo, base.Opzioni.SMSIntervallo);
        QVERIFY(!module.inPassThrough());
        QCOMPARE(LastTransferModuleData().Costruttore, QStringLiteral("MOTOROLA"));
    }

    // A record whose checksum does not match is read once more (the
    // listing again); still wrong, it fails the Load, the record named and
    // the image untouched.
    void badChecksumFailsTheLoad()
    {
        sim::SimState s = moduleState();
        QByteArray record = AppendChecksum("O1=H;E:11000000;O2=L;E:00000000;O3=L;E:00000000;O4=L;E:00000000;");
        record[record.size() - 1] = record.endsWith('0') ? '1' : '0';
        test::AddSimMessage(s, 1, record);
        test::AddSimEntry(s, 1, "1", "PX1");
        sim::Options o;
        o.model = sim::Model::KiroG;
        o.maker = sim::Maker::Motorola;
        sim::Simulator module(o, s);
        QVERIFY(module.start());
        const Tag_GlobalBuffer base = freshImage();
        const LoadSendResult r = run(module, base, true);
        QVERIFY(!r.ok);
        QVERIFY2(r.failureLine().contains(QStringLiteral("O record")), qPrintable(r.failureLine()));
        QVERIFY2(r.failureLine().contains(QStringLiteral("checksum")), qPrintable(r.failureLine()));
        QVERIFY(r.image == base || r.image == Tag_GlobalBuffer());
        QVERIFY(!module.inPassThrough());
    }

    // Send then Load: every field the records and the phone book carry
    // comes back; the periodic time was advanced and the labels cut.
    void sendThenLoadRoundTrip()
    {
        sim::Options o;
        o.model = sim::Model::KiroG;
        o.maker = sim::Maker::Motorola;
        sim::SimState s = moduleState();
        s.phonebookTextLength = 16;
        test::AddSimMessage(s, 30, "an old message");
        sim::Simulator module(o, s);
        QVERIFY(module.start());

        const Tag_GlobalBuffer image = filledImage();
        const double now = NowDateTime();
        const LoadSendResult sent = run(module, image, false);
        QVERIFY2(sent.ok, qPrintable(sent.failureLine()));
        QVERIFY(!module.inPassThrough());
        QVERIFY(sent.imageChanged);
        QVERIFY(UnixToDateTime(sent.image.Opzioni.SMSDataOraPrimo) > now + 1.0 / 1440);
        QCOMPARE(sent.image.Opzioni.SegDataOraPrimo, image.Opzioni.SegDataOraPrimo);
        QCOMPARE(sent.image.Numeri[0].Descrizione.bytes(), QByteArray("A label over six"));
        QCOMPARE(sent.recordsDone, sent.recordsTotal);
        QCOMPARE(sent.recordsTotal, 21);

        const sim::SimState after = module.state();
        QCOMPARE(int(after.messages.size()), 21);   // the old message was deleted
        for (int n = 1; n <= 21; ++n)
            QCOMPARE(after.phonebook.at(n).text, QByteArray("PX") + QByteArray::number(n));
        QCOMPARE(after.phonebook.at(199).text, QByteArray("CONTACT ID 4"));
        QVERIFY(LastTransferModuleData().IdSimGprs.size() >= 21);

        const LoadSendResult loaded = run(module, freshImage(), true);
        QVERIFY2(loaded.ok, qPrintable(loaded.failureLine()));
        QVERIFY2(loaded.warnings.isEmpty(), qPrintable(loaded.warnings.join('\n')));
        Tag_GlobalBuffer expected = sent.image;
        expected.SIM = loaded.image.SIM;   // the identity the S record carried
        // KIRO-G keeps its periodic times in the D and M items, to the
        // minute; the date fields follow them.
        CanonicalLoadedImage(expected, DeviceKiroG);
        QVERIFY2(loaded.image == expected, qPrintable(test::ImageDifferences(DeviceKiroG, expected, loaded.image)));
        QVERIFY(!module.inPassThrough());
    }

    // A modem that gives no usable answer to "at+cpbw=?": labels are cut to 20.
    void textLengthUnknown()
    {
        sim::Options o;
        o.model = sim::Model::KiroG;
        o.maker = sim::Maker::Motorola;
        o.faults.errorOn = {"AT+CPBW=?"};
        sim::SimState s = moduleState();
        s.phonebookTextLength = 40;
        sim::Simulator module(o, s);
        QVERIFY(module.start());
        Tag_GlobalBuffer image = freshImage();
        image.Numeri[0].Numero = QByteArray("0123");
        image.Numeri[0].Descrizione = QByteArray("A label over twenty c");
        const LoadSendResult r = run(module, image, false);
        QVERIFY2(r.ok, qPrintable(r.failureLine()));
        QCOMPARE(r.image.Numeri[0].Descrizione.bytes(), QByteArray("A label over twenty"));
        QCOMPARE(module.state().phonebook.at(101).text, QByteArray("A label over twenty"));
    }

    // The label length the modem reports comes back with the Send, for the
    // field description's module capacities (what the editors then hold a
    // label to).
    void reportsLabelLength()
    {
        sim::Options o;
        o.model = sim::Model::KiroG;
        o.maker = sim::Maker::Motorola;
        sim::SimState s = moduleState();
        s.phonebookTextLength = 12;
        sim::Simulator module(o, s);
        QVERIFY(module.start());
        const LoadSendResult r = run(module, freshImage(), false);
        QVERIFY2(r.ok, qPrintable(r.failureLine()));
        QCOMPARE(r.phonebookLabel, 12);
        ModuleCapacities reported;
        reported.phonebookLabel = r.phonebookLabel;
        QCOMPARE(FieldForEditor(u"Numeri[].Descrizione", DeviceKiroG, reported).capacity, 12);
    }

    // A listing of more than 200 messages keeps the first 200: a record
    // stored beyond them is reported missing.
    void listingKeepsTwoHundred()
    {
        sim::SimState s = moduleState();
        s.storeCapacity = 250;
        for (int i = 1; i <= 210; ++i)
            test::AddSimMessage(s, i, "filler " + QByteArray::number(i));
        test::AddSimMessage(s, 205, AppendChecksum("O1=H;E:11000000;O2=L;E:00000000;O3=L;E:00000000;O4=L;E:00000000;"));
        test::AddSimMessage(s, 3,
                            AppendChecksum("A=10,11000000;B=00,00000000;C=00,00000000;D=00,00000000;E=00,00000000;"
                                           "F=00,00000000;G=00,00000000;H=00,00000000;"));
        test::AddSimEntry(s, 1, "205", "PX1");
        test::AddSimEntry(s, 2, "3", "PX2");
        sim::Options o;
        o.model = sim::Model::KiroG;
        o.maker = sim::Maker::Motorola;
        sim::Simulator module(o, s);
        QVERIFY(module.start());
        const Tag_GlobalBuffer base = freshImage();
        const LoadSendResult r = run(module, base, true);
        QVERIFY2(r.ok, qPrintable(r.failureLine()));
        QCOMPARE(r.image.Ingressi[0].MaskSms, quint8(0x03));
        QVERIFY(r.image.Uscite == base.Uscite);
        QVERIFY2(r.warnings.contains(NothingHeldWarning(SettingsKind::Outputs)), qPrintable(r.warnings.join('\n')));
    }

    // Makers other than MOTOROLA: the text names the maker, nothing is written.
    void otherMakerRefused()
    {
        sim::Options o;
        o.model = sim::Model::KiroG;
        o.maker = sim::Maker::Ericsson;
        sim::Simulator module(o);
        QVERIFY(module.start());
        const sim::SimState before = module.state();
        const Tag_GlobalBuffer image = filledImage();
        const LoadSendResult sent = run(module, image, false);
        QVERIFY(!sent.ok);
        QCOMPARE(sent.errorText, 123);
        QVERIFY2(sent.detail.contains(QStringLiteral("ERICSSON")), qPrintable(sent.detail));
        QCOMPARE(module.state().messages, before.messages);
        QCOMPARE(module.state().phonebook, before.phonebook);
        const LoadSendResult loaded = run(module, image, true);
        QVERIFY(!loaded.ok);
        QCOMPARE(loaded.errorText, 122);
        QVERIFY(loaded.detail.contains(QStringLiteral("unsupported modem")));
        QVERIFY(loaded.image == image);
        QVERIFY(!module.inPassThrough());
    }

    // A module whose controller locks programming: texts 601 and 612, nothing written.
    void programmingLocked()
    {
        sim::SimState s = moduleState();
        s.controller.status = 2;
        sim::Options o;
        o.model = sim::Model::KiroG;
        o.maker = sim::Maker::Motorola;
        sim::Simulator module(o, s);
        QVERIFY(module.start());
        const LoadSendResult r = run(module, filledImage(), false);
        QVERIFY(!r.ok);
        QCOMPARE(r.errorText, 601);
        QVERIFY(r.errorMessage.contains(QStringLiteral("!\r")));
        QCOMPARE(module.state().phonebook, s.phonebook);
        QVERIFY(!module.inPassThrough());
    }

    // A value the module cannot store stops the Send before the port is opened.
    void fieldCheckBeforeSending()
    {
        sim::Options o;
        o.model = sim::Model::KiroG;
        o.maker = sim::Maker::Motorola;
        sim::Simulator module(o);
        QVERIFY(module.start());
        Tag_GlobalBuffer image = filledImage();
        image.Numeri[4].Descrizione = QByteArray("Say \"hi\"");
        const LoadSendResult r = run(module, image, false);
        QVERIFY(!r.ok);
        QVERIFY2(r.errorMessage.contains(QStringLiteral("Numeri[4].Descrizione")), qPrintable(r.errorMessage));
        QCOMPARE(module.commandCount(), 0);
    }

    // Every fault of the simulator ends in its text; the image is the one
    // passed in and the controller is out of pass-through.
    void faults_data()
    {
        QTest::addColumn<bool>("load");
        QTest::addColumn<sim::Faults>("faults");
        QTest::addColumn<int>("text");
        QTest::addColumn<QString>("step");
        auto f = [](auto set) {
            sim::Faults x;
            set(x);
            return x;
        };
        QTest::newRow("load: reply delay beyond the character time-out")
            << true << f([](sim::Faults &x) { x.delayMs = 400; }) << 611 << "handshake";
        QTest::newRow("load: first byte dropped") << true << f([](sim::Faults &x) { x.dropByte = 1; }) << 611
                                                  << "handshake";
        QTest::newRow("load: first byte corrupted") << true << f([](sim::Faults &x) { x.corruptByte = 1; }) << 611
                                                    << "handshake";
        QTest::newRow("load: bad frame checksum") << true << f([](sim::Faults &x) { x.badChecksum = true; }) << 611
                                                  << "handshake";
        QTest::newRow("load: mode byte refused") << true << f([](sim::Faults &x) { x.modeReply = 0xFD; }) << 611
                                                 << "handshake";
        QTest::newRow("load: phone book refused") << true << f([](sim::Faults &x) { x.errorOn = {"AT+CPBR"}; })
                                                  << 122 << "phone book";
        QTest::newRow("load: listing refused") << true << f([](sim::Faults &x) { x.errorOn = {"AT+CMGL"}; }) << 122
                                               << "stored messages";
        QTest::newRow("load: modem silent after the identification")
            << true << f([](sim::Faults &x) {
                   x.silentAfter = 8;
                   x.modemOnly = true;
               }) << 611 << "AT";
        QTest::newRow("load: line hung up") << true << f([](sim::Faults &x) { x.hangupAfter = 9; }) << 122
                                            << "phone book";
        QTest::newRow("send: mode byte refused") << false << f([](sim::Faults &x) { x.modeReply = 0xFD; }) << 237
                                                 << "handshake";
        QTest::newRow("send: delete-all not acknowledged")
            << false << f([](sim::Faults &x) { x.errorOn = {"AT+CMGD"}; }) << 123 << "AT+CMGD=1,4";
        QTest::newRow("send: store refused") << false << f([](sim::Faults &x) { x.errorOn = {"AT+CMGW"}; }) << 123
                                             << "storing record 1";
        QTest::newRow("send: phone write refused") << false << f([](sim::Faults &x) { x.errorOn = {"AT+CPBW"}; })
                                                   << 123 << "phone book";
        QTest::newRow("send: message memory refused")
            << false << f([](sim::Faults &x) { x.errorOn = {"AT+CPMS"}; }) << 123 << "AT+CPMS";
        QTest::newRow("send: line hung up") << false << f([](sim::Faults &x) { x.hangupAfter = 30; }) << 123
                                            << "phone book";
    }
    void faults()
    {
        QFETCH(bool, load);
        QFETCH(sim::Faults, faults);
        QFETCH(int, text);
        QFETCH(QString, step);
        sim::Options o;
        o.model = sim::Model::KiroG;
        o.maker = sim::Maker::Motorola;
        o.faults = faults;
        sim::SimState s = moduleState();
        test::AddSimMessage(s, 1, "Front door open");
        test::AddSimEntry(s, 7, "1", "PX7");
        sim::Simulator module(o, s);
        QVERIFY(module.start());
        const Tag_GlobalBuffer image = filledImage();
        const LoadSendResult r = run(module, image, load);
        QVERIFY(!r.ok);
        QCOMPARE(r.errorText, text);
        QVERIFY2((r.step + r.detail).contains(step), qPrintable(r.failureLine()));
        QVERIFY(!r.errorMessage.isEmpty());
        if (load)
            QVERIFY(r.image == image);
        if (module.hungUp())
            QCOMPARE(r.status, LinkStatus::PortError);
        else
            QVERIFY(!module.inPassThrough());
    }

    // A cancel during the phone book leaves the image as it was and the
    // controller out of pass-through.
    void cancelledLoadAndSend_data()
    {
        QTest::addColumn<bool>("load");
        QTest::addColumn<int>("atStep");
        QTest::newRow("load") << true << 12;
        QTest::newRow("send") << false << 60;
    }
    void cancelledLoadAndSend()
    {
        QFETCH(bool, load);
        QFETCH(int, atStep);
        sim::Options o;
        o.model = sim::Model::KiroG;
        o.maker = sim::Maker::Motorola;
        sim::Simulator module(o);
        QVERIFY(module.start());
        const Tag_GlobalBuffer image = filledImage();
        const LoadSendResult r = run(module, image, load, [atStep](int step) {
            if (step >= atStep)
                Flags.CancelRequested = true;
        });
        Flags.CancelRequested = false;
        QVERIFY(!r.ok);
        QCOMPARE(r.status, LinkStatus::Cancelled);
        QCOMPARE(r.errorText, 0);
        if (load)
            QVERIFY(r.image == image);
        QVERIFY(!module.inPassThrough());
    }

    // kiro-cli send and load --model kiro-g: the file's values reach the
    // module and come back; another maker fails with exit code 1.
    void commandLine()
    {
        sim::Options o;
        o.model = sim::Model::KiroG;
        o.maker = sim::Maker::Motorola;
        sim::Simulator module(o);
        QVERIFY(module.start());
        QTemporaryDir dir;
        Tag_GlobalBuffer image = freshImage();
        image.Opzioni.Prefisso = QByteArray("0041");
        image.APN = QByteArray("apn.example");
        Tag_Cliente customer;
        customer.TipoCentrale = DeviceKiroG;
        customer.Rel_firmware = QByteArray("2.10");
        const QString input = dir.filePath(QStringLiteral("in.json"));
        QFile f(input);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(WriteConfigurationJson(customer, image));
        f.close();
        const QStringList common = {QStringLiteral("--model"), QStringLiteral("kiro-g"), QStringLiteral("--port"),
                                    module.slavePath(), QStringLiteral("--timeout"), QStringLiteral("5")};
        const test::ProgramRun sent =
            test::RunCli(QStringList{QStringLiteral("send")} << common << QStringLiteral("-i") << input);
        QVERIFY2(sent.code == 0, sent.err.constData());
        QVERIFY(module.state().messages.size() >= 6);
        const QString output = dir.filePath(QStringLiteral("out.json"));
        const test::ProgramRun loaded =
            test::RunCli(QStringList{QStringLiteral("load")} << common << QStringLiteral("-o") << output);
        QVERIFY2(loaded.code == 0, loaded.err.constData());
        QFile in(output);
        QVERIFY(in.open(QIODevice::ReadOnly));
        Tag_Cliente c;
        Tag_GlobalBuffer back;
        QString error;
        QVERIFY2(ReadConfigurationJson(in.readAll(), c, back, &error), qPrintable(error));
        QCOMPARE(back.Opzioni.Prefisso.bytes(), QByteArray("0041"));
        QCOMPARE(back.APN.bytes(), QByteArray("apn.example"));
        QVERIFY(!module.inPassThrough());

        sim::Options e = o;
        e.maker = sim::Maker::Ericsson;
        sim::Simulator other(e);
        QVERIFY(other.start());
        QStringList args = common;
        args[3] = other.slavePath();
        const test::ProgramRun refused =
            test::RunCli(QStringList{QStringLiteral("send")} << args << QStringLiteral("-i") << input);
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains("unsupported modem") && refused.err.contains("ERICSSON"),
                 refused.err.constData());
        QVERIFY2(refused.err.contains("Writing to the module failed"), refused.err.constData());

        // A module that does not answer: the KIRO-G text (611) is named.
        sim::Options d = o;
        d.faults.modeReply = 0xFD;
        sim::Simulator silent(d);
        QVERIFY(silent.start());
        args[3] = silent.slavePath();
        const test::ProgramRun notLoaded = test::RunCli(QStringList{QStringLiteral("load")} << args);
        QCOMPARE(notLoaded.code, 1);
        QVERIFY2(notLoaded.err.contains("The module does not answer."), notLoaded.err.constData());
        QVERIFY(other.state().messages.empty());
    }
};

QTEST_GUILESS_MAIN(TestKiroGTransfer)
#include "tst_kirog_transfer.moc"
