#include "core/pages/outputs.h"

#include "core/app/settings.h"
#include "core/pages/common.h"

#include <algorithm>

namespace kiro {

namespace {

bool Tag_Uscita::*memberOf(int condition)
{
    switch (condition) {
    case ConditionFP: return &Tag_Uscita::FP;
    case ConditionFG: return &Tag_Uscita::FG;
    case ConditionBC: return &Tag_Uscita::BC;
    case ConditionBP: return &Tag_Uscita::BP;
    case ConditionMS: return &Tag_Uscita::MS;
    case ConditionCO: return &Tag_Uscita::CO;
    case ConditionCI: return &Tag_Uscita::CI;
    default: return nullptr;
    }
}

bool validOutput(int output)
{
    return output >= 0 && output < OutputCount;
}

} // namespace

bool *ConditionFlag(Tag_Uscita &output, int condition)
{
    bool Tag_Uscita::*m = memberOf(condition);
    return m ? &(output.*m) : nullptr;
}

const bool *ConditionFlag(const Tag_Uscita &output, int condition)
{
    bool Tag_Uscita::*m = memberOf(condition);
    return m ? &(output.*m) : nullptr;
}

const char *ConditionCode(int condition)
{
    switch (condition) {
    case ConditionFP: return "FP";
    case ConditionFG: return "FG";
    case ConditionBC: return "BC";
    case ConditionBP: return "BP";
    case ConditionMS: return "MS";
    case ConditionCO: return "CO";
    case ConditionCI: return "CI";
    default: return "";
    }
}

int ConditionsSet(const Tag_Uscita &output)
{
    int n = 0;
    for (int c = FirstOutputCondition; c <= LastOutputCondition; ++c)
        n += *ConditionFlag(output, c) ? 1 : 0;
    return n;
}

int ClearConditions(Tag_Uscita &output)
{
    const int n = ConditionsSet(output);
    for (int c = FirstOutputCondition; c <= LastOutputCondition; ++c)
        *ConditionFlag(output, c) = false;
    return n;
}

bool ConditionAssigned(const Tag_GlobalBuffer &image, int condition)
{
    for (const Tag_Uscita &u : image.Uscite) {
        const bool *flag = ConditionFlag(u, condition);
        if (flag && *flag)
            return true;
    }
    return false;
}

bool ConditionAssigned(int condition)
{
    return ConditionAssigned(ImmagineCorrente, condition);
}

bool HasReservedOutput(const Tag_GlobalBuffer &image, const QString &firmware)
{
    if (!FirmwareAtLeast(firmware, 1.10))
        return false;
    for (const Tag_Uscita &u : image.Uscite) {
        if (u.OUTRESERV)
            return true;
    }
    return false;
}

bool HasReservedOutput()
{
    return HasReservedOutput(ImmagineCorrente, ClienteCorrente.Rel_firmware.text());
}

int DefaultOutputOfCondition(int condition)
{
    switch (condition) {
    case ConditionFP: return 1;
    case ConditionFG: return 2;
    case ConditionBC: return 3;
    case ConditionBP:
    case ConditionMS: return 4;
    case ConditionCO:
    case ConditionCI: return 5;
    default: return 0;
    }
}

bool AssignConditionToDefaultOutput(Tag_GlobalBuffer &image, int condition, int *count)
{
    const int output = DefaultOutputOfCondition(condition);
    if (output == 0 || ConditionAssigned(image, condition))
        return false;
    *ConditionFlag(image.Uscite[size_t(output - 1)], condition) = true;
    if (count)
        ++*count;
    return true;
}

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
