#include "core/model/image.h"

#include "core/app/lang.h"
#include "core/app/settings.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace kiro {

Tag_GlobalBuffer ImmagineCorrente;
Tag_GlobalBuffer ImmagineRiferimento;
Tag_GlobalBuffer ImmagineRipristino;
Tag_Cliente ClienteCorrente;
ModuleCapacities CurrentModuleCapacities;
int ConteggioCondizioni = 7;

int CountConditions(const Tag_Uscita &u)
{
    return int(u.FP) + int(u.FG) + int(u.BC) + int(u.BP) + int(u.CO) + int(u.CI) + int(u.MS);
}

int CountConditions(const Tag_GlobalBuffer &image)
{
    int n = 0;
    for (const Tag_Uscita &u : image.Uscite)
        n += CountConditions(u);
    return n;
}

namespace {

QByteArray nn(int n)
{
    return PadLeft(QString::number(n), 2, QLatin1Char('0')).toLatin1();
}

// texts: 115 116 156 157
QByteArray text(int number)
{
    return EncodeCp1252Lossy(LangText(number));
}

void setCode(Tag_Evento &e, const char *c1, const char *c2)
{
    e.CodiceEvento1 = c1;
    e.CodiceEvento2 = c2;
}

} // namespace

void ResetImage(Tag_GlobalBuffer &image, int tipoCentrale, TDateTime now)
{
    image = Tag_GlobalBuffer{};

    const QByteArray label = text(115);
    for (int i = 0; i < 100; ++i)
        image.Numeri[size_t(i)].Descrizione = label + ' ' + nn(i + 1);
    const QByteArray message = text(116);
    for (int i = 0; i < VoiceMessageCount; ++i)
        image.Messaggi[size_t(i)] = message + ' ' + nn(i + 1);

    for (Tag_Ingresso &in : image.Ingressi)
        in.Polarita = 1;

    struct OutputDefault { bool Tag_Uscita::*first; bool Tag_Uscita::*second; quint8 mask; };
    const OutputDefault outputs[OutputCount] = {
        {&Tag_Uscita::FP, nullptr, 1},
        {&Tag_Uscita::FG, nullptr, 6},
        {&Tag_Uscita::BC, nullptr, 8},
        {&Tag_Uscita::BP, &Tag_Uscita::MS, 112},
        {&Tag_Uscita::CO, &Tag_Uscita::CI, 0},
    };
    for (int i = 0; i < OutputCount; ++i) {
        Tag_Uscita &u = image.Uscite[size_t(i)];
        u.Polarita = 1;
        u.*(outputs[i].first) = true;
        if (outputs[i].second)
            u.*(outputs[i].second) = true;
        u.MaskEventiKIRO_I = outputs[i].mask;
    }
    ConteggioCondizioni = 7;

    image.TestiSms[0] = text(157);
    const QByteArray sms = text(156);
    for (int i = 1; i < SmsTextCount; ++i)
        image.TestiSms[size_t(i)] = sms + ' ' + nn(i);

    Tag_Opzioni &o = image.Opzioni;
    o.Voceinlinea = 1;
    o.SMSDataPrimo = now;
    o.SMSOraPrimo = now;
    o.ControlloCreditoAttivo = false;
    o.ControlloCredito = 1;
    o.StringaControllo = "*123#";
    o.SegDataOraPrimo = DateTimeToUnix(now);
    o.SMSDataOraPrimo = DateTimeToUnix(now);

    // A model with GPRS has its own event list, no date-and-time first
    // report, and GPRS settings.
    Tag_ComDig &c = image.ComDig;
    if (!ModelOf(tipoCentrale).gprs) {
        for (int r = 0; r <= 7; ++r)
            setCode(c.Eventi[size_t(r)], "1", "3A");
        setCode(c.Eventi[8], "3", "51");
        setCode(c.Eventi[9], "3", "51");
        setCode(c.Eventi[10], "3", "A2");
        setCode(c.Eventi[11], "3", "A2");
        setCode(c.Eventi[12], "6", "A2");
        setCode(c.Eventi[13], "6", "24");
        c.SegDataPrimo = now;
        c.SegOraPrimo = now;
        c.SegIntervallo = 0;
    } else {
        static const char *const codes[18][2] = {
            {"1", "1A"}, {"1", "1A"}, {"1", "2A"}, {"1", "2A"}, {"1", "3A"}, {"1", "3A"},
            {"1", "5A"}, {"1", "5A"}, {"3", "51"}, {"3", "51"}, {"3", "37"}, {"3", "37"},
            {"3", "38"}, {"3", "38"}, {"6", "A3"}, {"5", "52"}, {"6", "24"}, {"3", "54"},
        };
        for (int r = 0; r < EventRowCount; ++r)
            setCode(c.Eventi[size_t(r)], codes[r][0], codes[r][1]);
        c.SegIntervallo = 43200;
        image.Super = 1;
        image.SuperAttiva = false;
        image.CIDPresenti = false;
        image.Account = QByteArray(10, '0');
        image.DNIS = QByteArray(12, '0');
        image.SIM = QByteArray(21, '0');
        image.InviaSuGPRS = true;
    }
}

void ResetImage()
{
    ResetImage(ImmagineCorrente, ClienteCorrente.TipoCentrale, NowDateTime());
}

bool ImageUnchanged()
{
    return ImmagineCorrente == ImmagineRiferimento;
}

void CopyImage(Tag_GlobalBuffer &target, const Tag_GlobalBuffer &source)
{
    target = source;
}

namespace {
const QDate kEpoch(1899, 12, 30);
}

TDateTime NowDateTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    return double(kEpoch.daysTo(now.date())) + double(now.time().msecsSinceStartOfDay()) / 86400000.0;
}

qint32 DateTimeToUnix(TDateTime t)
{
    return qint32(std::llround((t - 25569.0) * 86400.0));
}

TDateTime UnixToDateTime(qint32 seconds)
{
    return double(seconds) / 86400.0 + 25569.0;
}

bool FirmwareAtLeast(double x)
{
    return FirmwareAtLeast(ClienteCorrente.Rel_firmware.text(), x);
}

} // namespace kiro
