// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-cli send --model kiro-a|kiro-i|kiro-g [--port PATH] -i FILE [--assign-conditions yes|no]
//               [--timeout MS] [--firmware X.YY] [--fast] [--verify]
//
// Writes the configuration of FILE into a module (the Send command). The
// firmware release assumed before the probe is --firmware, else the file's
// Rel_firmware, else 1.00. Before a KIRO-A Send every output condition that
// drives no output is a question; --assign-conditions yes answers Yes to
// each (the condition goes to its default output; the file is not changed),
// no (the default) stops the Send with the question's text. Nothing is sent
// when the file holds a value the module cannot store. --fast ends each
// exchange on the modem's final answer and reads the configuration back;
// --verify reads it back in the compatible mode too. A module that does not
// hold what was sent fails the Send, the line naming each difference.
//
// Exit codes: 0 done (summary line on stderr); 1 the file, the module or
// the port failed, or a question stopped the Send (one line naming the
// step and how far it got); 2 usage error.

#include "cli/commands.h"
#include "cli/loadsend_cli.h"
#include "cli/streams.h"

#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/transfer/loadsend.h"

#include <QFile>

#include <cstdio>

namespace kiro::cli {

namespace {

int runSend(const Arguments &args)
{
    DeviceCommandArgs a;
    if (const int rc = ReadDeviceOptions(args, &a))
        return rc;
    const QString input = args.value(QStringLiteral("input"));
    const QString assign = args.value(QStringLiteral("assign-conditions"), QStringLiteral("no"));
    TransferOptions options;
    options.fast = args.isSet(QStringLiteral("fast"));
    options.verify = args.isSet(QStringLiteral("verify"));
    if (LoadSendRowOf(a.deviceType).tipoCentrale != a.deviceType)
        return Fail(1, QStringLiteral("send: sending to a %1 module is not available in this build").arg(a.model));

    QByteArray json;
    QString error;
    if (!ReadConfigurationInput(input, &json, &error))
        return Fail(1, QStringLiteral("send: cannot read %1").arg(error));
    LoadSendRequest request;
    QStringList notes;
    if (!ReadConfigurationJson(json, request.customer, request.image, &error, &notes))
        return Fail(1, QStringLiteral("send: %1: %2").arg(input, error));
    for (const QString &note : notes)
        Warn(QStringLiteral("send: %1: %2").arg(input, note));
    if (request.customer.TipoCentrale != a.deviceType)
        return Fail(1, QStringLiteral("send: %1 holds a configuration for device type %2, not for %3")
                           .arg(input)
                           .arg(request.customer.TipoCentrale)
                           .arg(a.model));
    request.tipoCentrale = a.deviceType;
    if (!a.firmware.isEmpty())
        request.customer.Rel_firmware = a.firmware.toLatin1();
    else if (request.customer.Rel_firmware.isEmpty())
        request.customer.Rel_firmware = a.modelRow().defaultRelease();
    request.conditionCount = CountConditions(request.image);
    request.options = options;

    PresetLoadSendUi ui(assign == QLatin1String("yes") ? LoadSendAnswer::Yes : LoadSendAnswer::No);
    LoadSendResult r;
    const DeviceResult link = RunLoadSendJob(a, request, ui, QStringLiteral("send"), &r, false);
    if (const int rc = InterruptedExit(QStringLiteral("send"), r, false))
        return rc;
    if (!link.ok())
        return Fail(1, QStringLiteral("send failed at %1").arg(link.text));
    if (r.stoppedByAnswer) {
        QString question = r.errorMessage;
        question.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        return Fail(1, QStringLiteral("send stopped before writing: %1 (answer with --assign-conditions yes)")
                           .arg(question));
    }
    if (!r.ok)
        return Fail(1, QStringLiteral("send failed: %1").arg(r.failureLine()));
    Note(QStringLiteral("send: %1 of %2 records and %3 phone-book entries stored%4 (firmware %5)%6")
             .arg(r.recordsDone)
             .arg(r.recordsTotal)
             .arg(r.phoneEntries)
             .arg(r.verified ? QStringLiteral(" and checked") : QString(), r.firmware,
                  r.imageChanged ? QStringLiteral("; unassigned output conditions were put on their default outputs")
                                 : QString()));
    return 0;
}

} // namespace

CommandSpec SendCommand()
{
    CommandSpec c;
    c.name = QStringLiteral("send");
    c.summary = QStringLiteral("writes a configuration file into a module");
    c.options = With(DeviceOptions(QStringLiteral("the firmware release (default: the file's Rel_firmware, else 1.00)")), {
        InputOption(QStringLiteral("the configuration file (JSON) to write")),
        Choice({QStringLiteral("assign-conditions")}, QStringLiteral("yes|no"), {QStringLiteral("yes"), QStringLiteral("no")},
               QStringLiteral("KIRO-A: put output conditions that drive no output on their default output (yes) or "
                              "stop before writing (no, the default)")),
        Flag({QStringLiteral("fast")}, QStringLiteral("end each exchange on the modem's final answer instead of the "
                                                      "fixed pauses, then read the configuration back")),
        Flag({QStringLiteral("verify")}, QStringLiteral("read the configuration back after writing it (--fast always "
                                                        "does); a module that does not hold what was sent fails the "
                                                        "Send, naming each difference")),
    });
    c.notes = {QStringLiteral("Nothing is sent when the file holds a value the module cannot store. A summary line "
                              "goes to stderr.")};
    c.examples = {QStringLiteral("kiro-cli send --model kiro-i --port /dev/ttyUSB0 -i shop.json"),
                  QStringLiteral("kiro-cli send --model=kiro-a --port=/dev/ttyUSB1 --fast -i - --assign-conditions yes")};
    c.exitCodes = InterruptibleExitCodes(QStringLiteral("the configuration was written"));
    c.exitCodes[1].meaning = QStringLiteral("the file, the module or the port failed, or a question stopped the Send "
                                            "(one line naming the step and how far it got); after 130 or 143 the "
                                            "module may hold part of the configuration: send it again");
    c.run = runSend;
    return c;
}

} // namespace kiro::cli
