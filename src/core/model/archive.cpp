#include "core/model/archive_impl.h"

#include "core/app/settings.h"

#include "core/model/secret.h"
#include "core/app/lang.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace kiro {

using namespace archive_internal;

namespace {

QAtomicInt ConnectionCounter;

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
            *error = LangLine(6406, "the archive address is not a valid postgresql:// URL");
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
                                          "sslrootcert", "target_session_attrs", "dbname", "user", "service"};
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
                    *error = LangLine(6407, "the archive address has a port that is not a number");
                return false;
            }
        } else if (key == QLatin1String("dbname"))
            out->database = value;
        else if (key == QLatin1String("user"))
            out->user = value;
        else if (key == QLatin1String("password"))
            out->password = value;   // as "user:password@": used, never shown
        else if (std::find_if(std::begin(allowed), std::end(allowed), [&](const char *k) { return key == QLatin1String(k); })
                   != std::end(allowed)) {
            out->options += (out->options.isEmpty() ? QString() : QStringLiteral(" ")) + key + QLatin1Char('=') + QuoteConnValue(value);
            if (key == QLatin1String("service"))
                out->service = value;
        } else {
            if (error)
                *error = LangLine(6408, "the archive address has the unknown parameter '%1'").arg(key);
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
    QStringList query;
    if (socket)
        query << QStringLiteral("host=%1").arg(host) << (port > 0 ? QStringLiteral("port=%1").arg(port) : QString());
    if (!service.isEmpty())
        query << QStringLiteral("service=%1").arg(service);
    query.removeAll(QString());
    if (!query.isEmpty())
        s += QLatin1Char('?') + query.join(QLatin1Char('&'));
    return s;
}

QString Archive::Impl::failureText(const QString &table, const QString &text) const
{
    if (table.isEmpty())
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), text);
    return LangLine(6552, "%1, table %2: %3").arg(QDir::toNativeSeparators(path), table, text);
}

QString Archive::Impl::engineText(const QSqlError &e)
{
    QString t = e.databaseText();
    if (t.isEmpty())
        t = e.text();
    return t.trimmed();
}

void Archive::Impl::closeConnection()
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

void Archive::Impl::run(const char *sql, const char *table)
{
    QSqlQuery q(db());
    if (!q.exec(QString::fromLatin1(sql)))
        throw DbError{QString::fromLatin1(table), engineText(q.lastError())};
}

QSqlQuery &Archive::Impl::query(const char *sql, const char *table)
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

void Archive::Impl::exec(QSqlQuery &q, const char *table)
{
    if (!q.exec())
        throw DbError{QString::fromLatin1(table), engineText(q.lastError())};
}

// Makes the data folder readable by the user only when it is made here, and
// a new archive file the same way, so SQLite (and its journal, which takes
// the file's permissions) never writes it open to others. An existing
// folder or file is left as it is.
//
// A new archive file appears whole: its tables are written into a temporary
// file of the data folder, which then takes the archive's name unless
// another program's new archive took it first (that one is used then). So
// no program meets an archive file without its tables, and an empty file
// found under the archive's name is damage, never a new archive.
bool Archive::Impl::makeSqliteFile(QString *error)
{
    if (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(QDir::cleanPath(folder)).path();
        const QFileDevice::Permissions userOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        if (!QDir().mkpath(parent) || (!QDir().mkdir(folder, userOnly) && !QFileInfo(folder).isDir())) {
            if (error)
                *error = failureText(QString(), LangLine(6409, "the data folder cannot be created"));
            return false;
        }
    }
    if (QFile::exists(path))
        return true;
    // Programs making the archive at the same moment take turns: the name
    // is given under the lock only when it is still free. Without it a
    // second program's rename meets the first one's file and QFile falls
    // back to copying over it while the first one already writes into it.
    QLockFile making(path + QStringLiteral(".making"));
    making.setStaleLockTime(60000);
    if (!making.tryLock(30000)) {
        if (error)
            *error = failureText(QString(), making.error() == QLockFile::LockFailedError
                                                ? LangLine(6581, "another program is making the archive file and did not finish")
                                                : LangLine(6582, "the data folder cannot be written"));
        return false;
    }
    if (QFile::exists(path))
        return true;
    QTemporaryFile fresh(QDir(folder).filePath(Archive::FileName() + QStringLiteral(".new-XXXXXX")));   // 0600
    if (!fresh.open()) {
        if (error)
            *error = failureText(QString(), fresh.errorString());
        return false;
    }
    fresh.close();
    QString why;
    bool made = openConnection(&why, fresh.fileName());
    if (made) {
        try {
            upgradeSchema(true);
        } catch (const DbError &e) {
            why = e.text;
            made = false;
        }
    }
    closeConnection();
    if (made && !QFile::rename(fresh.fileName(), path) && !QFile::exists(path)) {
        why = LangLine(6410, "the new archive file cannot take its name");
        made = false;
    }
    if (!made && error)
        *error = failureText(QString(), why);
    return made;
}

// Opens the driver's connection; false with the engine's text. No handle
// of the connection outlives the call, so a failed one is removed cleanly.
bool Archive::Impl::openConnection(QString *error, const QString &file)
{
    QSqlDatabase d = QSqlDatabase::addDatabase(pg ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), connection);
    if (!d.isValid()) {
        *error = LangLine(6411, "the %1 driver of Qt is not installed").arg(pg ? QStringLiteral("PostgreSQL (QPSQL)")
                                                                              : QStringLiteral("SQLite (QSQLITE)"));
        return false;
    }
    if (!pg) {
        d.setDatabaseName(file.isEmpty() ? path : file);
        d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        if (d.open())
            return true;
        *error = engineText(d.lastError());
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
    // The URL's password, the caller's, or the keyring's; else libpq reads
    // ~/.pgpass, PGPASSWORD or the service file itself.
    QString password = location.password;
    if (password.isEmpty())
        password = serverPassword;
    if (password.isEmpty())
        password = StoredServerPassword(location.display());
    if (!password.isEmpty())
        d.setPassword(password);
    QString options = location.options;
    if (!options.contains(QLatin1String("connect_timeout")))
        options += QStringLiteral(" connect_timeout=10");
    d.setConnectOptions(options.trimmed());
    if (!d.open()) {
        *error = engineText(d.lastError());
        return false;
    }
    // A save held up by another installer's fails after a while instead of
    // freezing the window.
    QSqlQuery q(d);
    q.exec(QStringLiteral("SET lock_timeout = 15000"));
    return true;
}

bool Archive::Impl::ensureOpen(bool create, QString *error)
{
    if (open) {
        // A connection belongs to the thread that opened it.
        if (owner == QThread::currentThread())
            return true;
        if (error)
            *error = failureText(QString(), LangLine(6412, "the archive's connection belongs to another thread"));
        return false;
    }
    if (!locationError.isEmpty()) {
        if (error)
            *error = locationError;
        return false;
    }
    if (!pg) {
        if (!QFile::exists(path)) {
            if (error)
                error->clear();
            if (!create || !makeSqliteFile(error))
                return false;
        } else if (QFileInfo(path).isFile() && QFileInfo(path).size() == 0) {
            if (error)
                *error = failureText(QString(), LangLine(6413, "the archive file is empty (0 bytes), so it holds no "
                                                               "customers: a copy or a full disk may have cut it short. Put "
                                                               "back its last copy, or delete it to start a new archive"));
            return false;
        }
    }
    QString why;
    if (!openConnection(&why)) {
        if (error)
            *error = failureText(QString(), why);
        closeConnection();
        return false;
    }
    try {
        if (!upgradeSchema(create)) {
            closeConnection();
            if (error)
                error->clear();
            return false;
        }
    } catch (const DbError &e) {
        if (error)
            *error = failureText(e.table, e.text);
        closeConnection();
        return false;
    }
    open = true;
    owner = QThread::currentThread();
    return true;
}

void Archive::Impl::beginWrite(bool customers)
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

void Archive::Impl::beginRead()
{
    run(pg ? "BEGIN ISOLATION LEVEL REPEATABLE READ" : "BEGIN");
}

void Archive::Impl::rollback()
{
    for (auto &entry : queries)
        entry.second.finish();
    QSqlQuery q(db());
    q.exec(QStringLiteral("ROLLBACK"));
}

void Archive::Impl::commit()
{
    for (auto &entry : queries)
        entry.second.finish();
    run("COMMIT");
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

bool Archive::IntegrityCheck(QString *error)
{
    QString why;
    if (!d->ensureOpen(false, &why)) {
        if (error)
            *error = why.isEmpty() ? LangLine(6414, "the archive does not exist") : why;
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

} // namespace kiro
