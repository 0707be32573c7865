#pragma once
// Helpers of the fast-transfer device tests: a simulated module of a model
// and maker, and a Load or Send with transfer options on it. Header-only
// (uses the simulator): include it from device tests only.

#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/deviceworker.h"
#include "core/link/linkui.h"
#include "core/model/image.h"
#include "core/transfer/kiroa_transfer.h"
#include "core/transfer/loadsend.h"

#include "simulator.h"
#include "testpaths.h"

#include <QStringList>
#include <QtTest>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(kiro::sim::Model)
Q_DECLARE_METATYPE(kiro::sim::Maker)

namespace kiro::test {

inline constexpr int FastCharTimeout = 150;   // ms
inline constexpr int FastUnit = 5;            // delay unit, ms

// Short waits for the whole test program: call from initTestCase, and
// EndFastWaits from cleanupTestCase.
inline void BeginFastWaits()
{
    AtChannel::SetCharTimeoutForTests(FastCharTimeout);
    KiroAWaitLimits limits;
    limits.recordSeconds = 1;
    limits.phoneSeconds = 1;
    limits.storeSeconds = 2;
    limits.promptSeconds = 1;
    SetKiroAWaitLimitsForTests(&limits);
}

inline void EndFastWaits()
{
    AtChannel::SetCharTimeoutForTests(0);
    SetKiroAWaitLimitsForTests(nullptr);
}

// What a fast device test program needs while it runs, as a member of the
// test object (made after the application): a program folder with the
// English texts and the short waits, undone when the program ends.
class FastDeviceTest
{
public:
    FastDeviceTest()
    {
        m_folder.load();
        BeginFastWaits();
    }
    ~FastDeviceTest() { EndFastWaits(); }
    FastDeviceTest(const FastDeviceTest &) = delete;
    FastDeviceTest &operator=(const FastDeviceTest &) = delete;
    ProgramFolder &folder() { return m_folder; }

private:
    ProgramFolder m_folder;
};

// The shared flags as a fresh command finds them: call from init.
inline void ResetCommandFlags()
{
    Flags.ModuleOnline = true;
    Flags.CancelRequested = false;
    Flags.DeviceBusy = false;
}

inline int deviceTypeOf(sim::Model model)
{
    return model == sim::Model::KiroA ? DeviceKiroA : model == sim::Model::KiroG ? DeviceKiroG : DeviceKiroI;
}

inline QByteArray firmwareOf(sim::Model model)
{
    return model == sim::Model::KiroA ? "1.12" : model == sim::Model::KiroG ? "2.10" : "1.00";
}

inline std::unique_ptr<sim::Simulator> startModule(sim::Model model, sim::Maker maker, const sim::Faults &faults = {})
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

inline LoadSendResult run(sim::Simulator &module, sim::Model model, const Tag_GlobalBuffer &image, bool load,
                   const TransferOptions &options, const std::optional<ModuleCapacities> &assumed = std::nullopt)
{
    const int type = deviceTypeOf(model);
    DeviceJobOptions job;
    job.port.PortName = module.slavePath();
    job.deviceType = type;
    job.delayUnit = FastUnit;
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
    request.assumed = assumed.value_or(AssumedModuleCapacities(type, QString()));
    PresetLoadSendUi ui;
    LoadSendResult result;
    RunDeviceJob(job, [&](DeviceSession &s) {
        result = load ? LoadModule(s, request, ui) : SendModule(s, request, ui);
        return DeviceResult();
    });
    return result;
}

// The differences between two module stores, for a readable failure.
inline QString storeDifferences(const sim::SimState &a, const sim::SimState &b)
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

inline void addModelRows()
{
    QTest::addColumn<sim::Model>("model");
    QTest::addColumn<sim::Maker>("maker");
    QTest::newRow("KIRO-A") << sim::Model::KiroA << sim::Maker::Ericsson;
    QTest::newRow("KIRO-G MOTOROLA") << sim::Model::KiroG << sim::Maker::Motorola;
    QTest::newRow("KIRO-I MOTOROLA") << sim::Model::KiroI << sim::Maker::Motorola;
    QTest::newRow("KIRO-I ERICSSON") << sim::Model::KiroI << sim::Maker::Ericsson;
}


} // namespace kiro::test
