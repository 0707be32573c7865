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

// ---- The tables' columns ------------------------------------------------------------
// NumTel, Ingresso, Uscite and Eventi hold one record of an array of the
// image a row (Progress: its index); every column of theirs is a field of
// the record. Opzioni, ComDig, GPRS and Clienti hold plain fields beside
// columns of a form of their own (dates, split intervals, addresses, the
// protected password). The statements are made from the field description.

namespace {

// The table of a record and the path of its array in the configuration file.
struct RowTableName {
    const char *name;
    const char *path;
};
template <class Record> constexpr RowTableName RowTableOf()
{
    if constexpr (std::is_same_v<Record, Tag_Numero>)
        return {"NumTel", "image.Numeri"};
    else if constexpr (std::is_same_v<Record, Tag_Ingresso>)
        return {"Ingresso", "image.Ingressi"};
    else if constexpr (std::is_same_v<Record, Tag_Uscita>)
        return {"Uscite", "image.Uscite"};
    else
        return {"Eventi", "image.ComDig.Eventi"};
}

struct ColumnNames {
    QByteArrayList names;
    template <class T> void operator()(const char *key, const T &, const FieldShape &) { names << key; }
};

// The columns of a record's table: every field, in the order of the description.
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
    static const QByteArray sql = "INSERT INTO " + QByteArray(RowTableOf<Record>().name) + " (SerialCli, Progress, "
        + ColumnList(columnsOf<Record>()) + ") VALUES (?, ?, " + ColumnMarks(columnsOf<Record>().size()) + ")";
    return sql.constData();
}

template <class Record> const char *selectOf()
{
    static const QByteArray sql = "SELECT Progress, " + ColumnList(columnsOf<Record>()) + " FROM "
        + QByteArray(RowTableOf<Record>().name) + " WHERE SerialCli = ? ORDER BY Progress";
    return sql.constData();
}

// The plain fields of the other tables, and their columns of a form of their own.
const QByteArrayList OptionFields = {"Voceinlinea", "Squillo",       "Selezione",       "Prefisso",
                                     "Richiama",    "CodUscSms",     "CifreRim",        "UsaGsm",
                                     "CommutaChiama", "NtelChiamataADT", "Priorita"};
constexpr const char OptionOwnColumns[] =
    "SMSDataPrimo, SMSOraPrimo, SMSIntervallo1, SMSIntervallo2, ControlloCredito, StringaControllo";
const QByteArrayList CentreFields = {"Numero1", "Numero2", "Numero3", "Numero4"};
constexpr const char CentreOwnColumns[] = "SegDataPrimo, SegOraPrimo, SegIntervallo1, SegIntervallo2";
const QByteArrayList GprsFields = {"APN", "APN2", "Port", "Port2", "Super", "UserName", "SIM", "DNIS", "Account",
                                   "CID1", "CID2"};
constexpr const char GprsOwnColumns[] = "IP, IP2, Pwd";

// The one-row statements of a table: plain fields, then its own columns.
QByteArray insertText(const char *table, const QByteArrayList &fields, const char *own, int ownCount)
{
    return "INSERT INTO " + QByteArray(table) + " (SerialCli, " + ColumnList(fields) + ", " + own + ") VALUES (?, "
        + ColumnMarks(fields.size() + ownCount) + ")";
}

QByteArray selectText(const char *table, const QByteArrayList &fields, const char *own)
{
    return "SELECT " + ColumnList(fields) + ", " + own + " FROM " + QByteArray(table) + " WHERE SerialCli = ?";
}

// Made once: the prepared queries are kept by their text's address.
const QByteArray CentreInsert = insertText("ComDig", CentreFields, CentreOwnColumns, 4);
const QByteArray CentreSelect = selectText("ComDig", CentreFields, CentreOwnColumns);
const QByteArray OptionInsert = insertText("Opzioni", OptionFields, OptionOwnColumns, 6);
const QByteArray OptionSelect = selectText("Opzioni", OptionFields, OptionOwnColumns);
const QByteArray GprsInsert = insertText("GPRS", GprsFields, GprsOwnColumns, 3);
const QByteArray GprsSelect = selectText("GPRS", GprsFields, GprsOwnColumns);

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
        const char *table = RowTableOf<Record>().name;
        QSqlQuery &q = query(insertOf<Record>(), table);
        for (int r = 0; r < count; ++r) {
            q.bindValue(0, serial);
            q.bindValue(1, r);
            BindFields(q, 2, records[size_t(r)], columnsOf<Record>());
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
    // A first time in the date and time columns at `column`, in the form of the model.
    const auto bindFirstTime = [&](QSqlQuery &q, int column, qint32 unixSeconds, TDateTime date, TDateTime time) {
        if (layout.unixTimes) {
            QString d, t;
            unixToColumns(unixSeconds, &d, &t);
            q.bindValue(column, d);
            q.bindValue(column + 1, t);
        } else {
            q.bindValue(column, dateColumn(date));
            q.bindValue(column + 1, timeColumn(time));
        }
    };

    writeRecords(image.Numeri, PhoneEntriesInUse(type));
    writeTexts("INSERT INTO Messaggi (SerialCli, Progress, Descrizione) VALUES (?, ?, ?)", "Messaggi", image.Messaggi);
    writeTexts("INSERT INTO Sms (SerialCli, Progress, Descrizione) VALUES (?, ?, ?)", "Sms", image.TestiSms);
    writeRecords(image.Ingressi, InputsInUse(type));
    writeRecords(image.Uscite, OutputCount);
    {
        const Tag_ComDig &c = image.ComDig;
        QSqlQuery &q = query(CentreInsert.constData(), "ComDig");
        q.bindValue(0, serial);
        BindFields(q, 1, c, CentreFields);
        const int own = 1 + int(CentreFields.size());
        bindFirstTime(q, own, image.Opzioni.SegDataOraPrimo, c.SegDataPrimo, c.SegOraPrimo);
        q.bindValue(own + 2, qint64(c.SegIntervallo & 0xFFFF));
        q.bindValue(own + 3, qint64(c.SegIntervallo >> 16));
        exec(q, "ComDig");
        writeRecords(c.Eventi, EventRowCount);
    }
    {
        const Tag_Opzioni &o = image.Opzioni;
        QSqlQuery &q = query(OptionInsert.constData(), "Opzioni");
        q.bindValue(0, serial);
        BindFields(q, 1, o, OptionFields);
        const int own = 1 + int(OptionFields.size());
        bindFirstTime(q, own, o.SMSDataOraPrimo, o.SMSDataPrimo, o.SMSOraPrimo);
        q.bindValue(own + 2, qint64(o.SMSIntervallo & 0xFFFF));
        q.bindValue(own + 3, qint64(o.SMSIntervallo >> 16));
        q.bindValue(own + 4, o.ControlloCreditoAttivo ? int(o.ControlloCredito) : 0);
        q.bindValue(own + 5, layout.balanceCode ? txt(o.StringaControllo) : QVariant(QString()));
        exec(q, "Opzioni");
    }
    if (layout.gprsRow) {
        const QString pwd = protect(secrets, image.Pwd.view(), "GPRS");
        QSqlQuery &q = query(GprsInsert.constData(), "GPRS");
        q.bindValue(0, serial);
        BindFields(q, 1, image, GprsFields);
        const int own = 1 + int(GprsFields.size());
        q.bindValue(own, ipColumn(image.IP));
        q.bindValue(own + 1, ipColumn(image.IP2));
        // The protected form is text; an empty password stays empty.
        q.bindValue(own + 2, pwd);
        exec(q, "GPRS");
    }
}

void Archive::Impl::readTables(qint32 serial, int type, Tag_GlobalBuffer &image, LoadResult &result,
                               const QString &who, const Secrets *secrets)
{
    const ArchiveLayout layout = ArchiveLayout::Of(type);
    auto skipped = [&](const char *table, qint64 progress) {
        result.warnings << failureText(QString::fromLatin1(table),
                                       LangLine(6437, "row %1 of customer %2 lies outside the configuration and was skipped")
                                           .arg(progress)
                                           .arg(serial));
    };
    // A value a field cannot hold, named by its path in the configuration file.
    auto unfit = [&](const char *table, const QString &path, const QString &why) {
        result.warnings << failureText(QString::fromLatin1(table),
                                       LangLine(6438, "%1 of customer %2: %3").arg(path).arg(serial).arg(why));
    };
    // What the fields of a record below `base` ("image.Opzioni") could not hold.
    auto faultsOf = [&](const char *table, const QString &base) {
        return [&, table, base](const char *key, const QString &why) {
            unfit(table, base + QLatin1Char('.') + QLatin1String(key), why);
        };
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
        constexpr RowTableName table = RowTableOf<Record>();
        readRows(selectOf<Record>(), table.name, records.size(), [&](size_t p, QSqlQuery &q) {
            ReadFields(q, 1, records[p], columnsOf<Record>(),
                       faultsOf(table.name, QStringLiteral("%1[%2]").arg(QLatin1String(table.path)).arg(p)));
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
    // The one row of a table, handed to fill.
    auto readRow = [&](const char *sql, const char *table, const auto &fill) {
        QSqlQuery &q = query(sql, table);
        q.bindValue(0, serial);
        exec(q, table);
        while (q.next())
            fill(q);
        q.finish();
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
        bool first = true;   // the first row counts
        readRow(CentreSelect.constData(), "ComDig", [&](const QSqlQuery &q) {
            if (!first)
                return;
            first = false;
            ReadFields(q, 0, c, CentreFields, faultsOf("ComDig", QStringLiteral("image.ComDig")));
            const int own = int(CentreFields.size());
            if (layout.unixTimes) {
                image.Opzioni.SegDataOraPrimo = unixFromColumns(q.value(own), q.value(own + 1));
            } else {
                c.SegDataPrimo = dateFromColumn(q.value(own));
                c.SegOraPrimo = timeFromColumn(q.value(own + 1));
            }
            c.SegIntervallo = quint32(q.value(own + 2).toLongLong() & 0xFFFF)
                | (quint32(q.value(own + 3).toLongLong() & 0xFFFF) << 16);
        });
        readRecords(c.Eventi, nothing);
    }
    // Every row of the customer sets the options; the last one stays.
    readRow(OptionSelect.constData(), "Opzioni", [&](const QSqlQuery &q) {
        Tag_Opzioni &o = image.Opzioni;
        ReadFields(q, 0, o, OptionFields, faultsOf("Opzioni", QStringLiteral("image.Opzioni")));
        const int own = int(OptionFields.size());
        if (layout.unixTimes) {
            o.SMSDataOraPrimo = unixFromColumns(q.value(own), q.value(own + 1));
        } else {
            o.SMSDataPrimo = dateFromColumn(q.value(own));
            o.SMSOraPrimo = timeFromColumn(q.value(own + 1));
        }
        o.SMSIntervallo = quint32(q.value(own + 2).toLongLong() & 0xFFFF)
            | (quint32(q.value(own + 3).toLongLong() & 0xFFFF) << 16);
        quint8 credit = 0;
        const QString why = readColumn(credit, q.value(own + 4));
        if (!why.isEmpty())
            unfit("Opzioni", QStringLiteral("image.Opzioni.ControlloCredito"), why);
        o.ControlloCreditoAttivo = credit != 0;
        o.ControlloCredito = credit != 0 ? credit : 1;
        if (layout.balanceCode) {
            const QString cut = readColumn(o.StringaControllo, q.value(own + 5));
            if (!cut.isEmpty())
                unfit("Opzioni", QStringLiteral("image.Opzioni.StringaControllo"), cut);
        }
    });
    if (layout.gprsRow) {
        bool first = true;   // the first row counts
        readRow(GprsSelect.constData(), "GPRS", [&](const QSqlQuery &q) {
            if (!first)
                return;
            first = false;
            ReadFields(q, 0, image, GprsFields, faultsOf("GPRS", QStringLiteral("image")));
            image.SuperAttiva = image.Super > 0;
            const int own = int(GprsFields.size());
            image.IP = IpFromArchiveColumn(q.value(own).toString());
            image.IP2 = IpFromArchiveColumn(q.value(own + 1).toString());
            // Never garbage, never silently empty: a password that cannot
            // be read fails the load with whose it is and what to do.
            if (secrets) {
                const QByteArray plain = openSecret(*secrets, EncodeCp1252Lossy(q.value(own + 2).toString()), who, "GPRS",
                                                    &result.secretLocked);
                if (!image.Pwd.assign(plain))
                    unfit("GPRS", QStringLiteral("image.Pwd"), textCut(plain.size(), image.Pwd.Capacity));
            } else {
                image.Pwd.clear();
            }
        });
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
