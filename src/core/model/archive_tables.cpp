#include "core/model/archive_impl.h"

#include "core/app/lang.h"
#include "core/model/secret.h"

#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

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

namespace {

// A whole number read from a column that must lie in lo..hi.
template <class T> QString readNumber(T &field, const QVariant &v)
{
    const qint64 n = v.toLongLong();
    field = T(n);
    constexpr qint64 lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
    if (n >= lo && n <= hi)
        return {};
    // texts: 4755
    return LangLine(4755, "%1 is out of range %2..%3").arg(n).arg(lo).arg(hi);
}

} // namespace

QString readColumn(bool &field, const QVariant &v)
{
    field = readBool(v);
    return {};
}

QString readColumn(quint8 &field, const QVariant &v)
{
    return readNumber(field, v);
}

QString readColumn(qint32 &field, const QVariant &v)
{
    return readNumber(field, v);
}

QString readColumn(quint32 &field, const QVariant &v)
{
    return readNumber(field, v);
}

QString textCut(qsizetype had, int capacity)
{
    // texts: 4880
    return LangLine(4880, "a text of %1 characters, cut to the %2 the field holds").arg(had).arg(capacity);
}

QString ipColumn(const std::array<quint8, 4> &ip)
{
    QString s;
    for (quint8 octet : ip)
        s += QStringLiteral("%1").arg(int(octet), 3, 10, QLatin1Char('0'));
    return s;
}

} // namespace archive_internal

// ---- Row tables -----------------------------------------------------------------
// NumTel, Ingresso, Uscite and Eventi hold one record of an array of the
// image a row (Progress: its index); their columns carry the names of the
// record's fields, and their statements are made from the field description.

namespace {

template <class Record> struct RowTable;
template <> struct RowTable<Tag_Numero> {
    static constexpr const char *name = "NumTel";
    static constexpr const char *path = "image.Numeri";
};
template <> struct RowTable<Tag_Ingresso> {
    static constexpr const char *name = "Ingresso";
    static constexpr const char *path = "image.Ingressi";
};
template <> struct RowTable<Tag_Uscita> {
    static constexpr const char *name = "Uscite";
    static constexpr const char *path = "image.Uscite";
};
template <> struct RowTable<Tag_Evento> {
    static constexpr const char *name = "Eventi";
    static constexpr const char *path = "image.ComDig.Eventi";
};

struct ColumnNames {
    QByteArrayList names;
    template <class T> void operator()(const char *key, const T &, const FieldSpec &) { names << key; }
};

// The columns of a record's table, in the order of the description.
template <class Record> const QByteArrayList &columnsOf()
{
    static const QByteArrayList columns = [] {
        ColumnNames n;
        const Record r{};
        VisitFields(n, r);
        return n.names;
    }();
    return columns;
}

// The statements of a record's table (the same pointer each time: the
// prepared query is kept by it).
template <class Record> const char *insertOf()
{
    static const QByteArray sql = "INSERT INTO " + QByteArray(RowTable<Record>::name) + " (SerialCli, Progress, "
        + columnsOf<Record>().join(", ") + ") VALUES (?, ?" + QByteArray(", ?").repeated(columnsOf<Record>().size())
        + ")";
    return sql.constData();
}

template <class Record> const char *selectOf()
{
    static const QByteArray sql = "SELECT Progress, " + columnsOf<Record>().join(", ") + " FROM "
        + QByteArray(RowTable<Record>::name) + " WHERE SerialCli = ? ORDER BY Progress";
    return sql.constData();
}

// Binds the fields of a record from column `first` on.
struct RecordBinder {
    QSqlQuery &q;
    int column;
    template <class T> void operator()(const char *, const T &value, const FieldSpec &)
    {
        q.bindValue(column++, columnValue(value));
    }
};

// Reads the fields of a record from column `first` on; what a field cannot
// hold is said by `fault(key, why)`.
template <class Fault> struct RecordReader {
    const QSqlQuery &q;
    int column;
    Fault &fault;
    template <class T> void operator()(const char *key, T &value, const FieldSpec &)
    {
        const QString why = readColumn(value, q.value(column++));
        if (!why.isEmpty())
            fault(key, why);
    }
};

} // namespace

// ---- Configuration tables ----------------------------------------------------

void Archive::Impl::writeTables(qint32 serial, int type, const Tag_GlobalBuffer &image, const Secrets &secrets)
{
    const ArchiveLayout layout = ArchiveLayout::Of(type);
    // Every table is cleared for the customer, also those the device type
    // does not use, so no row of an earlier type stays behind.
    for (const TableDelete &t : ConfigurationDeletes) {
        if (qstrcmp(t.table, "Storico") != 0)
            deleteRows(t.table, serial);
    }

    // The rows of a record table, from row 0 to count - 1.
    const auto writeRecords = [&](const auto &records, int count) {
        using Record = std::remove_cvref_t<decltype(records[0])>;
        const char *table = RowTable<Record>::name;
        QSqlQuery &q = query(insertOf<Record>(), table);
        for (int r = 0; r < count; ++r) {
            q.bindValue(0, serial);
            q.bindValue(1, r);
            RecordBinder bind{q, 2};
            VisitFields(bind, records[size_t(r)]);
            exec(q, table);
        }
    };
    // The rows of a table of single texts (Descrizione).
    const auto writeTexts = [&](const char *sql, const char *table, const auto &texts) {
        QSqlQuery &q = query(sql, table);
        for (size_t r = 0; r < texts.size(); ++r) {
            q.bindValue(0, serial);
            q.bindValue(1, int(r));
            q.bindValue(2, txt(texts[r]));
            exec(q, table);
        }
    };

    writeRecords(image.Numeri, PhoneEntriesInUse(type));
    writeTexts("INSERT INTO Messaggi (SerialCli, Progress, Descrizione) VALUES (?, ?, ?)", "Messaggi", image.Messaggi);
    writeTexts("INSERT INTO Sms (SerialCli, Progress, Descrizione) VALUES (?, ?, ?)", "Sms", image.TestiSms);
    writeRecords(image.Ingressi, InputsInUse(type));
    writeRecords(image.Uscite, OutputCount);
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
        if (layout.unixTimes) {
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
        writeRecords(c.Eventi, EventRowCount);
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
        if (layout.unixTimes) {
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
        q.bindValue(17, layout.balanceCode ? txt(o.StringaControllo) : QVariant(QString()));
        exec(q, "Opzioni");
    }
    if (layout.gprsRow) {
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
    const ArchiveLayout layout = ArchiveLayout::Of(type);
    auto skipped = [&](const char *table, qint64 progress) {
        result.warnings << failureText(QString::fromLatin1(table),
                                       QStringLiteral("row %1 of customer %2 lies outside the configuration and was skipped")
                                           .arg(progress)
                                           .arg(serial));
    };
    // A value a field cannot hold, named by its path in the configuration file.
    auto unfit = [&](const char *table, const QString &path, const QString &why) {
        result.warnings << failureText(QString::fromLatin1(table),
                                       QStringLiteral("%1 of customer %2: %3").arg(path).arg(serial).arg(why));
    };
    // Reads one column into a field, saying what it cannot hold.
    auto column = [&](const char *table, const char *path, auto &field, const QVariant &v) {
        const QString why = readColumn(field, v);
        if (!why.isEmpty())
            unfit(table, QStringLiteral("image.") + QLatin1String(path), why);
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
    // The rows of a record table; each is handed to done after reading.
    auto readRecords = [&](auto &records, const auto &done) {
        using Record = std::remove_cvref_t<decltype(records[0])>;
        const char *table = RowTable<Record>::name;
        readRows(selectOf<Record>(), table, records.size(), [&](size_t p, QSqlQuery &q) {
            const auto fault = [&](const char *key, const QString &why) {
                unfit(table, QStringLiteral("%1[%2].%3").arg(QLatin1String(RowTable<Record>::path)).arg(p).arg(QLatin1String(key)), why);
            };
            RecordReader<decltype(fault)> read{q, 1, fault};
            VisitFields(read, records[p]);
            done(records[p]);
        });
    };
    // The rows of a table of single texts (Descrizione).
    auto readTexts = [&](const char *sql, const char *table, const char *path, auto &texts) {
        readRows(sql, table, texts.size(), [&](size_t p, QSqlQuery &q) {
            const QString why = readColumn(texts[p], q.value(1));
            if (!why.isEmpty())
                unfit(table, QStringLiteral("image.%1[%2]").arg(QLatin1String(path)).arg(p), why);
        });
    };
    const auto nothing = [](const auto &) {};

    readRecords(image.Numeri, nothing);
    readTexts("SELECT Progress, Descrizione FROM Messaggi WHERE SerialCli = ? ORDER BY Progress", "Messaggi", "Messaggi",
              image.Messaggi);
    readTexts("SELECT Progress, Descrizione FROM Sms WHERE SerialCli = ? ORDER BY Progress", "Sms", "TestiSms",
              image.TestiSms);
    readRecords(image.Ingressi, nothing);
    result.conditionCount = 0;
    readRecords(image.Uscite, [&](const Tag_Uscita &u) { result.conditionCount += CountConditions(u); });
    {
        Tag_ComDig &c = image.ComDig;
        QSqlQuery &q = query("SELECT Numero1, Numero2, Numero3, Numero4, SegDataPrimo, SegOraPrimo, SegIntervallo1,"
                             " SegIntervallo2 FROM ComDig WHERE SerialCli = ?",
                             "ComDig");
        q.bindValue(0, serial);
        exec(q, "ComDig");
        if (q.next()) {
            column("ComDig", "ComDig.Numero1", c.Numero1, q.value(0));
            column("ComDig", "ComDig.Numero2", c.Numero2, q.value(1));
            column("ComDig", "ComDig.Numero3", c.Numero3, q.value(2));
            column("ComDig", "ComDig.Numero4", c.Numero4, q.value(3));
            if (layout.unixTimes) {
                image.Opzioni.SegDataOraPrimo = unixFromColumns(q.value(4), q.value(5));
            } else {
                c.SegDataPrimo = dateFromColumn(q.value(4));
                c.SegOraPrimo = timeFromColumn(q.value(5));
            }
            c.SegIntervallo = quint32(q.value(6).toLongLong() & 0xFFFF) | (quint32(q.value(7).toLongLong() & 0xFFFF) << 16);
        }
        q.finish();
        readRecords(c.Eventi, nothing);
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
            column("Opzioni", "Opzioni.Voceinlinea", o.Voceinlinea, q.value(0));
            column("Opzioni", "Opzioni.Squillo", o.Squillo, q.value(1));
            column("Opzioni", "Opzioni.Selezione", o.Selezione, q.value(2));
            column("Opzioni", "Opzioni.Prefisso", o.Prefisso, q.value(3));
            column("Opzioni", "Opzioni.Richiama", o.Richiama, q.value(4));
            column("Opzioni", "Opzioni.CodUscSms", o.CodUscSms, q.value(5));
            column("Opzioni", "Opzioni.CifreRim", o.CifreRim, q.value(6));
            column("Opzioni", "Opzioni.UsaGsm", o.UsaGsm, q.value(7));
            column("Opzioni", "Opzioni.CommutaChiama", o.CommutaChiama, q.value(8));
            column("Opzioni", "Opzioni.NtelChiamataADT", o.NtelChiamataADT, q.value(9));
            if (layout.unixTimes) {
                o.SMSDataOraPrimo = unixFromColumns(q.value(10), q.value(11));
            } else {
                o.SMSDataPrimo = dateFromColumn(q.value(10));
                o.SMSOraPrimo = timeFromColumn(q.value(11));
            }
            o.SMSIntervallo = quint32(q.value(12).toLongLong() & 0xFFFF) | (quint32(q.value(13).toLongLong() & 0xFFFF) << 16);
            quint8 credit = 0;
            column("Opzioni", "Opzioni.ControlloCredito", credit, q.value(14));
            o.ControlloCreditoAttivo = credit != 0;
            o.ControlloCredito = credit != 0 ? credit : 1;
            column("Opzioni", "Opzioni.Priorita", o.Priorita, q.value(15));
            if (layout.balanceCode)
                column("Opzioni", "Opzioni.StringaControllo", o.StringaControllo, q.value(16));
        }
        q.finish();
    }
    if (layout.gprsRow) {
        QSqlQuery &q = query("SELECT APN, APN2, Port, Port2, Super, IP, IP2, UserName, Pwd, SIM, DNIS, Account, CID1, CID2"
                             " FROM GPRS WHERE SerialCli = ?",
                             "GPRS");
        q.bindValue(0, serial);
        exec(q, "GPRS");
        if (q.next()) {
            column("GPRS", "APN", image.APN, q.value(0));
            column("GPRS", "APN2", image.APN2, q.value(1));
            column("GPRS", "Port", image.Port, q.value(2));
            column("GPRS", "Port2", image.Port2, q.value(3));
            column("GPRS", "Super", image.Super, q.value(4));
            image.SuperAttiva = image.Super > 0;
            image.IP = IpFromArchiveColumn(q.value(5).toString());
            image.IP2 = IpFromArchiveColumn(q.value(6).toString());
            column("GPRS", "UserName", image.UserName, q.value(7));
            // Never garbage, never silently empty: a password that cannot
            // be read fails the load with whose it is and what to do.
            if (secrets) {
                const QByteArray plain = openSecret(*secrets, EncodeCp1252Lossy(q.value(8).toString()), who, "GPRS",
                                                    &result.secretLocked);
                if (!image.Pwd.assign(plain))
                    unfit("GPRS", QStringLiteral("image.Pwd"), textCut(plain.size(), image.Pwd.Capacity));
            } else {
                image.Pwd.clear();
            }
            column("GPRS", "SIM", image.SIM, q.value(9));
            column("GPRS", "DNIS", image.DNIS, q.value(10));
            column("GPRS", "Account", image.Account, q.value(11));
            column("GPRS", "CID1", image.CID1, q.value(12));
            column("GPRS", "CID2", image.CID2, q.value(13));
        }
        q.finish();
    }
}

ArchiveLayout ArchiveLayout::Of(int tipoCentrale)
{
    const ModelInfo &model = ModelOf(tipoCentrale);
    ArchiveLayout l;
    l.unixTimes = model.periodicTimes == PeriodicTimes::UnixSeconds;
    l.gprsRow = model.gprs;
    l.balanceCode = ArchivedBy(DescribedField("Opzioni.StringaControllo"), tipoCentrale);
    return l;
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
