#pragma once
// Helpers of the device tests that run a Load or a Send against the
// simulated module (kiro::sim::Simulator). Header-only, since it uses the
// simulator: include it from device (or GUI) tests only, never from a .cpp
// of tests/common.

#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/comm.h"
#include "core/link/deviceworker.h"
#include "core/link/linkui.h"
#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/transfer/loadsend.h"

#include "simulator.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>

namespace kiro::test {

// Points the program's module port (PortInUse) at a started simulator, with
// the short limits of the tests: time-out unit 5 and a character time-out of
// 300 ms (AtChannel::SetCharTimeoutForTests(0) undoes it). Use:
//   sim::Simulator module(options); QVERIFY(module.start()); test::UseSimulatedPort(module);
inline void UseSimulatedPort(const sim::Simulator &module)
{
    PortInUse = module.slavePath();
    SetupModulePort();
    Settings.TimeOut = 5;
    AtChannel::SetCharTimeoutForTests(300);
}

// Runs a Load (load) or a Send of image as one device job on the
// simulator's line, with a customer header of deviceType and firmware,
// delay unit unitMs and Yes/No answers preset to No. onStep (may be empty)
// sees each gauge step; pin answers a SIM that asks for its PIN. Use:
//   const LoadSendResult r = RunLoadSend(module, DeviceKiroG, "2.10", 5, image, true);
//   QVERIFY2(r.ok, qPrintable(r.failureLine()));
inline LoadSendResult RunLoadSend(sim::Simulator &module, int deviceType, const QByteArray &firmware, int unitMs,
                                  const Tag_GlobalBuffer &image, bool load,
                                  const std::function<void(int)> &onStep = {},
                                  LoadSendAnswer answer = LoadSendAnswer::No,
                                  const std::function<void(const ProgressReport &)> &onReport = {},
                                  const std::optional<PinEntry> &pin = std::nullopt)
{
    DeviceJobOptions options;
    options.port.PortName = module.slavePath();
    options.deviceType = deviceType;
    options.delayUnit = unitMs;
    options.progressActive = true;
    PresetLinkUi linkUi;
    linkUi.pin = pin;   // the answer when the SIM asks for its PIN
    options.ui = &linkUi;
    LoadSendRequest request;
    request.tipoCentrale = deviceType;
    request.customer.TipoCentrale = quint8(deviceType);
    request.customer.Rel_firmware = firmware;
    request.image = image;
    PresetLoadSendUi ui(answer);
    LoadSendResult result;
    RunDeviceJob(
        options,
        [&](DeviceSession &s) {
            result = load ? LoadModule(s, request, ui) : SendModule(s, request, ui);
            return DeviceResult();
        },
        [&](int step, int) {
            if (onStep)
                onStep(step);
        },
        {}, onReport);
    return result;
}

// The first lines (at most 12) of the configuration JSON that differ
// between two images of deviceType, for a readable failure. Use:
//   QVERIFY2(loaded == expected, qPrintable(ImageDifferences(DeviceKiroI, expected, loaded)));
inline QString ImageDifferences(int deviceType, const Tag_GlobalBuffer &a, const Tag_GlobalBuffer &b)
{
    Tag_Cliente c;
    c.TipoCentrale = quint8(deviceType);
    const QList<QByteArray> la = WriteConfigurationJson(c, a).split('\n');
    const QList<QByteArray> lb = WriteConfigurationJson(c, b).split('\n');
    QStringList out;
    for (qsizetype i = 0; i < std::min(la.size(), lb.size()) && out.size() < 12; ++i) {
        if (la[i] != lb[i])
            out << QStringLiteral("line %1: %2  <->  %3").arg(i).arg(QString::fromLatin1(la[i].trimmed()),
                                                                  QString::fromLatin1(lb[i].trimmed()));
    }
    return out.join(QLatin1Char('\n'));
}

// Puts a message with text at index of the simulated modem memory. Use it
// on a SimState before the Simulator is made from it.
inline void AddSimMessage(sim::SimState &s, int index, const QByteArray &text)
{
    sim::StoredMessage m;
    m.text = text;
    s.messages[index] = m;
}

// Puts a phone-book entry (number, text) at index of the simulated modem.
inline void AddSimEntry(sim::SimState &s, int index, const QByteArray &number, const QByteArray &text)
{
    sim::PhoneEntry e;
    e.number = number;
    e.text = text;
    s.phonebook[index] = e;
}

} // namespace kiro::test
