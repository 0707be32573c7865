// kiro-cli send --model kiro-a|kiro-i|kiro-g --port PATH -i FILE [--assign-conditions yes|no]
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

#include "core/base/boundedread.h"

#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/transfer/loadsend.h"

#include <QFile>

#include <cstdio>

namespace kiro::cli {

int RunSend(const QStringList &args)
{
    DeviceCommandArgs a;
    QString input;
    QString assign = QStringLiteral("no");
    const QString usage = QStringLiteral("usage: kiro-cli send --model kiro-a|kiro-i|kiro-g --port PATH -i FILE "
                                         "[--assign-conditions yes|no] [--timeout MS] [--firmware X.YY] [--fast] "
                                         "[--verify]");
    TransferOptions options;
    const auto takeOwn = [&](const QStringList &list, qsizetype &i) {
        if (list.at(i) == QLatin1String("--fast")) {
            options.fast = true;
            return true;
        }
        if (list.at(i) == QLatin1String("--verify")) {
            options.verify = true;
            return true;
        }
        if (i + 1 >= list.size())
            return false;
        if (list.at(i) == QLatin1String("-i"))
            input = list.at(++i);
        else if (list.at(i) == QLatin1String("--assign-conditions"))
            assign = list.at(++i);
        else
            return false;
        return true;
    };
    if (const int rc = ParseDeviceCommand(args, QStringLiteral("send"), usage, &a, takeOwn))
        return rc;
    if (input.isEmpty())
        return Fail(2, QStringLiteral("send: -i FILE is required (%1)").arg(usage));
    if (assign != QLatin1String("yes") && assign != QLatin1String("no"))
        return Fail(2, QStringLiteral("send: --assign-conditions takes yes or no"));
    if (LoadSendRowOf(a.deviceType).tipoCentrale != a.deviceType)
        return Fail(1, QStringLiteral("send: sending to a %1 module is not available in this build").arg(a.model));

    QByteArray json;
    QString error;
    if (!ReadFileLimited(input, MaxConfigurationFileSize, QStringLiteral("configuration file"), &json, &error))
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
        request.customer.Rel_firmware = a.deviceType == DeviceKiroG ? "2.10" : "1.00";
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
    std::fprintf(stderr, "kiro-cli: send: %d of %d records and %d phone-book entries stored%s (firmware %s)%s\n",
                 r.recordsDone, r.recordsTotal, r.phoneEntries, r.verified ? " and checked" : "",
                 qPrintable(r.firmware),
                 r.imageChanged ? "; unassigned output conditions were put on their default outputs" : "");
    return 0;
}

} // namespace kiro::cli
