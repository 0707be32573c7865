#include "core/pages/communicator.h"

#include "core/app/lang.h"
#include "core/pages/common.h"
#include "core/pages/sms.h"

namespace kiro {

QList<int> PairedEvents(int event, EventColumn column)
{
    if (event < 0 || event >= CommunicatorEvents)
        return {};
    if (event < 8)
        return {event ^ 1};
    if (column == EventColumn::Account) {
        QList<int> others;
        for (int e = 8; e < CommunicatorEvents; ++e) {
            if (e != event)
                others << e;
        }
        return others;
    }
    if (event < 12)
        return {event ^ 1};
    return {};
}

bool EventCode1Editable(int event)
{
    return event >= 0 && event < 8;
}

bool EventCodesKeepDelete(int event)
{
    return event == 1 || event == 3 || event == 5 || event >= 7;
}

QString StoredAccountCode(const QString &typed)
{
    QString code = typed.trimmed().left(4);
    code = QString(4 - code.size(), QLatin1Char('0')) + code;
    return code == QLatin1String("0000") ? QString() : code;
}

bool ToggleEventSend(Tag_GlobalBuffer &image, int tipoCentrale, int event)
{
    if (event < 0 || event >= ModelOf(tipoCentrale).eventRows
        || (event < 8 && RowOptionSet(image, tipoCentrale, event / 2)))
        return false;
    quint8 &s = image.ComDig.Eventi[size_t(event)].Invia;
    s = s ? 0 : 1;
    return true;
}

bool ToggleSend(Tag_GlobalBuffer &image, int event)
{
    return ToggleEventSend(image, ModelOf(Model::KiroI).code, event);
}

bool PeriodicTestEnabled(const Tag_GlobalBuffer &image)
{
    return image.ComDig.Eventi[PeriodicTestEvent].Invia == 1;
}

bool ReportsWithoutNumber(const Tag_GlobalBuffer &image)
{
    const Tag_ComDig &c = image.ComDig;
    bool reports = false;
    for (int e = 0; e < CommunicatorEvents; ++e)
        reports = reports || c.Eventi[size_t(e)].Invia == 1;
    return reports && c.Numero1.isEmpty() && c.Numero2.isEmpty() && c.Numero3.isEmpty()
           && c.Numero4.isEmpty();
}

void WriteDefaultEventCodes(Tag_ComDig &comDig)
{
    static const char *const codes[CommunicatorEvents][2] = {
        {"1", "3A"}, {"1", "3A"}, {"1", "3A"}, {"1", "3A"}, {"1", "3A"}, {"1", "3A"}, {"1", "3A"},
        {"1", "3A"}, {"3", "51"}, {"3", "51"}, {"3", "A2"}, {"3", "A2"}, {"6", "A2"}, {"6", "24"},
    };
    for (int e = 0; e < CommunicatorEvents; ++e) {
        comDig.Eventi[size_t(e)].CodiceEvento1 = codes[e][0];
        comDig.Eventi[size_t(e)].CodiceEvento2 = codes[e][1];
    }
}

void NormaliseCommunicatorPage(Tag_GlobalBuffer &image)
{
    Tag_ComDig &c = image.ComDig;
    for (int e = 0; e < 8; e += 2) {
        Tag_Evento &restore = c.Eventi[size_t(e + 1)];
        const Tag_Evento &act = c.Eventi[size_t(e)];
        restore.CodiceUtente = act.CodiceUtente;
        restore.CodiceEvento1 = act.CodiceEvento1;
        restore.CodiceEvento2 = act.CodiceEvento2;
    }
    for (int e = 9; e < CommunicatorEvents; ++e)
        c.Eventi[size_t(e)].CodiceUtente = c.Eventi[8].CodiceUtente;
    for (int e = 0; e < CommunicatorEvents; ++e) {
        Tag_Evento &ev = c.Eventi[size_t(e)];
        ev.CodiceUtente.setText(StoredAccountCode(ev.CodiceUtente.text()));
    }
    c.SegIntervallo = NormaliseMinutesInterval(c.SegIntervallo);
}

QString EventCaption(int tipoCentrale, int event)
{
    // texts: 350 351 352-361 607
    if (event < 8) {
        const QString input = QStringLiteral(" %1").arg(event / 2 + 1);
        switch (ModelOf(tipoCentrale).model) {
        case Model::KiroG:
            return LangText(350) + input + (event % 2 ? QLatin1Char(' ') + LangText(607) : QString());
        case Model::KiroA:
        case Model::KiroI:
            break;
        }
        return LangText(event % 2 ? 351 : 350) + input;
    }
    return LangText(352 + event - 8);
}

} // namespace kiro
