// The modem's answers decide the result of a Load or a Send: a fault the
// simulator injects into a module that holds a configuration ends either
// in a failure that names its step (a failed Load leaving the image as it
// was) or in a success whose result equals a clean reference: the image a
// faultless Load reads, or, after a Send, a module from which a faultless
// Load reads that image. Never a wrong success.
//
// Each row names the model, the modem's maker, Load or Send, the fault and
// what must come of it: "fail" (with a word of the failure line), "ok"
// (equal to the reference), "ok-warn" (equal, with a warning holding the
// word) or "either" (a byte fault whose place in the answers decides).
// A byte lost inside a value that still fits its field (a digit of a
// phone number) is found by the phone book's second listing.

#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/pin.h"
#include "core/model/configdiff.h"
#include "core/model/fields.h"
#include "core/model/image.h"
#include "devicetest.h"

#include "simulator.h"

#include <QElapsedTimer>
#include <QtTest>

#include <map>
#include <optional>

using namespace kiro;
namespace sim = kiro::sim;

namespace {

constexpr int CharTimeoutMs = 200;
constexpr int DelayUnitMs = 2;

int deviceType(sim::Model m)
{
    return m == sim::Model::KiroA ? DeviceKiroA : m == sim::Model::KiroI ? DeviceKiroI : DeviceKiroG;
}
QByteArray firmware(sim::Model m)
{
    return m == sim::Model::KiroA ? "1.12" : m == sim::Model::KiroI ? "1.00" : "2.10";
}

// The fields in which two images differ, the times a KIRO-G Send moves on
// to the clock (the first reports) left out; empty when they are alike.
QString differences(sim::Model model, const Tag_GlobalBuffer &a, const Tag_GlobalBuffer &b)
{
    Tag_Cliente customer;
    customer.TipoCentrale = quint8(deviceType(model));
    QStringList out;
    for (const FieldDifference &d : DiffConfigurations(customer, a, customer, b)) {
        const FieldInfo *field = FindField(d.path, deviceType(model));
        const bool moved = d.path.endsWith(QLatin1String("DataOraPrimo"))
                           || (field && field->kind == FieldKind::DateTime);
        if (!moved)
            out << QStringLiteral("%1: \"%2\" <-> \"%3\"").arg(d.path, d.a, d.b);
    }
    return out.join(QStringLiteral("; "));
}

// A module of one model and maker that holds the sample configuration,
// and the image a faultless Load reads from it.
struct Reference {
    sim::SimState state;
    Tag_GlobalBuffer loaded;
};

} // namespace

Q_DECLARE_METATYPE(sim::Faults)
Q_DECLARE_METATYPE(sim::Model)
Q_DECLARE_METATYPE(sim::Maker)

class TestModemAnswers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void answers_data();
    void answers();
    void simPin_data();
    void simPin();

private:
    const Reference &reference(sim::Model model, sim::Maker maker);
    Tag_GlobalBuffer startImage(sim::Model model) const;
    LoadSendResult run(sim::Simulator &module, sim::Model model, bool load, const Tag_GlobalBuffer &image);

    Tag_GlobalBuffer m_sample[3];
    std::map<std::pair<int, int>, Reference> m_references;
};

void TestModemAnswers::initTestCase()
{
    AtChannel::SetCharTimeoutForTests(CharTimeoutMs);
    SetUnlockSettleMsForTests(50);
    for (sim::Model m : {sim::Model::KiroA, sim::Model::KiroI, sim::Model::KiroG}) {
        Tag_GlobalBuffer &image = m_sample[int(m)];
        ResetImage(image, deviceType(m), 46000.0);
        for (int i = 0; i < 4; ++i) {
            image.Numeri[size_t(i)].Numero = QByteArray("0212345") + QByteArray::number(600 + i);
            image.Numeri[size_t(i)].Descrizione = QByteArray("Entry ") + QByteArray::number(i);
        }
    }
}

LoadSendResult TestModemAnswers::run(sim::Simulator &module, sim::Model model, bool load,
                                     const Tag_GlobalBuffer &image)
{
    Flags.reset();
    Flags.ModuleOnline = true;   // the LCD monitor's verdict before a KIRO-A Load or Send
    return test::RunLoadSend(module, deviceType(model), firmware(model), DelayUnitMs, image, load);
}

// What every Load starts from: the sample with an entry the module does
// not hold, so that a failed Load that touched the image shows.
Tag_GlobalBuffer TestModemAnswers::startImage(sim::Model model) const
{
    Tag_GlobalBuffer start = m_sample[int(model)];
    start.Numeri[7].Numero = "555";
    return start;
}

const Reference &TestModemAnswers::reference(sim::Model model, sim::Maker maker)
{
    const auto key = std::make_pair(int(model), int(maker));
    const auto it = m_references.find(key);
    if (it != m_references.end())
        return it->second;
    sim::Options o;
    o.model = model;
    o.maker = maker;
    sim::Simulator module(o, sim::SimState::defaults(model, maker, QString::fromLatin1(firmware(model))));
    Reference ref;
    if (module.start()) {
        const LoadSendResult sent = run(module, model, false, m_sample[int(model)]);
        if (!sent.ok)
            qWarning("reference Send: %s", qPrintable(sent.failureLine()));
        const LoadSendResult loaded = run(module, model, true, startImage(model));
        if (!loaded.ok)
            qWarning("reference Load: %s", qPrintable(loaded.failureLine()));
        ref.state = module.state();
        ref.loaded = loaded.image;
    }
    return m_references.emplace(key, ref).first->second;
}

void TestModemAnswers::answers_data()
{
    QTest::addColumn<sim::Model>("model");
    QTest::addColumn<sim::Maker>("maker");
    QTest::addColumn<bool>("load");
    QTest::addColumn<sim::Faults>("faults");
    QTest::addColumn<QString>("outcome");   // fail, ok, ok-warn, either
    QTest::addColumn<QString>("word");      // in the failure line or a warning

    const auto A = sim::Model::KiroA;
    const auto I = sim::Model::KiroI;
    const auto G = sim::Model::KiroG;
    const auto Mot = sim::Maker::Motorola;
    const auto Eri = sim::Maker::Ericsson;
    auto errorOn = [](const QByteArray &command) {
        sim::Faults f;
        f.errorOn = {command};
        return f;
    };
    auto lose = [](int n) {
        sim::Faults f;
        f.loseWrite = n;
        return f;
    };
    const QString fail = QStringLiteral("fail");

    // Sends: a phone-book write the modem refuses, a message it
    // acknowledges and loses, a clock it does not set.
    QTest::newRow("kiro-a send, ERROR to AT+CPBW") << A << Eri << false << errorOn("AT+CPBW") << fail
                                                   << QStringLiteral("phone-book entry 1 not");
    QTest::newRow("kiro-a send, message 3 lost") << A << Eri << false << lose(3) << fail << QStringLiteral("record");
    QTest::newRow("kiro-i motorola send, message 3 lost") << I << Mot << false << lose(3) << fail
                                                          << QStringLiteral("checking what the module holds");
    QTest::newRow("kiro-i ericsson send, message 3 lost") << I << Eri << false << lose(3) << fail
                                                          << QStringLiteral("checking what the module holds");
    QTest::newRow("kiro-g send, message 3 lost") << G << Mot << false << lose(3) << fail
                                                 << QStringLiteral("checking what the module holds");
    QTest::newRow("kiro-g send, ERROR to AT+CCLK") << G << Mot << false << errorOn("AT+CCLK")
                                                   << QStringLiteral("ok-warn") << QStringLiteral("clock");
    QTest::newRow("kiro-i motorola send, clean") << I << Mot << false << sim::Faults() << QStringLiteral("ok")
                                                 << QString();

    // Loads: records and entries the modem refuses to give.
    QTest::newRow("kiro-a load, ERROR to AT+CPBR") << A << Eri << true << errorOn("AT+CPBR") << fail
                                                   << QStringLiteral("phone-book entry 1");
    QTest::newRow("kiro-i ericsson load, ERROR to AT+CMGR") << I << Eri << true << errorOn("AT+CMGR") << fail
                                                            << QStringLiteral("CMGR");
    QTest::newRow("kiro-i motorola load, ERROR to AT+CPBR") << I << Mot << true << errorOn("AT+CPBR") << fail
                                                            << QStringLiteral("CPBR");
    QTest::newRow("kiro-g load, ERROR to AT+CMGL") << G << Mot << true << errorOn("AT+CMGL") << fail
                                                   << QStringLiteral("CMGL");

    // Loads through a line that changes or loses one byte: wherever it
    // falls, the Load fails or reads what a clean line reads.
    for (qint64 n : {300, 1000, 1700}) {
        sim::Faults corrupt;
        corrupt.corruptByte = n;
        sim::Faults drop;
        drop.dropByte = n;
        QTest::addRow("kiro-i motorola load, byte %lld corrupted", n) << I << Mot << true << corrupt
                                                                      << QStringLiteral("either") << QString();
        QTest::addRow("kiro-i motorola load, byte %lld dropped", n) << I << Mot << true << drop
                                                                    << QStringLiteral("either") << QString();
        QTest::addRow("kiro-g load, byte %lld corrupted", n) << G << Mot << true << corrupt << QStringLiteral("either")
                                                             << QString();
        QTest::addRow("kiro-i ericsson load, byte %lld dropped", n)
            << I << Eri << true << drop << QString::fromLatin1(n == 300 ? "fail" : "either")
            << QString::fromLatin1(n == 300 ? "the phone book read twice differs" : "");
    }
    // A digit lost inside a phone number leaves a number that still fits
    // its field: the phone book read a second time shows it, whichever of
    // the two readings lost it. The bytes are counted from the sample's
    // answers (byte 300 above is one for KIRO-I ERICSSON); a KIRO-A sample
    // holds its SMS texts' default words ("SMS text 01"), which come before
    // the phone book, so its byte moves when they change.
    struct Digit {
        const char *where;
        sim::Model model;
        sim::Maker maker;
        qint64 byte;
    };
    for (const Digit &d : {Digit{"kiro-a load, a digit of entry 1", A, Eri, 1010},
                           Digit{"kiro-i motorola load, a digit of entry 1", I, Mot, 386},
                           Digit{"kiro-g load, a digit of entry 1", G, Mot, 397},
                           Digit{"kiro-i ericsson load, a digit of entry 1 read the second time", I, Eri, 1592}}) {
        sim::Faults drop;
        drop.dropByte = d.byte;
        QTest::addRow("%s dropped", d.where) << d.model << d.maker << true << drop << fail
                                             << QStringLiteral("the phone book read twice differs");
    }
}

void TestModemAnswers::answers()
{
    QFETCH(sim::Model, model);
    QFETCH(sim::Maker, maker);
    QFETCH(bool, load);
    QFETCH(sim::Faults, faults);
    QFETCH(QString, outcome);
    QFETCH(QString, word);

    const Reference &ref = reference(model, maker);
    sim::Options o;
    o.model = model;
    o.maker = maker;
    o.faults = faults;
    // A Send starts from an empty module, a Load from one that holds the sample.
    sim::Simulator module(o, load ? ref.state
                                  : sim::SimState::defaults(model, maker, QString::fromLatin1(firmware(model))));
    QVERIFY(module.start());
    const Tag_GlobalBuffer start = startImage(model);
    const LoadSendResult r = run(module, model, load, load ? start : m_sample[int(model)]);
    const QString line = r.ok ? r.warnings.join(QStringLiteral("; ")) : r.failureLine();

    if (outcome == QLatin1String("fail")) {
        QVERIFY2(!r.ok, qPrintable(QStringLiteral("a wrong success: ") + line));
        QVERIFY2(!r.step.isEmpty(), qPrintable(line));
        QVERIFY2(line.contains(word, Qt::CaseInsensitive), qPrintable(line));
    } else if (outcome == QLatin1String("ok") || outcome == QLatin1String("ok-warn")) {
        QVERIFY2(r.ok, qPrintable(line));
        if (!load)
            QVERIFY(r.verified);
        if (outcome == QLatin1String("ok-warn"))
            QVERIFY2(line.contains(word, Qt::CaseInsensitive), qPrintable(line));
    }
    if (!r.ok) {
        if (load)
            QVERIFY2(r.image == start || r.image == Tag_GlobalBuffer(), "a failed Load changed the image");
    } else if (load) {
        const QString diff = differences(model, ref.loaded, r.image);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("a Load through a faulty line read otherwise: ") + diff));
    }
    QTRY_VERIFY2_WITH_TIMEOUT(!module.inPassThrough(), "left in pass-through", 5000);

    // The fault gone, a Load reads the module: after a Send that succeeded,
    // what a clean Send leaves; in every case, without a leftover answer
    // or a pending message entry getting in its way.
    module.clearFaults();
    const LoadSendResult next = run(module, model, true, start);
    QVERIFY2(next.ok, qPrintable(QStringLiteral("next Load: ") + next.failureLine()));
    if (r.ok && !load) {
        const QString diff = differences(model, ref.loaded, next.image);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("the module after the Send: ") + diff));
    }
}

// A SIM that asks for its PIN: a Load or Send with the PIN given unlocks
// it and does its work; without one it fails saying what the SIM wants,
// never as a refused read or an unsupported modem.
void TestModemAnswers::simPin_data()
{
    QTest::addColumn<bool>("load");
    QTest::addColumn<QString>("pin");   // empty: none given
    QTest::addColumn<bool>("ok");
    QTest::newRow("load, PIN given") << true << QStringLiteral("1234") << true;
    QTest::newRow("load, no PIN") << true << QString() << false;
    QTest::newRow("send, PIN given") << false << QStringLiteral("1234") << true;
    QTest::newRow("send, wrong PIN") << false << QStringLiteral("9999") << false;
}

void TestModemAnswers::simPin()
{
    QFETCH(bool, load);
    QFETCH(QString, pin);
    QFETCH(bool, ok);
    const sim::Model model = sim::Model::KiroI;
    const Reference &ref = reference(model, sim::Maker::Motorola);
    sim::SimState state = ref.state;
    state.sim.pinEnabled = true;
    state.sim.pinRequired = true;
    sim::Options o;
    o.model = model;
    o.maker = sim::Maker::Motorola;
    sim::Simulator module(o, state);
    QVERIFY(module.start());
    Flags.reset();
    std::optional<PinEntry> entry;
    if (!pin.isEmpty())
        entry = PinEntry{pin, false};
    const LoadSendResult r = test::RunLoadSend(module, deviceType(model), firmware(model), DelayUnitMs,
                                               startImage(model), load, {}, LoadSendAnswer::No, {}, entry);
    QCOMPARE(r.ok, ok);
    if (ok) {
        QVERIFY(r.pinEntered);
        if (load) {
            const QString diff = differences(model, ref.loaded, r.image);
            QVERIFY2(diff.isEmpty(), qPrintable(diff));
        } else {
            QVERIFY(r.verified);
        }
    } else {
        QVERIFY2(r.failureLine().contains(QStringLiteral("PIN")), qPrintable(r.failureLine()));
    }
    QTRY_VERIFY2_WITH_TIMEOUT(!module.inPassThrough(), "left in pass-through", 5000);
}

QTEST_GUILESS_MAIN(TestModemAnswers)
#include "tst_modem_answers.moc"
