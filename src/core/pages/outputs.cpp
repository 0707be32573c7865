#include "core/pages/outputs.h"

#include "core/app/settings.h"
#include "core/pages/common.h"

#include <algorithm>

namespace kiro {

namespace {

bool validOutput(int output)
{
    return output >= 0 && output < OutputCount;
}

} // namespace

bool ToggleCondition(Tag_GlobalBuffer &image, int output, int condition, int *count)
{
    if (!validOutput(output))
        return false;
    Tag_Uscita &u = image.Uscite[size_t(output)];
    bool *flag = ConditionFlag(u, condition);
    if (!flag || u.OUTRESERV)
        return false;
    if (!*flag && ConditionAssigned(image, condition))
        return false;
    int n = count ? *count : CountConditions(image);
    *flag = !*flag;
    n += *flag ? 1 : -1;
    if (n > 7) {
        *flag = !*flag;
        return false;
    }
    if (count)
        *count = n;
    return true;
}

ConditionRefusal WhyConditionRefused(const Tag_GlobalBuffer &image, int output, int condition, int count, int *holder)
{
    if (!validOutput(output))
        return ConditionRefusal::None;
    const Tag_Uscita &u = image.Uscite[size_t(output)];
    const bool *flag = ConditionFlag(u, condition);
    if (!flag)
        return ConditionRefusal::None;
    if (u.OUTRESERV)
        return ConditionRefusal::Reserved;
    if (*flag)
        return ConditionRefusal::None;
    for (int o = 0; o < int(image.Uscite.size()); ++o) {
        if (const bool *f = ConditionFlag(image.Uscite[size_t(o)], condition); f && *f) {
            if (holder)
                *holder = o;
            return ConditionRefusal::OtherOutput;
        }
    }
    return count >= 7 ? ConditionRefusal::AllGiven : ConditionRefusal::None;
}

void ToggleReserved(Tag_GlobalBuffer &image, int output, int *count)
{
    if (!validOutput(output))
        return;
    Tag_Uscita &u = image.Uscite[size_t(output)];
    u.OUTRESERV = !u.OUTRESERV;
    if (u.OUTRESERV) {
        const int cleared = ClearConditions(u);
        if (count)
            *count -= cleared;
    } else {
        u.Messaggio.clear();
    }
}

} // namespace kiro

namespace kiro {

void ToggleOutputPolarity(Tag_GlobalBuffer &image, int output)
{
    if (!validOutput(output))
        return;
    quint8 &p = image.Uscite[size_t(output)].Polarita;
    p = p ? 0 : 1;
}

bool ToggleOutputEvent(Tag_GlobalBuffer &image, int output, int bit)
{
    if (!validOutput(output) || bit < 0 || bit > 7)
        return false;
    Tag_Uscita &u = image.Uscite[size_t(output)];
    if (u.OUTRESERV)
        return false;
    u.MaskEventiKIRO_I = SetBit(u.MaskEventiKIRO_I, bit, !TestBit(u.MaskEventiKIRO_I, bit));
    return true;
}

void ToggleReservedOutput(Tag_GlobalBuffer &image, int tipoCentrale, int output)
{
    if (!validOutput(output))
        return;
    Tag_Uscita &u = image.Uscite[size_t(output)];
    u.OUTRESERV = !u.OUTRESERV;
    if (u.OUTRESERV) {
        u.MaskEventiKIRO_I = 0;
        return;
    }
    u.Tipo = 0;
    u.TempoOn = 0;
    u.Messaggio.clear();
    u.Conferma = 0;
    const int n = PhoneEntriesInUse(tipoCentrale);
    for (int i = 0; i < n; ++i)
        image.Numeri[size_t(i)].Uscite = ClearBit(image.Numeri[size_t(i)].Uscite, output);
}

bool ToggleTimed(Tag_GlobalBuffer &image, int output)
{
    if (!validOutput(output) || !image.Uscite[size_t(output)].OUTRESERV)
        return false;
    quint8 &t = image.Uscite[size_t(output)].Tipo;
    t = t ? 0 : 1;
    return true;
}

QList<int> ConfirmChoices(bool reserved, const QString &commandText)
{
    if (!reserved)
        return {0};
    if (commandText.isEmpty())
        return {0, 2};
    return {0, 1, 2};
}

bool SelectConfirm(Tag_GlobalBuffer &image, int output, int conferma)
{
    if (!validOutput(output))
        return false;
    Tag_Uscita &u = image.Uscite[size_t(output)];
    if (!u.OUTRESERV || !ConfirmChoices(true, u.Messaggio.text()).contains(conferma))
        return false;
    u.Conferma = quint8(conferma);
    return true;
}

bool OutputsDrivenByConditions(int tipoCentrale)
{
    return ModelOf(tipoCentrale).commandableOutputs == 0;
}

bool StoreCommandText(Tag_GlobalBuffer &image, int output, const QString &text)
{
    if (!validOutput(output))
        return false;
    Tag_Uscita &u = image.Uscite[size_t(output)];
    if (!u.OUTRESERV)
        return false;
    u.Messaggio.setText(text);
    if (SmsConfirmationWithoutText(u))
        u.Conferma = 0;
    return true;
}

bool SmsConfirmationWithoutText(const Tag_Uscita &output)
{
    return output.OUTRESERV && output.Conferma == 1 && output.Messaggio.isEmpty();
}

quint8 StoredTempoOn(const Tag_Uscita &output, const QString &typed)
{
    if (!output.OUTRESERV || output.Tipo != 1)
        return 0;
    return quint8(std::clamp(ReadEditNumber(typed, 2), 2, 254));
}

void NormaliseOutputsPage(Tag_GlobalBuffer &image, const Tag_Cliente &customer)
{
    if (OutputsDrivenByConditions(customer.TipoCentrale))
        return;
    for (Tag_Uscita &u : image.Uscite) {
        u.TempoOn = StoredTempoOn(u, QString::number(u.TempoOn));
        if (SmsConfirmationWithoutText(u))
            u.Conferma = 0;
    }
}

} // namespace kiro
