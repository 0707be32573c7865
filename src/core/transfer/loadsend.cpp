#include "core/transfer/loadsend.h"

#include "core/app/lang.h"
#include "core/status/lcdmonitor.h"
#include "core/app/settings.h"
#include "core/link/identify.h"
#include "core/pages/outputs.h"
#include "core/transfer/kiroa_records.h"
#include "core/transfer/kiroa_transfer.h"
#include "core/transfer/kirog_transfer.h"
#include "core/transfer/kiroi_transfer.h"

#include <vector>

namespace kiro {

// Rows of other models are declared here (their sequences live in their own files).

namespace {

constexpr int TextSendFailed = 53;
constexpr int TextLoadFailed = 54;
constexpr int TextFirmwareMismatch = 146;
constexpr int TextNotAsSent = 4500;   // texts: 4500
constexpr int MonitorPauseSeconds = 10;

// Pauses the LCD monitor for the lifetime of the object.
class MonitorPause
{
public:
    explicit MonitorPause(LcdMonitor *monitor) : m_monitor(monitor)
    {
        if (m_monitor && m_monitor->isStarted())
            m_monitor->pause(MonitorPauseSeconds);
    }
    ~MonitorPause()
    {
        if (m_monitor && m_monitor->isStarted())
            m_monitor->resume();
    }
    MonitorPause(const MonitorPause &) = delete;
    MonitorPause &operator=(const MonitorPause &) = delete;

private:
    LcdMonitor *m_monitor;
};

LoadSendResult startResult(const LoadSendRequest &request)
{
    LoadSendResult r;
    r.firmware = request.customer.Rel_firmware.text();
    r.image = request.image;
    r.conditionCount = request.conditionCount;
    return r;
}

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
        fail(r, TextFirmwareMismatch, QStringLiteral("checking the firmware release"),
             KiroAFamilyOf(r.firmware) == KiroAFamily::None
                 ? QStringLiteral("release %1 is not a KIRO-A release (1.00 to 1.19)").arg(r.firmware)
                 : QStringLiteral("the module has release %1; run the command again to use it").arg(r.firmware));
        return false;
    default:
        fail(r, noAnswerText, QStringLiteral("checking the firmware release (message 1)"),
             ch.statusText().isEmpty() ? QStringLiteral("no identification from the module") : ch.statusText(),
             ch.status() == LinkStatus::Ok ? LinkStatus::Silent : ch.status());
        return false;
    }
}

} // namespace

QString LoadSendResult::failureLine() const
{
    QStringList parts;
    if (!errorMessage.isEmpty())
        parts << errorMessage;
    QString where = step;
    if (!detail.isEmpty())
        where += (where.isEmpty() ? QString() : QStringLiteral(": ")) + detail;
    if (!where.isEmpty())
        parts << where;
    return parts.join(QStringLiteral(" - "));
}

// ---- dispatch ---------------------------------------------------------------

namespace {

const std::vector<LoadSendRow> &dispatchTable()
{
    // One row per device type. KIRO-G (19) and KIRO-I (22) rows go here.
    static const std::vector<LoadSendRow> rows = {
        {DeviceKiroA, "KIRO-A", LoadKiroA, SendKiroA},
        {DeviceKiroG, "KIRO-G", LoadKiroG, SendKiroG},
        {DeviceKiroI, "KIRO-I", LoadKiroI, SendKiroI},
    };
    return rows;
}

} // namespace

const LoadSendRow &LoadSendRowOf(int tipoCentrale)
{
    const std::vector<LoadSendRow> &rows = dispatchTable();
    for (const LoadSendRow &row : rows) {
        if (row.tipoCentrale == tipoCentrale)
            return row;
    }
    return rows.front();   // KIRO-A, for any other value
}

LoadSendResult LoadModule(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &ui)
{
    return LoadSendRowOf(request.tipoCentrale).load(session, request, ui);
}

LoadSendResult SendModule(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &ui)
{
    return LoadSendRowOf(request.tipoCentrale).send(session, request, ui);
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
    LoadSendResult r = startResult(request);
    if (Flags.DeviceBusy.load()) {
        r.skipped = true;
        return r;
    }
    MonitorPause pause(request.monitor);
    AtChannel &ch = session.channel();
    ch.setDeviceType(DeviceKiroA);
    ch.setFastMode(request.options.fast);

    KiroAFamily family = KiroAFamilyOf(r.firmware);
    if (const int maximum = KiroALoadGaugeMaximum(family))
        session.setProgressMaximum(maximum);

    if (!probe(ch, r, TextLoadFailed))
        return r;
    if (!Flags.ModuleOnline.load())
        return fail(r, TextLoadFailed, QStringLiteral("checking that the module is online"),
                    QStringLiteral("the LCD monitor has not seen the module"), LinkStatus::Silent);

    family = KiroAFamilyOf(r.firmware);
    Tag_GlobalBuffer copy = request.image;
    int count = request.conditionCount;
    ch.setFastMode(request.options.fast);
    const KiroAOutcome o = request.options.fast ? ReadConfigKiroAFast(session, family, copy, &count)
                                                : ReadConfigKiroA(session, family, copy, &count);
    r.recordsDone = o.recordsDone;
    r.recordsTotal = o.recordsTotal;
    r.phoneEntries = o.phoneEntriesDone;
    if (!o.ok) {
        if (o.lineNotReady)
            Flags.ModuleOnline = false;
        if (o.status == LinkStatus::Cancelled)
            return fail(r, 0, o.step, QStringLiteral("cancelled"), LinkStatus::Cancelled);
        QString detail = o.detail;
        if (!o.lineNotReady)
            detail += QStringLiteral(" (nothing was loaded)");
        return fail(r, TextLoadFailed, o.step, detail, o.status);
    }
    Flags.ModuleOnline = true;
    r.ok = true;
    r.image = copy;
    r.conditionCount = count;
    r.warnings = o.warnings;
    return r;
}

LoadSendResult SendKiroA(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &ui)
{
    LoadSendResult r = startResult(request);
    if (Flags.DeviceBusy.load()) {
        r.skipped = true;
        return r;
    }
    // Nothing goes to the module before the image is known to be sendable.
    KiroAFamily family = KiroAFamilyOf(r.firmware);
    if (family != KiroAFamily::None) {
        if (const std::optional<FieldProblem> p = CheckFieldsKiroA(request.image, family)) {
            fail(r, 0, QStringLiteral("checking the configuration"),
                 QStringLiteral("image.%1; nothing was sent").arg(p->message()));
            r.errorMessage = QStringLiteral("The configuration cannot be sent: image.%1").arg(p->message());
            return r;
        }
    }

    MonitorPause pause(request.monitor);
    AtChannel &ch = session.channel();
    ch.setDeviceType(DeviceKiroA);
    ch.setFastMode(request.options.fast);
    if (const int maximum = KiroASendGaugeMaximum(family))
        session.setProgressMaximum(maximum);

    if (!probe(ch, r, TextSendFailed))
        return r;
    if (!Flags.ModuleOnline.load())
        return fail(r, TextSendFailed, QStringLiteral("checking that the module is online"),
                    QStringLiteral("the LCD monitor has not seen the module"), LinkStatus::Silent);
    family = KiroAFamilyOf(r.firmware);
    if (const std::optional<FieldProblem> p = CheckFieldsKiroA(request.image, family)) {
        fail(r, 0, QStringLiteral("checking the configuration"),
             QStringLiteral("image.%1; nothing was sent").arg(p->message()));
        r.errorMessage = QStringLiteral("The configuration cannot be sent: image.%1").arg(p->message());
        return r;
    }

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
        r.step = QStringLiteral("asking about the output conditions");
        r.detail = QStringLiteral("the answer was not Yes; nothing was written");
        return r;
    }

    ch.setFastMode(request.options.fast);
    const KiroAOutcome o = request.options.fast ? WriteConfigKiroAFast(session, family, image)
                                                : WriteConfigKiroA(session, family, image);
    r.recordsDone = o.recordsDone;
    r.recordsTotal = o.recordsTotal;
    r.phoneEntries = o.phoneEntriesDone;
    if (!o.ok) {
        if (o.lineNotReady)
            Flags.ModuleOnline = false;
        QString detail = o.detail;
        if (!o.progress.isEmpty())
            detail += QStringLiteral("; ") + o.progress;
        return fail(r, o.status == LinkStatus::Cancelled ? 0 : TextSendFailed, o.step, detail, o.status);
    }
    if (request.options.verifies()) {
        const KiroAOutcome v = VerifyConfigKiroA(session, family, image);
        if (!v.ok) {
            r.differences = v.differences;
            if (v.differences.isEmpty())
                return fail(r, v.status == LinkStatus::Cancelled ? 0 : TextSendFailed, v.step,
                            v.detail + QStringLiteral("; everything was written but could not be read back"),
                            v.status);
            return fail(r, TextNotAsSent, v.step, v.detail, LinkStatus::Unexpected);
        }
        r.verified = true;
    }
    r.ok = true;
    return r;
}

} // namespace kiro
