#include "core/pages/inputs.h"

#include "core/app/settings.h"

namespace kiro {

namespace {
bool validInput(int input)
{
    return input >= 0 && input <= Input4;
}
} // namespace

void ApplyUsaGsm(Tag_GlobalBuffer &image, bool firmware11)
{
    Tag_Opzioni &o = image.Opzioni;
    if (!firmware11) {
        o.UsaGsm = 0;
        return;
    }
    if (o.UsaGsm == 1) {
        Tag_Ingresso &in = image.Ingressi[Input4];
        in.Messaggio = 0;
        in.MaskTel = 0;
        in.MaskSms = 0;
        in.SmsA = 0;
        in.SmsR = 0;
        in.Serv = false;
        o.CommutaChiama = 0;
    }
}

void ApplyCommutaChiama(Tag_GlobalBuffer &image, bool firmware11)
{
    Tag_Opzioni &o = image.Opzioni;
    if (!firmware11) {
        o.CommutaChiama = 0;
        return;
    }
    if (o.CommutaChiama == 1) {
        Tag_Ingresso &in = image.Ingressi[Input4];
        in.Messaggio = 0;
        in.MaskTel = 1;
        in.MaskSms = 0;
        in.SmsA = 0;
        in.SmsR = 0;
        in.Serv = false;
        o.UsaGsm = 0;
    }
}

bool ToggleUsaGsm(Tag_GlobalBuffer &image, bool firmware11)
{
    if (!firmware11)
        return false;
    image.Opzioni.UsaGsm = image.Opzioni.UsaGsm ? 0 : 1;
    ApplyUsaGsm(image, firmware11);
    return true;
}

bool ToggleCommutaChiama(Tag_GlobalBuffer &image, bool firmware11)
{
    if (!firmware11)
        return false;
    Tag_Opzioni &o = image.Opzioni;
    if (o.CommutaChiama) {
        o.CommutaChiama = 0;
        image.Ingressi[Input4].MaskTel = 0;
    } else {
        o.CommutaChiama = 1;
    }
    ApplyCommutaChiama(image, firmware11);
    return true;
}

void ToggleService(Tag_GlobalBuffer &image, int input, bool firmware11)
{
    if (!validInput(input))
        return;
    Tag_Ingresso &in = image.Ingressi[size_t(input)];
    if (!firmware11) {
        in.Serv = false;
        return;
    }
    in.Serv = !in.Serv;
    if (in.Serv) {
        in.MaskTel = 0;
        in.MaskSms = 0;
        in.Messaggio = 0;
        in.SmsA = 0;
        in.SmsR = 0;
        if (input == Input4) {
            image.Opzioni.UsaGsm = 0;
            image.Opzioni.CommutaChiama = 0;
        }
    }
}

bool RecipientsLocked(const Tag_GlobalBuffer &image, int input)
{
    if (!validInput(input))
        return true;
    if (image.Ingressi[size_t(input)].Serv)
        return true;
    return input == Input4 && (image.Opzioni.UsaGsm || image.Opzioni.CommutaChiama);
}

bool ToggleCall(Tag_GlobalBuffer &image, int input, int bit)
{
    if (bit < 0 || bit > 7 || RecipientsLocked(image, input))
        return false;
    quint8 &m = image.Ingressi[size_t(input)].MaskTel;
    m = SetBit(m, bit, !TestBit(m, bit));
    return true;
}

bool ToggleSmsRecipient(Tag_GlobalBuffer &image, int input, int bit)
{
    if (bit < 0 || bit > 7 || RecipientsLocked(image, input))
        return false;
    quint8 &m = image.Ingressi[size_t(input)].MaskSms;
    m = SetBit(m, bit, !TestBit(m, bit));
    return true;
}

void ToggleInputPolarity(Tag_GlobalBuffer &image, int input)
{
    if (input < 0 || input >= int(image.Ingressi.size()))
        return;
    quint8 &p = image.Ingressi[size_t(input)].Polarita;
    p = p ? 0 : 1;
}

namespace {
bool selectSms(Tag_GlobalBuffer &image, int input, int slot, quint8 Tag_Ingresso::*field)
{
    if (!validInput(input) || slot < 0 || slot >= SmsTextCount)
        return false;
    if (input == Input4 && image.Opzioni.UsaGsm == 1)
        return false;
    image.Ingressi[size_t(input)].*field = quint8(slot);
    return true;
}
} // namespace

bool SelectSmsOnActivation(Tag_GlobalBuffer &image, int input, int slot)
{
    return selectSms(image, input, slot, &Tag_Ingresso::SmsA);
}

bool SelectSmsOnRestore(Tag_GlobalBuffer &image, int input, int slot)
{
    return selectSms(image, input, slot, &Tag_Ingresso::SmsR);
}

} // namespace kiro
