#include "core/pages/kirog.h"

#include "core/app/settings.h"
#include "core/pages/sms.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

namespace kiro {

quint32 NormaliseInterval(quint32 minutes)
{
    quint32 total = minutes - minutes % KiroGIntervalStep;
    if (minutes % KiroGIntervalStep >= 3)
        total += KiroGIntervalStep;
    return std::max<quint32>(total, KiroGIntervalMin);
}

Interval NormaliseInterval(const QString &days, const QString &hours, const QString &minutes)
{
    return SplitInterval(NormaliseInterval(JoinInterval(days, hours, minutes)));
}

bool IntervalValid(quint32 minutes)
{
    return minutes >= quint32(KiroGIntervalMin) && minutes % KiroGIntervalStep == 0;
}

namespace {
// Wall-clock readings are counted on a zone without changes.
QDateTime wallClock(qint32 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}
} // namespace

qint32 FirstReportSeconds(QDate date, QTime time)
{
    const QTime t(time.hour(), time.minute());
    return qint32(QDateTime(date, t, QTimeZone::utc()).toSecsSinceEpoch());
}

QDate FirstReportDate(qint32 seconds)
{
    return wallClock(seconds).date();
}

QTime FirstReportTime(qint32 seconds)
{
    const QTime t = wallClock(seconds).time();
    return QTime(t.hour(), t.minute());
}

bool KiroGOptionAvailable(int row, int option)
{
    return row >= 0 && row < KiroIOptionRows && (option == 1 || (option == 2 && row != 0));
}

bool KiroGOptionSet(const Tag_GlobalBuffer &image, int row)
{
    return RowOptionSet(image, ModelOf(Model::KiroG).code, row);
}

bool ToggleKiroGOption(Tag_GlobalBuffer &image, int row, int option)
{
    if (!KiroGOptionAvailable(row, option))
        return false;
    Tag_Ingresso &in = image.Ingressi[size_t(row)];
    if (option == 1) {
        const bool hadB = in.ServKIRO_I_2;
        in.ServKIRO_I_1 = !in.ServKIRO_I_1;
        if (hadB && row <= 1)
            in.ServKIRO_I_2 = false;
    } else {
        in.ServKIRO_I_2 = !in.ServKIRO_I_2;
        if (in.ServKIRO_I_2 && row == 1)
            in.ServKIRO_I_1 = true;
    }
    in.MaskSms = 0;
    in.SMSAttiv.clear();
    in.SMSRipr.clear();
    image.ComDig.Eventi[size_t(2 * row)].Invia = 0;
    image.ComDig.Eventi[size_t(2 * row + 1)].Invia = 0;
    return true;
}

bool ToggleKiroGPolarity(Tag_GlobalBuffer &image, int row)
{
    if (row < 0 || row > 3 || (row == 0 && image.Ingressi[0].ServKIRO_I_2))
        return false;
    quint8 &p = image.Ingressi[size_t(row)].Polarita;
    p = p ? 0 : 1;
    return true;
}

bool ToggleKiroGRecipient(Tag_GlobalBuffer &image, int row, int bit)
{
    return ToggleRecipient(image, ModelOf(Model::KiroG).code, row, bit);
}

bool KiroGPeriodicGroupEnabled(const Tag_GlobalBuffer &image)
{
    return !image.Ingressi[KiroGPeriodicRow].SMSAttiv.isEmpty();
}

bool KiroGPeriodicFirstDateEnabled(const Tag_GlobalBuffer &image)
{
    return KiroGPeriodicGroupEnabled(image) && !image.Ingressi[1].ServKIRO_I_1;
}

QString StoredKiroGInputText(const QString &typed)
{
    QString t = typed;
    t.remove(QLatin1Char('!')).remove(QLatin1Char(';')).remove(QChar(26));
    return StoredInputText(t);
}

bool BalanceCodeCharAllowed(QChar ch)
{
    return (ch.isDigit() && ch.unicode() < 128) || ch == QLatin1Char('#') || ch == QLatin1Char('*');
}

QString StoredBalanceCode(const QString &typed)
{
    const QString t = typed.trimmed().left(BalanceCodeLength);
    return QString(BalanceCodeLength - t.size(), QLatin1Char(' ')) + t;
}

QChar KiroGEventCodeKey(EventColumn column, QChar ch)
{
    const QChar up = ch.toUpper();
    const char16_t c = up.unicode();
    const bool hex = (c >= u'1' && c <= u'9') || (c >= u'A' && c <= u'F');
    if (hex || (c == u'0' && column == EventColumn::Account))
        return up;
    return {};
}

QList<int> KiroGPairedEvents(int event, EventColumn column)
{
    if (event < 0 || event >= KiroGEvents)
        return {};
    if (event < 8)
        return {event ^ 1};
    if (column == EventColumn::Account) {
        QList<int> others;
        for (int e = 8; e < KiroGEvents; ++e) {
            if (e != event)
                others << e;
        }
        return others;
    }
    if (event < KiroGPeriodicTestEvent)
        return {event ^ 1};
    return {};
}

bool ToggleKiroGSend(Tag_GlobalBuffer &image, int event)
{
    return ToggleEventSend(image, ModelOf(Model::KiroG).code, event);
}

bool KiroGPeriodicTestEnabled(const Tag_GlobalBuffer &image)
{
    return image.ComDig.Eventi[KiroGPeriodicTestEvent].Invia == 1;
}

bool KiroGReportsToNowhere(const Tag_GlobalBuffer &image)
{
    const Tag_ComDig &c = image.ComDig;
    const bool reports = std::any_of(c.Eventi.begin(), c.Eventi.end(), [](const Tag_Evento &e) { return e.Invia == 1; });
    return reports && !image.InviaSuGPRS && c.Numero1.isEmpty() && c.Numero2.isEmpty()
           && c.Numero3.isEmpty() && c.Numero4.isEmpty();
}

void WriteKiroGDefaultEventCodes(Tag_ComDig &comDig)
{
    static const char *const codes[KiroGEvents][2] = {
        {"1", "1A"}, {"1", "1A"}, {"1", "2A"}, {"1", "2A"}, {"1", "3A"}, {"1", "3A"},
        {"1", "5A"}, {"1", "5A"}, {"3", "51"}, {"3", "51"}, {"3", "37"}, {"3", "37"},
        {"3", "38"}, {"3", "38"}, {"6", "A3"}, {"5", "52"}, {"6", "24"}, {"3", "54"},
    };
    for (int e = 0; e < KiroGEvents; ++e) {
        comDig.Eventi[size_t(e)].CodiceEvento1 = codes[e][0];
        comDig.Eventi[size_t(e)].CodiceEvento2 = codes[e][1];
    }
}

void NormaliseKiroGSmsPage(Tag_GlobalBuffer &image)
{
    for (int r = 0; r < KiroGMessageRows; ++r) {
        Tag_Ingresso &in = image.Ingressi[size_t(r)];
        in.SMSAttiv.setText(StoredKiroGInputText(in.SMSAttiv.text()));
        in.SMSRipr.setText(StoredKiroGInputText(in.SMSRipr.text()));
    }
    Tag_Opzioni &o = image.Opzioni;
    o.StringaControllo.setText(StoredBalanceCode(o.StringaControllo.text()));
    o.SMSIntervallo = NormaliseInterval(o.SMSIntervallo);
    o.SMSDataOraPrimo = FirstReportSeconds(FirstReportDate(o.SMSDataOraPrimo), FirstReportTime(o.SMSDataOraPrimo));
}

void NormaliseKiroGCommunicatorPage(Tag_GlobalBuffer &image)
{
    Tag_ComDig &c = image.ComDig;
    for (int e = 0; e < 8; e += 2) {
        Tag_Evento &restore = c.Eventi[size_t(e + 1)];
        const Tag_Evento &act = c.Eventi[size_t(e)];
        restore.CodiceUtente = act.CodiceUtente;
        restore.CodiceEvento1 = act.CodiceEvento1;
        restore.CodiceEvento2 = act.CodiceEvento2;
    }
    for (int e = 0; e < KiroGEvents; ++e) {
        Tag_Evento &ev = c.Eventi[size_t(e)];
        if (e > 8)
            ev.CodiceUtente = c.Eventi[8].CodiceUtente;
        ev.CodiceUtente.setText(StoredAccountCode(ev.CodiceUtente.text()));
    }
    c.SegIntervallo = NormaliseInterval(c.SegIntervallo);
    Tag_Opzioni &o = image.Opzioni;
    o.SegDataOraPrimo = FirstReportSeconds(FirstReportDate(o.SegDataOraPrimo), FirstReportTime(o.SegDataOraPrimo));
}

} // namespace kiro
