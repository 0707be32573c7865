#include "core/pages/phonebook.h"

#include "core/app/settings.h"
#include "core/pages/common.h"

#include <algorithm>

namespace kiro {

namespace {
bool hasRight(const Tag_GlobalBuffer &image, int entry, int output)
{
    return TestBit(image.Numeri[size_t(entry)].Uscite, output);
}
void setRight(Tag_GlobalBuffer &image, int entry, int output, bool on)
{
    quint8 &u = image.Numeri[size_t(entry)].Uscite;
    u = SetBit(u, output, on);
}
} // namespace

bool ToggleOutputRight(Tag_GlobalBuffer &image, int tipoCentrale, int entry, int output)
{
    const ModelInfo &model = ModelOf(tipoCentrale);
    const int n = model.phoneEntries;
    if (entry < 0 || entry >= n || output < 0 || output >= model.commandableOutputs)
        return false;
    if (hasRight(image, entry, output)) {
        const bool inside = entry != 0 && entry != n - 1 && hasRight(image, entry - 1, output)
                            && hasRight(image, entry + 1, output);
        if (inside) {
            for (int i = 0; i < n; ++i)
                setRight(image, i, output, false);
        } else {
            setRight(image, entry, output, false);
        }
        return true;
    }
    int first = -1;
    for (int i = 0; i < n && first < 0; ++i) {
        if (hasRight(image, i, output))
            first = i;
    }
    if (first < 0) {
        setRight(image, entry, output, true);
    } else if (entry < first) {
        for (int i = entry; i < first; ++i)
            setRight(image, i, output, true);
    } else {
        for (int i = first + 1; i <= entry; ++i)
            setRight(image, i, output, true);
    }
    // A reserved output takes no events, as when it is reserved on the
    // outputs page.
    Tag_Uscita &u = image.Uscite[size_t(output)];
    if (!u.OUTRESERV)
        u.MaskEventiKIRO_I = 0;
    u.OUTRESERV = true;
    return true;
}

bool OutputRightIsBlock(const Tag_GlobalBuffer &image, int tipoCentrale, int output)
{
    const int n = PhoneEntriesInUse(tipoCentrale);
    int runs = 0;
    bool prev = false;
    for (int i = 0; i < n; ++i) {
        const bool on = hasRight(image, i, output);
        if (on && !prev)
            ++runs;
        prev = on;
    }
    return runs <= 1;
}

bool IsSmsRecipient(const Tag_GlobalBuffer &image, int tipoCentrale, int entry)
{
    const ModelInfo &model = ModelOf(tipoCentrale);
    if (entry < 0 || entry >= model.smsRecipients)
        return false;
    for (int i = 0; i < model.inputs; ++i) {
        if (TestBit(image.Ingressi[size_t(i)].MaskSms, entry))
            return true;
    }
    return false;
}

bool DigitsToRemoveEnabled(const Tag_Cliente &customer)
{
    return !ModelOf(customer.TipoCentrale).firmwareFamilies || Firmware11(customer);
}

void NormalisePhonePage(Tag_GlobalBuffer &image, const Tag_Cliente &customer)
{
    const int n = PhoneEntriesInUse(customer.TipoCentrale);
    for (int i = n; i < int(image.Numeri.size()); ++i) {
        image.Numeri[size_t(i)].Descrizione.clear();
        image.Numeri[size_t(i)].Numero.clear();
    }
    qint32 &c = image.Opzioni.CifreRim;
    c = DigitsToRemoveEnabled(customer) ? std::clamp(c, 0, 4) : 0;
}

} // namespace kiro
