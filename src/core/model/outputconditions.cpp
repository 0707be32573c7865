#include "core/model/outputconditions.h"

#include "core/app/settings.h"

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

} // namespace kiro
