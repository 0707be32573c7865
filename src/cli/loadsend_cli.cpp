#include "cli/loadsend_cli.h"

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/progressline.h"

#include "core/status/lcdmonitor.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/image.h"

#include <cstdio>

namespace kiro::cli {

bool DeviceCommandArgs::take(const QStringList &args, qsizetype &i, QString *error)
{
    const QString &a = args.at(i);
    QString *into = nullptr;
    if (a == QLatin1String("--model"))
        into = &model;
    else if (a == QLatin1String("--port"))
        into = &port;
    else if (a == QLatin1String("--firmware"))
        into = &firmware;
    else if (a != QLatin1String("--timeout"))
        return false;
    if (i + 1 >= args.size()) {
        *error = QStringLiteral("%1 needs a value").arg(a);
        return false;
    }
    const QString value = args.at(++i);
    if (into) {
        *into = value;
        return true;
    }
    bool ok = false;
    timeoutMs = value.toInt(&ok);
    if (!ok || timeoutMs <= 0 || timeoutMs > 60000) {
        *error = QStringLiteral("--timeout needs a delay unit in ms (1-60000)");
        return false;
    }
    return true;
}

QString DeviceCommandArgs::check()
{
    if (model == QLatin1String("kiro-a"))
        deviceType = DeviceKiroA;
    else if (model == QLatin1String("kiro-i"))
        deviceType = DeviceKiroI;
    else if (model == QLatin1String("kiro-g"))
        deviceType = DeviceKiroG;
    else
        return model.isEmpty() ? QStringLiteral("--model kiro-a, kiro-i or kiro-g is required")
                               : QStringLiteral("unknown model '%1'").arg(model);
    if (port.isEmpty())
        return QStringLiteral("--port PATH is required");
    if (!firmware.isEmpty()) {
        bool ok = false;
        firmware.toDouble(&ok);
        if (!ok)
            return QStringLiteral("--firmware needs a release such as 1.12");
    }
    return QString();
}

int ParseDeviceCommand(const QStringList &args, const QString &name, const QString &usage, DeviceCommandArgs *a,
                       const std::function<bool(const QStringList &args, qsizetype &i)> &extra)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString error;
        if (a->take(args, i, &error))
            continue;
        if (!error.isEmpty())
            return Fail(2, QStringLiteral("%1: %2").arg(name, error));
        if (!extra(args, i))
            return Fail(2, QStringLiteral("%1: unexpected argument '%2' (%3)").arg(name, args.at(i), usage));
    }
    if (const QString problem = a->check(); !problem.isEmpty())
        return Fail(2, QStringLiteral("%1: %2 (%3)").arg(name, problem, usage));
    return 0;
}

DeviceResult RunLoadSendJob(const DeviceCommandArgs &args, const LoadSendRequest &request, LoadSendUi &ui,
                            const QString &name, LoadSendResult *result, bool load)
{
    // KIRO-G messages come from its own language file (.ln6), the others' from .ln3.
    const bool kiroG = args.deviceType == DeviceKiroG;
    if (CurrentLanguageIsKiroG() != kiroG)
        LoadLanguageFile(CurrentLanguage().isEmpty() ? Settings.Language : CurrentLanguage(), kiroG);

    DeviceJobOptions options;
    options.port.PortName = args.port;
    options.deviceType = args.deviceType;
    options.delayUnit = args.timeoutMs > 0 ? args.timeoutMs : (Settings.TimeOut > 0 ? Settings.TimeOut : 100);
    options.progressActive = true;
    PresetLinkUi linkUi;
    options.ui = &linkUi;

    // The step and the time left on stderr, on a terminal only.
    ProgressLine line(name);
    auto progress = [&](int step, int maximum) { line.gauge(step, maximum); };

    InterruptGuard interrupts;
    const DeviceResult link = RunDeviceJob(
        options,
        [&](DeviceSession &s) {
            AtChannel &ch = s.channel();
            if (args.deviceType == DeviceKiroA) {
                // One LCD monitor reading: is a module there for the PC?
                LcdReading reading;
                bool identify = Flags.IdentifyModule.load();
                LcdMonitorCycle(ch, reading, identify,
                                [] { return Flags.ShuttingDown.load() || Flags.CancelRequested.load(); });
                if (reading.state == 3)
                    return DeviceResult{LinkStatus::PortError,
                                        QStringLiteral("opening the port %1: %2").arg(args.port, reading.portError)};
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
    const QString stopped = QStringLiteral("%1 interrupted by %2%3")
                                .arg(name, QLatin1String(InterruptName(sig)),
                                     result.step.isEmpty() ? QString() : QStringLiteral(" while ") + result.step);
    QString what;
    if (load) {
        what = QStringLiteral("nothing was written (no configuration file); the module's configuration is unchanged");
    } else {
        // What a step under way did is not known: say what is certain.
        what = QStringLiteral("%1 of %2 records and %3 phone-book entries were written in full; "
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
