// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-cli identify: the modem identification of a module, as JSON.

#include "cli/commands.h"
#include "cli/loadsend_cli.h"
#include "cli/streams.h"

#include "core/app/settings.h"
#include "core/link/deviceworker.h"
#include "core/link/identify.h"
#include "core/model/image.h"
#include "core/app/lang.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace kiro::cli {

namespace {

int runIdentify(const Arguments &args)
{
    DeviceCommandArgs a;
    if (const int rc = ReadDeviceOptions(args, &a))
        return rc;
    const int deviceType = a.deviceType;
    const QString portName = a.port;

    DeviceJobOptions options;
    options.port.PortName = portName;
    options.deviceType = deviceType;
    options.delayUnit = a.delayUnit();
    PresetLinkUi ui;
    options.ui = &ui;

    TDatiModulo data;
    const DeviceResult result = RunDeviceJob(options, [&](DeviceSession &s) {
        AtChannel &ch = s.channel();
        if (!ch.EnsurePortOpen())
            return DeviceResult{ch.status(), LangLine(6232, "opening the port: %1").arg(ch.statusText())};
        if (!a.modelRow().controller) {
            // The line reaches the modem directly; it must be idle first.
            if (!ch.LineQuiet())
                return DeviceResult{ch.status(), LangLine(7108, "checking the line: %1").arg(ch.statusText())};
            if (QueryModemIdentity(ch, data) == 0)
                return DeviceResult{ch.status(), LangLine(7109, "asking the maker (AT+CGMI): %1").arg(ch.statusText())};
            return DeviceResult();
        }
        if (!IdentifyModem(ch, data, true, false, IdentifyFormOf(a.modelRow())))
            return DeviceResult{ch.status(), LangLine(6161, "pass-through handshake: %1").arg(ch.statusText())};
        if (data.Costruttore.isEmpty())
            return DeviceResult{ch.status() == LinkStatus::Ok ? LinkStatus::Unexpected : ch.status(),
                                LangLine(7109, "asking the maker (AT+CGMI): %1").arg(ch.statusText())};
        return DeviceResult();
    });
    if (!result.ok())
        return Fail(1, LangLine(7110, "identify failed at %1").arg(result.text));

    Dati_Modulo = data;
    QJsonObject o;
    o.insert(QStringLiteral("Costruttore"), data.Costruttore);
    o.insert(QStringLiteral("Modello"), data.Modello);
    o.insert(QStringLiteral("Revisione"), data.Revisione);
    o.insert(QStringLiteral("Seriale"), data.Seriale);
    o.insert(QStringLiteral("IdSim"), data.IdSim);
    o.insert(QStringLiteral("Operatore"), data.Operatore);
    PrintBytes(QJsonDocument(o).toJson(QJsonDocument::Indented));
    return 0;
}

} // namespace

CommandDescription IdentifyCommand()
{
    CommandDescription c;
    c.name = QStringLiteral("identify");
    c.summary = LangLine(7111, "the modem identification of a module, as JSON");
    c.options = DeviceOptions(LangLine(7112, "accepted as by every device command; identification does not "
                                             "depend on it"));
    c.notes = {LangLine(7113, "One JSON object with the module data fields: Costruttore, Modello, Revisione, "
                              "Seriale, IdSim, Operatore.")};
    c.examples = {QStringLiteral("kiro-cli identify --model kiro-i --port /dev/ttyUSB0")};
    c.run = runIdentify;
    return c;
}

} // namespace kiro::cli
