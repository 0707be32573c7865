// kiro-cli remote --model kiro-i|kiro-g --port PATH --to NUMBER -i FILE
//                 (--reference FILE2 | --customer SERIAL [--data DIR | --archive URL] | --all)
//                 [--dry-run] [--pause MS] [--from K] [--timeout MS]
//
// Remote programming by SMS: the command lines that bring a distant module
// from the reference configuration (FILE2, or the archived customer SERIAL
// of the archive the settings name, or of --data / --archive)
// to the configuration of FILE, or every record and entry with --all, are
// printed on stdout, one per line, and sent as SMS messages to NUMBER
// through the modem of the module on PATH. --dry-run prints them and sends
// nothing. --pause MS is the wait after each message (default: the delay
// unit x 100, 10 s); --from K starts at line K (1-based), to send the rest
// of a list after a failure.
//
// Exit codes: 0 every line sent (or nothing to send, or --dry-run); 1 the
// files, the archive, the module or the modem failed, or the model has no
// remote programming (KIRO-A; nothing on stdout); 2 usage error. A failed
// run says on stderr how many of how many messages went out, which one
// failed with the modem's answer, and the --from that sends the rest.

#include "cli/archiveargs.h"
#include "cli/commands.h"
#include "cli/loadsend_cli.h"
#include "cli/progressline.h"

#include "core/base/boundedread.h"
#include "core/base/cp1252.h"
#include "core/app/oneline.h"
#include "core/app/settings.h"
#include "core/model/archive.h"
#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/remote/remotecompose.h"
#include "core/remote/remotesend.h"

#include <cstdio>
#include <memory>

namespace kiro::cli {

namespace {

bool readConfiguration(const QString &path, int deviceType, Tag_Cliente &customer, Tag_GlobalBuffer &image,
                       QString *error)
{
    QByteArray json;
    if (!ReadFileLimited(path, MaxConfigurationFileSize, QStringLiteral("configuration file"), &json, error)) {
        *error = QStringLiteral("cannot read %1").arg(*error);
        return false;
    }
    if (!ReadConfigurationJson(json, customer, image, error)) {
        *error = QStringLiteral("%1: %2").arg(path, *error);
        return false;
    }
    if (customer.TipoCentrale != deviceType) {
        *error = QStringLiteral("%1 holds a configuration for device type %2, not for %3")
                     .arg(path)
                     .arg(customer.TipoCentrale)
                     .arg(deviceType);
        return false;
    }
    return true;
}

} // namespace

int RunRemote(const QStringList &args)
{
    DeviceCommandArgs a;
    QString input, reference, customer, data, archiveOption, to, pause, from;
    bool all = false;
    bool dryRun = false;
    const QString usage = QStringLiteral(
        "usage: kiro-cli remote --model kiro-i|kiro-g --port PATH --to NUMBER -i FILE "
        "(--reference FILE2 | --customer SERIAL [--data DIR | --archive URL] | --all) [--dry-run] [--pause MS] [--from K] "
        "[--timeout MS]");
    const auto takeOwn = [&](const QStringList &list, qsizetype &i) {
        const QString &o = list.at(i);
        if (o == QLatin1String("--all")) {
            all = true;
            return true;
        }
        if (o == QLatin1String("--dry-run")) {
            dryRun = true;
            return true;
        }
        QString *into = o == QLatin1String("-i")            ? &input
            : o == QLatin1String("--reference")             ? &reference
            : o == QLatin1String("--customer")              ? &customer
            : o == QLatin1String("--data")                  ? &data
            : o == QLatin1String("--archive")               ? &archiveOption
            : o == QLatin1String("--to")                    ? &to
            : o == QLatin1String("--pause")                 ? &pause
            : o == QLatin1String("--from")                  ? &from
                                                            : nullptr;
        if (!into || i + 1 >= list.size())
            return false;
        *into = list.at(++i);
        return true;
    };
    if (const int rc = ParseDeviceCommand(args, QStringLiteral("remote"), usage, &a, takeOwn))
        return rc;
    if (input.isEmpty())
        return Fail(2, QStringLiteral("remote: -i FILE is required (%1)").arg(usage));
    if (int(!reference.isEmpty()) + int(!customer.isEmpty()) + int(all) != 1)
        return Fail(2, QStringLiteral("remote: say what to compare with: --reference FILE2, --customer SERIAL "
                                      "or --all (%1)")
                           .arg(usage));
    if ((!data.isEmpty() || !archiveOption.isEmpty()) && customer.isEmpty())
        return Fail(2, QStringLiteral("remote: --data and --archive go with --customer"));
    const QByteArray number = RemoteNumberOf(to);
    if (!dryRun && to.isEmpty())
        return Fail(2, QStringLiteral("remote: --to NUMBER is required (%1)").arg(usage));
    if (!to.isEmpty() && !IsUsableRemoteNumber(number))
        return Fail(2, QStringLiteral("remote: --to takes a telephone number (digits, a leading +), not '%1'").arg(to));
    RemoteSendRequest request;
    bool ok = true;
    if (!pause.isEmpty()) {
        request.pauseMs = pause.toInt(&ok);
        if (!ok || request.pauseMs < 0 || request.pauseMs > 600000)
            return Fail(2, QStringLiteral("remote: --pause needs milliseconds (0-600000)"));
    }
    int fromLine = 1;
    if (!from.isEmpty()) {
        fromLine = from.toInt(&ok);
        if (!ok || fromLine < 1)
            return Fail(2, QStringLiteral("remote: --from needs a line number from 1"));
    }
    if (!RemoteProgrammingAvailable(a.deviceType))
        return Fail(1, QStringLiteral("remote: a %1 module has no remote programming").arg(a.model));

    Tag_Cliente currentCustomer;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    auto referenceImage = std::make_unique<Tag_GlobalBuffer>();
    const TDateTime now = NowDateTime();
    ResetImage(*image, a.deviceType, now);
    QString error;
    if (!readConfiguration(input, a.deviceType, currentCustomer, *image, &error))
        return Fail(1, QStringLiteral("remote: %1").arg(error));
    if (!reference.isEmpty()) {
        Tag_Cliente referenceCustomer;
        ResetImage(*referenceImage, a.deviceType, now);
        if (!readConfiguration(reference, a.deviceType, referenceCustomer, *referenceImage, &error))
            return Fail(1, QStringLiteral("remote: %1").arg(error));
    } else if (!customer.isEmpty()) {
        const qint32 serial = customer.toInt(&ok);
        if (!ok || serial <= 0)
            return Fail(2, QStringLiteral("remote: --customer needs a customer serial"));
        Archive archive(ArchiveOf(archiveOption, data));
        Tag_Cliente archived;
        ResetImage(*referenceImage, a.deviceType, now);
        const LoadResult r = archive.LoadCustomer(serial, archived, *referenceImage);
        if (!r.found && r.error.isEmpty())
            return Fail(1, QStringLiteral("remote: no customer with serial %1 in %2").arg(serial).arg(archive.filePath()));
        if (!r.ok)
            return Fail(1, QStringLiteral("remote: cannot read customer %1: %2").arg(serial).arg(r.error));
        if (archived.TipoCentrale != a.deviceType)
            return Fail(1, QStringLiteral("remote: customer %1 has device type %2, not %3")
                               .arg(serial)
                               .arg(archived.TipoCentrale)
                               .arg(a.model));
    }
    if (const auto problem = CheckRemoteFields(*image, a.deviceType))
        return Fail(1, QStringLiteral("remote: %1: %2").arg(input, problem->message()));

    request.number = number;
    request.lines = ComposeRemoteCommands(*image, all ? nullptr : referenceImage.get(), a.deviceType, now);
    for (const QByteArray &line : request.lines) {
        const QByteArray shown = EscapeControls(DecodeCp1252(line)).toUtf8();
        std::fwrite(shown.constData(), 1, size_t(shown.size()), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
    if (dryRun)
        return 0;
    if (request.lines.isEmpty()) {
        std::fprintf(stderr, "kiro-cli: remote: nothing differs, nothing to send\n");
        return 0;
    }
    if (fromLine > request.lines.size())
        return Fail(2, QStringLiteral("remote: --from %1 is beyond the %2 lines").arg(fromLine).arg(request.lines.size()));
    request.firstLine = fromLine - 1;

    DeviceJobOptions options;
    options.port.PortName = a.port;
    options.deviceType = a.deviceType;
    options.delayUnit = a.timeoutMs > 0 ? a.timeoutMs : (Settings.TimeOut > 0 ? Settings.TimeOut : 100);
    PresetLinkUi linkUi;
    options.ui = &linkUi;
    const bool terminal = StderrIsTerminal();
    RemoteSendResult result;
    RunDeviceJob(
        options,
        [&](DeviceSession &s) {
            result = SendRemoteCommands(s, request);
            return DeviceResult();
        },
        [&](int step, int maximum) {
            if (terminal && maximum > 0)
                std::fprintf(stderr, "\rremote: %d of %d", step, maximum);
        });
    if (terminal)
        std::fprintf(stderr, "\n");
    if (result.ok()) {
        std::fprintf(stderr, "kiro-cli: remote: %s\n", qPrintable(result.summary()));
        return 0;
    }
    QString message = result.summary();
    if (result.canResume())
        message += QStringLiteral(" (to send the rest: --from %1)").arg(result.sent + 1);
    return Fail(1, QStringLiteral("remote: %1").arg(message));
}

} // namespace kiro::cli
