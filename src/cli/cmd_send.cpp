// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-cli send --model kiro-a|kiro-i|kiro-g [--port PATH] -i FILE [--assign-conditions yes|no]
//               [--timeout MS] [--firmware X.YY] [--fast] [--verify|--no-verify] [--advance-dates]
//               [--accept-changes] [--changes [--reference FILE]]
//
// Writes the configuration of FILE into a module (the Send command). The
// firmware release assumed before the probe is --firmware, else the file's
// Rel_firmware, else 1.00. Before a KIRO-A Send every output condition that
// drives no output is a question; --assign-conditions yes answers Yes to
// each (the condition goes to its default output; the file is not changed),
// no (the default) stops the Send with the question's text. Nothing is sent
// when the file holds a value the module cannot store. --fast ends each
// exchange on the modem's final answer. Once the module was let go, the
// configuration is read back (the fast listing) and compared with what was
// sent: a module that does not hold it fails the Send, the line naming each
// difference. --no-verify (or VerifySend=false in the settings) leaves the
// read-back out in the compatible mode, for the old timing; --verify asks
// for it whatever the settings say.
// Before anything goes out, a first periodic date that is not in the
// future stops the Send naming the field, unless --advance-dates moves it
// to the next time its interval gives; the values the module would cut
// (labels longer than its phone book keeps) are listed on stderr and stop
// the Send unless --accept-changes.
//
// --changes lists what the module holds and writes only the messages and
// phone entries a full Send would leave otherwise, then lists it again to
// check it; with nothing to write it says "The module already holds this
// configuration" and writes nothing. --reference FILE (the configuration
// the edit started from, as a Load gave it) makes a module that holds
// anything else fail before writing, naming the fields. A --changes Send
// that fails says what the module now holds; it is not tried again (a full
// Send puts the module right).
//
// Exit codes: 0 done (summary line on stderr); 1 the file, the module or
// the port failed, or a question stopped the Send (one line naming the
// step and how far it got); 2 usage error.

#include "cli/commands.h"
#include "cli/loadsend_cli.h"
#include "cli/streams.h"

#include "core/app/settings.h"
#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/transfer/loadsend.h"
#include "core/app/lang.h"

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
    options.verify = args.isSet(QStringLiteral("verify"))
                     || (!args.isSet(QStringLiteral("no-verify")) && Settings.VerifySend);
    if (LoadSendRowOf(a.deviceType).tipoCentrale != a.deviceType)
        return Fail(1, LangLine(7174, "send: sending to a %1 module is not available in this build").arg(a.model));

    QByteArray json;
    QString error;
    if (!ReadConfigurationInput(input, &json, &error))
        return Fail(1, LangLine(7175, "send: cannot read %1").arg(error));
    LoadSendRequest request;
    QStringList notes;
    if (!ReadConfigurationJson(json, request.customer, request.image, &error, &notes))
        return Fail(1, QStringLiteral("send: %1: %2").arg(input, error));
    for (const QString &note : notes)
        Warn(QStringLiteral("send: %1: %2").arg(input, note));
    if (request.customer.TipoCentrale != a.deviceType)
        return Fail(1, LangLine(7176, "send: %1 holds a configuration for device type %2, not for %3")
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
    request.advanceDates = args.isSet(QStringLiteral("advance-dates"));
    request.changesOnly = args.isSet(QStringLiteral("changes"));
    const QString reference = args.value(QStringLiteral("reference"));
    if (!reference.isEmpty()) {
        if (!request.changesOnly)
            return Fail(2, LangLine(7293, "send: --reference needs --changes (see kiro-cli send --help)"));
        QByteArray referenceJson;
        Tag_Cliente referenceCustomer;
        Tag_GlobalBuffer referenceImage;
        if (!ReadConfigurationInput(reference, &referenceJson, &error))
            return Fail(1, LangLine(7175, "send: cannot read %1").arg(error));
        QStringList referenceNotes;
        if (!ReadConfigurationJson(referenceJson, referenceCustomer, referenceImage, &error, &referenceNotes))
            return Fail(1, QStringLiteral("send: %1: %2").arg(reference, error));
        if (referenceCustomer.TipoCentrale != a.deviceType)
            return Fail(1, LangLine(7176, "send: %1 holds a configuration for device type %2, not for %3")
                               .arg(reference)
                               .arg(referenceCustomer.TipoCentrale)
                               .arg(a.model));
        request.reference = referenceImage;
    }

    // What the module would not keep as the file holds it, before anything
    // is written. A KIRO-G's phone book is a MOTOROLA one (16 characters a
    // label until the modem says otherwise); a KIRO-I's maker, and so
    // whether its labels are cut, is known once the Send has asked the modem.
    const ModuleCapacities assumed = AssumedModuleCapacities(a.deviceType, QString());
    request.assumed = assumed;
    const std::vector<SendChange> changes = ChangesBeforeSending(request.image, a.deviceType, assumed, NowDateTime());
    if (!request.advanceDates) {
        for (const DateAdvance &d : DatesToAdvance(request.image, a.deviceType, NowDateTime()))
            return Fail(1, LangLine(7177, "send: %1; nothing was sent (--advance-dates moves it)").arg(d.line()));
    }
    int cuts = 0;
    for (const SendChange &c : changes) {
        if (c.kind != SendChange::Kind::Cut)
            continue;
        ++cuts;
        if (!args.isSet(QStringLiteral("accept-changes")))
            Warn(QStringLiteral("send: %1").arg(c.line()));
    }
    if (cuts && !args.isSet(QStringLiteral("accept-changes")))
        return Fail(1, LangLine(7178, "send: the module would not keep %1 value(s) as %2 holds them (listed above); "
                                      "nothing was sent (--accept-changes sends them as listed)")
                           .arg(cuts)
                           .arg(input));

    PresetLoadSendUi ui(assign == QLatin1String("yes") ? LoadSendAnswer::Yes : LoadSendAnswer::No);
    LoadSendResult r;
    const DeviceResult link = RunLoadSendJob(a, request, ui, QStringLiteral("send"), &r, false);
    if (const int rc = InterruptedExit(QStringLiteral("send"), r, false))
        return rc;
    if (!link.ok())
        return Fail(1, LangLine(7179, "send failed at %1").arg(link.text));
    if (r.stoppedByAnswer)
        return Fail(1, r.summary() + LangLine(7180, " (answer with --assign-conditions yes)"));
    if (!r.ok && !r.moduleChanged.isEmpty()) {
        for (const QString &field : std::as_const(r.moduleChanged))
            Warn(LangLine(7290, "send: the module holds otherwise: %1").arg(field));
        return Fail(1, LangCount(7291, int(r.moduleChanged.size()),
                                 "send: the module holds another configuration than %2 (%1 field, listed above); "
                                 "nothing was written|send: the module holds another configuration than %2 (%1 fields, "
                                 "listed above); nothing was written")
                           .arg(reference));
    }
    if (!r.ok)
        return Fail(1, r.summary());
    for (const QString &warning : std::as_const(r.warnings))
        Warn(LangLine(7181, "send: warning: %1").arg(warning));
    // The modem's own label length, learned during the Send, cut more than was listed.
    for (const SendChange &cut : r.labelsCut)
        Warn(LangLine(7182, "send: the modem keeps %1 characters a label: %2").arg(r.phonebookLabel).arg(cut.line()));
    Note(r.summary() + LangLine(6561, " (firmware %1)%2")
                           .arg(r.firmware, r.imageChanged && r.advanced.empty()
                                                ? LangLine(7183, "; unassigned output conditions were put on their "
                                                                 "default outputs")
                                                : QString()));
    return 0;
}

} // namespace

CommandDescription SendCommand()
{
    CommandDescription c;
    c.name = QStringLiteral("send");
    c.summary = LangLine(7184, "writes a configuration file into a module");
    c.options = With(DeviceOptions(LangLine(7185, "the firmware release (default: the file's Rel_firmware, else 1.00)")), {
        InputOption(LangLine(7186, "the configuration file (JSON) to write")),
        Choice({QStringLiteral("assign-conditions")}, QStringLiteral("yes|no"), {QStringLiteral("yes"), QStringLiteral("no")},
               LangLine(7187, "KIRO-A: put output conditions that drive no output on their default output (yes) or "
                              "stop before writing (no, the default)")),
        Flag({QStringLiteral("fast")}, LangLine(7188, "end each exchange on the modem's final answer instead of the "
                                                      "fixed pauses, then read the configuration back")),
        Flag({QStringLiteral("verify")}, LangLine(7189, "read the configuration back after writing it, whatever "
                                                        "VerifySend says (the default); a module that does not hold "
                                                        "what was sent fails the Send, naming each difference")),
        Flag({QStringLiteral("no-verify")}, LangLine(7190, "leave the read-back out (compatible mode only; --fast "
                                                           "always reads back)")),
        Flag({QStringLiteral("advance-dates")},
             LangLine(7191, "move a first periodic date that is not in the future to the next time its interval "
                            "gives (without it such a date stops the Send, naming the field)")),
        Flag({QStringLiteral("changes")},
             LangLine(7294, "write only the messages and phone-book entries the module holds otherwise than a full "
                            "Send leaves them, then list the module again to check it (\"The module already holds "
                            "this configuration\" when nothing differs)")),
        Value({QStringLiteral("reference")}, QStringLiteral("FILE"), ValueKind::File,
              LangLine(7295, "with --changes: the configuration the edit started from (as loaded); a module that "
                             "holds anything else fails before writing, naming the fields")),
        Flag({QStringLiteral("accept-changes")},
             LangLine(7192, "send values the module cuts (labels longer than its phone book keeps) as it keeps "
                            "them (without it they are listed on stderr and stop the Send)")),
    });
    c.notes = {LangLine(7193, "Nothing is sent when the file holds a value the module cannot store, a first "
                              "periodic date that is not in the future (see --advance-dates) or a value the module "
                              "would cut (see --accept-changes). A summary line goes to stderr.")};
    c.examples = {QStringLiteral("kiro-cli send --model kiro-i --port /dev/ttyUSB0 -i shop.json"),
                  QStringLiteral("kiro-cli send --model=kiro-a --port=/dev/ttyUSB1 --fast -i - --assign-conditions yes"),
                  QStringLiteral("kiro-cli send --model kiro-g --port /dev/ttyUSB0 --changes -i edited.json "
                                 "--reference loaded.json")};
    c.exitCodes = InterruptibleExitCodes(LangLine(7194, "the configuration was written"));
    c.exitCodes[1].meaning = LangLine(7292, "the file, the module or the port failed, or a question stopped the Send "
                                            "(one line naming the step and how far it got; with --changes what the "
                                            "module now holds), or with --changes --reference the module holds "
                                            "another configuration (the fields listed); after 130 or 143 the "
                                            "module may hold part of the configuration: send it again");
    c.run = runSend;
    return c;
}

} // namespace kiro::cli
