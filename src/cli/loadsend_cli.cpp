// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/loadsend_cli.h"

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/progressline.h"

#include "core/status/lcdmonitor.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/image.h"

#include <cstdlib>
#include <cstdio>

namespace kiro::cli {

int DeviceCommandArgs::delayUnit() const
{
    return timeoutMs > 0 ? timeoutMs : (Settings.TimeOut > 0 ? Settings.TimeOut : 100);
}

int ReadDeviceOptions(const Arguments &args, DeviceCommandArgs *a)
{
    a->model = args.value(QStringLiteral("model"));
    // --model is one of the rows' keys (a choice of the command line).
    const ModelInfo *row = FindModelByName(a->model);
    a->deviceType = (row ? *row : ModelOf(Model::KiroA)).code;
    a->port = args.value(QStringLiteral("port"), SavedPortName(Settings));
    a->timeoutMs = int(args.number(QStringLiteral("timeout")));
    a->firmware = args.value(QStringLiteral("firmware"));
    if (!a->firmware.isEmpty()) {
        bool ok = false;
        a->firmware.toDouble(&ok);
        if (!ok)
            return Fail(2, LangLine(7261, "%1: --firmware needs a release such as 1.12 (see kiro-cli %1 --help)")
                               .arg(args.command()));
    }
    return 0;
}

DeviceResult RunLoadSendJob(const DeviceCommandArgs &args, const LoadSendRequest &request, LoadSendUi &ui,
                            const QString &name, LoadSendResult *result, bool load)
{
    // KIRO-G messages come from its own language file (.ln6), the others' from .ln3.
    const bool ownTexts = args.modelRow().ownLanguageTexts;
    if (CurrentLanguageIsKiroG() != ownTexts)
        LoadLanguageFile(CurrentLanguage().isEmpty() ? Settings.Language : CurrentLanguage(), ownTexts);

    DeviceJobOptions options;
    options.port.PortName = args.port;
    options.deviceType = args.deviceType;
    options.delayUnit = args.delayUnit();
    options.progressActive = true;
    PresetLinkUi linkUi;
    // A SIM that asks for its PIN gets KIRO_PIN, as for the status commands
    // (never an argument: the process list would show it).
    if (const char *pin = std::getenv("KIRO_PIN"); pin && *pin)
        linkUi.pin = PinEntry{QString::fromLocal8Bit(pin), false};
    options.ui = &linkUi;

    // The step and the time left on stderr, on a terminal only (not with --quiet).
    ProgressLine line(name);
    auto progress = [&](int step, int maximum) { line.gauge(step, maximum); };

    InterruptGuard interrupts;
    const DeviceResult link = RunDeviceJob(
        options,
        [&](DeviceSession &s) {
            AtChannel &ch = s.channel();
            if (args.modelRow().lcdMonitor) {
                // One LCD monitor reading: is a module there for the PC?
                LcdReading reading;
                bool identify = Flags.IdentifyModule.load();
                LcdMonitorCycle(ch, reading, identify,
                                [] { return Flags.ShuttingDown.load() || Flags.CancelRequested.load(); });
                if (reading.state == 3)
                    return DeviceResult{LinkStatus::PortError,
                                        LangLine(7262, "opening the port %1: %2").arg(args.port, reading.portError)};
                Flags.ModuleOnline = reading.state == 0;
                ch.clearStatus();
            }
            *result = load ? LoadModule(s, request, ui) : SendModule(s, request, ui);
            return DeviceResult();
        },
        progress, {}, [&](const ProgressReport &r) { line.report(r); });
    line.finish();
    return link;
}

int InterruptedExit(const QString &name, const LoadSendResult &result, bool load)
{
    const int sig = InterruptSignal();
    if (sig == 0)
        return 0;
    // The session has ended by now: 0xFF went to the controller when a
    // mode byte had gone out, and the port is closed.
    const QString stopped = LangLine(7263, "%1 interrupted by %2%3")
                                .arg(name, QLatin1String(InterruptName(sig)),
                                     result.step.isEmpty() ? QString() : LangLine(6560, " while %1").arg(result.step));
    QString what;
    if (load) {
        what = LangLine(7264, "nothing was written (no configuration file); the module's configuration is unchanged");
    } else {
        // What a step under way did is not known: say what is certain.
        what = LangLine(7265, "%1 of %2 records and %3 phone-book entries were written in full; "
                              "send the configuration again, the module may hold part of it")
                   .arg(result.recordsDone)
                   .arg(result.recordsTotal)
                   .arg(result.phoneEntries);
    }
    std::fprintf(stderr, "kiro-cli: %s: %s; the module was released and the port closed\n", qPrintable(stopped),
                 qPrintable(what));
    return InterruptExitCode(sig);
}

} // namespace kiro::cli
