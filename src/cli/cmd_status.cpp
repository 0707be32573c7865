// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-cli status, calls, output and test: the live status of a module,
// its call lists, and the two module commands of the status page.

#include "cli/commands.h"
#include "cli/duration.h"
#include "cli/loadsend_cli.h"
#include "cli/streams.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/linkui.h"
#include "core/model/image.h"
#include "core/status/lcdmonitor.h"
#include "core/status/statuspoller.h"
#include "core/status/survey.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace kiro::cli {

namespace {

std::atomic<bool> g_interrupted{false};

extern "C" void onInterrupt(int)
{
    g_interrupted = true;
    Flags.CancelRequested = true;   // the exchange under way ends at its next step
}

void printJson(const QJsonObject &o, bool compact)
{
    QByteArray json = QJsonDocument(o).toJson(compact ? QJsonDocument::Compact : QJsonDocument::Indented);
    if (compact)
        json += '\n';
    PrintBytes(json);
}

// One line of `status --watch --csv`: a pass that read nothing still
// gives its time; what failed goes to stderr.
void printCsvLine(const StatusSnapshot &snap)
{
    SurveySample sample;
    sample.time = snap.time;
    if (const std::optional<SurveySample> read = SurveySampleOf(snap))
        sample = *read;
    PrintBytes(SurveyCsvLine(sample, false));
    if (!snap.failure.isEmpty())
        Warn(snap.failure);
}

// KIRO-A: the signal and the network as the LCD monitor reads them
// (+CSQ and the operator), one reading per period, until stop(). A whole
// monitor cycle (is the line idle, is a module there) comes first and after
// every reading that went unanswered; in between the port stays open and
// only the two queries run.
DeviceResult WatchKiroASignal(AtChannel &ch, int periodMs, const std::function<bool()> &stop)
{
    bool identify = false;
    bool answered = false;
    while (!stop()) {
        QElapsedTimer clock;
        clock.start();
        LcdReading reading;
        if (answered && ch.port().isOpen() && !ch.port().Failed) {
            ch.clearStatus();
            LcdSignalQuery(ch, reading, stop);
        } else {
            LcdMonitorCycle(ch, reading, identify, stop);
            if (reading.state == 0 && !ch.EnsurePortOpen())
                reading.state = 2;
        }
        if (reading.state == 3)
            return DeviceResult{LinkStatus::PortError, LangLine(6232, "opening the port: %1").arg(reading.portError)};
        answered = reading.state == 0;
        if (stop())
            break;
        const QDateTime now = QDateTime::currentDateTime();
        SurveySample sample;
        sample.time = now;
        if (const std::optional<SurveySample> read = SurveySampleOf(reading, now))
            sample = *read;
        PrintBytes(SurveyCsvLine(sample, false));
        if (reading.state == 1)
            Warn(LangLine(7196, "the line is not idle: no module answers"));
        else if (reading.state == 2)
            Warn(LangLine(7197, "no reply from the modem to at+csq or at+cops?"));
        while (!stop() && clock.elapsed() < periodMs)
            AtChannel::SleepMs(50);
    }
    return DeviceResult();
}

DeviceJobOptions jobOptions(const DeviceCommandArgs &a, PresetLinkUi &ui)
{
    // KIRO-G texts come from its own language file.
    const bool ownTexts = a.modelRow().ownLanguageTexts;
    if (CurrentLanguageIsKiroG() != ownTexts)
        LoadLanguageFile(CurrentLanguage().isEmpty() ? Settings.Language : CurrentLanguage(), ownTexts);
    DeviceJobOptions options;
    options.port.PortName = a.port;
    options.deviceType = a.deviceType;
    options.delayUnit = a.delayUnit();
    // A SIM that asks for its PIN is unlocked with KIRO_PIN (never an
    // argument: the process list would show it).
    if (const char *pin = std::getenv("KIRO_PIN"); pin && *pin)
        ui.pin = PinEntry{QString::fromLocal8Bit(pin), false};
    ui.onText = [](const QString &text) { Note(text); };
    options.ui = &ui;
    return options;
}

int runStatus(const Arguments &args)
{
    DeviceCommandArgs a;
    if (const int rc = ReadDeviceOptions(args, &a))
        return rc;
    const bool watch = args.isSet(QStringLiteral("watch"));
    const bool csv = args.isSet(QStringLiteral("csv"));
    const int periodMs = int(args.number(QStringLiteral("period")));
    std::optional<qint64> forMs;
    if (args.isSet(QStringLiteral("for"))) {
        forMs = ParseDuration(args.value(QStringLiteral("for")));
        if (!forMs)
            return Fail(2, LangLine(7198, "status: --for needs a duration (30s, 10m, 2h) (see kiro-cli status --help)"));
    }
    if ((csv || forMs) && !watch)
        return Fail(2, LangLine(7199, "status: --csv and --for go with --watch (see kiro-cli status --help)"));

    PresetLinkUi ui;
    const DeviceJobOptions options = jobOptions(a, ui);
    StatusPollOptions pollOptions;
    pollOptions.periodMs = periodMs;
    g_interrupted = false;
    if (watch) {
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
    }
    int printed = 0;
    // --for: the watch ends when the time is up, as Ctrl+C ends it.
    QElapsedTimer watchClock;
    watchClock.start();
    auto timeUp = [&] { return forMs && watchClock.elapsed() >= *forMs; };
    auto stop = [&] { return g_interrupted.load() || timeUp(); };
    if (csv)
        PrintBytes(SurveyCsvHeader(false));
    const DeviceResult result = RunDeviceJob(options, [&](DeviceSession &s) {
        AtChannel &ch = s.channel();
        // A model without a controller: the LCD monitor's signal watch.
        if (csv && a.modelRow().lcdMonitor)
            return WatchKiroASignal(ch, pollOptions.periodMs > 0 ? pollOptions.periodMs : 1000, stop);
        if (!ch.EnsurePortOpen())
            return DeviceResult{ch.status(), LangLine(6232, "opening the port: %1").arg(ch.statusText())};
        StatusPollSession poll(a.deviceType, pollOptions);
        poll.setStopTest(stop);
        if (!poll.start(ch))
            return DeviceResult{LinkStatus::Unexpected, poll.snapshot().failure};
        for (;;) {
            poll.pass(ch);
            if (stop())
                break;
            StatusSnapshot snap = poll.snapshot();
            if (csv)
                printCsvLine(snap);
            else
                printJson(StatusSnapshotJson(snap), watch);
            ++printed;
            if (!watch) {
                if (!snap.pollOk)
                    return DeviceResult{LinkStatus::Unexpected, snap.failure};
                break;
            }
            if (poll.finished())
                return DeviceResult{LinkStatus::Unexpected, snap.failure};
            QElapsedTimer clock;
            clock.start();
            while (!stop() && clock.elapsed() < poll.waitMs())
                AtChannel::SleepMs(50);
            if (stop())
                break;
        }
        return DeviceResult();
    });
    if (watch && stop())
        return 0;
    if (!result.ok())
        return Fail(1, LangLine(7200, "status failed: %1").arg(result.text));
    return 0;
}

int runCalls(const Arguments &args)
{
    DeviceCommandArgs a;
    if (const int rc = ReadDeviceOptions(args, &a))
        return rc;
    PresetLinkUi ui;
    const DeviceJobOptions options = jobOptions(a, ui);
    CallLists lists;
    const DeviceResult result = RunDeviceJob(options, [&](DeviceSession &s) {
        return ReadCallLists(s.channel(), lists, a.firmware.isEmpty() ? QStringLiteral("1.00") : a.firmware);
    });
    if (!result.ok())
        return Fail(1, LangLine(7201, "calls failed: %1").arg(result.text));
    printJson(CallListsJson(lists, a.deviceType), false);
    return 0;
}

// Runs one controller command of the status page and prints the module's answer.
int runModuleCommand(const DeviceCommandArgs &a, const QString &name, const std::function<QJsonObject(AtChannel &, DeviceResult &)> &body)
{
    if (!a.modelRow().controller)
        return Fail(1, LangLine(7202, "%1: a KIRO-A module has no controller commands").arg(name));
    PresetLinkUi ui;
    const DeviceJobOptions options = jobOptions(a, ui);
    QJsonObject out;
    const DeviceResult result = RunDeviceJob(options, [&](DeviceSession &s) {
        AtChannel &ch = s.channel();
        if (!ch.EnsurePortOpen())
            return DeviceResult{ch.status(), LangLine(6232, "opening the port: %1").arg(ch.statusText())};
        DeviceResult r;
        out = body(ch, r);
        return r;
    });
    if (!result.ok())
        return Fail(1, LangLine(6609, "%1 failed: %2").arg(name, result.text));
    printJson(out, false);
    return 0;
}

bool readOutputs(AtChannel &ch, StatusSnapshot &s)
{
    ch.SendLine(QByteArrayLiteral(":"));
    Frame f;
    if (!ch.ReadFrame(f, 3, true))
        return false;
    ApplyOutputsFrame(s, f);
    return true;
}

int runOutput(const Arguments &args)
{
    DeviceCommandArgs a;
    if (const int rc = ReadDeviceOptions(args, &a))
        return rc;
    const int n = args.positional().at(0).toInt();
    const QString want = args.positional().at(1);
    const bool on = want == QLatin1String("on");
    return runModuleCommand(a, QStringLiteral("output"), [&](AtChannel &ch, DeviceResult &r) {
        QJsonObject o;
        o.insert(QStringLiteral("output"), n);
        StatusSnapshot s;
        s.deviceType = a.deviceType;
        if (!readOutputs(ch, s)) {
            r = DeviceResult{LinkStatus::Silent, LangLine(7203, "reading the outputs: no answer to \":\"")};
            return o;
        }
        const bool was = (s.StatoUscite[1] >> (n - 1)) & 1;
        QByteArray answer;
        if (was != on) {
            // The module toggles an output: switch only when it differs.
            StatusPollSession poll(a.deviceType, StatusPollOptions());
            const StatusCommandResult c = poll.runCommand(ch, {StatusCommandKind::Output, n});
            answer = c.answer;
            if (!c.ok) {
                r = DeviceResult{LinkStatus::Unexpected, c.text};
                return o;
            }
            if (!readOutputs(ch, s)) {
                r = DeviceResult{LinkStatus::Silent, LangLine(7204, "reading the outputs after the switch: no answer")};
                return o;
            }
        }
        const bool now = (s.StatoUscite[1] >> (n - 1)) & 1;
        o.insert(QStringLiteral("was"), was);
        o.insert(QStringLiteral("on"), now);
        o.insert(QStringLiteral("switched"), was != on);
        if (now != on)
            r = DeviceResult{LinkStatus::Unexpected,
                             LangLine(7205, "output %1 is still %2 after the switch").arg(n).arg(now ? QStringLiteral("on") : QStringLiteral("off"))};
        return o;
    });
}

int runTest(const Arguments &args)
{
    DeviceCommandArgs a;
    if (const int rc = ReadDeviceOptions(args, &a))
        return rc;
    return runModuleCommand(a, QStringLiteral("test"), [&](AtChannel &ch, DeviceResult &r) {
        StatusPollSession poll(a.deviceType, StatusPollOptions());
        const StatusCommandResult c = poll.runCommand(ch, {StatusCommandKind::ModuleTest, 0});
        QJsonObject o;
        o.insert(QStringLiteral("answer"), QString::fromLatin1(c.answer));
        o.insert(QStringLiteral("ok"), c.ok);
        if (!c.ok)
            r = DeviceResult{LinkStatus::Unexpected, c.text};
        return o;
    });
}

QString ControllerOnlyNote()
{
    return LangLine(7219, "KIRO-I and KIRO-G only: a KIRO-A module has no controller commands.");
}

} // namespace

CommandDescription StatusCommand()
{
    CommandDescription c;
    c.name = QStringLiteral("status");
    c.summary = LangLine(7206, "one status reading as JSON (--watch: one line per poll until Ctrl+C)");
    c.options = With(DeviceOptions(), {
        Flag({QStringLiteral("watch")}, LangLine(7207, "one JSON line per poll until Ctrl+C (exit 0)")),
        Flag({QStringLiteral("csv")}, LangLine(7208, "with --watch: a CSV header, then one line per poll: time, "
                                                     "signal, supply (V), network (1/0), inputs and outputs (one "
                                                     "0/1 each, the first one first)")),
        Value({QStringLiteral("for")}, QStringLiteral("DURATION"), ValueKind::Text,
              LangLine(7209, "with --watch: stop after DURATION (90s, 10m, 2h) and exit 0")),
        Number({QStringLiteral("period")}, QStringLiteral("MS"), 10, 3600000,
               LangLine(7210, "the time between polls with --watch")),
    });
    c.notes = {LangLine(7211, "A SIM PIN, when the module asks for one, is taken from the KIRO_PIN variable "
                              "(never an argument: the process list would show it).")};
    c.examples = {QStringLiteral("kiro-cli status --model kiro-i --port /dev/ttyUSB0"),
                  QStringLiteral("kiro-cli status --model kiro-i --port /dev/ttyUSB0 --watch --period=5000"),
                  QStringLiteral("kiro-cli status --model kiro-g --port /dev/ttyUSB0 --watch --csv --for 2h > site.csv")};
    c.exitCodes = ExitCodes(LangLine(7212, "the status was read (--watch: stopped by Ctrl+C)"),
                            LangLine(7213, "the module or the port failed"));
    c.run = runStatus;
    return c;
}

// Each a single description: the device options, a line of notes, one example.
CommandDescription CallsCommand()
{
    return {.name = QStringLiteral("calls"),
            .summary = LangLine(7214, "the received, missed and dialled call lists, as JSON"),
            .options = DeviceOptions(LangLine(7215, "the firmware release (KIRO-A; default 1.00)")),
            .examples = {QStringLiteral("kiro-cli calls --model kiro-g --port /dev/ttyUSB0")},
            .run = runCalls};
}

CommandDescription OutputCommand()
{
    return {.name = QStringLiteral("output"),
            .summary = LangLine(7216, "switches output N on or off and reports the module's answer"),
            .arguments = {{QStringLiteral("N"), LangLine(7217, "the output, 1 to 5"), {ValueKind::Number, {}, 1, 5}, false},
                          {QStringLiteral("on|off"),
                           LangLine(7218, "the state wanted; an output already in it is left alone"),
                           {ValueKind::Choice, {QStringLiteral("on"), QStringLiteral("off")}, 0, 0},
                           false}},
            .options = DeviceOptions(),
            .notes = {ControllerOnlyNote()},
            .examples = {QStringLiteral("kiro-cli output 3 on --model kiro-i --port /dev/ttyUSB0")},
            .run = runOutput};
}

CommandDescription TestCommand()
{
    return {.name = QStringLiteral("test"),
            .summary = LangLine(7220, "runs the module test and reports the module's answer"),
            .options = DeviceOptions(),
            .notes = {ControllerOnlyNote()},
            .examples = {QStringLiteral("kiro-cli test --model kiro-g --port /dev/ttyUSB0")},
            .run = runTest};
}

} // namespace kiro::cli
