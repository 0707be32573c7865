#include "core/model/archive.h"

#include <QCoreApplication>

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/secret.h"

#include "core/model/configfile.h"

#include <QAtomicInt>
#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QSqlRecord>
#include <QSysInfo>
#include <QUrl>
#include <QUrlQuery>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>
#include <QVariant>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <unordered_map>

namespace kiro {

namespace {

// ---- Schema ------------------------------------------------------------------
// Texts are kept as Unicode (the Windows-1252 bytes of the image decoded),
// Booleans as 0/1, dates as "yyyy-MM-dd", times as "HH:mm:ss.zzz".
const char *const SchemaStatements[] = {
    "CREATE TABLE IF NOT EXISTS Clienti ("
    " SerialCli INTEGER PRIMARY KEY AUTOINCREMENT,"
    " Nome TEXT NOT NULL DEFAULT '', Indirizzo TEXT, Comune TEXT, Telefono TEXT, TelCentrale TEXT,"
    " TipoCentrale INTEGER, DescrImpianto TEXT, CodiceCliente TEXT, Rel_firmware TEXT,"
    " DataUltModifica TEXT, Note TEXT)",
    // Covering the customer list, so listing reads the index alone.
    "CREATE INDEX IF NOT EXISTS Clienti_Nome ON Clienti (Nome, TipoCentrale, CodiceCliente, Comune, Rel_firmware)",
    "CREATE INDEX IF NOT EXISTS Clienti_CodiceCliente ON Clienti (CodiceCliente, TipoCentrale, Nome, Comune, Rel_firmware)",
    "CREATE TABLE IF NOT EXISTS NumTel ("
    " SerialCli INTEGER NOT NULL, Progress INTEGER NOT NULL,"
    " Descrizione TEXT, Numero TEXT, Avvisatore INTEGER, Uscite INTEGER,"
    " PRIMARY KEY (SerialCli, Progress))",
    "CREATE TABLE IF NOT EXISTS Messaggi ("
    " SerialCli INTEGER NOT NULL, Progress INTEGER NOT NULL, Descrizione TEXT,"
    " PRIMARY KEY (SerialCli, Progress))",
    "CREATE TABLE IF NOT EXISTS Sms ("
    " SerialCli INTEGER NOT NULL, Progress INTEGER NOT NULL, Descrizione TEXT,"
    " PRIMARY KEY (SerialCli, Progress))",
    "CREATE TABLE IF NOT EXISTS Ingresso ("
    " SerialCli INTEGER NOT NULL, Progress INTEGER NOT NULL,"
    " Polarita INTEGER, Messaggio INTEGER, MaskTel INTEGER, SmsA INTEGER, SmsR INTEGER, MaskSms INTEGER,"
    " Serv INTEGER, SMSAttiv TEXT, SMSRipr TEXT, ServKIRO_I_1 INTEGER, ServKIRO_I_2 INTEGER,"
    " PRIMARY KEY (SerialCli, Progress))",
    "CREATE TABLE IF NOT EXISTS Uscite ("
    " SerialCli INTEGER NOT NULL, Progress INTEGER NOT NULL, Polarita INTEGER,"
    " FP INTEGER, FG INTEGER, BC INTEGER, BP INTEGER, CO INTEGER, CI INTEGER, MS INTEGER, OUTRESERV INTEGER,"
    " Messaggio TEXT, MaskEventiKIRO_I INTEGER, Tipo INTEGER, TempoOn INTEGER, Conferma INTEGER,"
    " PRIMARY KEY (SerialCli, Progress))",
    "CREATE TABLE IF NOT EXISTS Opzioni ("
    " SerialCli INTEGER PRIMARY KEY, Voceinlinea INTEGER, Squillo INTEGER, Selezione INTEGER,"
    " Prefisso TEXT, Richiama INTEGER, CodUscSms TEXT, CifreRim INTEGER, UsaGsm INTEGER,"
    " CommutaChiama INTEGER, NtelChiamataADT TEXT, SMSDataPrimo TEXT, SMSOraPrimo TEXT,"
    " SMSIntervallo1 INTEGER, SMSIntervallo2 INTEGER, ControlloCredito INTEGER, Priorita INTEGER,"
    " StringaControllo TEXT)",
    "CREATE TABLE IF NOT EXISTS ComDig ("
    " SerialCli INTEGER PRIMARY KEY, Numero1 TEXT, Numero2 TEXT, Numero3 TEXT, Numero4 TEXT,"
    " SegDataPrimo TEXT, SegOraPrimo TEXT, SegIntervallo1 INTEGER, SegIntervallo2 INTEGER)",
    "CREATE TABLE IF NOT EXISTS Eventi ("
    " SerialCli INTEGER NOT NULL, Progress INTEGER NOT NULL,"
    " CodiceUtente TEXT, CodiceEvento1 TEXT, CodiceEvento2 TEXT, Invia INTEGER,"
    " PRIMARY KEY (SerialCli, Progress))",
    "CREATE TABLE IF NOT EXISTS GPRS ("
    " SerialCli INTEGER PRIMARY KEY, APN TEXT, APN2 TEXT, Port INTEGER, Port2 INTEGER, Super INTEGER,"
    " IP TEXT, IP2 TEXT, UserName TEXT, Pwd TEXT, SIM TEXT, DNIS TEXT, Account TEXT, CID1 TEXT, CID2 TEXT)",
};

// Added by schema version 2: the row version with who saved and when, and
// the kept configurations.
const char *const SchemaStatementsV2[] = {
    "ALTER TABLE Clienti ADD COLUMN Versione INTEGER NOT NULL DEFAULT 1",
    "ALTER TABLE Clienti ADD COLUMN ModificatoDa TEXT",
    "ALTER TABLE Clienti ADD COLUMN ModificatoIl TEXT",
    "CREATE TABLE IF NOT EXISTS Storico ("
    " SerialCli INTEGER NOT NULL, Versione INTEGER NOT NULL, SalvatoIl TEXT, Macchina TEXT, Utente TEXT,"
    " Configurazione TEXT NOT NULL, Pwd TEXT, PRIMARY KEY (SerialCli, Versione))",
};

// Added by schema version 3, on PostgreSQL only: the customer list in
// either order straight from an index (no sort of the whole table), with
// every listed column in the index too; they replace the indexes of the
// first schema, which do not give that order.
const char *const SchemaStatementsV3Postgres[] = {
    "CREATE INDEX IF NOT EXISTS Clienti_ListaNome ON Clienti (Nome, SerialCli)"
    " INCLUDE (TipoCentrale, CodiceCliente, Comune, Rel_firmware)",
    "CREATE INDEX IF NOT EXISTS Clienti_ListaCodice ON Clienti (CodiceCliente, SerialCli)"
    " INCLUDE (TipoCentrale, Nome, Comune, Rel_firmware)",
    "DROP INDEX IF EXISTS Clienti_Nome",
    "DROP INDEX IF EXISTS Clienti_CodiceCliente",
};

// Every table with all its columns, for copying a customer row by row.
struct TableColumns { const char *table; const char *columns; int count; };
const TableColumns AllTables[] = {
    {"Clienti", "SerialCli, Nome, Indirizzo, Comune, Telefono, TelCentrale, TipoCentrale, DescrImpianto,"
                " CodiceCliente, Rel_firmware, DataUltModifica, Note, Versione, ModificatoDa, ModificatoIl", 15},
    {"NumTel", "SerialCli, Progress, Descrizione, Numero, Avvisatore, Uscite", 6},
    {"Messaggi", "SerialCli, Progress, Descrizione", 3},
    {"Sms", "SerialCli, Progress, Descrizione", 3},
    {"Ingresso", "SerialCli, Progress, Polarita, Messaggio, MaskTel, SmsA, SmsR, MaskSms, Serv, SMSAttiv, SMSRipr,"
                 " ServKIRO_I_1, ServKIRO_I_2", 13},
    {"Uscite", "SerialCli, Progress, Polarita, FP, FG, BC, BP, CO, CI, MS, OUTRESERV, Messaggio, MaskEventiKIRO_I,"
               " Tipo, TempoOn, Conferma", 16},
    {"Opzioni", "SerialCli, Voceinlinea, Squillo, Selezione, Prefisso, Richiama, CodUscSms, CifreRim, UsaGsm,"
                " CommutaChiama, NtelChiamataADT, SMSDataPrimo, SMSOraPrimo, SMSIntervallo1, SMSIntervallo2,"
                " ControlloCredito, Priorita, StringaControllo", 18},
    {"ComDig", "SerialCli, Numero1, Numero2, Numero3, Numero4, SegDataPrimo, SegOraPrimo, SegIntervallo1,"
               " SegIntervallo2", 9},
    {"Eventi", "SerialCli, Progress, CodiceUtente, CodiceEvento1, CodiceEvento2, Invia", 6},
    {"GPRS", "SerialCli, APN, APN2, Port, Port2, Super, IP, IP2, UserName, Pwd, SIM, DNIS, Account, CID1, CID2", 15},
    {"Storico", "SerialCli, Versione, SalvatoIl, Macchina, Utente, Configurazione, Pwd", 7},
};

// The configuration tables with their fixed delete statements.
struct TableDelete { const char *table; const char *sql; };
const TableDelete ConfigurationDeletes[] = {
    {"NumTel", "DELETE FROM NumTel WHERE SerialCli = ?"},
    {"Messaggi", "DELETE FROM Messaggi WHERE SerialCli = ?"},
    {"Sms", "DELETE FROM Sms WHERE SerialCli = ?"},
    {"Ingresso", "DELETE FROM Ingresso WHERE SerialCli = ?"},
    {"Uscite", "DELETE FROM Uscite WHERE SerialCli = ?"},
    {"Opzioni", "DELETE FROM Opzioni WHERE SerialCli = ?"},
    {"ComDig", "DELETE FROM ComDig WHERE SerialCli = ?"},
    {"Eventi", "DELETE FROM Eventi WHERE SerialCli = ?"},
    {"GPRS", "DELETE FROM GPRS WHERE SerialCli = ?"},
    {"Storico", "DELETE FROM Storico WHERE SerialCli = ?"},
};

const TableDelete &deleteOf(const char *table)
{
    for (const TableDelete &t : ConfigurationDeletes) {
        if (qstrcmp(t.table, table) == 0)
            return t;
    }
    Q_UNREACHABLE();
}

struct DbError {
    QString table;
    QString text;
};

// ---- Value forms -------------------------------------------------------------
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

// Date column -> whole days since 1899-12-30 (0 when not a date).
TDateTime dateFromColumn(const QVariant &v)
{
    const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
    return d.isValid() ? double(Epoch1899.daysTo(d)) : 0.0;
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

TDateTime timeFromColumn(const QVariant &v)
{
    return double(msFromTimeColumn(v)) / double(MsPerDay);
}

// Unix seconds of local time -> date column and time column (hours and
// minutes, seconds 0).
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

template <int N>
QVariant txt(const FixedText<N> &f)
{
    return f.text();
}

template <int N>
void readText(FixedText<N> &f, const QVariant &v)
{
    f = EncodeCp1252Lossy(v.toString());
}

QVariant boolean(bool b) { return int(b); }
bool readBool(const QVariant &v) { return v.toLongLong() != 0; }
quint8 readByte(const QVariant &v) { return quint8(v.toLongLong()); }

QAtomicInt ConnectionCounter;

// Who saves: "user@machine" parts.
QString SaverUser()
{
    QString u = qEnvironmentVariable("USER");
    if (u.isEmpty())
        u = qEnvironmentVariable("USERNAME");
    if (u.isEmpty())
        u = qEnvironmentVariable("LOGNAME");
    if (u.isEmpty())
        u = QDir::home().dirName();
    return u.isEmpty() ? QStringLiteral("?") : u;
}

QString SaverMachine()
{
    const QString m = QSysInfo::machineHostName();
    return m.isEmpty() ? QStringLiteral("?") : m;
}

QString NowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A libpq connection keyword value in single quotes.
QString QuoteConnValue(const QString &v)
{
    QString q = v;
    q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    q.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

} // namespace

// ---- Location ------------------------------------------------------------------

bool ArchiveLocation::IsUrl(const QString &text)
{
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

bool ArchiveLocation::Parse(const QString &text, ArchiveLocation *out, QString *error)
{
    *out = ArchiveLocation{};
    if (!IsUrl(text)) {
        out->kind = Kind::SQLite;
        out->folder = text;
        return true;
    }
    out->kind = Kind::PostgreSQL;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        if (error)
            *error = QStringLiteral("the archive address is not a valid postgresql:// URL");
        return false;
    }
    out->host = url.host();
    out->port = url.port(-1);
    out->user = url.userName();
    out->password = url.password();
    out->database = url.path().mid(1);
    // Keywords libpq knows and that cannot redirect what the program does
    // with files or commands; anything else is refused.
    static const char *const allowed[] = {"host", "port", "sslmode", "connect_timeout", "application_name",
                                          "sslrootcert", "target_session_attrs", "dbname", "user"};
    const QUrlQuery query(url);
    for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
        const QString key = item.first;
        const QString value = item.second;
        if (key == QLatin1String("host"))
            out->host = value;
        else if (key == QLatin1String("port")) {
            bool ok = false;
            out->port = value.toInt(&ok);
            if (!ok || out->port <= 0 || out->port > 65535) {
                if (error)
                    *error = QStringLiteral("the archive address has a port that is not a number");
                return false;
            }
        } else if (key == QLatin1String("dbname"))
            out->database = value;
        else if (key == QLatin1String("user"))
            out->user = value;
        else if (std::find_if(std::begin(allowed), std::end(allowed), [&](const char *k) { return key == QLatin1String(k); })
                 != std::end(allowed))
            out->options += (out->options.isEmpty() ? QString() : QStringLiteral(" ")) + key + QLatin1Char('=') + QuoteConnValue(value);
        else {
            if (error)
                *error = QStringLiteral("the archive address has the unknown parameter '%1'").arg(key);
            return false;
        }
    }
    return true;
}

QString ArchiveLocation::display() const
{
    if (kind == Kind::SQLite)
        return JoinPath(folder, Archive::FileName());
    QString s = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        s += user + QLatin1Char('@');
    const bool socket = host.startsWith(QLatin1Char('/'));
    if (!socket)
        s += host;
    if (!socket && port > 0)
        s += QLatin1Char(':') + QString::number(port);
    s += QLatin1Char('/') + database;
    if (socket)
        s += QStringLiteral("?host=%1%2").arg(host, port > 0 ? QStringLiteral("&port=%1").arg(port) : QString());
    return s;
}

// ---- Connection ----------------------------------------------------------------

struct Archive::Impl {
    QString folder;
    QString path;
    QString connection;
    ArchiveLocation location;
    QString locationError;
    bool pg = false;
    int retention = 20;
    bool open = false;
    std::unordered_map<const char *, QSqlQuery> queries;   // keyed by the literal

    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }

    QString failureText(const QString &table, const QString &text) const
    {
        if (table.isEmpty())
            return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), text);
        return QStringLiteral("%1, table %2: %3").arg(QDir::toNativeSeparators(path), table, text);
    }

    static QString engineText(const QSqlError &e)
    {
        QString t = e.databaseText();
        if (t.isEmpty())
            t = e.text();
        return t.trimmed();
    }

    void closeConnection()
    {
        queries.clear();
        if (QSqlDatabase::contains(connection)) {
            {
                QSqlDatabase d = db();
                if (d.isOpen())
                    d.close();
            }
            QSqlDatabase::removeDatabase(connection);
        }
        open = false;
    }

    // One-off statement (transaction control, schema).
    void run(const char *sql, const char *table = "")
    {
        QSqlQuery q(db());
        if (!q.exec(QString::fromLatin1(sql)))
            throw DbError{QString::fromLatin1(table), engineText(q.lastError())};
    }

    QSqlQuery &query(const char *sql, const char *table)
    {
        auto it = queries.find(sql);
        if (it == queries.end()) {
            QSqlQuery q(db());
            q.setForwardOnly(true);
            if (!q.prepare(QString::fromLatin1(sql)))
                throw DbError{QString::fromLatin1(table), engineText(q.lastError())};
            it = queries.emplace(sql, std::move(q)).first;
        }
        return it->second;
    }

    void exec(QSqlQuery &q, const char *table)
    {
        if (!q.exec())
            throw DbError{QString::fromLatin1(table), engineText(q.lastError())};
    }

    // Opens the connection, creating the file and the schema when create is
    // true. False with *error empty: the archive does not exist.
    bool ensureOpen(bool create, QString *error)
    {
        if (open)
            return true;
        if (!locationError.isEmpty()) {
            if (error)
                *error = locationError;
            return false;
        }
        if (pg) {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
            if (!d.isValid()) {
                if (error)
                    *error = failureText(QString(), QStringLiteral("the PostgreSQL driver of Qt (QPSQL) is not installed"));
                closeConnection();
                return false;
            }
            if (!location.host.isEmpty())
                d.setHostName(location.host);
            if (location.port > 0)
                d.setPort(location.port);
            if (!location.database.isEmpty())
                d.setDatabaseName(location.database);
            if (!location.user.isEmpty())
                d.setUserName(location.user);
            if (!location.password.isEmpty())
                d.setPassword(location.password);
            QString options = location.options;
            if (!options.contains(QLatin1String("connect_timeout")))
                options += QStringLiteral(" connect_timeout=10");
            d.setConnectOptions(options.trimmed());
            if (!d.open()) {
                if (error)
                    *error = failureText(QString(), engineText(d.lastError()));
                closeConnection();
                return false;
            }
            // A save held up by another installer's fails after a while
            // instead of freezing the window.
            QSqlQuery q(d);
            q.exec(QStringLiteral("SET lock_timeout = 15000"));
        } else {
            if (!create && !QFile::exists(path)) {
                if (error)
                    error->clear();
                return false;
            }
            if (create && !QDir().mkpath(folder)) {
                if (error)
                    *error = failureText(QString(), QStringLiteral("the data folder cannot be created"));
                return false;
            }
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            d.setDatabaseName(path);
            d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
            if (!d.open()) {
                if (error)
                    *error = failureText(QString(), engineText(d.lastError()));
                closeConnection();
                return false;
            }
        }
        try {
            int version = schemaVersion();
            if (version > Archive::SchemaVersion)
                throw DbError{QString(), QStringLiteral("the archive was written by a newer version of the program (schema %1)").arg(version)};
            if (version == 0 && !create) {
                closeConnection();
                if (error)
                    error->clear();
                return false;
            }
            if (version < Archive::SchemaVersion) {
                beginWrite(false);
                try {
                    version = schemaVersion();   // another program may have done it meanwhile
                    if (version > Archive::SchemaVersion)
                        throw DbError{QString(), QStringLiteral("the archive was written by a newer version of the program (schema %1)").arg(version)};
                    if (version < 1) {
                        for (const char *sql : SchemaStatements)
                            runSchema(sql);
                    }
                    if (version < 2) {
                        for (const char *sql : SchemaStatementsV2)
                            runSchema(sql);
                    }
                    if (version < 3 && pg) {
                        for (const char *sql : SchemaStatementsV3Postgres)
                            runSchema(sql);
                    }
                    setSchemaVersion(Archive::SchemaVersion);
                    run("COMMIT");
                } catch (...) {
                    rollback();
                    throw;
                }
            }
        } catch (const DbError &e) {
            if (error)
                *error = failureText(e.table, e.text);
            closeConnection();
            return false;
        }
        open = true;
        return true;
    }

    // The schema statements are written for SQLite; PostgreSQL names the
    // assigned serial differently.
    void runSchema(const char *sql)
    {
        if (!pg) {
            run(sql);
            return;
        }
        QString text = QString::fromLatin1(sql);
        text.replace(QLatin1String("INTEGER PRIMARY KEY AUTOINCREMENT"), QLatin1String("SERIAL PRIMARY KEY"));
        QSqlQuery q(db());
        if (!q.exec(text))
            throw DbError{QString(), engineText(q.lastError())};
    }

    int schemaVersion()
    {
        QSqlQuery q(db());
        if (!pg) {
            if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
                throw DbError{QString(), engineText(q.lastError())};
            return q.value(0).toInt();
        }
        if (!q.exec(QStringLiteral("SELECT to_regclass('kiroschema') IS NOT NULL")) || !q.next())
            throw DbError{QString(), engineText(q.lastError())};
        if (!q.value(0).toBool())
            return 0;
        if (!q.exec(QStringLiteral("SELECT MAX(Version) FROM KiroSchema")) || !q.next())
            throw DbError{QString(), engineText(q.lastError())};
        return q.value(0).toInt();
    }

    void setSchemaVersion(int version)
    {
        if (!pg) {
            const QByteArray sql = "PRAGMA user_version = " + QByteArray::number(version);
            run(sql.constData());
            return;
        }
        run("CREATE TABLE IF NOT EXISTS KiroSchema (Version INTEGER NOT NULL)");
        run("DELETE FROM KiroSchema");
        QSqlQuery q(db());
        q.prepare(QStringLiteral("INSERT INTO KiroSchema (Version) VALUES (?)"));
        q.bindValue(0, version);
        if (!q.exec())
            throw DbError{QString(), engineText(q.lastError())};
    }

    // A transaction that writes. SQLite takes the write lock at once;
    // PostgreSQL lets one writer at a time change customers (saves check
    // names, codes and versions before they write), readers are not held up.
    void beginWrite(bool customers = true)
    {
        if (!pg) {
            run("BEGIN IMMEDIATE");
            return;
        }
        run("BEGIN");
        try {
            if (customers)
                run("LOCK TABLE Clienti IN SHARE ROW EXCLUSIVE MODE", "Clienti");
            else
                run("SELECT pg_advisory_xact_lock(5401540)");
        } catch (...) {
            rollback();
            throw;
        }
    }

    // A transaction that reads one consistent state.
    void beginRead()
    {
        run(pg ? "BEGIN ISOLATION LEVEL REPEATABLE READ" : "BEGIN");
    }

    void rollback()
    {
        for (auto &entry : queries)
            entry.second.finish();
        QSqlQuery q(db());
        q.exec(QStringLiteral("ROLLBACK"));
    }

    void commit()
    {
        for (auto &entry : queries)
            entry.second.finish();
        run("COMMIT");
    }

    // ---- Saving ------------------------------------------------------------

    void deleteRows(const char *table, qint32 serial)
    {
        const TableDelete &t = deleteOf(table);
        QSqlQuery &q = query(t.sql, t.table);
        q.bindValue(0, serial);
        exec(q, t.table);
    }

    // What a save of c would do, read from the rows as they stand: refused
    // (with the outcome to give), or the row to write (0: a new one).
    struct RowPlan {
        bool refused = false;
        SaveResult refusal;
        qint32 target = 0;
        bool overwrite = false;    // target has c's name: "overwrite?" is asked
        qint32 targetVersion = 0;  // the version, who and when of the row of that name
        QString targetChangedBy, targetChangedAt;
    };
    RowPlan planCustomerRow(const Tag_Cliente &c, qint32 expectedVersion);
    static SaveResult conflictResult(qint32 version, const QString &by, const QString &at);
    // The customer row (and with image, every table and the kept version).
    SaveResult save(Tag_Cliente &customer, const Tag_GlobalBuffer *image, const QString &note,
                    const OverwriteQuestion &ask, qint32 expectedVersion);
    SaveResult writeCustomerRow(Tag_Cliente &c, const QString &note, qint32 target);
    void writeHistory(const Tag_Cliente &c, const Tag_GlobalBuffer &image, const QString &note, qint32 version);
    void writeTables(qint32 serial, int type, const Tag_GlobalBuffer &image);
    // who names the customer in warnings ("Rossi (code 0012, serial 7)").
    void readTables(qint32 serial, int type, Tag_GlobalBuffer &image, LoadResult &result, const QString &who);
};

Archive::Impl::RowPlan Archive::Impl::planCustomerRow(const Tag_Cliente &c, qint32 expectedVersion)
{
    RowPlan plan;
    const char *table = "Clienti";

    bool codeFound = false;
    qint32 codeOwner = 0;
    int codeOwnerType = 0;
    {
        QSqlQuery &q = query("SELECT SerialCli, TipoCentrale FROM Clienti WHERE CodiceCliente = ? ORDER BY SerialCli LIMIT 1", table);
        q.bindValue(0, c.CodiceCliente.text());
        exec(q, table);
        if (q.next()) {
            codeFound = true;
            codeOwner = q.value(0).toInt();
            codeOwnerType = q.value(1).toInt();
        }
        q.finish();
    }
    bool named = false;
    qint32 namedSerial = 0;
    int namedType = 0;
    {
        QSqlQuery &q = query("SELECT SerialCli, TipoCentrale, Versione, ModificatoDa, ModificatoIl FROM Clienti"
                             " WHERE Nome = ? ORDER BY SerialCli LIMIT 1", table);
        q.bindValue(0, c.Nome.text());
        exec(q, table);
        if (q.next()) {
            named = true;
            namedSerial = q.value(0).toInt();
            namedType = q.value(1).toInt();
            plan.targetVersion = q.value(2).toInt();
            plan.targetChangedBy = q.value(3).toString();
            plan.targetChangedAt = q.value(4).toString();
        }
        q.finish();
    }

    auto refuse = [&](SaveOutcome outcome, const QString &message, bool isError) {
        plan.refused = true;
        plan.refusal.outcome = outcome;
        plan.refusal.message = message;
        plan.refusal.isError = isError;
        return plan;
    };
    auto codeTaken = [&] {
        return refuse(SaveOutcome::CodeTaken,
                      LangText(129) + QLatin1Char(' ') + QLatin1Char('"') + ModelNameForMessage(codeOwnerType) + QLatin1Char('"'),
                      true);
    };

    // A customer loaded at a version that someone else has saved over since.
    if (expectedVersion > 0 && c.SerialCli > 0 && ((named && namedSerial == c.SerialCli) || (codeFound && codeOwner == c.SerialCli))) {
        QSqlQuery &q = query("SELECT Versione, ModificatoDa, ModificatoIl FROM Clienti WHERE SerialCli = ?", table);
        q.bindValue(0, c.SerialCli);
        exec(q, table);
        if (q.next() && q.value(0).toInt() != expectedVersion) {
            const qint32 version = q.value(0).toInt();
            const QString by = q.value(1).toString(), at = q.value(2).toString();
            q.finish();
            plan.refused = true;
            plan.refusal = conflictResult(version, by, at);
            return plan;
        }
        q.finish();
    }

    if (named) {
        if (namedType != c.TipoCentrale)
            return refuse(SaveOutcome::NameOtherType, LangText(128), false);
        if (codeFound && codeOwner != namedSerial)
            return codeTaken();
        plan.target = namedSerial;
        plan.overwrite = true;
    } else if (codeFound) {
        // A loaded customer given a new name keeps its own row.
        if (c.SerialCli > 0 && codeOwner == c.SerialCli)
            plan.target = c.SerialCli;
        else
            return codeTaken();
    }
    return plan;
}

SaveResult Archive::Impl::conflictResult(qint32 version, const QString &by, const QString &at)
{
    SaveResult r;
    r.outcome = SaveOutcome::Conflict;
    r.currentVersion = version;
    r.changedBy = by;
    r.changedAt = at;
    // texts: 4600
    r.message = LangText(4600).arg(by.isEmpty() ? QStringLiteral("?") : by, at.isEmpty() ? QStringLiteral("?") : at);
    return r;
}

SaveResult Archive::Impl::save(Tag_Cliente &customer, const Tag_GlobalBuffer *image, const QString &note,
                               const OverwriteQuestion &ask, qint32 expectedVersion)
{
    SaveResult r;
    QString error;
    if (!ensureOpen(true, &error)) {
        r.message = error;
        return r;
    }
    Tag_Cliente c = customer;
    try {
        // The question is asked before the transaction: while it is open
        // nothing is locked and other installers save as usual.
        const RowPlan asked = planCustomerRow(c, expectedVersion);
        if (asked.refused)
            return asked.refusal;
        if (asked.overwrite && (!ask || !ask())) {
            r.outcome = SaveOutcome::Declined;
            return r;
        }
        beginWrite();
        try {
            // The rows again, now under the lock: a save by someone else
            // since the question refuses this one.
            const RowPlan plan = planCustomerRow(c, expectedVersion);
            if (plan.refused) {
                rollback();
                return plan.refusal;
            }
            if (plan.overwrite
                && (!asked.overwrite || plan.target != asked.target || plan.targetVersion != asked.targetVersion)) {
                rollback();
                return conflictResult(plan.targetVersion, plan.targetChangedBy, plan.targetChangedAt);
            }
            r = writeCustomerRow(c, note, plan.target);
            if (image) {
                writeTables(c.SerialCli, c.TipoCentrale, *image);
                writeHistory(c, *image, note, r.version);
            }
            commit();
        } catch (...) {
            rollback();
            throw;
        }
    } catch (const DbError &e) {
        r = SaveResult{};
        r.message = failureText(e.table, e.text);
        return r;
    }
    customer.SerialCli = c.SerialCli;
    return r;
}

SaveResult Archive::Impl::writeCustomerRow(Tag_Cliente &c, const QString &note, qint32 target)
{
    SaveResult r;
    const char *table = "Clienti";
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QSqlQuery &q = target
        ? query("UPDATE Clienti SET Nome = ?, Indirizzo = ?, Comune = ?, Telefono = ?, TelCentrale = ?,"
                " TipoCentrale = ?, DescrImpianto = ?, CodiceCliente = ?, Rel_firmware = ?,"
                " DataUltModifica = ?, Note = ?, ModificatoDa = ?, ModificatoIl = ?, Versione = Versione + 1"
                " WHERE SerialCli = ? RETURNING SerialCli, Versione", table)
        : query("INSERT INTO Clienti (Nome, Indirizzo, Comune, Telefono, TelCentrale, TipoCentrale,"
                " DescrImpianto, CodiceCliente, Rel_firmware, DataUltModifica, Note, ModificatoDa, ModificatoIl, Versione)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1) RETURNING SerialCli, Versione", table);
    q.bindValue(0, txt(c.Nome));
    q.bindValue(1, txt(c.Indirizzo));
    q.bindValue(2, txt(c.Comune));
    q.bindValue(3, txt(c.Telefono));
    q.bindValue(4, txt(c.TelCentrale));
    q.bindValue(5, int(c.TipoCentrale));
    q.bindValue(6, txt(c.DescrImpianto));
    q.bindValue(7, txt(c.CodiceCliente));
    q.bindValue(8, txt(c.Rel_firmware));
    q.bindValue(9, today);
    q.bindValue(10, note);
    q.bindValue(11, SaverUser() + QLatin1Char('@') + SaverMachine());
    q.bindValue(12, NowText());
    if (target)
        q.bindValue(13, target);
    exec(q, table);
    if (!q.next())
        throw DbError{QString::fromLatin1(table), QStringLiteral("the customer row was not written")};
    target = q.value(0).toInt();
    r.version = q.value(1).toInt();
    q.finish();
    if (target <= 0)
        throw DbError{QString::fromLatin1(table), QStringLiteral("no serial was assigned to the new customer")};
    c.SerialCli = target;
    r.outcome = SaveOutcome::Written;
    return r;
}

void Archive::Impl::writeHistory(const Tag_Cliente &c, const Tag_GlobalBuffer &image, const QString &note, qint32 version)
{
    Tag_Cliente kept = c;
    kept.NotaPresente = !note.isEmpty();
    kept.DataUltModifica = double(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
    // The GPRS password is kept protected beside the configuration, never in it.
    auto keptImage = std::make_unique<Tag_GlobalBuffer>(image);
    keptImage->Pwd.clear();
    QByteArray pwd;
    QString why;
    if (!image.Pwd.isEmpty() && !ProtectSecret(image.Pwd.view(), &pwd, &why))
        throw DbError{QStringLiteral("Storico"), why};
    QSqlQuery &q = query("INSERT INTO Storico (SerialCli, Versione, SalvatoIl, Macchina, Utente, Configurazione, Pwd)"
                         " VALUES (?, ?, ?, ?, ?, ?, ?)", "Storico");
    q.bindValue(0, c.SerialCli);
    q.bindValue(1, version);
    q.bindValue(2, NowText());
    q.bindValue(3, SaverMachine());
    q.bindValue(4, SaverUser());
    q.bindValue(5, QString::fromUtf8(WriteConfigurationJson(kept, *keptImage)));
    q.bindValue(6, QString::fromLatin1(pwd));
    exec(q, "Storico");
    // The newest versions stay; the one just written always among them.
    QSqlQuery &prune = query("DELETE FROM Storico WHERE SerialCli = ? AND Versione <= ?", "Storico");
    prune.bindValue(0, c.SerialCli);
    prune.bindValue(1, version - std::max(1, retention));
    exec(prune, "Storico");
}

void Archive::Impl::writeTables(qint32 serial, int type, const Tag_GlobalBuffer &image)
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
        QByteArray pwd;
        QString why;
        if (!ProtectSecret(image.Pwd.view(), &pwd, &why))
            throw DbError{QStringLiteral("GPRS"), why};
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
        q.bindValue(9, QString::fromLatin1(pwd));
        q.bindValue(10, txt(image.SIM));
        q.bindValue(11, txt(image.DNIS));
        q.bindValue(12, txt(image.Account));
        q.bindValue(13, txt(image.CID1));
        q.bindValue(14, txt(image.CID2));
        exec(q, "GPRS");
    }
}

void Archive::Impl::readTables(qint32 serial, int type, Tag_GlobalBuffer &image, LoadResult &result,
                               const QString &who)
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
            const QByteArray stored = EncodeCp1252Lossy(q.value(8).toString());
            QByteArray plain;
            QString why;
            if (UnprotectSecret(stored, &plain, &why)) {
                image.Pwd = plain;
            } else {
                // Never garbage: the password is left empty, and the warning
                // says whose it was so the installer can type it again.
                image.Pwd.clear();
                result.warnings << failureText(QStringLiteral("GPRS"),
                                               QStringLiteral("the GPRS password of customer %1 cannot be read "
                                                              "and was left empty: %2")
                                                   .arg(who, why));
            }
            readText(image.SIM, q.value(9));
            readText(image.DNIS, q.value(10));
            readText(image.Account, q.value(11));
            readText(image.CID1, q.value(12));
            readText(image.CID2, q.value(13));
        }
        q.finish();
    }
}

// ---- Archive -------------------------------------------------------------------

QString Archive::FileName()
{
    return QStringLiteral("kiro.sqlite");
}

Archive::Archive(const QString &dataFolderOrUrl) : d(std::make_unique<Impl>())
{
    d->folder = dataFolderOrUrl;
    d->connection = QStringLiteral("kiro-archive-%1").arg(ConnectionCounter.fetchAndAddRelaxed(1));
    if (!ArchiveLocation::Parse(dataFolderOrUrl, &d->location, &d->locationError)) {
        d->pg = true;
        d->path = QStringLiteral("postgresql://");
        return;
    }
    d->pg = d->location.kind == ArchiveLocation::Kind::PostgreSQL;
    d->path = d->pg ? d->location.display() : JoinPath(dataFolderOrUrl, FileName());
}

Archive::~Archive()
{
    d->closeConnection();
}

QString Archive::dataFolder() const { return d->folder; }
QString Archive::filePath() const { return d->path; }
bool Archive::isPostgres() const { return d->pg; }

bool Archive::exists() const
{
    if (!d->pg)
        return QFile::exists(d->path);
    QString error;
    return d->ensureOpen(false, &error);
}

void Archive::setHistoryRetention(int versions) { d->retention = std::max(1, versions); }
int Archive::historyRetention() const { return d->retention; }

void Archive::close()
{
    d->closeConnection();
}

SaveResult Archive::SaveCustomer(Tag_Cliente &customer, const Tag_GlobalBuffer &image, const QString &note,
                                 const OverwriteQuestion &askOverwrite, qint32 expectedVersion)
{
    return d->save(customer, &image, note, askOverwrite, expectedVersion);
}

SaveResult Archive::SaveCustomerRow(Tag_Cliente &customer, const QString &note, const OverwriteQuestion &askOverwrite)
{
    return d->save(customer, nullptr, note, askOverwrite, 0);
}

LoadResult Archive::LoadCustomer(qint32 serial, Tag_Cliente &customer, Tag_GlobalBuffer &image)
{
    LoadResult r;
    if (!d->ensureOpen(false, &r.error))
        return r;
    Tag_Cliente c = customer;
    auto scratch = std::make_unique<Tag_GlobalBuffer>(image);
    try {
        d->beginRead();
        try {
            QSqlQuery &q = d->query("SELECT Nome, Indirizzo, Comune, Telefono, TelCentrale, DescrImpianto, TipoCentrale,"
                                    " CodiceCliente, Rel_firmware, DataUltModifica, Note, Versione, ModificatoDa, ModificatoIl"
                                    " FROM Clienti WHERE SerialCli = ?",
                                    "Clienti");
            q.bindValue(0, serial);
            d->exec(q, "Clienti");
            if (!q.next()) {
                d->rollback();
                return r;
            }
            r.found = true;
            c.SerialCli = serial;
            readText(c.Nome, q.value(0));
            readText(c.Indirizzo, q.value(1));
            readText(c.Comune, q.value(2));
            readText(c.Telefono, q.value(3));
            readText(c.TelCentrale, q.value(4));
            readText(c.DescrImpianto, q.value(5));
            c.TipoCentrale = readByte(q.value(6));
            readText(c.CodiceCliente, q.value(7));
            readText(c.Rel_firmware, q.value(8));
            c.DataUltModifica = dateFromColumn(q.value(9));
            c.NotaPresente = !q.value(10).toString().isEmpty();
            r.version = q.value(11).toInt();
            r.changedBy = q.value(12).toString();
            r.changedAt = q.value(13).toString();
            q.finish();
            d->readTables(serial, c.TipoCentrale, *scratch, r,
                          QStringLiteral("%1 (code %2, serial %3)")
                              .arg(c.Nome.text().trimmed(), c.CodiceCliente.text().trimmed())
                              .arg(serial));
            d->commit();
        } catch (...) {
            d->rollback();
            throw;
        }
    } catch (const DbError &e) {
        r.ok = false;
        r.error = d->failureText(e.table, e.text);
        return r;
    }
    customer = c;
    image = *scratch;
    r.ok = true;
    return r;
}

bool Archive::DeleteCustomer(qint32 serial, QString *error, bool *found)
{
    if (found)
        *found = false;
    QString why;
    if (!d->ensureOpen(false, &why)) {
        if (error)
            *error = why;
        return why.isEmpty();
    }
    try {
        d->beginWrite();
        try {
            QSqlQuery &q = d->query("DELETE FROM Clienti WHERE SerialCli = ?", "Clienti");
            q.bindValue(0, serial);
            d->exec(q, "Clienti");
            if (found)
                *found = q.numRowsAffected() > 0;
            for (const TableDelete &t : ConfigurationDeletes)
                d->deleteRows(t.table, serial);
            d->commit();
        } catch (...) {
            d->rollback();
            throw;
        }
    } catch (const DbError &e) {
        if (error)
            *error = d->failureText(e.table, e.text);
        return false;
    }
    return true;
}

QString Archive::NextFreeCustomerCode(QString *error)
{
    if (error)
        error->clear();
    QString why;
    if (!d->ensureOpen(false, &why)) {
        if (!why.isEmpty()) {
            if (error)
                *error = why;
            return QString();
        }
        return QStringLiteral("0000");
    }
    auto taken = std::make_unique<std::bitset<10000>>();
    try {
        QSqlQuery &q = d->query("SELECT CodiceCliente FROM Clienti", "Clienti");
        d->exec(q, "Clienti");
        while (q.next()) {
            const QString code = q.value(0).toString();
            if (code.size() != 4)
                continue;
            bool ok = false;
            const int n = code.toInt(&ok);
            if (ok && n >= 0 && n <= 9999 && code.at(0).isDigit())
                taken->set(size_t(n));
        }
        q.finish();
    } catch (const DbError &e) {
        if (error)
            *error = d->failureText(e.table, e.text);
        return QString();
    }
    for (int n = 0; n <= 9999; ++n) {
        if (!taken->test(size_t(n)))
            return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
    }
    return QString();
}

bool Archive::ListCustomers(std::vector<CustomerListEntry> *list, ListOrder order, QString *error)
{
    list->clear();
    QString why;
    if (!d->ensureOpen(false, &why)) {
        if (error)
            *error = why;
        return why.isEmpty();
    }
    auto take = [list](const QSqlQuery &q) {
        CustomerListEntry &e = list->emplace_back();
        e.SerialCli = q.value(0).toInt();
        readText(e.Nome, q.value(1));
        readText(e.CodiceCliente, q.value(2));
        e.TipoCentrale = readByte(q.value(3));
        readText(e.Comune, q.value(4));
        readText(e.Rel_firmware, q.value(5));
    };
    // The same pointer each time: the prepared query is kept by it.
    static constexpr char ByCode[] = "SELECT SerialCli, Nome, CodiceCliente, TipoCentrale, Comune, Rel_firmware FROM Clienti"
                                     " WHERE TipoCentrale IN (19, 21, 22) ORDER BY CodiceCliente, SerialCli";
    static constexpr char ByName[] = "SELECT SerialCli, Nome, CodiceCliente, TipoCentrale, Comune, Rel_firmware FROM Clienti"
                                     " WHERE TipoCentrale IN (19, 21, 22) ORDER BY Nome, SerialCli";
    const char *select = order == ListOrder::ByCode ? ByCode : ByName;
    try {
        if (d->pg) {
            // Through a cursor in batches: each batch comes in one answer
            // (a forward-only query of the driver would fetch row by row,
            // a plain one the whole list at once).
            d->beginRead();
            try {
                d->run(QByteArray("DECLARE kiro_list NO SCROLL CURSOR FOR " + QByteArray(select)).constData(), "Clienti");
                QSqlQuery q(d->db());
                q.setForwardOnly(false);
                const QString fetch = QStringLiteral("FETCH FORWARD 5000 FROM kiro_list");
                for (;;) {
                    if (!q.exec(fetch))
                        throw DbError{QStringLiteral("Clienti"), Impl::engineText(q.lastError())};
                    int rows = 0;
                    while (q.next()) {
                        take(q);
                        ++rows;
                    }
                    if (rows == 0)
                        break;
                }
                q.finish();
                d->run("CLOSE kiro_list", "Clienti");
                d->commit();
            } catch (...) {
                d->rollback();
                throw;
            }
            return true;
        }
        QSqlQuery &q = d->query(select, "Clienti");
        d->exec(q, "Clienti");
        while (q.next())
            take(q);
        if (q.lastError().isValid())
            throw DbError{QStringLiteral("Clienti"), Impl::engineText(q.lastError())};
        q.finish();
    } catch (const DbError &e) {
        if (error)
            *error = d->failureText(e.table, e.text);
        return false;
    }
    return true;
}

bool Archive::LoadNote(qint32 serial, QString *note, QString *error)
{
    note->clear();
    QString why;
    if (!d->ensureOpen(false, &why)) {
        if (error)
            *error = why;
        return why.isEmpty();
    }
    try {
        QSqlQuery &q = d->query("SELECT Note FROM Clienti WHERE SerialCli = ?", "Clienti");
        q.bindValue(0, serial);
        d->exec(q, "Clienti");
        if (q.next())
            *note = q.value(0).toString();
        q.finish();
    } catch (const DbError &e) {
        if (error)
            *error = d->failureText(e.table, e.text);
        return false;
    }
    return true;
}

bool Archive::IntegrityCheck(QString *error)
{
    QString why;
    if (!d->ensureOpen(false, &why)) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("the archive does not exist") : why;
        return false;
    }
    QSqlQuery q(d->db());
    if (d->pg) {
        if (!q.exec(QStringLiteral("SELECT 1")) || !q.next()) {
            if (error)
                *error = d->failureText(QString(), Impl::engineText(q.lastError()));
            return false;
        }
        return true;
    }
    if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next()) {
        if (error)
            *error = d->failureText(QString(), Impl::engineText(q.lastError()));
        return false;
    }
    const QString verdict = q.value(0).toString();
    if (verdict != QLatin1String("ok")) {
        if (error)
            *error = d->failureText(QString(), verdict);
        return false;
    }
    return true;
}

bool Archive::ListHistory(qint32 serial, std::vector<HistoryEntry> *list, QString *error)
{
    list->clear();
    QString why;
    if (!d->ensureOpen(false, &why)) {
        if (error)
            *error = why;
        return why.isEmpty();
    }
    try {
        QSqlQuery &q = d->query("SELECT Versione, SalvatoIl, Macchina, Utente FROM Storico WHERE SerialCli = ?"
                                " ORDER BY Versione DESC", "Storico");
        q.bindValue(0, serial);
        d->exec(q, "Storico");
        while (q.next()) {
            HistoryEntry &e = list->emplace_back();
            e.version = q.value(0).toInt();
            e.savedAt = q.value(1).toString();
            e.machine = q.value(2).toString();
            e.user = q.value(3).toString();
        }
        q.finish();
    } catch (const DbError &e) {
        if (error)
            *error = d->failureText(e.table, e.text);
        return false;
    }
    return true;
}

bool Archive::LoadHistoryVersion(qint32 serial, qint32 version, QByteArray *json, QString *error)
{
    json->clear();
    if (error)
        error->clear();
    QString why;
    if (!d->ensureOpen(false, &why)) {
        if (error)
            *error = why;
        return false;
    }
    try {
        QSqlQuery &q = d->query("SELECT Configurazione, Pwd FROM Storico WHERE SerialCli = ? AND Versione = ?", "Storico");
        q.bindValue(0, serial);
        q.bindValue(1, version);
        d->exec(q, "Storico");
        const bool found = q.next();
        QByteArray stored;
        if (found) {
            *json = q.value(0).toString().toUtf8();
            stored = q.value(1).toString().toLatin1();
        }
        q.finish();
        if (found && !stored.isEmpty()) {
            Tag_Cliente c;
            auto image = std::make_unique<Tag_GlobalBuffer>();
            QByteArray plain;
            QString why;
            if (!ReadConfigurationJson(*json, c, *image, &why) || !UnprotectSecret(stored, &plain, &why)) {
                json->clear();
                if (error)
                    *error = d->failureText(QStringLiteral("Storico"), why);
                return false;
            }
            image->Pwd = plain;
            *json = WriteConfigurationJson(c, *image);
        }
        return found;
    } catch (const DbError &e) {
        if (error)
            *error = d->failureText(e.table, e.text);
        return false;
    }
}

bool Archive::CountRows(std::vector<std::pair<QString, qint64>> *counts, QString *error)
{
    counts->clear();
    QString why;
    if (!d->ensureOpen(false, &why)) {
        if (error)
            *error = why;
        return why.isEmpty();
    }
    for (const TableColumns &tc : AllTables) {
        QSqlQuery q(d->db());
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(tc.table))) || !q.next()) {
            if (error)
                *error = d->failureText(QString::fromLatin1(tc.table), Impl::engineText(q.lastError()));
            return false;
        }
        counts->emplace_back(QString::fromLatin1(tc.table), q.value(0).toLongLong());
    }
    return true;
}

bool Archive::ListSerials(std::vector<qint32> *serials, QString *error)
{
    serials->clear();
    QString why;
    if (!d->ensureOpen(false, &why)) {
        if (error)
            *error = why;
        return why.isEmpty();
    }
    try {
        QSqlQuery &q = d->query("SELECT SerialCli FROM Clienti ORDER BY SerialCli", "Clienti");
        d->exec(q, "Clienti");
        while (q.next())
            serials->push_back(q.value(0).toInt());
        q.finish();
    } catch (const DbError &e) {
        if (error)
            *error = d->failureText(e.table, e.text);
        return false;
    }
    return true;
}

bool Archive::CopyCustomerFrom(Archive &source, qint32 serial, QString *error)
{
    QString why;
    if (!source.d->ensureOpen(false, &why)) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("%1 does not exist").arg(source.filePath()) : why;
        return false;
    }
    if (!d->ensureOpen(true, &why)) {
        if (error)
            *error = why;
        return false;
    }
    // Rows of every table, read in one consistent state of the source.
    std::vector<std::vector<QVariantList>> rows(std::size(AllTables));
    try {
        source.d->beginRead();
        try {
            for (size_t t = 0; t < std::size(AllTables); ++t) {
                const TableColumns &tc = AllTables[t];
                QSqlQuery q(source.d->db());
                q.setForwardOnly(true);
                if (!q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE SerialCli = ?")
                                   .arg(QLatin1String(tc.columns), QLatin1String(tc.table))))
                    throw DbError{QString::fromLatin1(tc.table), Impl::engineText(q.lastError())};
                q.bindValue(0, serial);
                if (!q.exec())
                    throw DbError{QString::fromLatin1(tc.table), Impl::engineText(q.lastError())};
                while (q.next()) {
                    QVariantList row;
                    for (int k = 0; k < tc.count; ++k)
                        row << q.value(k);
                    rows[t].push_back(row);
                }
            }
            source.d->commit();
        } catch (...) {
            source.d->rollback();
            throw;
        }
    } catch (const DbError &e) {
        if (error)
            *error = source.d->failureText(e.table, e.text);
        return false;
    }
    try {
        d->beginWrite();
        try {
            for (const TableDelete &t : ConfigurationDeletes)
                d->deleteRows(t.table, serial);
            {
                QSqlQuery &q = d->query("DELETE FROM Clienti WHERE SerialCli = ?", "Clienti");
                q.bindValue(0, serial);
                d->exec(q, "Clienti");
            }
            for (size_t t = 0; t < std::size(AllTables); ++t) {
                const TableColumns &tc = AllTables[t];
                QStringList marks;
                for (int k = 0; k < tc.count; ++k)
                    marks << QStringLiteral("?");
                QSqlQuery q(d->db());
                if (!q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(QLatin1String(tc.table), QLatin1String(tc.columns), marks.join(QStringLiteral(", ")))))
                    throw DbError{QString::fromLatin1(tc.table), Impl::engineText(q.lastError())};
                for (const QVariantList &row : rows[t]) {
                    for (int k = 0; k < tc.count; ++k)
                        q.bindValue(k, row[k]);
                    if (!q.exec())
                        throw DbError{QString::fromLatin1(tc.table), Impl::engineText(q.lastError())};
                }
            }
            if (d->pg)
                d->run("SELECT setval(pg_get_serial_sequence('clienti', 'serialcli'),"
                       " GREATEST((SELECT MAX(SerialCli) FROM Clienti), 1))", "Clienti");
            d->commit();
        } catch (...) {
            d->rollback();
            throw;
        }
    } catch (const DbError &e) {
        if (error)
            *error = d->failureText(e.table, e.text);
        return false;
    }
    return true;
}

ListOrder ListOrderFromColumn(const QString &column)
{
    return column.compare(QLatin1String("CodiceCliente"), Qt::CaseInsensitive) == 0 ? ListOrder::ByCode
                                                                                    : ListOrder::ByName;
}

// ---- Routines on the current customer --------------------------------------------

namespace {
std::unique_ptr<Archive> g_currentArchive;
// The connection must close while the SQL driver still exists: when the
// application object goes, not among the static destructors after it.
void dropCurrentArchive()
{
    g_currentArchive.reset();
}
} // namespace

qint32 ClienteVersione = 0;

Archive &CurrentArchive()
{
    const QString where = Settings.ArchiveUrl.isEmpty() ? Settings.DataPath : Settings.ArchiveUrl;
    if (!g_currentArchive || g_currentArchive->dataFolder() != where) {
        if (!g_currentArchive && QCoreApplication::instance())
            qAddPostRoutine(dropCurrentArchive);
        g_currentArchive = std::make_unique<Archive>(where);
    }
    g_currentArchive->setHistoryRetention(Settings.ArchiveHistoryKeep);
    return *g_currentArchive;
}

SaveResult SaveCustomer(const QString &note, const OverwriteQuestion &askOverwrite)
{
    const SaveResult r = CurrentArchive().SaveCustomer(ClienteCorrente, ImmagineCorrente, note, askOverwrite, ClienteVersione);
    if (r.ok())
        ClienteVersione = r.version;
    return r;
}

SaveResult SaveCustomerOverwriting(const QString &note, const OverwriteQuestion &askOverwrite)
{
    const SaveResult r = CurrentArchive().SaveCustomer(ClienteCorrente, ImmagineCorrente, note, askOverwrite, 0);
    if (r.ok())
        ClienteVersione = r.version;
    return r;
}

bool PrepareAsNewCustomer(Archive &archive, Tag_Cliente &customer, QString *error)
{
    std::vector<CustomerListEntry> list;
    if (!archive.ListCustomers(&list, ListOrder::ByName, error))
        return false;
    const QString code = archive.NextFreeCustomerCode(error);
    if (code.isEmpty())
        return false;
    QSet<QString> names;
    for (const CustomerListEntry &e : list)
        names.insert(e.Nome.text());
    const QString base = customer.Nome.text();
    QString name;
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        name = base.left(35 - int(suffix.size())) + suffix;
        if (!names.contains(name))
            break;
    }
    customer.SerialCli = 0;
    customer.CodiceCliente = code.toLatin1();
    customer.Nome = EncodeCp1252Lossy(name);
    return true;
}

LoadResult LoadCustomer(qint32 serial)
{
    LoadResult r = CurrentArchive().LoadCustomer(serial, ClienteCorrente, ImmagineCorrente);
    if (r.ok) {
        ConteggioCondizioni = r.conditionCount;
        ClienteVersione = r.version;
    }
    return r;
}

bool DeleteCustomer(qint32 serial, QString *error)
{
    return CurrentArchive().DeleteCustomer(serial, error);
}

QString NextFreeCustomerCode(QString *error)
{
    return CurrentArchive().NextFreeCustomerCode(error);
}

void ResetCustomer(Tag_Cliente &customer, const QString &code, TDateTime now)
{
    customer.SerialCli = 0;
    customer.Nome.clear();
    customer.Indirizzo.clear();
    customer.Comune.clear();
    customer.Telefono.clear();
    customer.TelCentrale.clear();
    customer.DescrImpianto.clear();
    customer.NotaPresente = false;
    customer.CodiceCliente = code.toLatin1();
    customer.DataUltModifica = now;
}

void ResetCustomer()
{
    ClienteVersione = 0;
    ResetCustomer(ClienteCorrente, NextFreeCustomerCode(), NowDateTime());
}

QString ModelNameForMessage(int tipoCentrale)
{
    return ProductName(tipoCentrale).left(20);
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
