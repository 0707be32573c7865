#include "core/transfer/loadsend.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/identify.h"
#include "core/link/pin.h"
#include "core/model/configdiff.h"
#include "core/model/fields.h"
#include "core/model/outputconditions.h"
#include "core/transfer/kiroa_records.h"
#include "core/transfer/kiroa_transfer.h"
#include "core/transfer/kirog_transfer.h"
#include "core/transfer/kiroi_transfer.h"
#include "core/transfer/sendchanges.h"

#include <QElapsedTimer>

#include <functional>
#include <vector>

namespace kiro {

// Rows of other models are declared here (their sequences live in their own files).

namespace {

constexpr int TextSendFailed = 53;
constexpr int TextLoadFailed = 54;
constexpr int TextFirmwareMismatch = 146;
constexpr int MonitorPauseSeconds = 10;

LoadSendResult &fail(LoadSendResult &r, int text, const QString &step, const QString &detail,
                     LinkStatus status = LinkStatus::Unexpected)
{
    r.ok = false;
    r.errorText = text;
    r.errorMessage = text ? LangText(text) : QString();
    r.step = step;
    r.detail = detail;
    r.status = status;
    return r;
}

// The firmware probe of both commands: false (with the result filled) when
// the command stops.
bool probe(AtChannel &ch, LoadSendResult &r, int noAnswerText)
{
    QString firmware = r.firmware;
    r.probeResult = ProbeFirmware(ch, firmware);
    r.firmware = firmware;
    switch (r.probeResult) {
    case 0:
        return true;
    case 1:
        fail(r, TextFirmwareMismatch, LangLine(6104, "checking the firmware release"),
             KiroAFamilyOf(r.firmware) == KiroAFamily::None
                 ? LangLine(6105, "release %1 is not a KIRO-A release (1.00 to 1.19)").arg(r.firmware)
                 : LangLine(6106, "the module has release %1; run the command again to use it").arg(r.firmware));
        return false;
    default:
        fail(r, noAnswerText, LangLine(6107, "checking the firmware release (message 1)"),
             ch.statusText().isEmpty() ? LangLine(6108, "no identification from the module") : ch.statusText(),
             ch.status() == LinkStatus::Ok ? LinkStatus::Silent : ch.status());
        if (ControllerFramesIn(ch.heard())) {
            // The "=" of the first command reached a controller, which
            // answered it with its status frame (a KIRO-A line has none);
            // the digit after it was not sent.
            r.errorMessage = LangLine(6109, "This module is a KIRO-I or a KIRO-G, not a KIRO-A");
        }
        return false;
    }
}

// The opening of a KIRO-A command once the line is its own: the channel
// set to the request, the firmware probe, and the LCD monitor's word that a
// module answers. False (r filled, text failText) when the command stops.
bool kiroAModuleAnswers(DeviceSession &session, const LoadSendRequest &request, LoadSendResult &r, int failText)
{
    AtChannel &ch = session.channel();
    ch.setDeviceType(ModelOf(request.tipoCentrale).code);
    ch.setFastMode(request.options.fast);
    if (!probe(ch, r, failText))
        return false;
    if (!Flags.ModuleOnline.load()) {
        fail(r, failText, LangLine(6111, "checking that the module is online"),
             LangLine(6112, "the LCD monitor has not seen the module"), LinkStatus::Silent);
        return false;
    }
    return true;
}

// The counts of a KIRO-A sequence into the result; a line that was not
// ready means the module is gone for the LCD panel too.
void takeCounts(LoadSendResult &r, const TransferOutcome &o)
{
    r.recordsDone = o.recordsDone;
    r.recordsTotal = o.recordsTotal;
    r.phoneEntries = o.phoneEntries;
    r.notWritten = o.notWritten;
    if (!o.ok && o.lineNotReady)
        Flags.ModuleOnline = false;
}

} // namespace

// ---- dispatch ---------------------------------------------------------------

namespace {

// The sequences of each model, in the order of Model (models.h), and the
// box text of a Load that failed.
struct Sequences {
    LoadSendFn load;
    LoadSendFn send;
    int loadFailedText;
};
constexpr Sequences SequencesOfModel[] = {
    {LoadKiroA, SendKiroA, TextLoadFailed},         // KIRO-A
    {LoadKiroI, SendKiroI, TextModuleLoadFailed},   // KIRO-I
    {LoadKiroG, SendKiroG, TextModuleLoadFailed},   // KIRO-G
};
static_assert(std::size(SequencesOfModel) == size_t(ModelCount), "one pair of sequences per model");

const std::vector<LoadSendRow> &dispatchTable()
{
    static const std::vector<LoadSendRow> rows = [] {
        std::vector<LoadSendRow> r;
        for (const ModelInfo &m : AllModels()) {
            const Sequences &s = SequencesOfModel[size_t(m.model)];
            r.push_back({m.code, m.name, s.load, s.send, s.loadFailedText});
        }
        return r;
    }();
    return rows;
}

} // namespace

const LoadSendRow &LoadSendRowOf(int tipoCentrale)
{
    // The KIRO-A row for a code that is no model.
    return dispatchTable()[size_t(ModelOf(tipoCentrale).model)];
}

namespace {

// A row that failed on an error answer of the modem (not a silence, a
// cancel, a refusal of the configuration or a read-back difference): the
// SIM may be waiting for its PIN.
bool failedOnModemError(const LoadSendResult &r, DeviceSession &session)
{
    return !r.ok && !r.skipped && !r.stoppedByAnswer && !session.cancelled() && r.status == LinkStatus::Unexpected
           && r.differences.isEmpty() && r.detail.contains(QLatin1String("ERROR"));
}

enum class SimPinOutcome { NotAsked, Unlocked, Locked };

// A session of its own after the failed one: "AT+CPIN?" (in pass-through on
// a model with a controller); a SIM that waits for its PIN gets it
// (EnterPinOnModemLine). Locked: *why says what stopped it.
SimPinOutcome unlockSimAfterFailure(DeviceSession &session, int tipoCentrale, QString *why)
{
    const ModelInfo &model = ModelOf(tipoCentrale);
    AtChannel &ch = session.channel();
    ch.clearStatus();
    if (!ch.EnsurePortOpen())
        return SimPinOutcome::NotAsked;
    SimPinOutcome outcome = SimPinOutcome::NotAsked;
    if (!model.controller || ch.EnterPassThrough(false)) {
        switch (QuerySimPinState(ch)) {
        case SimPinState::PinWanted:
            if (EnterPinOnModemLine(ch, PinDialogOf(model)) == UnlockOutcome::Ok) {
                outcome = SimPinOutcome::Unlocked;
            } else {
                outcome = SimPinOutcome::Locked;
                *why = LangLine(6113, "the SIM asks for its PIN: %1").arg(TransferReason(ch, LangLine(6114, "not given")));
            }
            break;
        case SimPinState::PukWanted:
            outcome = SimPinOutcome::Locked;
            *why = LangLine(6115, "the SIM asks for its PUK (too many wrong PINs): unblock it in a phone first");
            break;
        default:
            break;
        }
    }
    EndModuleSession(ch);
    ch.clearStatus();
    return outcome;
}

// Runs a row; when it failed because the SIM waits for its PIN, gives the
// PIN and runs the row once more. A normal session sends nothing more.
LoadSendResult withSimPin(DeviceSession &session, int tipoCentrale, const std::function<LoadSendResult()> &row)
{
    LoadSendResult r = row();
    if (!failedOnModemError(r, session))
        return r;
    QString why;
    switch (unlockSimAfterFailure(session, tipoCentrale, &why)) {
    case SimPinOutcome::NotAsked:
        return r;
    case SimPinOutcome::Locked:
        r.detail = why + QStringLiteral(" (%1: %2)").arg(r.step, r.detail);
        r.step = LangLine(6116, "unlocking the SIM");
        return r;
    case SimPinOutcome::Unlocked:
        break;
    }
    LoadSendResult again = row();
    again.pinEntered = true;
    return again;
}

// What every Load proves before its image is taken: no value read breaks
// its field's rule, and with readTwice a second read gives the same image
// (the first-report times the controller's counters give are left out:
// they move with the clock). r becomes the failure otherwise.
void checkWhatWasRead(DeviceSession &session, const LoadSendRequest &request, const LoadSendRow &row,
                      LoadSendUi &ui, LoadSendResult &r)
{
    auto refuse = [&](const QString &step, const QString &detail) {
        r.ok = false;
        r.status = LinkStatus::Unexpected;
        r.errorText = row.loadFailedText;
        r.errorMessage = LangText(row.loadFailedText);
        r.step = step;
        r.detail = detail + LangLine(6117, "; nothing was loaded");
    };
    if (const std::optional<QString> problem = LoadedFieldProblem(request.image, r.image, request.tipoCentrale)) {
        refuse(LangLine(6118, "checking what was read"),
               *problem + LangLine(6119, " (a byte lost or changed on the line? load again)"));
        return;
    }
    if (!request.options.readTwice)
        return;
    session.setStep(StepReadBack);
    const LoadSendResult second = row.load(session, request, ui);
    if (!second.ok) {
        const bool firmwareMoved = second.firmware != r.firmware;
        r = second;
        r.step = LangLine(6120, "reading the module a second time: %1").arg(second.step);
        if (firmwareMoved)
            r.detail += LangLine(6121, " (the firmware release read the first time was %1)").arg(r.firmware);
        return;
    }
    Tag_Cliente customer;
    customer.TipoCentrale = quint8(request.tipoCentrale);
    for (const FieldDifference &d : DiffConfigurations(customer, r.image, customer, second.image)) {
        const FieldInfo *field = FindField(d.path, request.tipoCentrale);
        if (field && field->kind == FieldKind::DateTime)
            continue;
        refuse(LangLine(6122, "reading the module a second time"),
               LangLine(6624, "the two reads differ: %1 read as %2, then as %3 (a line that loses or "
                              "changes bytes)")
                   .arg(d.path, d.a, d.b));
        return;
    }
    r.readTwice = true;
}

} // namespace

LoadSendResult LoadModule(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &ui)
{
    QElapsedTimer clock;
    clock.start();
    const LoadSendRow &row = LoadSendRowOf(request.tipoCentrale);
    LoadSendResult r = withSimPin(session, request.tipoCentrale, [&] { return row.load(session, request, ui); });
    if (r.ok)
        checkWhatWasRead(session, request, row, ui, r);
    if (r.ok) {
        session.completeProgress();
        r.phoneEntries = PhoneNumbersOf(r.image, request.tipoCentrale);
    }
    r.elapsedMs = clock.elapsed();
    return r;
}

LoadSendResult SendModule(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &ui)
{
    QElapsedTimer clock;
    clock.start();
    const LoadSendRow &row = LoadSendRowOf(request.tipoCentrale);
    LoadSendResult r = withSimPin(session, request.tipoCentrale, [&] { return row.send(session, request, ui); });
    if (r.ok) {
        session.completeProgress();
        r.phoneEntries = PhoneNumbersOf(r.image, request.tipoCentrale);
    }
    // A modem that keeps shorter labels than the caller assumed cut more
    // than was listed before the Send: named, not failed.
    r.labelsCut = LabelsCutFurther(request.image, request.tipoCentrale, request.assumed, r.phonebookLabel);
    r.send = true;
    r.changesOnly = request.changesOnly;
    r.elapsedMs = clock.elapsed();
    return r;
}

// ---- KIRO-A -------------------------------------------------------------------

bool AskOutputConditionsKiroA(Tag_GlobalBuffer &image, const QString &firmware, int *count, LoadSendUi &ui,
                              bool *changed, QString *question)
{
    const QString crlf = QStringLiteral("\r\n");
    for (int i = 0; i <= 6; ++i) {
        const int c = i + FirstOutputCondition;
        if (ConditionAssigned(image, c))
            continue;
        if (HasReservedOutput(image, firmware)) {
            const QString text = LangText(147) + crlf + LangText(149 + i);
            if (ui.ask(text, true) != LoadSendAnswer::Yes) {
                if (question)
                    *question = text;
                return false;
            }
        } else {
            const QString text = LangText(147) + crlf + LangText(148) + crlf + LangText(149 + i);
            if (ui.ask(text, false) != LoadSendAnswer::Yes) {
                if (question)
                    *question = text;
                return false;
            }
            if (AssignConditionToDefaultOutput(image, c, count) && changed)
                *changed = true;
        }
    }
    return true;
}

LoadSendResult LoadKiroA(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &)
{
    LoadSendResult r = StartRowResult(request);
    if (r.skipped)
        return r;
    ScopedPortPause pause(request.monitor, MonitorPauseSeconds);
    if (const int maximum = KiroALoadGaugeMaximum(KiroAFamilyOf(r.firmware)))
        session.setProgressMaximum(maximum);
    if (!kiroAModuleAnswers(session, request, r, TextLoadFailed))
        return r;

    const KiroAFamily family = KiroAFamilyOf(r.firmware);
    Tag_GlobalBuffer copy = request.image;
    int count = request.conditionCount;
    // A Load that reads the whole module twice compares the phone books itself.
    const TransferOutcome o = ReadConfigKiroA(session, family, copy, &count, !request.options.readTwice);
    takeCounts(r, o);
    if (!o.ok) {
        if (o.status == LinkStatus::Cancelled)
            return fail(r, 0, o.step, LangLine(6009, "cancelled"), LinkStatus::Cancelled);
        QString detail = o.detail;
        if (!o.lineNotReady)
            detail += LangLine(6124, " (nothing was loaded)");
        return fail(r, TextLoadFailed, o.step, detail, o.status);
    }
    Flags.ModuleOnline = true;
    r.ok = true;
    CanonicalLoadedImage(copy, request.tipoCentrale);
    r.image = copy;
    r.conditionCount = count;
    r.warnings = o.warnings;
    return r;
}

LoadSendResult SendKiroA(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &ui)
{
    LoadSendResult r = StartRowResult(request);
    if (r.skipped)
        return r;
    // Nothing goes to the module before the image is known to be sendable.
    KiroAFamily family = KiroAFamilyOf(r.firmware);
    if (family != KiroAFamily::None && RefuseFieldProblem(r, CheckFieldsKiroA(request.image, family)))
        return r;

    ScopedPortPause pause(request.monitor, MonitorPauseSeconds);
    if (const int maximum = KiroASendGaugeMaximum(family))
        session.setProgressMaximum(maximum);
    if (!kiroAModuleAnswers(session, request, r, TextSendFailed))
        return r;
    family = KiroAFamilyOf(r.firmware);
    if (RefuseFieldProblem(r, CheckFieldsKiroA(request.image, family)))
        return r;

    Tag_GlobalBuffer image = request.image;
    int count = request.conditionCount;
    bool changed = false;
    QString question;
    const bool goOn = AskOutputConditionsKiroA(image, r.firmware, &count, ui, &changed, &question);
    r.image = image;
    r.conditionCount = count;
    r.imageChanged = changed;
    if (!goOn) {
        r.ok = false;
        r.stoppedByAnswer = true;
        r.status = LinkStatus::Cancelled;
        r.errorMessage = question;
        r.step = LangLine(6125, "asking about the output conditions");
        r.detail = LangLine(6126, "the answer was not Yes; nothing was written");
        return r;
    }

    if (request.changesOnly) {
        const TransferOutcome o = WriteChangesKiroA(session, family, image, request, ui);
        takeCounts(r, o);
        r.alreadyHeld = o.alreadyHeld;
        r.moduleChanged = o.moduleChanged;
        r.differences = o.differences;
        if (!o.ok) {
            QString detail = o.detail;
            if (!o.progress.isEmpty())
                detail += QStringLiteral("; ") + o.progress;
            const int text = o.status == LinkStatus::Cancelled ? 0
                             : o.differences.isEmpty()         ? TextSendFailed
                                                               : TextNotAsSent;
            return fail(r, text, o.step, detail, o.status);
        }
        r.verified = o.verified;
        r.ok = true;
        return r;
    }
    const TransferOutcome o = WriteConfigKiroA(session, family, image);
    takeCounts(r, o);
    if (!o.ok) {
        QString detail = o.detail;
        if (!o.progress.isEmpty())
            detail += QStringLiteral("; ") + o.progress;
        return fail(r, o.status == LinkStatus::Cancelled ? 0 : TextSendFailed, o.step, detail, o.status);
    }
    if (request.options.verifies()) {
        const TransferOutcome v = VerifyConfigKiroA(session, family, image);
        if (!v.ok) {
            r.differences = v.differences;
            if (v.differences.isEmpty())
                return fail(r, v.status == LinkStatus::Cancelled ? 0 : TextSendFailed, v.step,
                            v.detail + LangLine(6127, "; everything was written but could not be read back"),
                            v.status);
            return fail(r, TextNotAsSent, v.step, v.detail, LinkStatus::Unexpected);
        }
        r.verified = true;
    }
    r.ok = true;
    return r;
}

} // namespace kiro
