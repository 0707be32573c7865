// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-cli load --model kiro-a|kiro-i|kiro-g [--port PATH] [-o FILE] [--timeout MS] [--firmware X.YY] [--fast]
//               [--verify]
//
// Reads the configuration stored in a module (the Load command) and prints
// it as configuration JSON to FILE (written atomically) or stdout. The
// customer header is a fresh one with the device type and the firmware
// release the probe found; the image starts from the defaults of the model.
// A KIRO-A module must first be seen by one LCD monitor reading (what the
// window's LCD panel does before it allows a Load). --fast ends each
// exchange on the modem's final answer instead of the fixed pauses.
// --verify reads the module a second time and fails, naming the field, when
// the two reads differ (for a line the installer does not trust).
//
// Exit codes: 0 done (warnings about missing or malformed records on
// stderr); 1 the module or the port failed (one line naming the step); 2
// usage error.

#include "cli/commands.h"
#include "cli/loadsend_cli.h"
#include "cli/streams.h"

#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/transfer/loadsend.h"
#include "core/app/lang.h"

#include <cstdio>

namespace kiro::cli {

namespace {

int runLoad(const Arguments &args)
{
    DeviceCommandArgs a;
    if (const int rc = ReadDeviceOptions(args, &a))
        return rc;
    const QString output = args.value(QStringLiteral("output"));
    const bool fast = args.isSet(QStringLiteral("fast"));
    if (LoadSendRowOf(a.deviceType).tipoCentrale != a.deviceType)
        return Fail(1, LangLine(7120, "load: loading a %1 module is not available in this build").arg(a.model));

    LoadSendRequest request;
    request.tipoCentrale = a.deviceType;
    request.customer.TipoCentrale = quint8(a.deviceType);
    request.customer.Rel_firmware = a.firmware.isEmpty() ? QByteArray(a.modelRow().defaultRelease())
                                                         : a.firmware.toLatin1();
    ResetImage(request.image, a.deviceType, NowDateTime());
    request.conditionCount = CountConditions(request.image);
    request.options.fast = fast;
    request.options.readTwice = args.isSet(QStringLiteral("verify"));

    PresetLoadSendUi ui(LoadSendAnswer::No);
    LoadSendResult r;
    const DeviceResult link = RunLoadSendJob(a, request, ui, QStringLiteral("load"), &r, true);
    if (const int rc = InterruptedExit(QStringLiteral("load"), r, true))
        return rc;
    if (!link.ok())
        return Fail(1, LangLine(7121, "load failed at %1").arg(link.text));
    if (!r.ok)
        return Fail(1, r.summary());

    for (const QString &w : r.warnings)
        Warn(LangLine(7122, "load: warning: ") + w);

    Tag_Cliente customer;
    customer.TipoCentrale = quint8(a.deviceType);
    customer.Rel_firmware = r.firmware.toLatin1();
    const QByteArray json = WriteConfigurationJson(customer, r.image);
    QString error;
    if (!WriteOutput(output.isEmpty() ? QStringLiteral("-") : output, json, &error))
        return Fail(1, LangLine(7123, "load: writing %1").arg(error));
    Note(r.summary() + LangLine(6562, " (firmware %1)").arg(r.firmware));
    return 0;
}

} // namespace

CommandDescription LoadCommand()
{
    CommandDescription c;
    c.name = QStringLiteral("load");
    c.summary = LangLine(7124, "reads the configuration stored in a module, as configuration JSON");
    c.options = With(DeviceOptions(), {
        OutputOption(LangLine(7031, "write the configuration to FILE")),
        Flag({QStringLiteral("fast")},
             LangLine(7125, "end each exchange on the modem's final answer instead of the fixed pauses")),
        Flag({QStringLiteral("verify")},
             LangLine(6620, "read the module a second time and fail, naming the field, when the two reads differ "
                            "(for a line you do not trust; the Load takes twice as long)")),
    });
    c.notes = {LangLine(7126, "A KIRO-A module is first seen by one LCD monitor reading, as the window does "
                              "before it allows a Load. A summary line goes to stderr.")};
    c.examples = {QStringLiteral("kiro-cli load --model kiro-g --port /dev/ttyUSB0 -o shop.json"),
                  QStringLiteral("kiro-cli load --model=kiro-i --fast -o - | jq .customer")};
    c.exitCodes = InterruptibleExitCodes(LangLine(7127, "the configuration was read (warnings about missing or "
                                                        "malformed records on stderr)"));
    c.run = runLoad;
    return c;
}

} // namespace kiro::cli
