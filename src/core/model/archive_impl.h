#pragma once
// Inside the customer archive (private to the archive's files): the
// connection with its prepared statements and transactions, the lists of
// tables, and the forms values take in the columns. The archive is spread
// over files by concern:
//   archive.cpp            where an archive lies and the connection to it
//   archive_schema.cpp     the tables, their creation and the schema versions
//   archive_customers.cpp  the customer rows: save, load, delete, list
//   archive_tables.cpp     the configuration tables of one customer
//   archive_history.cpp    kept configurations and copying between archives
//   archive_current.cpp    ClienteCorrente's archive and its routines
//   archive_key.cpp        the office key and the passwords it protects

#include "core/model/archive.h"
#include "core/model/fields.h"
#include "core/model/secret.h"

#include <QByteArrayList>
#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <unordered_map>

class QThread;

namespace kiro {

namespace archive_internal {

// A failed statement: the table it worked on (empty: none) and the engine's text.
struct DbError {
    QString table;
    QString text;
};

// ---- Tables ------------------------------------------------------------------

// The configuration tables (and Storico) with their fixed delete statements.
struct TableDelete { const char *table; const char *sql; };
inline constexpr TableDelete ConfigurationDeletes[] = {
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

// ---- Value forms (archive_tables.cpp) ------------------------------------------
// Texts are kept as Unicode (the Windows-1252 bytes of the image decoded),
// Booleans as 0/1, dates as "yyyy-MM-dd", times as "HH:mm:ss.zzz".

QString dateColumn(TDateTime t);
QString timeColumn(TDateTime t);
// Date column -> whole days since 1899-12-30 (0 when not a date).
TDateTime dateFromColumn(const QVariant &v);
// Time column -> the time of day as a fraction (0 when not a time).
TDateTime timeFromColumn(const QVariant &v);
// Unix seconds of local time -> date column and time column (hours and
// minutes, seconds 0).
void unixToColumns(qint32 seconds, QString *date, QString *time);
qint32 unixFromColumns(const QVariant &date, const QVariant &time);
QString ipColumn(const std::array<quint8, 4> &ip);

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

inline QVariant boolean(bool b) { return int(b); }
inline bool readBool(const QVariant &v) { return v.toLongLong() != 0; }
inline quint8 readByte(const QVariant &v) { return quint8(v.toLongLong()); }

// A field's value as its column holds it: a text as Unicode, a flag as 0/1,
// a number as an integer.
template <class T> QVariant columnValue(const T &value)
{
    if constexpr (IsFieldText<T>::value)
        return value.text();
    else if constexpr (std::is_same_v<T, bool>)
        return int(value);
    else if constexpr (std::is_same_v<T, quint32>)
        return qint64(value);
    else
        return int(value);
}

// Reads a column into a field and says in plain words what the field could
// not hold (empty when it holds all): a text longer than the field keeps its
// first characters, a number outside the field's type its low bits.
QString readColumn(bool &field, const QVariant &v);
QString readColumn(quint8 &field, const QVariant &v);
QString readColumn(qint32 &field, const QVariant &v);
QString readColumn(quint32 &field, const QVariant &v);
QString textCut(qsizetype had, int capacity);
template <int N> QString readColumn(FixedText<N> &field, const QVariant &v)
{
    const QString s = v.toString();
    return field.assign(EncodeCp1252Lossy(s)) ? QString() : textCut(s.size(), N);
}

// ---- Columns named as fields ------------------------------------------------------
// A column that holds a field of a record of the image or the customer header
// carries the field's name (the field description's key) and its value as
// columnValue gives it. A statement lists such columns (names) from column
// `first` on; the fields are bound and read through the description.

// "Nome, Indirizzo, Comune": the names as a statement lists them.
inline QByteArray ColumnList(const QByteArrayList &names)
{
    return names.join(", ");
}
// "?, ?, ?": as many marks as names.
inline QByteArray ColumnMarks(qsizetype count)
{
    return QByteArray("?, ").repeated(count).chopped(2);
}

struct FieldBinder {
    QSqlQuery &q;
    int first;
    const QByteArrayList &names;
    template <class T> void operator()(const char *, const T &) {}
    template <class T> void operator()(const char *key, const T &value, const FieldShape &)
    {
        if constexpr (!fielddetail::IsStdArray<T>::value) {
            const qsizetype i = names.indexOf(key);
            if (i >= 0)
                q.bindValue(first + int(i), columnValue(value));
        }
    }
};

template <class Fault> struct FieldReader {
    const QSqlQuery &q;
    int first;
    const QByteArrayList &names;
    Fault &fault;   // fault(key, why): what a field could not hold
    template <class T> void operator()(const char *, T &) {}
    template <class T> void operator()(const char *key, T &value, const FieldShape &)
    {
        if constexpr (requires { readColumn(value, QVariant()); }) {
            const qsizetype i = names.indexOf(key);
            if (i < 0)
                return;
            const QString why = readColumn(value, q.value(first + int(i)));
            if (!why.isEmpty())
                fault(key, why);
        }
    }
};

// Binds the fields of record that names lists, from column `first` on.
template <class Record> void BindFields(QSqlQuery &q, int first, const Record &record, const QByteArrayList &names)
{
    FieldBinder bind{q, first, names};
    VisitFields(bind, record);
}

// Reads the fields of record that names lists, from column `first` on.
template <class Record, class Fault>
void ReadFields(const QSqlQuery &q, int first, Record &record, const QByteArrayList &names, Fault &&fault)
{
    FieldReader<std::remove_reference_t<Fault>> read{q, first, names, fault};
    VisitFields(read, record);
}

// ---- Who saves (archive_customers.cpp) ------------------------------------------
// "user@machine" parts, and the local time of a save.
QString SaverUser();
QString SaverMachine();
QString NowText();
// A customer as messages name it: "Rossi (code 0012, serial 7)".
QString CustomerWho(const QString &name, const QString &code, qint32 serial);

} // namespace archive_internal

struct Archive::Impl {
    using DbError = archive_internal::DbError;

    QString folder;
    QString path;
    QString connection;
    ArchiveLocation location;
    QString locationError;
    bool pg = false;
    int retention = 20;
    bool open = false;
    QThread *owner = nullptr;   // the thread that opened the connection
    QString serverPassword;     // given by the caller: before the keyring's
    std::unordered_map<const char *, QSqlQuery> queries;   // keyed by the literal

    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }

    QString failureText(const QString &table, const QString &text) const;
    static QString engineText(const QSqlError &e);

    // ---- Connection (archive.cpp) --------------------------------------------
    void closeConnection();
    // One-off statement (transaction control, schema).
    void run(const char *sql, const char *table = "");
    QSqlQuery &query(const char *sql, const char *table);
    void exec(QSqlQuery &q, const char *table);
    // Opens the connection, creating the file and the schema when create is
    // true. False with *error empty: the archive does not exist.
    bool ensureOpen(bool create, QString *error);
    // file: the SQLite file to open instead of the archive's own.
    bool openConnection(QString *error, const QString &file = QString());
    bool makeSqliteFile(QString *error);
    // A transaction that writes. SQLite takes the write lock at once;
    // PostgreSQL lets one writer at a time change customers (saves check
    // names, codes and versions before they write), readers are not held up.
    void beginWrite(bool customers = true);
    // A transaction that reads one consistent state.
    void beginRead();
    void rollback();
    void commit();
    // Runs body in a transaction (one that writes, or one that reads a
    // consistent state): committed when body returns, rolled back when it
    // throws. False with *error (the table and the engine's text) on failure.
    enum class Transaction { Write, Read };
    template <class Fn> bool transaction(Transaction kind, QString *error, Fn &&body)
    {
        try {
            if (kind == Transaction::Write)
                beginWrite();
            else
                beginRead();
            try {
                body();
                commit();
            } catch (...) {
                rollback();
                throw;
            }
        } catch (const DbError &e) {
            if (error)
                *error = failureText(e.table, e.text);
            return false;
        }
        return true;
    }

    // A check of an archive that may not exist yet: true without running
    // check when there is none; false with *error when it cannot be opened
    // or the engine fails; otherwise what check says.
    template <class Fn> bool checkExisting(QString *error, Fn &&check)
    {
        QString why;
        if (!ensureOpen(false, &why)) {
            if (error)
                *error = why;
            return why.isEmpty();
        }
        try {
            return check();
        } catch (const DbError &e) {
            if (error)
                *error = failureText(e.table, e.text);
            return false;
        }
    }

    // ---- Schema (archive_schema.cpp) -----------------------------------------
    // Brings the schema of the open connection to Archive::SchemaVersion;
    // false (nothing changed) when there is none and create is false.
    bool upgradeSchema(bool create);
    // The schema statements are written for SQLite; PostgreSQL names the
    // assigned serial differently.
    void runSchema(const char *sql);
    int schemaVersion();
    void setSchemaVersion(int version);

    // ---- Customer rows (archive_customers.cpp) -------------------------------
    void deleteRows(const char *table, qint32 serial);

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

    // ---- Passwords and the office key (archive_key.cpp) ----------------------
    // How the running transaction protects and opens passwords: the office
    // key (null when this user has not unlocked it), or none (each user's own).
    struct Secrets {
        bool hasKey = false;
        WrappedKey wrapped;
        SecretKey key;
    };
    WrappedKey readKeyRow();
    Secrets secrets();
    // plain -> stored; throws when the office key is locked.
    QString protect(const Secrets &s, QByteArrayView plain, const char *table);
    // stored -> plain; throws a message naming who and what to do, and sets
    // *locked when the office key is what is missing.
    QByteArray openSecret(const Secrets &s, const QByteArray &stored, const QString &who, const char *table,
                          bool *locked);
    // Every password this user's own key opens (or unprotected) to key.
    void reprotect(const SecretKey &key, int *moved, int *othersLeft);

    // ---- Kept configurations (archive_history.cpp) ---------------------------
    void writeHistory(const Tag_Cliente &c, const Tag_GlobalBuffer &image, const QString &note, qint32 version,
                      const Secrets &secrets);

    // ---- Configuration tables (archive_tables.cpp) ---------------------------
    void writeTables(qint32 serial, int type, const Tag_GlobalBuffer &image, const Secrets &secrets);
    // who names the customer in messages ("Rossi (code 0012, serial 7)");
    // secrets null: the password is not read (left empty).
    void readTables(qint32 serial, int type, Tag_GlobalBuffer &image, LoadResult &result, const QString &who,
                    const Secrets *secrets);
};

} // namespace kiro
