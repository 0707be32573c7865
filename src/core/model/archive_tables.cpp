#include "core/model/archive_impl.h"

#include "core/model/secret.h"

#include <QTime>

#include <algorithm>
#include <cmath>

namespace kiro {

using namespace archive_internal;

namespace {

const QDate Epoch1899(1899, 12, 30);
const QDate Epoch1970(1970, 1, 1);
constexpr qint64 MsPerDay = 86400000;

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// A date-time split into whole days since 1899-12-30 and milliseconds of the day.
void splitDateTime(TDateTime t, qint64 *days, qint64 *msOfDay)
{
    const double ms = std::isfinite(t) ? std::round(t * double(MsPerDay)) : 0.0;
    const qint64 total = qint64(std::clamp(ms, -1e15, 1e15));
    *days = floorDiv(total, MsPerDay);
    *msOfDay = total - *days * MsPerDay;
}

// Time column -> the time of day as a fraction (0 when not a time).
qint64 msFromTimeColumn(const QVariant &v)
{
    const QString s = v.toString();
    QTime t = QTime::fromString(s, QStringLiteral("HH:mm:ss.zzz"));
    if (!t.isValid())
        t = QTime::fromString(s, Qt::ISODate);
    return t.isValid() ? t.msecsSinceStartOfDay() : 0;
}

} // namespace

// ---- Value forms -------------------------------------------------------------

namespace archive_internal {

QString dateColumn(TDateTime t)
{
    qint64 days, ms;
    splitDateTime(t, &days, &ms);
    return Epoch1899.addDays(days).toString(Qt::ISODate);
}

QString timeColumn(TDateTime t)
{
    qint64 days, ms;
    splitDateTime(t, &days, &ms);
    return QTime::fromMSecsSinceStartOfDay(int(ms)).toString(QStringLiteral("HH:mm:ss.zzz"));
}

TDateTime dateFromColumn(const QVariant &v)
{
    const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
    return d.isValid() ? double(Epoch1899.daysTo(d)) : 0.0;
}

TDateTime timeFromColumn(const QVariant &v)
{
    return double(msFromTimeColumn(v)) / double(MsPerDay);
}

void unixToColumns(qint32 seconds, QString *date, QString *time)
{
    const qint64 days = floorDiv(seconds, 86400);
    const qint64 secondOfDay = qint64(seconds) - days * 86400;
    *date = Epoch1970.addDays(days).toString(Qt::ISODate);
    *time = QTime::fromMSecsSinceStartOfDay(int(secondOfDay / 60 * 60 * 1000)).toString(QStringLiteral("HH:mm:ss.zzz"));
}

qint32 unixFromColumns(const QVariant &date, const QVariant &time)
{
    const QDate d = QDate::fromString(date.toString(), Qt::ISODate);
    const qint64 days = d.isValid() ? Epoch1970.daysTo(d) : 0;
    const qint64 v = days * 86400 + msFromTimeColumn(time) / 1000;
    return qint32(std::clamp<qint64>(v, INT32_MIN, INT32_MAX));
}

QString ipColumn(const std::array<quint8, 4> &ip)
{
    QString s;
    for (quint8 octet : ip)
        s += QStringLiteral("%1").arg(int(octet), 3, 10, QLatin1Char('0'));
    return s;
}

} // namespace archive_internal

// ---- Configuration tables ----------------------------------------------------

void Archive::Impl::writeTables(qint32 serial, int type, const Tag_GlobalBuffer &image, const Secrets &secrets)
{
    const bool kiroG = type == DeviceKiroG;
    // Every table is cleared for the customer, also those the device type
    // does not use, so no row of an earlier type stays behind.
    for (const TableDelete &t : ConfigurationDeletes) {
        if (qstrcmp(t.table, "Storico") != 0)
            deleteRows(t.table, serial);
    }

    {
        QSqlQuery &q = query("INSERT INTO NumTel (SerialCli, Progress, Descrizione, Numero, Avvisatore, Uscite) VALUES (?, ?, ?, ?, ?, ?)", "NumTel");
        const int count = PhoneEntriesInUse(type);
        for (int r = 0; r < count; ++r) {
            const Tag_Numero &n = image.Numeri[size_t(r)];
            q.bindValue(0, serial);
            q.bindValue(1, r);
            q.bindValue(2, txt(n.Descrizione));
            q.bindValue(3, txt(n.Numero));
            q.bindValue(4, boolean(n.Avvisatore));
            q.bindValue(5, int(n.Uscite));
            exec(q, "NumTel");
        }
    }
    {
        QSqlQuery &q = query("INSERT INTO Messaggi (SerialCli, Progress, Descrizione) VALUES (?, ?, ?)", "Messaggi");
        for (int r = 0; r < VoiceMessageCount; ++r) {
            q.bindValue(0, serial);
            q.bindValue(1, r);
            q.bindValue(2, txt(image.Messaggi[size_t(r)]));
            exec(q, "Messaggi");
        }
    }
    {
        QSqlQuery &q = query("INSERT INTO Sms (SerialCli, Progress, Descrizione) VALUES (?, ?, ?)", "Sms");
        for (int r = 0; r < SmsTextCount; ++r) {
            q.bindValue(0, serial);
            q.bindValue(1, r);
            q.bindValue(2, txt(image.TestiSms[size_t(r)]));
            exec(q, "Sms");
        }
    }
    {
        QSqlQuery &q = query("INSERT INTO Ingresso (SerialCli, Progress, Polarita, Messaggio, MaskTel, SmsA, SmsR, MaskSms,"
                             " Serv, SMSAttiv, SMSRipr, ServKIRO_I_1, ServKIRO_I_2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                             "Ingresso");
        const int count = InputsInUse(type);
        for (int r = 0; r < count; ++r) {
            const Tag_Ingresso &in = image.Ingressi[size_t(r)];
            q.bindValue(0, serial);
            q.bindValue(1, r);
            q.bindValue(2, int(in.Polarita));
            q.bindValue(3, int(in.Messaggio));
            q.bindValue(4, int(in.MaskTel));
            q.bindValue(5, int(in.SmsA));
            q.bindValue(6, int(in.SmsR));
            q.bindValue(7, int(in.MaskSms));
            q.bindValue(8, boolean(in.Serv));
            q.bindValue(9, txt(in.SMSAttiv));
            q.bindValue(10, txt(in.SMSRipr));
            q.bindValue(11, boolean(in.ServKIRO_I_1));
            q.bindValue(12, boolean(in.ServKIRO_I_2));
            exec(q, "Ingresso");
        }
    }
    {
        QSqlQuery &q = query("INSERT INTO Uscite (SerialCli, Progress, Polarita, FP, FG, BC, BP, CO, CI, MS, OUTRESERV,"
                             " Messaggio, MaskEventiKIRO_I, Tipo, TempoOn, Conferma)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                             "Uscite");
        for (int r = 0; r < OutputCount; ++r) {
            const Tag_Uscita &u = image.Uscite[size_t(r)];
            q.bindValue(0, serial);
            q.bindValue(1, r);
            q.bindValue(2, int(u.Polarita));
            q.bindValue(3, boolean(u.FP));
            q.bindValue(4, boolean(u.FG));
            q.bindValue(5, boolean(u.BC));
            q.bindValue(6, boolean(u.BP));
            q.bindValue(7, boolean(u.CO));
            q.bindValue(8, boolean(u.CI));
            q.bindValue(9, boolean(u.MS));
            q.bindValue(10, boolean(u.OUTRESERV));
            q.bindValue(11, txt(u.Messaggio));
            q.bindValue(12, int(u.MaskEventiKIRO_I));
            q.bindValue(13, int(u.Tipo));
            q.bindValue(14, int(u.TempoOn));
            q.bindValue(15, int(u.Conferma));
            exec(q, "Uscite");
        }
    }
    {
        const Tag_ComDig &c = image.ComDig;
        QSqlQuery &q = query("INSERT INTO ComDig (SerialCli, Numero1, Numero2, Numero3, Numero4, SegDataPrimo, SegOraPrimo,"
                             " SegIntervallo1, SegIntervallo2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                             "ComDig");
        q.bindValue(0, serial);
        q.bindValue(1, txt(c.Numero1));
        q.bindValue(2, txt(c.Numero2));
        q.bindValue(3, txt(c.Numero3));
        q.bindValue(4, txt(c.Numero4));
        if (kiroG) {
            QString date, time;
            unixToColumns(image.Opzioni.SegDataOraPrimo, &date, &time);
            q.bindValue(5, date);
            q.bindValue(6, time);
        } else {
            q.bindValue(5, dateColumn(c.SegDataPrimo));
            q.bindValue(6, timeColumn(c.SegOraPrimo));
        }
        q.bindValue(7, qint64(c.SegIntervallo & 0xFFFF));
        q.bindValue(8, qint64(c.SegIntervallo >> 16));
        exec(q, "ComDig");

        QSqlQuery &e = query("INSERT INTO Eventi (SerialCli, Progress, CodiceUtente, CodiceEvento1, CodiceEvento2, Invia)"
                             " VALUES (?, ?, ?, ?, ?, ?)",
                             "Eventi");
        for (int r = 0; r < EventRowCount; ++r) {
            const Tag_Evento &ev = c.Eventi[size_t(r)];
            e.bindValue(0, serial);
            e.bindValue(1, r);
            e.bindValue(2, txt(ev.CodiceUtente));
            e.bindValue(3, txt(ev.CodiceEvento1));
            e.bindValue(4, txt(ev.CodiceEvento2));
            e.bindValue(5, int(ev.Invia));
            exec(e, "Eventi");
        }
    }
    {
        const Tag_Opzioni &o = image.Opzioni;
        QSqlQuery &q = query("INSERT INTO Opzioni (SerialCli, Voceinlinea, Squillo, Selezione, Prefisso, Richiama, CodUscSms,"
                             " CifreRim, UsaGsm, CommutaChiama, NtelChiamataADT, SMSDataPrimo, SMSOraPrimo,"
                             " SMSIntervallo1, SMSIntervallo2, ControlloCredito, Priorita, StringaControllo)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                             "Opzioni");
        q.bindValue(0, serial);
        q.bindValue(1, int(o.Voceinlinea));
        q.bindValue(2, int(o.Squillo));
        q.bindValue(3, int(o.Selezione));
        q.bindValue(4, txt(o.Prefisso));
        q.bindValue(5, int(o.Richiama));
        q.bindValue(6, txt(o.CodUscSms));
        q.bindValue(7, o.CifreRim);
        q.bindValue(8, int(o.UsaGsm));
        q.bindValue(9, int(o.CommutaChiama));
        q.bindValue(10, txt(o.NtelChiamataADT));
        if (kiroG) {
            QString date, time;
            unixToColumns(o.SMSDataOraPrimo, &date, &time);
            q.bindValue(11, date);
            q.bindValue(12, time);
        } else {
            q.bindValue(11, dateColumn(o.SMSDataPrimo));
            q.bindValue(12, timeColumn(o.SMSOraPrimo));
        }
        q.bindValue(13, qint64(o.SMSIntervallo & 0xFFFF));
        q.bindValue(14, qint64(o.SMSIntervallo >> 16));
        q.bindValue(15, o.ControlloCreditoAttivo ? int(o.ControlloCredito) : 0);
        q.bindValue(16, int(o.Priorita));
        q.bindValue(17, kiroG ? txt(o.StringaControllo) : QVariant(QString()));
        exec(q, "Opzioni");
    }
    if (kiroG) {
        const QString pwd = protect(secrets, image.Pwd.view(), "GPRS");
        QSqlQuery &q = query("INSERT INTO GPRS (SerialCli, APN, APN2, Port, Port2, Super, IP, IP2, UserName, Pwd, SIM,"
                             " DNIS, Account, CID1, CID2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                             "GPRS");
        q.bindValue(0, serial);
        q.bindValue(1, txt(image.APN));
        q.bindValue(2, txt(image.APN2));
        q.bindValue(3, image.Port);
        q.bindValue(4, image.Port2);
        q.bindValue(5, image.Super);
        q.bindValue(6, ipColumn(image.IP));
        q.bindValue(7, ipColumn(image.IP2));
        q.bindValue(8, txt(image.UserName));
        // The protected form is base64 text; an empty password stays empty.
        q.bindValue(9, pwd);
        q.bindValue(10, txt(image.SIM));
        q.bindValue(11, txt(image.DNIS));
        q.bindValue(12, txt(image.Account));
        q.bindValue(13, txt(image.CID1));
        q.bindValue(14, txt(image.CID2));
        exec(q, "GPRS");
    }
}

void Archive::Impl::readTables(qint32 serial, int type, Tag_GlobalBuffer &image, LoadResult &result,
                               const QString &who, const Secrets *secrets)
{
    const bool kiroG = type == DeviceKiroG;
    auto skipped = [&](const char *table, qint64 progress) {
        result.warnings << failureText(QString::fromLatin1(table),
                                       QStringLiteral("row %1 of customer %2 lies outside the configuration and was skipped")
                                           .arg(progress)
                                           .arg(serial));
    };
    // Runs a query of the rows of one table and hands each row whose
    // Progress is inside the configuration to fill; other rows are reported.
    auto readRows = [&](const char *sql, const char *table, size_t count, const auto &fill) {
        QSqlQuery &q = query(sql, table);
        q.bindValue(0, serial);
        exec(q, table);
        while (q.next()) {
            const qint64 p = q.value(0).toLongLong();
            if (p < 0 || p >= qint64(count)) {
                skipped(table, p);
                continue;
            }
            fill(size_t(p), q);
        }
        q.finish();
    };

    {
        readRows("SELECT Progress, Descrizione, Numero, Avvisatore, Uscite FROM NumTel WHERE SerialCli = ? ORDER BY Progress", "NumTel", image.Numeri.size(), [&](size_t p, QSqlQuery &q) {
            Tag_Numero &n = image.Numeri[p];
            readText(n.Descrizione, q.value(1));
            readText(n.Numero, q.value(2));
            n.Avvisatore = readBool(q.value(3));
            n.Uscite = readByte(q.value(4));
        });
    }
    {
        readRows("SELECT Progress, Descrizione FROM Messaggi WHERE SerialCli = ? ORDER BY Progress", "Messaggi", image.Messaggi.size(), [&](size_t p, QSqlQuery &q) {
            readText(image.Messaggi[p], q.value(1));
        });
    }
    {
        readRows("SELECT Progress, Descrizione FROM Sms WHERE SerialCli = ? ORDER BY Progress", "Sms", image.TestiSms.size(), [&](size_t p, QSqlQuery &q) {
            readText(image.TestiSms[p], q.value(1));
        });
    }
    {
        readRows("SELECT Progress, Polarita, Messaggio, MaskTel, SmsA, SmsR, MaskSms, Serv, SMSAttiv, SMSRipr,"
                             " ServKIRO_I_1, ServKIRO_I_2 FROM Ingresso WHERE SerialCli = ? ORDER BY Progress", "Ingresso", image.Ingressi.size(), [&](size_t p, QSqlQuery &q) {
            Tag_Ingresso &in = image.Ingressi[p];
            in.Polarita = readByte(q.value(1));
            in.Messaggio = readByte(q.value(2));
            in.MaskTel = readByte(q.value(3));
            in.SmsA = readByte(q.value(4));
            in.SmsR = readByte(q.value(5));
            in.MaskSms = readByte(q.value(6));
            in.Serv = readBool(q.value(7));
            readText(in.SMSAttiv, q.value(8));
            readText(in.SMSRipr, q.value(9));
            in.ServKIRO_I_1 = readBool(q.value(10));
            in.ServKIRO_I_2 = readBool(q.value(11));
        });
    }
    {
        result.conditionCount = 0;
        readRows("SELECT Progress, Polarita, FP, FG, BC, BP, CO, CI, MS, OUTRESERV, Messaggio, MaskEventiKIRO_I,"
                             " Tipo, TempoOn, Conferma FROM Uscite WHERE SerialCli = ? ORDER BY Progress", "Uscite", image.Uscite.size(), [&](size_t p, QSqlQuery &q) {
            Tag_Uscita &u = image.Uscite[p];
            u.Polarita = readByte(q.value(1));
            bool Tag_Uscita::*const flags[] = {&Tag_Uscita::FP, &Tag_Uscita::FG, &Tag_Uscita::BC, &Tag_Uscita::BP,
                                               &Tag_Uscita::CO, &Tag_Uscita::CI, &Tag_Uscita::MS};
            for (int k = 0; k < 7; ++k) {
                u.*flags[k] = readBool(q.value(2 + k));
                result.conditionCount += int(u.*flags[k]);
            }
            u.OUTRESERV = readBool(q.value(9));
            readText(u.Messaggio, q.value(10));
            u.MaskEventiKIRO_I = readByte(q.value(11));
            u.Tipo = readByte(q.value(12));
            u.TempoOn = readByte(q.value(13));
            u.Conferma = readByte(q.value(14));
        });
    }
    {
        Tag_ComDig &c = image.ComDig;
        QSqlQuery &q = query("SELECT Numero1, Numero2, Numero3, Numero4, SegDataPrimo, SegOraPrimo, SegIntervallo1,"
                             " SegIntervallo2 FROM ComDig WHERE SerialCli = ?",
                             "ComDig");
        q.bindValue(0, serial);
        exec(q, "ComDig");
        if (q.next()) {
            readText(c.Numero1, q.value(0));
            readText(c.Numero2, q.value(1));
            readText(c.Numero3, q.value(2));
            readText(c.Numero4, q.value(3));
            if (kiroG) {
                image.Opzioni.SegDataOraPrimo = unixFromColumns(q.value(4), q.value(5));
            } else {
                c.SegDataPrimo = dateFromColumn(q.value(4));
                c.SegOraPrimo = timeFromColumn(q.value(5));
            }
            c.SegIntervallo = quint32(q.value(6).toLongLong() & 0xFFFF) | (quint32(q.value(7).toLongLong() & 0xFFFF) << 16);
        }
        q.finish();

        readRows("SELECT Progress, CodiceUtente, CodiceEvento1, CodiceEvento2, Invia FROM Eventi"
                             " WHERE SerialCli = ? ORDER BY Progress", "Eventi", c.Eventi.size(), [&](size_t p, QSqlQuery &e) {
            Tag_Evento &ev = c.Eventi[p];
            readText(ev.CodiceUtente, e.value(1));
            readText(ev.CodiceEvento1, e.value(2));
            readText(ev.CodiceEvento2, e.value(3));
            ev.Invia = readByte(e.value(4));
        });
    }
    {
        Tag_Opzioni &o = image.Opzioni;
        QSqlQuery &q = query("SELECT Voceinlinea, Squillo, Selezione, Prefisso, Richiama, CodUscSms, CifreRim, UsaGsm,"
                             " CommutaChiama, NtelChiamataADT, SMSDataPrimo, SMSOraPrimo, SMSIntervallo1, SMSIntervallo2,"
                             " ControlloCredito, Priorita, StringaControllo FROM Opzioni WHERE SerialCli = ?",
                             "Opzioni");
        q.bindValue(0, serial);
        exec(q, "Opzioni");
        while (q.next()) {
            o.Voceinlinea = readByte(q.value(0));
            o.Squillo = readByte(q.value(1));
            o.Selezione = readByte(q.value(2));
            readText(o.Prefisso, q.value(3));
            o.Richiama = readByte(q.value(4));
            readText(o.CodUscSms, q.value(5));
            o.CifreRim = qint32(q.value(6).toLongLong());
            o.UsaGsm = readByte(q.value(7));
            o.CommutaChiama = readByte(q.value(8));
            readText(o.NtelChiamataADT, q.value(9));
            if (kiroG) {
                o.SMSDataOraPrimo = unixFromColumns(q.value(10), q.value(11));
            } else {
                o.SMSDataPrimo = dateFromColumn(q.value(10));
                o.SMSOraPrimo = timeFromColumn(q.value(11));
            }
            o.SMSIntervallo = quint32(q.value(12).toLongLong() & 0xFFFF) | (quint32(q.value(13).toLongLong() & 0xFFFF) << 16);
            const quint8 credit = readByte(q.value(14));
            o.ControlloCreditoAttivo = credit != 0;
            o.ControlloCredito = credit != 0 ? credit : 1;
            o.Priorita = readByte(q.value(15));
            if (kiroG)
                readText(o.StringaControllo, q.value(16));
        }
        q.finish();
    }
    if (kiroG) {
        QSqlQuery &q = query("SELECT APN, APN2, Port, Port2, Super, IP, IP2, UserName, Pwd, SIM, DNIS, Account, CID1, CID2"
                             " FROM GPRS WHERE SerialCli = ?",
                             "GPRS");
        q.bindValue(0, serial);
        exec(q, "GPRS");
        if (q.next()) {
            readText(image.APN, q.value(0));
            readText(image.APN2, q.value(1));
            image.Port = qint32(q.value(2).toLongLong());
            image.Port2 = qint32(q.value(3).toLongLong());
            image.Super = qint32(q.value(4).toLongLong());
            image.SuperAttiva = image.Super > 0;
            image.IP = IpFromArchiveColumn(q.value(5).toString());
            image.IP2 = IpFromArchiveColumn(q.value(6).toString());
            readText(image.UserName, q.value(7));
            // Never garbage, never silently empty: a password that cannot
            // be read fails the load with whose it is and what to do.
            if (secrets)
                image.Pwd = openSecret(*secrets, EncodeCp1252Lossy(q.value(8).toString()), who, "GPRS",
                                       &result.secretLocked);
            else
                image.Pwd.clear();
            readText(image.SIM, q.value(9));
            readText(image.DNIS, q.value(10));
            readText(image.Account, q.value(11));
            readText(image.CID1, q.value(12));
            readText(image.CID2, q.value(13));
        }
        q.finish();
    }
}

std::array<quint8, 4> IpFromArchiveColumn(const QString &digits)
{
    std::array<quint8, 4> ip{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int n = digits.mid(i * 3, 3).toInt(&ok);
        ip[size_t(i)] = (ok && n >= 0 && n <= 255) ? quint8(n) : 0;
    }
    return ip;
}

} // namespace kiro
