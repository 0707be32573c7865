// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-cli remote --model kiro-i|kiro-g [--port PATH] --to NUMBER -i FILE
//                 (--reference FILE2 | --customer SERIAL [--data DIR | --archive URL] | --all)
//                 [--dry-run] [--pause MS] [--from K] [--timeout MS]
//
// Remote programming by SMS: the command lines that bring a distant module
// from the reference configuration (FILE2, or the archived customer SERIAL
// of the archive the settings name, or of --data / --archive) to the configuration of FILE, or every record and entry with --all, are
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
#include "cli/streams.h"

#include "core/app/oneline.h"
#include "core/app/settings.h"
#include "core/base/cp1252.h"
#include "core/model/archive.h"
#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/remote/remotecompose.h"
#include "core/remote/remotesend.h"
#include "core/app/lang.h"

#include <cstdio>
#include <memory>

namespace kiro::cli {

namespace {

bool readConfiguration(const QString &path, int deviceType, Tag_Cliente &customer, Tag_GlobalBuffer &image,
                       QString *error)
{
    QByteArray json;
    if (!ReadConfigurationInput(path, &json, error)) {
        *error = LangLine(7001, "cannot read %1").arg(*error);
        return false;
    }
    QStringList notes;
    if (!ReadConfigurationJson(json, customer, image, error, &notes)) {
        *error = QStringLiteral("%1: %2").arg(path, *error);
        return false;
    }
    for (const QString &note : notes)
        Warn(QStringLiteral("remote: %1: %2").arg(path, note));
    if (customer.TipoCentrale != deviceType) {
        *error = LangLine(7136, "%1 holds a configuration for device type %2, not for %3")
                     .arg(path)
                     .arg(customer.TipoCentrale)
                     .arg(deviceType);
        return false;
    }
    return true;
}

int runRemote(const Arguments &args)
{
    DeviceCommandArgs a;
    if (const int rc = ReadDeviceOptions(args, &a))
        return rc;
    const QString input = args.value(QStringLiteral("input"));
    const QString reference = args.value(QStringLiteral("reference"));
    const QString customer = args.value(QStringLiteral("customer"));
    const QString data = args.value(QStringLiteral("data"));
    const QString archiveOption = args.value(QStringLiteral("archive"));
    const QString to = args.value(QStringLiteral("to"));
    const bool all = args.isSet(QStringLiteral("all"));
    const bool dryRun = args.isSet(QStringLiteral("dry-run"));
    const QString usage = LangLine(7137, "see kiro-cli remote --help");
    if (int(!reference.isEmpty()) + int(!customer.isEmpty()) + int(all) != 1)
        return Fail(2, LangLine(7138, "remote: say what to compare with: --reference FILE2, --customer SERIAL "
                                      "or --all (%1)")
                           .arg(usage));
    if ((!data.isEmpty() || !archiveOption.isEmpty()) && customer.isEmpty())
        return Fail(2, LangLine(7139, "remote: --data and --archive go with --customer"));
    const QByteArray number = RemoteNumberOf(to);
    if (!dryRun && to.isEmpty())
        return Fail(2, LangLine(7140, "remote: --to NUMBER is required (%1)").arg(usage));
    if (!to.isEmpty() && !IsUsableRemoteNumber(number))
        return Fail(2, LangLine(7141, "remote: --to takes a telephone number (digits, a leading +), not '%1'").arg(to));
    RemoteSendRequest request;
    if (args.isSet(QStringLiteral("pause")))
        request.pauseMs = int(args.number(QStringLiteral("pause")));
    const int fromLine = int(args.number(QStringLiteral("from"), 1));
    if (!RemoteProgrammingAvailable(a.deviceType))
        return Fail(1, LangLine(7142, "remote: a %1 module has no remote programming").arg(a.model));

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
        const qint32 serial = qint32(args.number(QStringLiteral("customer")));
        Archive archive(ArchiveOf(archiveOption, data));
        Tag_Cliente archived;
        ResetImage(*referenceImage, a.deviceType, now);
        const LoadResult r = archive.LoadCustomer(serial, archived, *referenceImage);
        if (!r.found && r.error.isEmpty())
            return Fail(1, LangLine(7143, "remote: no customer with serial %1 in %2").arg(serial).arg(archive.filePath()));
        if (!r.ok)
            return Fail(1, LangLine(7144, "remote: cannot read customer %1: %2").arg(serial).arg(r.error));
        if (archived.TipoCentrale != a.deviceType)
            return Fail(1, LangLine(7145, "remote: customer %1 has device type %2, not %3")
                               .arg(serial)
                               .arg(archived.TipoCentrale)
                               .arg(a.model));
    }
    if (const auto problem = CheckRemoteFields(*image, a.deviceType))
        return Fail(1, QStringLiteral("remote: %1: %2").arg(input, problem->message()));

    request.number = number;
    request.lines = ComposeRemoteCommands(*image, all ? nullptr : referenceImage.get(), a.deviceType, now);
    // The lines as text: the Windows-1252 bytes are the SMS messages' form only.
    QString text;
    for (const QByteArray &line : request.lines)
        text += EscapeControls(DecodeCp1252(line)) + u'\n';
    PrintText(text);
    if (dryRun)
        return 0;
    if (request.lines.isEmpty()) {
        Note(LangLine(7146, "remote: nothing differs, nothing to send"));
        return 0;
    }
    if (fromLine > request.lines.size())
        return Fail(2, LangLine(7147, "remote: --from %1 is beyond the %2 lines").arg(fromLine).arg(request.lines.size()));
    request.firstLine = fromLine - 1;

    DeviceJobOptions options;
    options.port.PortName = a.port;
    options.deviceType = a.deviceType;
    options.delayUnit = a.delayUnit();
    PresetLinkUi linkUi;
    options.ui = &linkUi;
    const bool terminal = ShowProgress();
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
        Note(QStringLiteral("remote: ") + result.summary());
        return 0;
    }
    QString message = result.summary();
    if (result.canResume())
        message += LangLine(7148, " (to send the rest: --from %1)").arg(result.sent + 1);
    return Fail(1, QStringLiteral("remote: %1").arg(message));
}

} // namespace

CommandDescription RemoteCommand()
{
    CommandDescription c;
    c.name = QStringLiteral("remote");
    c.summary = LangLine(7149, "programs a distant module by SMS through the module on the port");
    c.options = With(DeviceOptions(), {
        InputOption(LangLine(7150, "the configuration wanted in the distant module")),
        Value({QStringLiteral("to")}, QStringLiteral("NUMBER"), ValueKind::Text,
              LangLine(7151, "the distant module's phone number (digits, a leading +); required unless --dry-run")),
        Value({QStringLiteral("reference")}, QStringLiteral("FILE2"), ValueKind::File,
              LangLine(7152, "send only what differs from the configuration FILE2")),
        Number({QStringLiteral("customer")}, QStringLiteral("SERIAL"), 1, 2147483647,
               LangLine(7153, "send only what differs from that archived customer")),
        Value({QStringLiteral("data")}, QStringLiteral("DIR"), ValueKind::Folder,
              LangLine(7154, "with --customer: the archive's data folder (default: the ArchiveUrl setting, else the "
                             "DataPath setting)")),
        Value({QStringLiteral("archive")}, QStringLiteral("URL"), ValueKind::Archive,
              LangLine(7155, "with --customer: a PostgreSQL archive (postgresql://...) or a data folder, in place of "
                             "--data")),
        Flag({QStringLiteral("all")}, LangLine(7156, "send every record and phone-book entry")),
        Flag({QStringLiteral("dry-run")}, LangLine(7157, "print the command lines and send nothing")),
        Number({QStringLiteral("pause")}, QStringLiteral("MS"), 0, 600000,
               LangLine(7158, "the pause after each message (default: the delay unit x 100)")),
        Number({QStringLiteral("from")}, QStringLiteral("K"), 1, 1000000,
               LangLine(7159, "start at the K-th message (to send the rest after a refusal)")),
    });
    c.notes = {LangLine(7160, "--model is the distant module's model (kiro-i or kiro-g; a KIRO-A has no remote "
                              "programming). Say what to compare with: --reference, --customer or --all. The "
                              "command lines go to stdout, one a line, as text; a failed run says on stderr how "
                              "many messages went out and the --from that sends the rest.")};
    c.examples = {QStringLiteral("kiro-cli remote --model kiro-i --port /dev/ttyUSB0 --to +393331234567 -i new.json "
                                 "--reference old.json"),
                  QStringLiteral("kiro-cli remote --model kiro-g -i new.json --all --dry-run")};
    c.exitCodes = ExitCodes(LangLine(7161, "every line was sent (or nothing differs, or --dry-run)"),
                            LangLine(7162, "the files, the archive, the module or the modem failed, or the model has no "
                                         "remote programming (nothing on stdout then)"));
    c.run = runRemote;
    return c;
}

} // namespace kiro::cli
