// kiro-cli identify: the modem identification of a module, as JSON.

#include "cli/commands.h"

#include "core/app/settings.h"
#include "core/link/deviceworker.h"
#include "core/link/identify.h"
#include "core/model/image.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace kiro::cli {

namespace {

int deviceTypeOf(const QString &model)
{
    if (model == QLatin1String("kiro-a"))
        return DeviceKiroA;
    if (model == QLatin1String("kiro-i"))
        return DeviceKiroI;
    if (model == QLatin1String("kiro-g"))
        return DeviceKiroG;
    return 0;
}

} // namespace

int RunIdentify(const QStringList &args)
{
    QString model, portName;
    int timeoutMs = Settings.TimeOut > 0 ? Settings.TimeOut : 100;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--model") && hasValue) {
            model = args.at(++i);
        } else if (a == QLatin1String("--port") && hasValue) {
            portName = args.at(++i);
        } else if (a == QLatin1String("--timeout") && hasValue) {
            bool ok = false;
            timeoutMs = args.at(++i).toInt(&ok);
            if (!ok || timeoutMs <= 0 || timeoutMs > 60000)
                return Fail(2, QStringLiteral("--timeout needs a delay unit in ms (1-60000)"));
        } else if (a == QLatin1String("--firmware") && hasValue) {
            ++i;   // the firmware release does not change identification
        } else {
            return Fail(2, QStringLiteral("identify: unexpected argument '%1' "
                                          "(usage: kiro-cli identify --model kiro-a|kiro-i|kiro-g --port PATH [--timeout MS])")
                               .arg(a));
        }
    }
    const int deviceType = deviceTypeOf(model);
    if (deviceType == 0)
        return Fail(2, QStringLiteral("identify: --model kiro-a, kiro-i or kiro-g is required"));
    if (portName.isEmpty())
        return Fail(2, QStringLiteral("identify: --port PATH is required"));

    DeviceJobOptions options;
    options.port.PortName = portName;
    options.deviceType = deviceType;
    options.delayUnit = timeoutMs;
    PresetLinkUi ui;
    options.ui = &ui;

    TDatiModulo data;
    const DeviceResult result = RunDeviceJob(options, [&](DeviceSession &s) {
        AtChannel &ch = s.channel();
        if (!ch.EnsurePortOpen())
            return DeviceResult{ch.status(), QStringLiteral("opening the port: %1").arg(ch.statusText())};
        if (deviceType == DeviceKiroA) {
            // The line reaches the modem directly; it must be idle first.
            if (!ch.LineQuiet())
                return DeviceResult{ch.status(), QStringLiteral("checking the line: %1").arg(ch.statusText())};
            if (QueryModemIdentity(ch, data) == 0)
                return DeviceResult{ch.status(), QStringLiteral("asking the maker (AT+CGMI): %1").arg(ch.statusText())};
            return DeviceResult();
        }
        const IdentifyForm form = deviceType == DeviceKiroG ? IdentifyForm::KiroG : IdentifyForm::KiroI;
        if (!IdentifyModem(ch, data, true, false, form))
            return DeviceResult{ch.status(), QStringLiteral("pass-through handshake: %1").arg(ch.statusText())};
        if (data.Costruttore.isEmpty())
            return DeviceResult{ch.status() == LinkStatus::Ok ? LinkStatus::Unexpected : ch.status(),
                                QStringLiteral("asking the maker (AT+CGMI): %1").arg(ch.statusText())};
        return DeviceResult();
    });
    if (!result.ok())
        return Fail(1, QStringLiteral("identify failed at %1").arg(result.text));

    Dati_Modulo = data;
    QJsonObject o;
    o.insert(QStringLiteral("Costruttore"), data.Costruttore);
    o.insert(QStringLiteral("Modello"), data.Modello);
    o.insert(QStringLiteral("Revisione"), data.Revisione);
    o.insert(QStringLiteral("Seriale"), data.Seriale);
    o.insert(QStringLiteral("IdSim"), data.IdSim);
    o.insert(QStringLiteral("Operatore"), data.Operatore);
    const QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}

} // namespace kiro::cli
