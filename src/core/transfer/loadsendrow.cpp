#include "core/transfer/loadsendrow.h"

#include "core/app/lang.h"
#include "core/app/settings.h"

#include <mutex>

namespace kiro {

namespace {

constexpr int TextLocked = 601;   // texts: 601 612
constexpr int TextUnlockFirst = 612;

std::mutex dataMutex;
TDatiModulo lastData;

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

TDatiModulo LastTransferModuleData()
{
    std::lock_guard lock(dataMutex);
    return lastData;
}

void SetLastTransferModuleData(const TDatiModulo &data)
{
    std::lock_guard lock(dataMutex);
    lastData = data;
}

void ApplyOutcome(LoadSendResult &r, const TransferOutcome &o)
{
    r.ok = o.ok;
    r.status = o.status;
    r.errorText = o.errorText;
    r.errorMessage = o.errorText ? LangText(o.errorText) : QString();
    if (o.errorText == TextLocked)   // texts: 601 612
        r.errorMessage = LangText(TextLocked) + QStringLiteral("!\r") + LangText(TextUnlockFirst);
    r.step = o.step;
    r.detail = o.detail;
    if (!o.progress.isEmpty())
        r.detail += (r.detail.isEmpty() ? QString() : QStringLiteral("; ")) + o.progress;
    r.warnings = o.warnings;
    r.differences = o.differences;
    r.verified = o.verified;
    r.recordsDone = o.recordsDone;
    r.recordsTotal = o.recordsTotal;
    r.phoneEntries = o.phoneEntries;
    r.phonebookLabel = o.phonebookLabel;
}

LoadSendResult StartRowResult(const LoadSendRequest &request)
{
    LoadSendResult r;
    r.firmware = request.customer.Rel_firmware.text();
    r.image = request.image;
    r.conditionCount = request.conditionCount;
    r.skipped = Flags.DeviceBusy.load();
    return r;
}

LoadSendResult LoadWithController(DeviceSession &session, const LoadSendRequest &request, ControllerSequence read)
{
    LoadSendResult r = StartRowResult(request);
    if (r.skipped)
        return r;
    AtChannel &ch = session.channel();
    ch.setDeviceType(request.tipoCentrale);
    ch.setFastMode(request.options.fast);
    Tag_GlobalBuffer copy = request.image;
    TDatiModulo data;
    const TransferOutcome o = read(session, copy, data, request.options);
    SetLastTransferModuleData(data);
    ApplyOutcome(r, o);
    if (o.ok) {
        r.image = copy;
        r.conditionCount = CountConditions(copy);
    }
    return r;
}

void RefuseFieldProblem(LoadSendResult &r, const QString &problem)
{
    r.ok = false;
    r.status = LinkStatus::Unexpected;
    r.step = QStringLiteral("checking the configuration");
    r.detail = QStringLiteral("image.%1; nothing was sent").arg(problem);
    r.errorMessage = QStringLiteral("The configuration cannot be sent: image.%1").arg(problem);
}

void FinishSendWithController(DeviceSession &session, const LoadSendRequest &request, LoadSendResult &r,
                              Tag_GlobalBuffer &image, ControllerSequence write)
{
    AtChannel &ch = session.channel();
    ch.setDeviceType(request.tipoCentrale);
    ch.setFastMode(request.options.fast);
    TDatiModulo data;
    const TransferOutcome o = write(session, image, data, request.options);
    SetLastTransferModuleData(data);
    ApplyOutcome(r, o);
    r.image = image;
    r.imageChanged = !(image == request.image);
}

} // namespace kiro
