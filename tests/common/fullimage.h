#pragma once
// A full configuration of each model for transfer tests and benches: every
// record and phone entry the model stores holds something, and nothing in
// it depends on the time of the run (the periodic messages are off and
// their first times lie in the past; KIRO-G has an APN, so its record times
// are stored as they are). Header-only, core only: the benches include it
// too.

#include "core/model/image.h"
#include "core/pages/outputs.h"

#include <QByteArray>

namespace kiro::test {

inline Tag_GlobalBuffer FullImage(int deviceType)
{
    Tag_GlobalBuffer g;
    ResetImage(g, deviceType, 0);
    const int entries = deviceType == DeviceKiroA ? 8 : 95;
    for (int i = 0; i < entries; ++i) {
        g.Numeri[size_t(i)].Numero = QByteArray("0345") + QByteArray::number(1000 + i);
        g.Numeri[size_t(i)].Descrizione = QByteArray("Contact ") + QByteArray::number(i + 1);
    }
    g.ComDig.Numero1 = "0298001";
    g.ComDig.Numero2 = "0298002";
    g.ComDig.Numero3 = "0298003";
    g.ComDig.Numero4 = "0298004";
    for (int i = 0; i < 8; ++i) {
        Tag_Ingresso &in = g.Ingressi[size_t(i)];
        in.MaskSms = quint8(0x11 << (i % 4));
        in.MaskTel = quint8(0x03 << (i % 3));
        if (i < 6) {
            in.SMSAttiv = QByteArray("Alarm zone ") + QByteArray::number(i + 1);
            in.SMSRipr = QByteArray("Zone ") + QByteArray::number(i + 1) + " ok";
        }
    }
    for (int i = 0; i < 4; ++i) {
        g.Uscite[size_t(i)].Polarita = quint8(i % 2);
        g.Uscite[size_t(i)].MaskEventiKIRO_I = quint8(0x05 << i);
    }
    g.Opzioni.SMSIntervallo = 1440;
    g.ComDig.SegIntervallo = 720;
    g.Opzioni.Prefisso = "39";
    g.Opzioni.CifreRim = 3;
    for (int k = 1; k <= 8; ++k)
        g.TestiSms[size_t(k)] = QByteArray("Message text ") + QByteArray::number(k);
    if (deviceType == DeviceKiroA) {
        // Entries beyond the eight in use are written too.
        g.Numeri[19].Numero = "0555020";
        g.Numeri[99].Numero = "0555100";
        int count = CountConditions(g);
        for (int c = FirstOutputCondition; c < FirstOutputCondition + 7; ++c) {
            if (!ConditionAssigned(g, c))
                AssignConditionToDefaultOutput(g, c, &count);
        }
    }
    if (deviceType == DeviceKiroG) {
        g.APN = "internet.example";
        g.APN2 = "backup.example";
        g.IP = {10, 1, 2, 3};
        g.Port = 5050;
        g.Account = "1234567890";
        g.DNIS = "000011112222";
    }
    return g;
}

} // namespace kiro::test
