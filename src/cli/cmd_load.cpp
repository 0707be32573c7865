// kiro-cli load --model kiro-a|kiro-i|kiro-g --port PATH [-o FILE] [--timeout MS] [--firmware X.YY] [--fast]
//
// Reads the configuration stored in a module (the Load command) and prints
// it as configuration JSON to FILE (written atomically) or stdout. The
// customer header is a fresh one with the device type and the firmware
// release the probe found; the image starts from the defaults of the model.
// A KIRO-A module must first be seen by one LCD monitor reading (what the
// window's LCD panel does before it allows a Load). --fast ends each
// exchange on the modem's final answer instead of the fixed pauses.
//
// Exit codes: 0 done (warnings about missing or malformed records on
// stderr); 1 the module or the port failed (one line naming the step); 2
// usage error.

#include "cli/commands.h"
#include "cli/loadsend_cli.h"

#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/transfer/loadsend.h"

#include <cstdio>

namespace kiro::cli {

int RunLoad(const QStringList &args)
{
    DeviceCommandArgs a;
    QString output;
    const QString usage = QStringLiteral(
        "usage: kiro-cli load --model kiro-a|kiro-i|kiro-g --port PATH [-o FILE] [--timeout MS] [--firmware X.YY] "
        "[--fast]");
    bool fast = false;
    const auto takeOwn = [&](const QStringList &list, qsizetype &i) {
        if (list.at(i) == QLatin1String("--fast")) {
            fast = true;
            return true;
        }
        if (list.at(i) != QLatin1String("-o") || i + 1 >= list.size())
            return false;
        output = list.at(++i);
        return true;
    };
    if (const int rc = ParseDeviceCommand(args, QStringLiteral("load"), usage, &a, takeOwn))
        return rc;
    if (LoadSendRowOf(a.deviceType).tipoCentrale != a.deviceType)
        return Fail(1, QStringLiteral("load: loading a %1 module is not available in this build").arg(a.model));

    LoadSendRequest request;
    request.tipoCentrale = a.deviceType;
    request.customer.TipoCentrale = quint8(a.deviceType);
    request.customer.Rel_firmware = a.firmware.isEmpty() ? QByteArray(a.deviceType == DeviceKiroG ? "2.10" : "1.00")
                                                         : a.firmware.toLatin1();
    ResetImage(request.image, a.deviceType, NowDateTime());
    request.conditionCount = CountConditions(request.image);
    request.options.fast = fast;

    PresetLoadSendUi ui(LoadSendAnswer::No);
    LoadSendResult r;
    const DeviceResult link = RunLoadSendJob(a, request, ui, QStringLiteral("load"), &r, true);
    if (const int rc = InterruptedExit(QStringLiteral("load"), r, true))
        return rc;
    if (!link.ok())
        return Fail(1, QStringLiteral("load failed at %1").arg(link.text));
    if (!r.ok)
        return Fail(1, QStringLiteral("load failed: %1").arg(r.failureLine()));

    for (const QString &w : r.warnings)
        Warn(QStringLiteral("load: warning: ") + w);

    Tag_Cliente customer;
    customer.TipoCentrale = quint8(a.deviceType);
    customer.Rel_firmware = r.firmware.toLatin1();
    const QByteArray json = WriteConfigurationJson(customer, r.image);
    if (!output.isEmpty()) {
        QString error;
        if (!WriteFileAtomically(output, json, &error))
            return Fail(1, QStringLiteral("load: writing %1: %2").arg(output, error));
    } else {
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        std::fflush(stdout);
    }
    std::fprintf(stderr, "kiro-cli: load: %d of %d records and %d phone-book entries read (firmware %s)%s\n",
                 r.recordsDone, r.recordsTotal, r.phoneEntries, qPrintable(r.firmware),
                 r.warnings.isEmpty() ? "" : qPrintable(QStringLiteral("; %1 warning(s)").arg(r.warnings.size())));
    return 0;
}

} // namespace kiro::cli
