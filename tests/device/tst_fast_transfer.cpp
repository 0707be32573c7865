// Fast transfers against the simulated module: a fast Send stores exactly
// what a compatible one stores (the simulator states are compared) and a
// fast Load reads the same image, for every model and maker; the read-back
// check after a Send names a record the module silently dropped; a command
// the modem keeps refusing is tried three times and named; faults end with
// a clear failure and the module out of pass-through.

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/transfer/kiroa_transfer.h"
#include "core/transfer/loadsend.h"
#include "devicetest.h"
#include "fullimage.h"
#include "testpaths.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

using namespace kiro;

Q_DECLARE_METATYPE(sim::Model)
Q_DECLARE_METATYPE(sim::Maker)

namespace {

constexpr int CharTimeout = 150;   // ms
constexpr int Unit = 5;            // delay unit, ms

int deviceTypeOf(sim::Model model)
{
    return model == sim::Model::KiroA ? DeviceKiroA : model == sim::Model::KiroG ? DeviceKiroG : DeviceKiroI;
}

QByteArray firmwareOf(sim::Model model)
{
    return model == sim::Model::KiroA ? "1.12" : model == sim::Model::KiroG ? "2.10" : "1.00";
}

std::unique_ptr<sim::Simulator> startModule(sim::Model model, sim::Maker maker, const sim::Faults &faults = {})
{
    sim::Options o;
    o.model = model;
    o.maker = maker;
    o.faults = faults;
    auto module = std::make_unique<sim::Simulator>(o, sim::SimState::defaults(model, maker, QString::fromLatin1(firmwareOf(model))));
    if (!module->start())
        return nullptr;
    return module;
}

LoadSendResult run(sim::Simulator &module, sim::Model model, const Tag_GlobalBuffer &image, bool load,
                   const TransferOptions &options)
{
    const int type = deviceTypeOf(model);
    DeviceJobOptions job;
    job.port.PortName = module.slavePath();
    job.deviceType = type;
    job.delayUnit = Unit;
    job.progressActive = true;
    PresetLinkUi linkUi;
    job.ui = &linkUi;
    LoadSendRequest request;
    request.tipoCentrale = type;
    request.customer.TipoCentrale = quint8(type);
    request.customer.Rel_firmware = firmwareOf(model);
    request.image = image;
    request.conditionCount = CountConditions(image);
    request.options = options;
    PresetLoadSendUi ui;
    LoadSendResult result;
    RunDeviceJob(job, [&](DeviceSession &s) {
        result = load ? LoadModule(s, request, ui) : SendModule(s, request, ui);
        return DeviceResult();
    });
    return result;
}

// The differences between two module stores, for a readable failure.
QString storeDifferences(const sim::SimState &a, const sim::SimState &b)
{
    QStringList out;
    for (const auto &[index, m] : a.messages) {
        const auto it = b.messages.find(index);
        if (it == b.messages.end())
            out << QStringLiteral("message %1 only in the first: %2").arg(index).arg(QString::fromLatin1(m.text));
        else if (!(it->second == m))
            out << QStringLiteral("message %1: %2 <-> %3").arg(index).arg(QString::fromLatin1(m.text),
                                                                        QString::fromLatin1(it->second.text));
    }
    for (const auto &[index, m] : b.messages) {
        if (!a.messages.count(index))
            out << QStringLiteral("message %1 only in the second: %2").arg(index).arg(QString::fromLatin1(m.text));
    }
    for (const auto &[index, e] : a.phonebook) {
        const auto it = b.phonebook.find(index);
        if (it == b.phonebook.end() || !(it->second == e))
            out << QStringLiteral("phone entry %1 differs or is missing in the second").arg(index);
    }
    for (const auto &[index, e] : b.phonebook) {
        if (!a.phonebook.count(index))
            out << QStringLiteral("phone entry %1 only in the second").arg(index);
    }
    return out.mid(0, 12).join(u'\n');
}

void addModelRows()
{
    QTest::addColumn<sim::Model>("model");
    QTest::addColumn<sim::Maker>("maker");
    QTest::newRow("KIRO-A") << sim::Model::KiroA << sim::Maker::Ericsson;
    QTest::newRow("KIRO-G MOTOROLA") << sim::Model::KiroG << sim::Maker::Motorola;
    QTest::newRow("KIRO-I MOTOROLA") << sim::Model::KiroI << sim::Maker::Motorola;
    QTest::newRow("KIRO-I ERICSSON") << sim::Model::KiroI << sim::Maker::Ericsson;
}

} // namespace

class TestFastTransfer : public QObject
{
    Q_OBJECT

    std::unique_ptr<kiro::test::ProgramFolder> m_folder;

private slots:
    void initTestCase()
    {
        m_folder = std::make_unique<kiro::test::ProgramFolder>();
        m_folder->load();
        AtChannel::SetCharTimeoutForTests(CharTimeout);
        KiroAWaitLimits limits;
        limits.recordSeconds = 1;
        limits.phoneSeconds = 1;
        limits.storeSeconds = 2;
        limits.promptSeconds = 1;
        SetKiroAWaitLimitsForTests(&limits);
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

    void fastRoundTripMatchesCompatible_data() { addModelRows(); }
    void fastRoundTripMatchesCompatible()
    {
        QFETCH(sim::Model, model);
        QFETCH(sim::Maker, maker);
        const Tag_GlobalBuffer image = test::FullImage(deviceTypeOf(model));
        auto compatible = startModule(model, maker);
        auto fast = startModule(model, maker);
        QVERIFY(compatible && fast);

        const LoadSendResult sentCompatible = run(*compatible, model, image, false, TransferOptions{});
        QVERIFY2(sentCompatible.ok, qPrintable(sentCompatible.failureLine()));
        QVERIFY(!sentCompatible.verified);
        const LoadSendResult sentFast = run(*fast, model, image, false, TransferOptions{true, false});
        QVERIFY2(sentFast.ok, qPrintable(sentFast.failureLine()));
        QVERIFY(sentFast.verified);   // fast mode always reads back
        QCOMPARE(sentFast.recordsDone, sentCompatible.recordsDone);
        QCOMPARE(sentFast.phoneEntries, sentCompatible.phoneEntries);

        const sim::SimState a = compatible->state();
        const sim::SimState b = fast->state();
        QVERIFY2(a.messages == b.messages && a.phonebook == b.phonebook, qPrintable(storeDifferences(a, b)));
        QVERIFY(!b.messages.empty());

        // Loading each back: the same image in both modes.
        Tag_GlobalBuffer base;
        ResetImage(base, deviceTypeOf(model), 0);
        const LoadSendResult loadCompatible = run(*compatible, model, base, true, TransferOptions{});
        QVERIFY2(loadCompatible.ok, qPrintable(loadCompatible.failureLine()));
        const LoadSendResult loadFast = run(*fast, model, base, true, TransferOptions{true, false});
        QVERIFY2(loadFast.ok, qPrintable(loadFast.failureLine()));
        QVERIFY2(loadFast.image == loadCompatible.image,
                 qPrintable(test::ImageDifferences(deviceTypeOf(model), loadCompatible.image, loadFast.image)));
        QCOMPARE(loadFast.warnings, loadCompatible.warnings);
        QVERIFY(!fast->inPassThrough());
    }

    // A module that answers OK to the third message stored but keeps
    // nothing: the Send fails and names that record, in fast mode and in
    // compatible mode with the check asked for.
    void verifyNamesADroppedRecord_data()
    {
        QTest::addColumn<sim::Model>("model");
        QTest::addColumn<sim::Maker>("maker");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<QString>("named");
        QTest::newRow("KIRO-A fast") << sim::Model::KiroA << sim::Maker::Ericsson << true
                                     << KiroARecordName(2);
        QTest::newRow("KIRO-A compatible, verify") << sim::Model::KiroA << sim::Maker::Ericsson << false
                                                   << KiroARecordName(2);
        QTest::newRow("KIRO-G MOTOROLA fast") << sim::Model::KiroG << sim::Maker::Motorola << true
                                              << QStringLiteral("record 3 (slot 2");
        QTest::newRow("KIRO-I MOTOROLA fast") << sim::Model::KiroI << sim::Maker::Motorola << true
                                              << QStringLiteral("record 3 (slot 2");
        QTest::newRow("KIRO-I ERICSSON fast") << sim::Model::KiroI << sim::Maker::Ericsson << true
                                              << QStringLiteral("message 3 (slot 2)");
        QTest::newRow("KIRO-I ERICSSON compatible, verify") << sim::Model::KiroI << sim::Maker::Ericsson << false
                                                            << QStringLiteral("message 3 (slot 2)");
    }
    void verifyNamesADroppedRecord()
    {
        QFETCH(sim::Model, model);
        QFETCH(sim::Maker, maker);
        QFETCH(bool, fast);
        QFETCH(QString, named);
        sim::Faults faults;
        faults.loseWrite = 3;
        auto module = startModule(model, maker, faults);
        QVERIFY(module);
        const LoadSendResult r =
            run(*module, model, test::FullImage(deviceTypeOf(model)), false, TransferOptions{fast, true});
        QVERIFY(!r.ok);
        QCOMPARE(r.errorText, 4500);
        QCOMPARE(r.errorMessage, LangText(4500));
        QCOMPARE(r.differences.size(), 1);
        QVERIFY2(r.differences.first().startsWith(named), qPrintable(r.differences.first()));
        QVERIFY2(r.differences.first().contains(QStringLiteral("missing on the module")),
                 qPrintable(r.differences.first()));
        QVERIFY2(r.failureLine().contains(named), qPrintable(r.failureLine()));
        QVERIFY(!module->inPassThrough());

        // Without the fault the same Send passes its check.
        auto sound = startModule(model, maker);
        QVERIFY(sound);
        const LoadSendResult ok =
            run(*sound, model, test::FullImage(deviceTypeOf(model)), false, TransferOptions{fast, true});
        QVERIFY2(ok.ok && ok.verified, qPrintable(ok.failureLine()));
    }

    // A command the modem keeps answering with ERROR: three tries, then a
    // failure naming the command.
    void refusedCommandIsTriedThreeTimes_data()
    {
        QTest::addColumn<sim::Model>("model");
        QTest::addColumn<sim::Maker>("maker");
        QTest::addColumn<QByteArray>("refused");
        QTest::addColumn<QString>("named");
        QTest::newRow("KIRO-A phone book") << sim::Model::KiroA << sim::Maker::Ericsson << QByteArray("+CPBS")
                                           << QStringLiteral("\"at+cpbs=\"SM\"\"");
        QTest::newRow("KIRO-G phone entry") << sim::Model::KiroG << sim::Maker::Motorola << QByteArray("+CPBW")
                                            << QStringLiteral("\"at+cpbw=1\"");
        QTest::newRow("KIRO-I ERICSSON store") << sim::Model::KiroI << sim::Maker::Ericsson << QByteArray("+CMGW")
                                               << QStringLiteral("\"AT+CMGW=2\"");
    }
    void refusedCommandIsTriedThreeTimes()
    {
        QFETCH(sim::Model, model);
        QFETCH(sim::Maker, maker);
        QFETCH(QByteArray, refused);
        QFETCH(QString, named);
        sim::Faults faults;
        faults.errorOn << refused;
        auto module = startModule(model, maker, faults);
        QVERIFY(module);
        const LoadSendResult r =
            run(*module, model, test::FullImage(deviceTypeOf(model)), false, TransferOptions{true, false});
        QVERIFY(!r.ok);
        QVERIFY(r.errorText != 0);
        QVERIFY2(r.detail.contains(named), qPrintable(r.failureLine()));
        QVERIFY2(r.detail.contains(QStringLiteral("3 tries")), qPrintable(r.failureLine()));
        QVERIFY(!module->inPassThrough());
    }

    // Faults in fast mode end as in compatible mode: a clear failure, no
    // image taken from a failed Load, the module out of pass-through.
    void faultsEndClearly_data()
    {
        QTest::addColumn<sim::Model>("model");
        QTest::addColumn<sim::Maker>("maker");
        QTest::addColumn<bool>("load");
        QTest::addColumn<int>("silentAfter");
        QTest::addColumn<int>("hangupAfter");
        QTest::newRow("KIRO-A load, module falls silent") << sim::Model::KiroA << sim::Maker::Ericsson << true << 12 << 0;
        QTest::newRow("KIRO-A send, module falls silent") << sim::Model::KiroA << sim::Maker::Ericsson << false << 30 << 0;
        QTest::newRow("KIRO-G load, modem falls silent") << sim::Model::KiroG << sim::Maker::Motorola << true << 10 << 0;
        QTest::newRow("KIRO-I send, line hangs up") << sim::Model::KiroI << sim::Maker::Motorola << false << 0 << 40;
    }
    void faultsEndClearly()
    {
        QFETCH(sim::Model, model);
        QFETCH(sim::Maker, maker);
        QFETCH(bool, load);
        QFETCH(int, silentAfter);
        QFETCH(int, hangupAfter);
        sim::Faults faults;
        faults.silentAfter = silentAfter;
        faults.modemOnly = silentAfter > 0 && model != sim::Model::KiroA;
        faults.hangupAfter = hangupAfter;
        auto module = startModule(model, maker, faults);
        QVERIFY(module);
        QElapsedTimer clock;
        clock.start();
        const LoadSendResult r =
            run(*module, model, test::FullImage(deviceTypeOf(model)), load, TransferOptions{true, false});
        QVERIFY(!r.ok);
        QVERIFY2(r.errorText != 0 || !r.errorMessage.isEmpty(), qPrintable(r.failureLine()));
        QVERIFY2(!r.step.isEmpty() && !r.detail.isEmpty(), qPrintable(r.failureLine()));
        QVERIFY(clock.elapsed() < 30000);
        if (hangupAfter == 0)
            QVERIFY(!module->inPassThrough());
    }
};

QTEST_GUILESS_MAIN(TestFastTransfer)
#include "tst_fast_transfer.moc"
