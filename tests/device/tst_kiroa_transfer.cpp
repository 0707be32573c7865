// KIRO-A Load and Send against the simulated module (kiro-sim) on a real
// pseudo-terminal: configurations read and written for both firmware
// families, the edge cases of the sequences, the firmware probe and the
// online condition, the output questions, and every fault the simulator
// can inject.

#include "core/transfer/nothingheld.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/deviceworker.h"
#include "core/link/identify.h"
#include "core/model/image.h"
#include "core/pages/outputs.h"
#include "core/transfer/kiroa_records.h"
#include "core/transfer/kiroa_transfer.h"
#include "core/transfer/loadsend.h"
#include "testpaths.h"

#include "simulator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace kiro;
namespace sim = kiro::sim;

Q_DECLARE_METATYPE(sim::Faults)

namespace {

constexpr int CharTimeout = 150;   // ms; the 2-s limit itself is tested in the link tests
constexpr int Unit = 5;            // delay unit, ms

// A configuration that uses every field a KIRO-A record carries, with
// every output condition assigned (so a Send asks nothing).
Tag_GlobalBuffer sampleImage(KiroAFamily family)
{
    Tag_GlobalBuffer im;
    ResetImage(im, DeviceKiroA, 0);
    for (int i = 0; i < 4; ++i) {
        Tag_Ingresso &in = im.Ingressi[size_t(i)];
        in.Polarita = quint8(i % 2);
        in.Messaggio = quint8(i + 1);
        in.MaskTel = quint8(0x5A + i);
        in.MaskSms = quint8(0x81 + i);
        in.SmsA = quint8(i);
        in.SmsR = quint8(3 - i);
        in.Serv = false;
    }
    if (family == KiroAFamily::F11) {
        im.Ingressi[1].Serv = true;
        im.Ingressi[1].Messaggio = 0;
        im.Ingressi[1].MaskTel = 0;
    }
    for (Tag_Uscita &o : im.Uscite)
        ClearConditions(o);
    im.Uscite[0].FG = true;
    im.Uscite[1].FP = true;
    im.Uscite[2].BC = im.Uscite[2].BP = true;
    im.Uscite[3].MS = im.Uscite[3].CO = true;
    im.Uscite[4].CI = true;
    im.Uscite[0].Polarita = 0;
    im.Uscite[3].Polarita = 0;
    for (int i = 0; i < 5; ++i)
        im.Uscite[size_t(i)].Messaggio = QByteArray("Out") + QByteArray::number(i + 1);
    im.Opzioni.Squillo = 0;
    im.Opzioni.Voceinlinea = 0;
    im.Opzioni.Selezione = 1;
    im.Opzioni.Richiama = 1;
    im.Opzioni.Prefisso = "0039";
    im.Opzioni.CifreRim = 3;
    im.Opzioni.CodUscSms = "4321";
    im.Opzioni.UsaGsm = 1;
    im.Opzioni.CommutaChiama = 0;
    for (int k = 1; k <= 8; ++k)
        im.TestiSms[size_t(k)] = QByteArray("Alarm text ") + QByteArray::number(k) + " \xE8";   // è in Windows-1252
    for (int k = 0; k < 8; ++k)
        im.Numeri[size_t(k)].Numero = QByteArray("0212345") + QByteArray::number(k);
    im.Numeri[5].Numero = "";
    return im;
}

// The fields a family's records carry, copied from one image into another.
void copyCarried(const Tag_GlobalBuffer &from, Tag_GlobalBuffer &to, KiroAFamily family)
{
    const bool f11 = family == KiroAFamily::F11;
    for (size_t i = 0; i < 4; ++i) {
        const Tag_Ingresso &a = from.Ingressi[i];
        Tag_Ingresso &b = to.Ingressi[i];
        b.Polarita = a.Polarita;
        b.Messaggio = a.Messaggio;
        b.MaskTel = a.MaskTel;
        if (f11) {
            b.Serv = a.Serv;
            b.MaskSms = a.MaskSms;
            b.SmsA = a.SmsA;
            b.SmsR = a.SmsR;
        }
    }
    for (size_t i = 0; i < 5; ++i) {
        const Tag_Uscita &a = from.Uscite[i];
        Tag_Uscita &b = to.Uscite[i];
        b.Polarita = a.Polarita;
        b.FP = a.FP, b.FG = a.FG, b.BC = a.BC, b.BP = a.BP, b.CO = a.CO, b.CI = a.CI, b.MS = a.MS;
        if (f11) {
            b.OUTRESERV = a.OUTRESERV;
            b.Messaggio = a.Messaggio;
        }
    }
    to.Opzioni.Squillo = from.Opzioni.Squillo;
    to.Opzioni.Selezione = from.Opzioni.Selezione;
    to.Opzioni.Voceinlinea = from.Opzioni.Voceinlinea;
    to.Opzioni.Richiama = from.Opzioni.Richiama;
    to.Opzioni.Prefisso = from.Opzioni.Prefisso;
    if (f11) {
        to.Opzioni.CifreRim = from.Opzioni.CifreRim;
        to.Opzioni.CodUscSms = from.Opzioni.CodUscSms;
        to.Opzioni.UsaGsm = from.Opzioni.UsaGsm;
        to.Opzioni.CommutaChiama = from.Opzioni.CommutaChiama;
        for (size_t k = 1; k <= 8; ++k)
            to.TestiSms[k] = from.TestiSms[k];
    }
    for (size_t k = 0; k < 8; ++k)
        to.Numeri[k].Numero = from.Numeri[k].Numero;
}

// A module state holding an image as a Send would leave it.
sim::SimState seededState(const Tag_GlobalBuffer &image, const QString &firmware)
{
    sim::SimState st = sim::SimState::defaults(sim::Model::KiroA, sim::Maker::Ericsson, firmware);
    const KiroARecordSet set = EncodeRecordsKiroA(image, firmware);
    for (const KiroARecord &r : set.records)
        st.messages[r.messageIndex] = sim::StoredMessage{"STO UNSENT", "", r.body()};
    for (const KiroAPhoneEntry &e : set.phoneBook) {
        if (!e.number.isEmpty())
            st.phonebook[e.index] = sim::PhoneEntry{e.number, 129, e.label};
    }
    return st;
}

// Everything the program sent to the module, from the simulator's log.
QByteArray sentBytes(const QString &logFile, char direction = '>')
{
    QFile f(logFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray all;
    const QByteArray marker = QByteArray(" ") + direction + ' ';
    for (const QByteArray &line : f.readAll().split('\n')) {
        const qsizetype at = line.indexOf(marker);
        if (at != 12)
            continue;
        const qsizetype end = line.indexOf("  |", at);
        all += QByteArray::fromHex(line.mid(at + 3, end - at - 3).replace(' ', ""));
    }
    return all;
}

// A simulated KIRO-A module and the device-job options that reach it.
struct Rig {
    QTemporaryDir dir;
    std::unique_ptr<sim::Simulator> module;
    DeviceJobOptions options;
    int steps = 0;
    int maximum = 0;
    std::function<void(int)> onStep;   // called with the step count

    explicit Rig(const sim::SimState &state, const sim::Faults &faults = {}, const sim::Behaviour &behaviour = {})
    {
        sim::Options o;
        o.model = sim::Model::KiroA;
        o.maker = sim::Maker::Ericsson;
        o.faults = faults;
        o.behaviour = behaviour;
        o.logFile = logFile();
        module = std::make_unique<sim::Simulator>(o, state);
        if (!module->start())
            return;
        options.port.PortName = module->slavePath();
        options.deviceType = DeviceKiroA;
        options.delayUnit = Unit;
        options.progressActive = true;
    }
    QString logFile() const { return dir.filePath(QStringLiteral("sim.log")); }
    QByteArray sent() const { return sentBytes(logFile(), '>'); }

    LoadSendResult run(bool load, const LoadSendRequest &request, LoadSendUi &ui, bool *portOpenAfter = nullptr)
    {
        LoadSendResult r;
        RunDeviceJob(
            options,
            [&](DeviceSession &s) {
                r = load ? LoadModule(s, request, ui) : SendModule(s, request, ui);
                if (portOpenAfter)
                    *portOpenAfter = s.channel().port().isOpen();
                return DeviceResult();
            },
            [this](int step, int max) {
                steps = step;
                maximum = max;
                if (onStep)
                    onStep(step);
            });
        return r;
    }
    LoadSendResult load(const LoadSendRequest &request, bool *portOpenAfter = nullptr)
    {
        PresetLoadSendUi ui;
        return run(true, request, ui, portOpenAfter);
    }
    LoadSendResult send(const LoadSendRequest &request, LoadSendAnswer answer = LoadSendAnswer::No,
                        PresetLoadSendUi *asked = nullptr)
    {
        PresetLoadSendUi ui(answer);
        LoadSendResult r = run(false, request, ui);
        if (asked)
            *asked = ui;
        return r;
    }
};

LoadSendRequest requestFor(const Tag_GlobalBuffer &image, const QString &firmware)
{
    LoadSendRequest r;
    r.tipoCentrale = DeviceKiroA;
    r.customer.TipoCentrale = DeviceKiroA;
    r.customer.Rel_firmware = firmware.toLatin1();
    r.image = image;
    r.conditionCount = CountConditions(image);
    return r;
}

Tag_GlobalBuffer defaultImage()
{
    Tag_GlobalBuffer im;
    ResetImage(im, DeviceKiroA, 0);
    return im;
}

} // namespace

class TestKiroaTransfer : public QObject
{
    Q_OBJECT

    std::unique_ptr<kiro::test::ProgramFolder> m_folder;
    qint64 m_identityByte = 0;   // 1-based position of the "K" of "KIRO-A rev." in what the module sends first

private slots:
    void initTestCase()
    {
        m_folder = std::make_unique<kiro::test::ProgramFolder>();
        m_folder->load();
        AtChannel::SetCharTimeoutForTests(CharTimeout);
        KiroAWaitLimits limits;
        limits.recordSeconds = 1;
        limits.phoneSeconds = 1;
        limits.storeSeconds = 1;
        limits.promptSeconds = 1;
        SetKiroAWaitLimitsForTests(&limits);

        // Where the identification text lies in the module's first answers:
        // the byte faults below aim at it.
        Rig rig(sim::SimState::defaults(sim::Model::KiroA, sim::Maker::Ericsson, QStringLiteral("1.05")));
        QVERIFY(rig.module->isRunning());
        RunDeviceJob(rig.options, [](DeviceSession &s) {
            QString fw = QStringLiteral("1.05");
            ProbeFirmware(s.channel(), fw);
            return DeviceResult();
        });
        rig.module->stop();
        const QByteArray heard = sentBytes(rig.logFile(), '<');
        const qsizetype at = heard.indexOf("KIRO-A rev.");
        QVERIFY2(at >= 0, heard.constData());
        m_identityByte = at + 1;
    }

    void cleanupTestCase()
    {
        AtChannel::SetCharTimeoutForTests(0);
        SetKiroAWaitLimitsForTests(nullptr);
    }

    void init()
    {
        Flags.ModuleOnline = true;
        Flags.CancelRequested = false;
        Flags.DeviceBusy = false;
    }

    // ---- Load -------------------------------------------------------------------

    void loadReadsTheStoredConfiguration_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::newRow("family 1.0") << QStringLiteral("1.05");
        QTest::newRow("family 1.1") << QStringLiteral("1.12");
    }
    void loadReadsTheStoredConfiguration()
    {
        QFETCH(QString, firmware);
        const KiroAFamily family = KiroAFamilyOf(firmware);
        // The module holds a family 1.1 configuration; family 1.0 reads only
        // its first three records.
        const Tag_GlobalBuffer stored = sampleImage(KiroAFamily::F11);
        Rig rig(seededState(stored, firmware));
        const Tag_GlobalBuffer base = defaultImage();
        bool portOpen = true;
        const LoadSendResult r = rig.load(requestFor(base, firmware), &portOpen);
        QVERIFY2(r.ok, qPrintable(r.failureLine()));
        QVERIFY2(r.warnings.isEmpty(), qPrintable(r.warnings.join(u'\n')));
        QCOMPARE(r.firmware, firmware);
        Tag_GlobalBuffer expected = base;
        copyCarried(stored, expected, family);
        if (family == KiroAFamily::F10) {
            // Input 2's record reads "SERV", which family 1.0 does not know: no digit, no mask.
            expected.Ingressi[1].Messaggio = 0;
            expected.Ingressi[1].MaskTel = 0;
        }
        QVERIFY(r.image == expected);
        QCOMPARE(r.conditionCount, CountConditions(expected));
        QVERIFY(!portOpen);
        QCOMPARE(rig.maximum, family == KiroAFamily::F10 ? 36 : 95);

        const QByteArray sent = rig.sent();
        QVERIFY(sent.contains("at+cmgr=4\r"));
        QCOMPARE(sent.contains("at+cmgr=5\r"), family == KiroAFamily::F11);
        QCOMPARE(sent.contains("at+cmgr=15\r"), family == KiroAFamily::F11);
        QVERIFY(!sent.contains("at+cmgr=16\r"));
        QVERIFY(sent.contains("at+cpbr=8\r"));
    }

    // ---- Send -------------------------------------------------------------------

    void sendThenLoadGivesBackTheImage_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::newRow("family 1.0") << QStringLiteral("1.05");
        QTest::newRow("family 1.1") << QStringLiteral("1.12");
    }
    void sendThenLoadGivesBackTheImage()
    {
        QFETCH(QString, firmware);
        const KiroAFamily family = KiroAFamilyOf(firmware);
        // An old configuration is in the module; the Send replaces it.
        Rig rig(seededState(defaultImage(), firmware));
        Tag_GlobalBuffer image = sampleImage(family);
        image.TestiSms[3] = "";   // an empty SMS text is stored as a single blank
        const LoadSendResult sent = rig.send(requestFor(image, firmware));
        QVERIFY2(sent.ok, qPrintable(sent.failureLine()));
        QCOMPARE(sent.recordsDone, KiroARecordCount(family));
        QCOMPARE(rig.maximum, family == KiroAFamily::F10 ? 119 : 328);
        QVERIFY(!sent.imageChanged);
        if (family == KiroAFamily::F11)
            QCOMPARE(rig.module->state().messages.at(10).text, QByteArray(" "));

        Tag_GlobalBuffer base = defaultImage();
        base.TestiSms[3] = "something else";   // read back as empty
        const LoadSendResult loaded = rig.load(requestFor(base, firmware));
        QVERIFY2(loaded.ok, qPrintable(loaded.failureLine()));
        QVERIFY2(loaded.warnings.isEmpty(), qPrintable(loaded.warnings.join(u'\n')));
        Tag_GlobalBuffer expected = base;
        copyCarried(image, expected, family);
        QVERIFY(loaded.image == expected);
    }

    void family10SendLeavesOnlyThreeRecordsAndTheGivenNumbers()
    {
        sim::SimState st = seededState(sampleImage(KiroAFamily::F11), QStringLiteral("1.05"));
        for (int m = 16; m <= 40; ++m)
            st.messages[m] = sim::StoredMessage{"STO UNSENT", "", "old"};
        // Only phone-book entry 2 holds a number.
        Tag_GlobalBuffer image = sampleImage(KiroAFamily::F10);
        for (Tag_Numero &n : image.Numeri)
            n.Numero = "";
        image.Numeri[1].Numero = "0123456";
        Rig rig(st);
        const LoadSendResult r = rig.send(requestFor(image, QStringLiteral("1.05")));
        QVERIFY2(r.ok, qPrintable(r.failureLine()));
        const sim::SimState after = rig.module->state();
        QList<int> indexes;
        for (const auto &[index, message] : after.messages)
            indexes << index;
        QCOMPARE(indexes, (QList<int>{1, 2, 3, 4}));
        QVERIFY(after.messages.at(2).text.startsWith("AV1="));
        QVERIFY(after.messages.at(4).text.startsWith("IP="));
        QCOMPARE(after.messages.at(1).text, QByteArray("KIRO-A rev. 1.05"));   // the identification is never deleted

        QCOMPARE(after.phonebook.size(), size_t(1));
        QCOMPARE(after.phonebook.at(2).number, QByteArray("0123456"));
        QCOMPARE(after.phonebook.at(2).text, QByteArray("TELNUM2"));
        const QByteArray sent = rig.sent();
        for (int k = 1; k <= 8; ++k)
            QCOMPARE(sent.count("at+cpbw=" + QByteArray::number(k) + "\r"), 5);
        QCOMPARE(sent.count("at+cpbw=2,0123456,,TELNUM2\r"), 5);
        QCOMPARE(sent.count(",,TELNUM"), 5);
    }

    void sendWritesEveryFilledEntryUpTo100()
    {
        // Numbers beyond entry 8 are written as well; empty ones are not.
        Tag_GlobalBuffer image = sampleImage(KiroAFamily::F10);
        for (Tag_Numero &n : image.Numeri)
            n.Numero = "";
        image.Numeri[0].Numero = "0111";
        image.Numeri[8].Numero = "0999";
        image.Numeri[49].Numero = "05050";
        image.Numeri[99].Numero = "+39100";
        Rig rig(seededState(defaultImage(), QStringLiteral("1.05")));
        const LoadSendResult r = rig.send(requestFor(image, QStringLiteral("1.05")));
        QVERIFY2(r.ok, qPrintable(r.failureLine()));
        // The count is of the numbers the Telephone page shows (entries 1
        // to 8), as a Load counts them.
        QCOMPARE(r.phoneEntries, 1);
        const sim::SimState after = rig.module->state();
        QCOMPARE(after.phonebook.size(), size_t(4));
        QCOMPARE(after.phonebook.at(1).number, QByteArray("0111"));
        QCOMPARE(after.phonebook.at(9).number, QByteArray("0999"));
        QCOMPARE(after.phonebook.at(9).text, QByteArray("TELNUM9"));
        QCOMPARE(after.phonebook.at(50).number, QByteArray("05050"));
        QCOMPARE(after.phonebook.at(100).number, QByteArray("+39100"));
        QCOMPARE(after.phonebook.at(100).text, QByteArray("TELNUM100"));
        // Only entries 1..8 are cleared before the write.
        const QByteArray sent = rig.sent();
        QCOMPARE(sent.count("at+cpbw=8\r"), 5);
        QVERIFY(!sent.contains("at+cpbw=9\r"));
        QCOMPARE(sent.count("at+cpbw=100,+39100,,TELNUM100\r"), 5);
    }

    void cancelDuringDeletionsStopsBeforeThePhoneBook()
    {
        const sim::SimState st = seededState(sampleImage(KiroAFamily::F10), QStringLiteral("1.05"));
        Rig rig(st);
        rig.onStep = [](int step) {
            if (step == 60)
                Flags.CancelRequested = true;
        };
        QElapsedTimer clock;
        clock.start();
        const LoadSendResult r = rig.send(requestFor(defaultImage(), QStringLiteral("1.05")));
        Flags.CancelRequested = false;
        QVERIFY(!r.ok);
        QCOMPARE(r.status, LinkStatus::Cancelled);
        QCOMPARE(r.errorText, 0);
        QVERIFY2(r.step.contains(QStringLiteral("deleting")), qPrintable(r.failureLine()));
        QVERIFY(clock.elapsed() < 10000);
        const QByteArray sent = rig.sent();
        QVERIFY(sent.contains("at+cmgd="));
        QVERIFY(!sent.contains("at+cmgd=40\r"));
        QVERIFY(!sent.contains("at+cpbs"));
        QVERIFY(!sent.contains("at+cpbw"));
        QVERIFY(rig.module->state().phonebook == st.phonebook);
    }

    // ---- Probe, online flag, busy flag, checks ------------------------------------

    void firmwareOutsideBothFamilies_data()
    {
        QTest::addColumn<bool>("load");
        QTest::newRow("load") << true;
        QTest::newRow("send") << false;
    }
    void firmwareOutsideBothFamilies()
    {
        QFETCH(bool, load);
        const sim::SimState st = seededState(sampleImage(KiroAFamily::F10), QStringLiteral("1.05"));
        Rig rig(st);
        const LoadSendRequest request = requestFor(sampleImage(KiroAFamily::F10), QStringLiteral("2.10"));
        const LoadSendResult r = load ? rig.load(request) : rig.send(request);
        QVERIFY(!r.ok);
        QCOMPARE(r.probeResult, 1);
        QCOMPARE(r.errorText, 146);
        QCOMPARE(r.errorMessage, LangText(146));
        QCOMPARE(r.firmware, QStringLiteral("2.10"));
        QVERIFY(r.image == request.image);
        QCOMPARE(rig.sent(), QByteArray("AT+CMGF=1\rat+cmgr=1\r"));
        QVERIFY(rig.module->state() == st);
    }

    void moduleOfTheOtherFamilyIsTakenOnTheSecondRun()
    {
        Rig rig(seededState(sampleImage(KiroAFamily::F10), QStringLiteral("1.05")));
        const LoadSendRequest request = requestFor(defaultImage(), QStringLiteral("1.12"));
        const LoadSendResult first = rig.load(request);
        QVERIFY(!first.ok);
        QCOMPARE(first.errorText, 146);
        QCOMPARE(first.firmware, QStringLiteral("1.05"));
        QVERIFY(!rig.sent().contains("ATH"));
        const LoadSendResult second = rig.load(requestFor(defaultImage(), first.firmware));
        QVERIFY2(second.ok, qPrintable(second.failureLine()));
        QCOMPARE(second.recordsTotal, 3);
    }

    void moduleNotOnline_data()
    {
        QTest::addColumn<bool>("load");
        QTest::addColumn<int>("text");
        QTest::newRow("load") << true << 54;
        QTest::newRow("send") << false << 53;
    }
    void moduleNotOnline()
    {
        QFETCH(bool, load);
        QFETCH(int, text);
        const sim::SimState st = seededState(sampleImage(KiroAFamily::F10), QStringLiteral("1.05"));
        Rig rig(st);
        Flags.ModuleOnline = false;
        const LoadSendRequest request = requestFor(sampleImage(KiroAFamily::F10), QStringLiteral("1.05"));
        const LoadSendResult r = load ? rig.load(request) : rig.send(request);
        QVERIFY(!r.ok);
        QCOMPARE(r.probeResult, 0);
        QCOMPARE(r.errorText, text);
        QCOMPARE(r.errorMessage, LangText(text));
        QVERIFY(!rig.sent().contains("ATH"));
        QVERIFY(rig.module->state() == st);
    }

    void deviceBusyDoesNothing()
    {
        Rig rig(sim::SimState::defaults(sim::Model::KiroA, sim::Maker::Ericsson, QStringLiteral("1.05")));
        Flags.DeviceBusy = true;
        const LoadSendRequest request = requestFor(sampleImage(KiroAFamily::F10), QStringLiteral("1.05"));
        const LoadSendResult l = rig.load(request);
        const LoadSendResult s = rig.send(request);
        Flags.DeviceBusy = false;
        QVERIFY(l.skipped && !l.ok);
        QVERIFY(s.skipped && !s.ok);
        QVERIFY(rig.sent().isEmpty());
    }

    void echoStillOnAfterAte0()
    {
        const Tag_GlobalBuffer stored = sampleImage(KiroAFamily::F10);
        sim::Behaviour echoing;
        echoing.echo = 1;
        echoing.replies = {{"ATE0", {}}};   // answered OK, echo stays on
        Rig rig(seededState(stored, QStringLiteral("1.05")), {}, echoing);
        const Tag_GlobalBuffer base = defaultImage();
        const LoadSendResult r = rig.load(requestFor(base, QStringLiteral("1.05")));
        QVERIFY2(r.ok, qPrintable(r.failureLine()));
        QVERIFY2(r.warnings.isEmpty(), qPrintable(r.warnings.join(u'\n')));
        Tag_GlobalBuffer expected = base;
        copyCarried(stored, expected, KiroAFamily::F10);
        QVERIFY(r.image == expected);
        QVERIFY(rig.sent().count("ATE0\r") == 3);
    }

    // A message the module does not hold is a warning (the image keeps the
    // record's values); a text that cannot be read, read twice, fails the
    // Load with the record named and the image untouched.
    void missingAndMalformedRecords_data()
    {
        QTest::addColumn<int>("message");
        QTest::addColumn<QByteArray>("text");   // empty: the message is erased
        QTest::addColumn<bool>("ok");
        QTest::newRow("OS record missing") << 3 << QByteArray() << true;
        QTest::newRow("IP record malformed") << 4 << QByteArray("garbage") << false;
    }
    void missingAndMalformedRecords()
    {
        QFETCH(int, message);
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        sim::SimState st = seededState(sampleImage(KiroAFamily::F10), QStringLiteral("1.05"));
        if (text.isEmpty())
            st.messages.erase(message);
        else
            st.messages[message].text = text;
        Rig rig(st);
        const Tag_GlobalBuffer base = defaultImage();
        const LoadSendResult r = rig.load(requestFor(base, QStringLiteral("1.05")));
        const QString named = QStringLiteral("message %1").arg(message);
        QCOMPARE(r.ok, ok);
        if (ok) {
            // Said in plain words: what the module lacks, and that the page keeps its values.
            QCOMPARE(r.warnings, QStringList{NothingHeldWarning(SettingsKind::OutputConditions)});
            auto outputs = base.Uscite;   // nothing from the missing OS record, the IP record's polarities read
            for (size_t i = 0; i < outputs.size(); ++i)
                outputs[i].Polarita = r.image.Uscite[i].Polarita;
            QVERIFY(r.image.Uscite == outputs);
            QCOMPARE(r.image.Ingressi[2].MaskTel, sampleImage(KiroAFamily::F10).Ingressi[2].MaskTel);   // AV read
        } else {
            QVERIFY2(r.failureLine().contains(named), qPrintable(r.failureLine()));
            QCOMPARE(rig.sent().count(QByteArray("at+cmgr=") + QByteArray::number(message)), 2);   // read twice
        }
    }

    void fieldCheckRefusesBeforeAnythingIsSent()
    {
        Rig rig(sim::SimState::defaults(sim::Model::KiroA, sim::Maker::Ericsson, QStringLiteral("1.05")));
        Tag_GlobalBuffer image = sampleImage(KiroAFamily::F10);
        image.Numeri[2].Numero = "012\"345";
        const LoadSendResult r = rig.send(requestFor(image, QStringLiteral("1.05")));
        QVERIFY(!r.ok);
        QVERIFY2(r.errorMessage.contains(QStringLiteral("Numeri[2].Numero")), qPrintable(r.errorMessage));
        QVERIFY2(r.errorMessage.contains(QStringLiteral("0x22")), qPrintable(r.errorMessage));
        QVERIFY(rig.sent().isEmpty());
    }

    // ---- Output questions ------------------------------------------------------------

    void unassignedConditionIsAskedAndAssigned()
    {
        Tag_GlobalBuffer image = sampleImage(KiroAFamily::F10);
        image.Uscite[0].FG = false;   // no output driven by FG
        Rig rig(sim::SimState::defaults(sim::Model::KiroA, sim::Maker::Ericsson, QStringLiteral("1.05")));
        PresetLoadSendUi asked;
        const LoadSendResult r = rig.send(requestFor(image, QStringLiteral("1.05")), LoadSendAnswer::Yes, &asked);
        QVERIFY2(r.ok, qPrintable(r.failureLine()));
        QCOMPARE(asked.asked,
                 QStringList{LangText(147) + QStringLiteral("\r\n") + LangText(148) + QStringLiteral("\r\n") + LangText(150)});
        QCOMPARE(asked.yesNoOnlyFlags, QList<bool>{false});
        QVERIFY(r.imageChanged);
        QVERIFY(r.image.Uscite[1].FG);
        QCOMPARE(r.conditionCount, CountConditions(image) + 1);
        QVERIFY(rig.module->state().messages.at(3).text.contains("OS2=FP,FG;"));
    }

    void answerNoStopsBeforeWriting()
    {
        Tag_GlobalBuffer image = sampleImage(KiroAFamily::F10);
        image.Uscite[2].BC = false;
        Rig rig(sim::SimState::defaults(sim::Model::KiroA, sim::Maker::Ericsson, QStringLiteral("1.05")));
        const LoadSendResult r = rig.send(requestFor(image, QStringLiteral("1.05")), LoadSendAnswer::No);
        QVERIFY(!r.ok);
        QVERIFY(r.stoppedByAnswer);
        QCOMPARE(r.errorText, 0);
        QVERIFY(r.errorMessage.endsWith(LangText(151)));
        QVERIFY(!r.imageChanged);
        QVERIFY(!rig.sent().contains("at+cmgd"));
    }

    void reservedOutputAsksWithoutAssigning()
    {
        Tag_GlobalBuffer image = sampleImage(KiroAFamily::F11);
        image.Uscite[4].CI = false;
        image.Uscite[4].OUTRESERV = true;
        int count = CountConditions(image);
        PresetLoadSendUi ui(LoadSendAnswer::Yes);
        bool changed = false;
        QString question;
        QVERIFY(AskOutputConditionsKiroA(image, QStringLiteral("1.12"), &count, ui, &changed, &question));
        QCOMPARE(ui.asked, QStringList{LangText(147) + QStringLiteral("\r\n") + LangText(155)});
        QCOMPARE(ui.yesNoOnlyFlags, QList<bool>{true});
        QVERIFY(!changed);
        QVERIFY(!ConditionAssigned(image, ConditionCI));

        // With firmware 1.0 the reserve does not count: the question offers the default output.
        PresetLoadSendUi old(LoadSendAnswer::Yes);
        QVERIFY(AskOutputConditionsKiroA(image, QStringLiteral("1.05"), &count, old, &changed, &question));
        QCOMPARE(old.yesNoOnlyFlags, QList<bool>{false});
        QVERIFY(changed);
        QVERIFY(image.Uscite[4].CI);
    }

    // ---- Faults ------------------------------------------------------------------------

    void loadFaults_data()
    {
        QTest::addColumn<sim::Faults>("faults");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("warnings");
        sim::Faults f;
        f.delayMs = 40;
        QTest::newRow("reply delay") << f << true << QString() << 0;
        f = {};
        f.dropByte = m_identityByte;
        QTest::newRow("dropped byte") << f << false << QStringLiteral("firmware") << 0;
        f = {};
        f.corruptByte = m_identityByte;
        QTest::newRow("corrupted byte") << f << false << QStringLiteral("firmware") << 0;
        f = {};
        f.badChecksum = true;
        QTest::newRow("wrong frame checksum") << f << true << QString() << 0;
        f = {};
        f.modeReply = 0xFD;
        QTest::newRow("mode byte refused") << f << true << QString() << 0;
        f = {};
        f.silentAfter = 6;
        QTest::newRow("silent after 6 commands") << f << false << QStringLiteral("reading record 2 of 3 (message 3)") << 0;
        f = {};
        f.errorOn = {"AT+CMGR"};
        QTest::newRow("ERROR to at+cmgr") << f << false << QStringLiteral("firmware") << 0;
        f = {};
        f.errorOn = {"AT+CPBR"};
        QTest::newRow("ERROR to at+cpbr") << f << false << QStringLiteral("reading phone-book entry 1 of") << 0;
        f = {};
        f.hangupAfter = 5;
        QTest::newRow("hang-up after 5 commands") << f << false << QStringLiteral("reading") << 0;
    }
    void loadFaults()
    {
        QFETCH(sim::Faults, faults);
        QFETCH(bool, ok);
        QFETCH(QString, step);
        QFETCH(int, warnings);
        const Tag_GlobalBuffer stored = sampleImage(KiroAFamily::F10);
        Rig rig(seededState(stored, QStringLiteral("1.05")), faults);
        Tag_GlobalBuffer base = defaultImage();
        base.Opzioni.Prefisso = "77";
        const LoadSendRequest request = requestFor(base, QStringLiteral("1.05"));
        QElapsedTimer clock;
        clock.start();
        bool portOpen = true;
        const LoadSendResult r = rig.load(request, &portOpen);
        QVERIFY(clock.elapsed() < 15000);
        QCOMPARE(r.ok, ok);
        if (ok) {
            QCOMPARE(r.warnings.size(), warnings);
            QVERIFY(!portOpen);
            Tag_GlobalBuffer expected = base;
            copyCarried(stored, expected, KiroAFamily::F10);
            if (warnings)   // the numbers were not read
                for (size_t k = 0; k < 8; ++k)
                    expected.Numeri[k].Numero = base.Numeri[k].Numero;
            QVERIFY(r.image == expected);
        } else {
            QCOMPARE(r.errorText, 54);
            QVERIFY2(r.failureLine().contains(step), qPrintable(r.failureLine()));
            QVERIFY(r.image == request.image);
        }
    }

    void sendFaults_data()
    {
        QTest::addColumn<sim::Faults>("faults");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("step");
        // The controller faults (frame checksum, mode byte) do not touch a
        // KIRO-A line; the Load rows show it.
        sim::Faults f;
        // Replies later than the delay unit pile up behind the deletions: the
        // store then sees answers to other commands and must not call it stored.
        f.delayMs = 40;
        QTest::newRow("reply delay beyond the delay unit") << f << false << QStringLiteral("storing record 1 of 3 (message 2)");
        f = {};
        f.dropByte = m_identityByte;
        QTest::newRow("dropped byte") << f << false << QStringLiteral("firmware");
        f = {};
        f.corruptByte = m_identityByte;
        QTest::newRow("corrupted byte") << f << false << QStringLiteral("firmware");
        f = {};
        f.silentAfter = 10;
        QTest::newRow("silent after 10 commands") << f << false << QStringLiteral("storing record 1 of 3 (message 2)");
        f = {};
        f.errorOn = {"AT+CMGW"};
        QTest::newRow("ERROR to at+cmgw") << f << false << QStringLiteral("storing record 1 of 3 (message 2): the modem answered");
        f = {};
        f.errorOn = {"AT+CMGD"};
        QTest::newRow("ERROR to at+cmgd") << f << false << QStringLiteral("in message 5 instead of 2");
        f = {};
        f.hangupAfter = 10;
        QTest::newRow("hang-up after 10 commands") << f << false << QStringLiteral("deleting messages");
    }
    void sendFaults()
    {
        QFETCH(sim::Faults, faults);
        QFETCH(bool, ok);
        QFETCH(QString, step);
        Rig rig(seededState(sampleImage(KiroAFamily::F10), QStringLiteral("1.05")), faults);
        Tag_GlobalBuffer image = sampleImage(KiroAFamily::F10);
        image.Opzioni.Prefisso = "55";
        const LoadSendRequest request = requestFor(image, QStringLiteral("1.05"));
        QElapsedTimer clock;
        clock.start();
        const LoadSendResult r = rig.send(request);
        QVERIFY(clock.elapsed() < 15000);
        QVERIFY2(r.ok == ok, qPrintable(r.failureLine()));
        QVERIFY(!r.imageChanged);
        if (ok) {
            QVERIFY(rig.module->state().messages.at(4).text.contains("PRE=55;"));
        } else {
            QCOMPARE(r.errorText, 53);
            QVERIFY2(r.failureLine().contains(step), qPrintable(r.failureLine()));
        }
    }

    void interruptedSendCompletesWhenRunAgain()
    {
        const Tag_GlobalBuffer image = sampleImage(KiroAFamily::F10);
        sim::SimState st = seededState(defaultImage(), QStringLiteral("1.05"));
        {
            sim::Faults f;
            f.hangupAfter = 277;   // while the records are stored
            Rig broken(st, f);
            const LoadSendResult r = broken.send(requestFor(image, QStringLiteral("1.05")));
            QVERIFY(!r.ok);
            QVERIFY2(r.step.contains(QStringLiteral("storing record")), qPrintable(r.failureLine()));
            QVERIFY2(r.detail.contains(QStringLiteral("stopped at record")), qPrintable(r.failureLine()));
            broken.module->stop();
            st = broken.module->state();
        }
        Rig rig(st);
        const LoadSendResult again = rig.send(requestFor(image, QStringLiteral("1.05")));
        QVERIFY2(again.ok, qPrintable(again.failureLine()));
        const Tag_GlobalBuffer base = defaultImage();
        const LoadSendResult loaded = rig.load(requestFor(base, QStringLiteral("1.05")));
        QVERIFY2(loaded.ok, qPrintable(loaded.failureLine()));
        Tag_GlobalBuffer expected = base;
        copyCarried(image, expected, KiroAFamily::F10);
        QVERIFY(loaded.image == expected);
    }
};

QTEST_GUILESS_MAIN(TestKiroaTransfer)
#include "tst_kiroa_transfer.moc"
