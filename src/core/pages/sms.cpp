#include "core/pages/sms.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/pages/common.h"
#include "core/pages/inputs.h"

#include <algorithm>

namespace kiro {

QString StoredSmsText(const QString &typed)
{
    return typed.left(SmsTextLength).trimmed();
}

QString StoredInputText(const QString &typed)
{
    return typed.trimmed().left(100);
}

bool RowOptionSet(const Tag_GlobalBuffer &image, int tipoCentrale, int row)
{
    if (row < 0 || row >= ModelOf(tipoCentrale).inputs)
        return false;
    const Tag_Ingresso &in = image.Ingressi[size_t(row)];
    return in.ServKIRO_I_1 || in.ServKIRO_I_2;
}

bool ToggleRecipient(Tag_GlobalBuffer &image, int tipoCentrale, int row, int bit)
{
    if (row < 0 || row >= ModelOf(tipoCentrale).inputs || bit < 0 || bit > 7
        || RowOptionSet(image, tipoCentrale, row))
        return false;
    quint8 &m = image.Ingressi[size_t(row)].MaskSms;
    m = SetBit(m, bit, !TestBit(m, bit));
    return true;
}

bool OptionSet(const Tag_GlobalBuffer &image, int row)
{
    return RowOptionSet(image, ModelOf(Model::KiroI).code, row);
}

bool ToggleKiroIPolarity(Tag_GlobalBuffer &image, int row)
{
    if (row < 0 || row > 3)
        return false;
    if (row == 2 && image.Ingressi[2].ServKIRO_I_2)
        return false;
    ToggleInputPolarity(image, row);
    return true;
}

bool ToggleKiroIRecipient(Tag_GlobalBuffer &image, int row, int bit)
{
    return ToggleRecipient(image, ModelOf(Model::KiroI).code, row, bit);
}

bool ToggleKiroIOption(Tag_GlobalBuffer &image, int row, int option)
{
    if (row < 0 || row >= KiroIOptionRows || (option != 1 && option != 2))
        return false;
    Tag_Ingresso &in = image.Ingressi[size_t(row)];
    if (option == 1) {
        in.ServKIRO_I_1 = !in.ServKIRO_I_1;
    } else {
        in.ServKIRO_I_2 = !in.ServKIRO_I_2;
        if (in.ServKIRO_I_2 && row == 0)
            in.ServKIRO_I_1 = true;
        if (in.ServKIRO_I_2 && row == 2) {
            in.ServKIRO_I_1 = true;
            in.Polarita = 0;
        }
    }
    if (in.ServKIRO_I_1 || in.ServKIRO_I_2) {
        in.MaskSms = 0;
        in.SMSAttiv.clear();
        in.SMSRipr.clear();
        image.ComDig.Eventi[size_t(2 * row)].Invia = 0;
        image.ComDig.Eventi[size_t(2 * row + 1)].Invia = 0;
    }
    return true;
}

bool PeriodicGroupEnabled(const Tag_GlobalBuffer &image)
{
    return !image.Ingressi[PeriodicRow].SMSAttiv.isEmpty();
}

bool PeriodicFirstDateEnabled(const Tag_GlobalBuffer &image)
{
    return PeriodicGroupEnabled(image) && !OptionSet(image, 0);
}

quint8 StoredCreditInterval(bool active, const QString &typed)
{
    if (!active)
        return 0;
    return quint8(std::clamp(ReadEditNumber(typed, 1), CreditIntervalMin, CreditIntervalMax));
}

void NormaliseSmsPage(Tag_GlobalBuffer &image, const Tag_Cliente &customer)
{
    for (int i = 1; i < SmsTextCount; ++i)
        image.TestiSms[size_t(i)].setText(StoredSmsText(image.TestiSms[size_t(i)].text()));
    switch (ModelOf(customer.TipoCentrale).model) {
    case Model::KiroA:
        ApplyUsaGsm(image, Firmware11(customer));
        return;
    case Model::KiroG:   // its own page: NormaliseKiroGSmsPage (core/pages/kirog.h)
        return;
    case Model::KiroI:
        break;
    }
    for (int r = 0; r < KiroIMessageRows; ++r) {
        Tag_Ingresso &in = image.Ingressi[size_t(r)];
        in.SMSAttiv.setText(StoredInputText(in.SMSAttiv.text()));
        in.SMSRipr.setText(StoredInputText(in.SMSRipr.text()));
    }
    Tag_Opzioni &o = image.Opzioni;
    o.SMSIntervallo = NormaliseMinutesInterval(o.SMSIntervallo);
    o.ControlloCredito = StoredCreditInterval(o.ControlloCreditoAttivo,
                                              QString::number(o.ControlloCredito ? o.ControlloCredito : 1));
    o.Priorita = o.Priorita ? 1 : 0;
}

QString MessageRowCaption(int tipoCentrale, int row)
{
    // texts: 30 182 183 184 600
    static const int kiroI[3] = {182, 183, 184};
    static const int kiroG[4] = {182, 600, 183, 184};
    if (row < 4)
        return LangText(30) + QStringLiteral(" %1").arg(row + 1);
    switch (ModelOf(tipoCentrale).model) {
    case Model::KiroG:
        return row < 8 ? LangText(kiroG[row - 4]) : QString();
    case Model::KiroA:
    case Model::KiroI:
        break;
    }
    return row < 7 ? LangText(kiroI[row - 4]) : QString();
}

int InputOptionText(int tipoCentrale, int row, int option)
{
    // texts: 176 177 178 179 180 504
    // One term per thing, in every language: to block calls (176) keeps new
    // calls from starting; to stop calls (178, and the status page's button
    // with its hint 501) ends the calls in progress.
    static const int kiroI[3][2] = {{176, 177}, {178, 179}, {180, 504}};
    static const int kiroG[3][2] = {{180, 0}, {176, 177}, {178, 179}};
    if (row < 0 || row > 2 || option < 1 || option > 2)
        return 0;
    // The KIRO-G grid names the options in another order.
    switch (ModelOf(tipoCentrale).model) {
    case Model::KiroG:
        return kiroG[row][option - 1];
    case Model::KiroA:
    case Model::KiroI:
        break;
    }
    return kiroI[row][option - 1];
}

} // namespace kiro
