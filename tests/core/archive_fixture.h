#pragma once
// Shared by the archive tests: a configuration with every archived field set
// to a value that differs per field and per seed, a customer header, and the
// comparison of the fields the archive keeps for a device type. Use as
//   Tag_GlobalBuffer img; fillImage(img, 7); ... archivedDifferences(type, img, loaded)

#include "core/model/image.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cmath>

namespace kiro::test {

inline QByteArray tag(int seed, int i, const char *what)
{
    return QByteArray(what) + QByteArray::number(seed) + '.' + QByteArray::number(i);
}

// Every archived field set to a value that differs per field and per seed.
inline void fillImage(Tag_GlobalBuffer &img, int seed)
{
    for (int i = 0; i < 100; ++i) {
        Tag_Numero &n = img.Numeri[size_t(i)];
        n.Descrizione = tag(seed, i, "D");
        n.Numero = "+39" + QByteArray::number(seed * 1000 + i);
        n.Avvisatore = (i + seed) % 2;
        n.Uscite = quint8((i * 7 + seed) & 0x1F);
    }
    for (int i = 0; i < 8; ++i)
        img.Messaggi[size_t(i)] = tag(seed, i, "Message \xe8 ");
    for (int i = 0; i < 9; ++i)
        img.TestiSms[size_t(i)] = tag(seed, i, "SMS; 'text' ") + QByteArray(100, 'x');
    for (int i = 0; i < 8; ++i) {
        Tag_Ingresso &in = img.Ingressi[size_t(i)];
        in.Polarita = quint8((i + seed) % 2);
        in.Messaggio = quint8((i + seed) % 8);
        in.MaskTel = quint8(0xA5 ^ i ^ seed);
        in.MaskSms = quint8(0x5A ^ i ^ seed);
        in.SmsA = quint8((i + seed) % 9);
        in.SmsR = quint8((i + seed + 3) % 9);
        in.Serv = (i + seed) % 3 == 0;
        in.SMSAttiv = tag(seed, i, "on ") + QByteArray(90, 'a');
        in.SMSRipr = tag(seed, i, "off ");
        in.ServKIRO_I_1 = i % 2;
        in.ServKIRO_I_2 = (i + 1) % 2;
    }
    for (int i = 0; i < 5; ++i) {
        Tag_Uscita &u = img.Uscite[size_t(i)];
        u.Polarita = quint8((i + seed) % 2);
        u.FP = i == 0;
        u.FG = i == 1;
        u.BC = i == 2 && seed % 2;
        u.BP = i == 3;
        u.CO = i == 4;
        u.CI = false;
        u.MS = i == 3;
        u.OUTRESERV = i == 2 && !(seed % 2);
        u.Messaggio = tag(seed, i, "OUT");
        u.MaskEventiKIRO_I = quint8(i * 31 + seed);
        u.Tipo = quint8(i % 2);
        u.TempoOn = quint8(2 + i * 50);
        u.Conferma = quint8(i % 3);
    }
    Tag_Opzioni &o = img.Opzioni;
    o.Voceinlinea = 0;
    o.Squillo = 1;
    o.Selezione = 0;
    o.Prefisso = "0" + QByteArray::number(seed % 100);
    o.Richiama = 1;
    o.CodUscSms = "C" + QByteArray::number(seed);
    o.CifreRim = 3;
    o.UsaGsm = 1;
    o.CommutaChiama = 1;
    o.NtelChiamataADT = "0039" + QByteArray::number(seed);
    o.SMSDataPrimo = 46000.0 + seed + 0.3;     // a date with a time of day
    o.SMSOraPrimo = 45000.0 + 0.4428;            // a time with some date
    o.SMSIntervallo = 0x12345u + quint32(seed);  // needs the high half
    o.ControlloCreditoAttivo = true;
    o.ControlloCredito = quint8(200 + seed % 50);
    o.Priorita = 1;
    o.StringaControllo = "*" + QByteArray::number(100 + seed % 800) + "#";
    o.SegDataOraPrimo = 1700000000 + seed * 61;
    o.SMSDataOraPrimo = 1710000045 + seed * 17;
    Tag_ComDig &c = img.ComDig;
    c.Numero1 = "111" + QByteArray::number(seed);
    c.Numero2 = "222" + QByteArray::number(seed);
    c.Numero3 = "333" + QByteArray::number(seed);
    c.Numero4 = "444" + QByteArray::number(seed);
    for (int i = 0; i < 18; ++i) {
        Tag_Evento &e = c.Eventi[size_t(i)];
        e.CodiceUtente = QByteArray::number(1000 + (seed * 18 + i) % 9000);
        e.CodiceEvento1 = QByteArray::number(i % 10);
        e.CodiceEvento2 = QByteArray("A") + char('0' + i % 10);
        e.Invia = quint8((i + seed) % 2);
    }
    c.SegDataPrimo = 46100.0 + seed + 0.75;
    c.SegOraPrimo = 3.0 + 0.123456;
    c.SegIntervallo = 0x23456u + quint32(seed);
    img.IP = {quint8(192), quint8(168), quint8(seed % 256), 5};
    img.IP2 = {10, 0, 0, quint8(1 + seed % 200)};
    img.Port = 5000 + seed;
    img.Port2 = 6000 + seed;
    img.APN = "apn.\"quoted\";" + QByteArray::number(seed);
    img.APN2 = "apn2." + QByteArray::number(seed);
    img.CID1 = "CID1-" + QByteArray::number(seed);
    img.CID2 = "CID2-" + QByteArray::number(seed);
    img.Super = 300 + seed;
    img.SuperAttiva = true;
    img.Account = QByteArray::number(1234567 + seed);
    img.DNIS = "000000" + QByteArray::number(100000 + seed);
    img.SIM = "8939" + QByteArray::number(seed);
    img.UserName = "user'" + QByteArray::number(seed);
    img.Pwd = "p\xe4ss'; --" + QByteArray::number(seed);
}

inline Tag_Cliente makeCustomer(int type, const QByteArray &name, const QByteArray &code)
{
    Tag_Cliente c;
    c.TipoCentrale = quint8(type);
    c.Nome = name;
    c.Indirizzo = "Via \xc0ncora 1";
    c.Comune = "Citt\xe0";
    c.Telefono = "0123";
    c.TelCentrale = "+39333";
    c.DescrImpianto = "impianto";
    c.CodiceCliente = code;
    c.Rel_firmware = type == DeviceKiroG ? "2.10" : "1.10";
    return c;
}

inline qint64 dayOf(TDateTime t) { return qint64(std::floor(std::round(t * 86400000.0) / 86400000.0)); }
inline qint64 msOfDay(TDateTime t)
{
    const qint64 total = qint64(std::round(t * 86400000.0));
    return ((total % 86400000) + 86400000) % 86400000;
}
inline qint32 toMinute(qint32 unix)
{
    const qint64 m = qint64(std::floor(double(unix) / 60.0)) * 60;
    return qint32(m);
}

// The archived fields of the device type that differ, by name.
inline QStringList archivedDifferences(int type, const Tag_GlobalBuffer &a, const Tag_GlobalBuffer &b)
{
    QStringList diff;
#define CHECK(field)                    \
    if (!(a.field == b.field))          \
        diff << QStringLiteral(#field);
    for (int i = 0; i < PhoneEntriesInUse(type); ++i)
        if (!(a.Numeri[size_t(i)] == b.Numeri[size_t(i)]))
            diff << QStringLiteral("Numeri[%1]").arg(i);
    CHECK(Messaggi)
    CHECK(TestiSms)
    for (int i = 0; i < InputsInUse(type); ++i)
        if (!(a.Ingressi[size_t(i)] == b.Ingressi[size_t(i)]))
            diff << QStringLiteral("Ingressi[%1]").arg(i);
    CHECK(Uscite)
    CHECK(Opzioni.Voceinlinea) CHECK(Opzioni.Squillo) CHECK(Opzioni.Selezione) CHECK(Opzioni.Prefisso)
    CHECK(Opzioni.Richiama) CHECK(Opzioni.CodUscSms) CHECK(Opzioni.CifreRim) CHECK(Opzioni.UsaGsm)
    CHECK(Opzioni.CommutaChiama) CHECK(Opzioni.NtelChiamataADT) CHECK(Opzioni.SMSIntervallo)
    CHECK(Opzioni.Priorita)
    const quint8 creditA = a.Opzioni.ControlloCreditoAttivo ? a.Opzioni.ControlloCredito : 0;
    const quint8 creditB = b.Opzioni.ControlloCreditoAttivo ? b.Opzioni.ControlloCredito : 0;
    if (creditA != creditB)
        diff << QStringLiteral("Opzioni.ControlloCredito");
    CHECK(ComDig.Numero1) CHECK(ComDig.Numero2) CHECK(ComDig.Numero3) CHECK(ComDig.Numero4)
    CHECK(ComDig.Eventi) CHECK(ComDig.SegIntervallo)
    if (type == DeviceKiroG) {
        CHECK(Opzioni.StringaControllo)
        if (toMinute(a.Opzioni.SMSDataOraPrimo) != toMinute(b.Opzioni.SMSDataOraPrimo))
            diff << QStringLiteral("Opzioni.SMSDataOraPrimo");
        if (toMinute(a.Opzioni.SegDataOraPrimo) != toMinute(b.Opzioni.SegDataOraPrimo))
            diff << QStringLiteral("Opzioni.SegDataOraPrimo");
        CHECK(IP) CHECK(IP2) CHECK(Port) CHECK(Port2) CHECK(APN) CHECK(APN2) CHECK(CID1) CHECK(CID2)
        CHECK(Super) CHECK(Account) CHECK(DNIS) CHECK(SIM) CHECK(UserName) CHECK(Pwd)
        if ((a.Super > 0) != b.SuperAttiva)
            diff << QStringLiteral("SuperAttiva");
    } else {
        if (dayOf(a.Opzioni.SMSDataPrimo) != dayOf(b.Opzioni.SMSDataPrimo))
            diff << QStringLiteral("Opzioni.SMSDataPrimo");
        if (msOfDay(a.Opzioni.SMSOraPrimo) != msOfDay(b.Opzioni.SMSOraPrimo))
            diff << QStringLiteral("Opzioni.SMSOraPrimo");
        if (dayOf(a.ComDig.SegDataPrimo) != dayOf(b.ComDig.SegDataPrimo))
            diff << QStringLiteral("ComDig.SegDataPrimo");
        if (msOfDay(a.ComDig.SegOraPrimo) != msOfDay(b.ComDig.SegOraPrimo))
            diff << QStringLiteral("ComDig.SegOraPrimo");
    }
#undef CHECK
    return diff;
}

} // namespace kiro::test
