#include "core/transfer/loadsendrow.h"

#include "core/app/lang.h"
#include "core/link/modemerrors.h"
#include "core/app/settings.h"
#include "core/model/fields.h"
#include "core/model/models.h"
#include "core/transfer/kiroi_records.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kiro {

namespace {

constexpr int TextLocked = 601;   // texts: 601 612
constexpr int TextUnlockFirst = 612;
// The label length of a MOTOROLA phone book until its modem says otherwise.
constexpr int MotorolaDefaultLabel = 16;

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
    QString line = parts.join(QStringLiteral(" - "));
    // A numbered modem error is said in words too ("+CMS ERROR: 321 means: ...").
    const QString words = ModemErrorsInWords(line);
    if (!words.isEmpty())
        line += QStringLiteral(" (") + words + QLatin1Char(')');
    return line;
}

namespace {

QString shownMoment(TDateTime t);

QString countsText(const LoadSendResult &r)
{
    const QString done = r.recordsDone == r.recordsTotal
                             ? RecordCountText(r.recordsDone)
                             : LangLine(6610, "%1 of %2").arg(r.recordsDone).arg(RecordCountText(r.recordsTotal));
    return LangLine(6602, "%1 and %2").arg(done, PhoneEntryCountText(r.phoneEntries));
}

} // namespace

int PhoneNumbersOf(const Tag_GlobalBuffer &image, int tipoCentrale)
{
    const ModelInfo &model = ModelOf(tipoCentrale);
    int count = 0;
    const int entries = std::min(model.phoneEntries, int(image.Numeri.size()));
    for (int i = 0; i < entries; ++i)
        count += TrimBlanksBytes(image.Numeri[size_t(i)].Numero.view()).isEmpty() ? 0 : 1;
    if (model.hasPage(ModelPage::Communicator)) {
        for (const FixedText<20> *centre : {&image.ComDig.Numero1, &image.ComDig.Numero2, &image.ComDig.Numero3,
                                            &image.ComDig.Numero4})
            count += TrimBlanksBytes(centre->view()).isEmpty() ? 0 : 1;
    }
    return count;
}

// texts: 5711 5712 5713 5714
QString RecordCountText(int count)
{
    return LangText(count == 1 ? 5711 : 5712).arg(count);
}

QString PhoneEntryCountText(int count)
{
    return LangText(count == 1 ? 5713 : 5714).arg(count);
}

QString LoadSendResult::summary() const
{
    const QString command = send ? LangLine(6605, "Send") : LangLine(6606, "Load");
    QString took;
    if (elapsedMs >= 0) {
        const qint64 s = (elapsedMs + 500) / 1000;
        took = QStringLiteral(", %1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    }
    if (skipped)
        return LangLine(6129, "%1 not started: another transfer is running; nothing was done").arg(command);
    if (ok) {
        if (!send) {
            QString line = LangLine(6611, "Load complete: %1 read%2%3")
                               .arg(countsText(*this), readTwice ? LangLine(6612, " twice, both reads alike") : QString(),
                                    took);
            if (!warnings.isEmpty())
                line += LangCount(6604, warnings.size(), "; %1 warning|; %1 warnings");
            return line;
        }
        if (alreadyHeld)
            return LangLine(6641, "The module already holds this configuration: nothing was written%1").arg(took);
        QString line = changesOnly
                           ? LangLine(6642, "Send of the changes complete: %1 written%2%3")
                                 .arg(LangCount(6643, recordsDone, "%1 message|%1 messages") + LangLine(6644, " and ")
                                          + LangCount(6645, phoneEntries, "%1 phone-book entry|%1 phone-book entries"),
                                      verified ? LangLine(6132, " and checked") : QString(), took)
                           : LangLine(6131, "Send complete: %1 written%2%3")
                                 .arg(countsText(*this),
                                      verified ? LangLine(6132, " and checked") : LangLine(6133, ", not read back"), took);
        for (const DateAdvance &a : advanced)
            line += LangLine(6134, "; %1 moved to %2").arg(a.field, shownMoment(a.to));
        if (!labelsCut.empty())
            line += LangLine(6613, "; %1 phone-book label(s) cut to %2 characters, the modem's label length")
                        .arg(labelsCut.size())
                        .arg(phonebookLabel);
        return line;
    }
    if (stoppedByAnswer) {
        QString question = errorMessage;
        question.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        return LangLine(6135, "Send stopped before writing: %1; nothing was written").arg(question);
    }
    // A failure line that is already text 53 or 54 ("Send failed: the
    // module does not answer.") is not named twice.
    const QString own = LangText(send ? 53 : 54);
    const QString ownHead = own.left(own.indexOf(QLatin1Char(':')));
    QString line = status == LinkStatus::Cancelled
                       ? (step.isEmpty() ? LangLine(6607, "%1 cancelled").arg(command)
                                         : LangLine(6608, "%1 cancelled while %2").arg(command, step))
                       : !ownHead.isEmpty() && failureLine().startsWith(ownHead)   // texts: 53 54
                           ? failureLine()
                           : LangLine(6609, "%1 failed: %2").arg(command, failureLine());
    if (beforeLine)
        return line;
    line += LangLine(6136, "; the module was freed");
    if (!send)
        return line + LangLine(6137, "; nothing was loaded, the configuration is unchanged");
    if (changesOnly)
        return line;   // the detail says what the module holds now
    if (recordsDone > 0 || phoneEntries > 0)
        return line + LangLine(6138, "; already written: %1").arg(countsText(*this));
    if (!line.contains(LangLine(6087, "nothing was written")))
        line += LangLine(6139, "; nothing was written");
    return line;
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
    r.notWritten = o.notWritten;
    r.verified = o.verified;
    r.recordsDone = o.recordsDone;
    r.recordsTotal = o.recordsTotal;
    r.phoneEntries = o.phoneEntries;
    r.phonebookLabel = o.phonebookLabel;
}

namespace {

// Seconds (since 1899-12-30) of the date of `date` at the hour and minute of `time`.
qint64 minuteOf(TDateTime date, TDateTime time)
{
    const qint64 inDay = qint64(std::floor((time - std::floor(time)) * 86400.0 + 1e-6)) % 86400;
    return qint64(std::floor(date)) * 86400 + inDay / 60 * 60;
}

void setDateAndTime(TDateTime &date, TDateTime &time, qint64 seconds)
{
    date = double(seconds) / 86400.0;
    time = date;
}

} // namespace

void CanonicalLoadedImage(Tag_GlobalBuffer &image, int tipoCentrale)
{
    Tag_Opzioni &o = image.Opzioni;
    Tag_ComDig &c = image.ComDig;
    const ModelInfo &model = ModelOf(tipoCentrale);
    if (model.model != Model::KiroA) {
        // The IP record carries the interval only: 0 is the check off. An
        // interval the image kept with the check off (no IP record read)
        // is not one the module holds.
        if (!o.ControlloCreditoAttivo)
            o.ControlloCredito = 0;
        o.ControlloCreditoAttivo = o.ControlloCredito != 0;
    }
    if (model.gprs) {
        if (!image.SuperAttiva)
            image.Super = 0;   // no S: item, nothing kept
        // The module holds Unix seconds; kept to the minute, the date fields follow them.
        const auto toMinute = [](qint32 unix) { return qint32(qint64(std::floor(double(unix) / 60.0)) * 60); };
        o.SMSDataOraPrimo = toMinute(o.SMSDataOraPrimo);
        o.SegDataOraPrimo = toMinute(o.SegDataOraPrimo);
        const auto fromUnix = [](qint32 unix) { return qint64(std::llround(UnixToDateTime(unix) * 86400.0)); };
        setDateAndTime(o.SMSDataPrimo, o.SMSOraPrimo, fromUnix(o.SMSDataOraPrimo));
        setDateAndTime(c.SegDataPrimo, c.SegOraPrimo, fromUnix(o.SegDataOraPrimo));
        return;
    }
    const qint64 sms = minuteOf(o.SMSDataPrimo, o.SMSOraPrimo);
    const qint64 test = minuteOf(c.SegDataPrimo, c.SegOraPrimo);
    setDateAndTime(o.SMSDataPrimo, o.SMSOraPrimo, sms);
    setDateAndTime(c.SegDataPrimo, c.SegOraPrimo, test);
    o.SMSDataOraPrimo = DateTimeToUnix(double(sms) / 86400.0);
    o.SegDataOraPrimo = DateTimeToUnix(double(test) / 86400.0);
}

namespace {

QString shownMoment(TDateTime t)
{
    const qint64 seconds = qint64(std::floor(t * 86400.0 + 1e-6));
    const QDate day = QDate(1899, 12, 30).addDays(seconds / 86400);
    const QTime time = QTime(0, 0).addSecs(int(seconds % 86400));
    return QLocale().toString(QDateTime(day, time), QLocale::ShortFormat);
}

} // namespace

QString DateAdvance::line() const
{
    return LangLine(6140, "%1 (%2): %3 is not in the future; the next time its interval gives is %4")
        .arg(field, page, shownMoment(from), shownMoment(to));
}

std::vector<DateAdvance> DatesToAdvance(const Tag_GlobalBuffer &image, int tipoCentrale, TDateTime now)
{
    std::vector<DateAdvance> out;
    if (ModelOf(tipoCentrale).model != Model::KiroI)
        return out;   // KIRO-G moves its dates as it sends; KIRO-A keeps none
    if (const auto next = NextFirstSmsKiroI(image, now)) {
        out.push_back({QStringLiteral("Opzioni.SMSDataPrimo"), LangLine(6141, "first periodic SMS, SMS and inputs page"),
                       double(minuteOf(image.Opzioni.SMSDataPrimo, image.Opzioni.SMSOraPrimo)) / 86400.0, *next});
    }
    return out;
}

void ApplyDateAdvances(Tag_GlobalBuffer &image, const std::vector<DateAdvance> &advances)
{
    for (const DateAdvance &a : advances) {
        if (a.field == QLatin1String("Opzioni.SMSDataPrimo")) {
            image.Opzioni.SMSDataPrimo = a.to;
            image.Opzioni.SMSOraPrimo = a.to;
            image.Opzioni.SMSDataOraPrimo = DateTimeToUnix(a.to);
        }
    }
}

QString SendChange::line() const
{
    return field + QStringLiteral(": ") + what;
}

std::vector<SendChange> ChangesBeforeSending(const Tag_GlobalBuffer &image, int tipoCentrale,
                                             const ModuleCapacities &module, TDateTime now)
{
    std::vector<SendChange> out;
    if (const FieldInfo *field = FindField(u"Numeri[].Descrizione", tipoCentrale)) {
        const FieldInfo label = WithModuleCapacities(*field, module);
        const int entries = PhoneEntriesInUse(tipoCentrale);
        for (int i = 0; i < entries && label.capacity > 0; ++i) {
            const Tag_Numero &n = image.Numeri[size_t(i)];
            if (TrimBlanksBytes(n.Numero.view()).isEmpty())
                continue;   // not written
            const QByteArray kept = PhonebookLabel(n.Descrizione.view(), label.capacity);
            if (kept == PhonebookLabel(n.Descrizione.view(), 20))
                continue;
            out.push_back({SendChange::Kind::Cut, QStringLiteral("Numeri[%1].Descrizione").arg(i),
                           LangLine(6142, "\"%1\" is cut to %2 characters: \"%3\"")
                               .arg(n.Descrizione.text())
                               .arg(label.capacity)
                               .arg(QString::fromLatin1(kept)),
                           i, n.Descrizione.text(), QString::fromLatin1(kept)});
        }
    }
    for (const DateAdvance &a : DatesToAdvance(image, tipoCentrale, now)) {
        out.push_back({SendChange::Kind::Move, a.field,
                       LangLine(6143, "moved from %1 to %2 (%3)").arg(shownMoment(a.from), shownMoment(a.to), a.page),
                       -1, QString(), QString()});
    }
    return out;
}

ModuleCapacities AssumedModuleCapacities(int tipoCentrale, const QString &costruttore)
{
    const ModelInfo &model = ModelOf(tipoCentrale);
    std::optional<ModemLayout> layout = ModemLayoutOf(costruttore);
    if (!layout && model.layouts.size() == 1)
        layout = model.layouts.front();   // the one modem the model is built with
    ModuleCapacities capacities;
    if (layout == ModemLayout::Motorola && model.knowsLayout(ModemLayout::Motorola))
        capacities.phonebookLabel = MotorolaDefaultLabel;
    return capacities;
}

std::vector<SendChange> LabelsCutFurther(const Tag_GlobalBuffer &image, int tipoCentrale,
                                         const ModuleCapacities &assumed, int told)
{
    std::vector<SendChange> cuts;
    if (told <= 0 || told >= assumed.phonebookLabel)
        return cuts;
    ModuleCapacities module = assumed;
    module.phonebookLabel = told;
    const std::vector<SendChange> before = ChangesBeforeSending(image, tipoCentrale, assumed, 0);
    for (const SendChange &c : ChangesBeforeSending(image, tipoCentrale, module, 0)) {
        if (c.kind != SendChange::Kind::Cut)
            continue;
        const bool listed = std::any_of(before.begin(), before.end(), [&c](const SendChange &b) {
            return b.kind == SendChange::Kind::Cut && b.field == c.field && b.what == c.what;
        });
        if (!listed)
            cuts.push_back(c);
    }
    return cuts;
}

QString OtherModelMessage(int found, int loading)
{
    return LangLine(6144, "This module is a %1, not a %2")
        .arg(QString::fromLatin1(ModelOf(found).name), QString::fromLatin1(ModelOf(loading).name));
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
    if (o.otherModel) {
        r.otherModel = o.otherModel;
        r.errorMessage = OtherModelMessage(o.otherModel, request.tipoCentrale);
    }
    if (o.ok) {
        CanonicalLoadedImage(copy, request.tipoCentrale);
        r.image = copy;
        r.conditionCount = CountConditions(copy);
    }
    return r;
}

void RefuseFieldProblem(LoadSendResult &r, const QString &problem)
{
    r.ok = false;
    r.beforeLine = true;
    r.status = LinkStatus::Unexpected;
    r.step = LangLine(6145, "checking the configuration");
    r.detail = LangLine(6146, "image.%1; nothing was sent").arg(problem);
    r.errorMessage = LangLine(6147, "The configuration cannot be sent: image.%1").arg(problem);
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
