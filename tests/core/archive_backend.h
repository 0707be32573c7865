#pragma once
// Runs the archive tests on either back end. The program runs on SQLite; with
// KIRO_ARCHIVE_BACKEND=postgresql in its environment it runs on PostgreSQL,
// on the server whose URL KIRO_TEST_POSTGRES_URL gives (scripts/test.sh
// starts a throwaway one). Without that URL the PostgreSQL run skips.
//
//   ArchiveBackend backend;                 // in the test class
//   initTestCase: if (!backend.available(&why)) QSKIP(why)
//   init:        QString where = backend.fresh(dataDir);   // a folder or a URL
//   cleanupTestCase: backend.dropAll();
//   RawDb raw(where);                       // direct SQL on the same archive

#include "core/model/archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <QtDebug>

namespace kiro::test {

inline bool PostgresRun() { return qEnvironmentVariable("KIRO_ARCHIVE_BACKEND") == QLatin1String("postgresql"); }

// A direct connection to an archive (a data folder or a URL), for looking at
// and changing the rows behind the program's back.
class RawDb
{
public:
    explicit RawDb(const QString &where)
    {
        static int n = 0;
        m_name = QStringLiteral("raw-%1").arg(++n);
        ArchiveLocation loc;
        QString error;
        ArchiveLocation::Parse(where, &loc, &error);
        m_pg = loc.kind == ArchiveLocation::Kind::PostgreSQL;
        QSqlDatabase db = QSqlDatabase::addDatabase(m_pg ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_name);
        if (m_pg) {
            db.setHostName(loc.host);
            if (loc.port > 0)
                db.setPort(loc.port);
            db.setDatabaseName(loc.database);
            db.setUserName(loc.user);
            db.setPassword(loc.password);
        } else {
            db.setDatabaseName(loc.display());
        }
        if (!db.open())
            qWarning() << "RawDb:" << db.lastError().text();
    }
    ~RawDb()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;
    bool pg() const { return m_pg; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    bool exec(const QString &sql)
    {
        QSqlQuery q(db());
        const bool ok = q.exec(sql);
        if (!ok)
            qWarning() << sql << q.lastError().text();
        return ok;
    }
    QVariant value(const QString &sql)
    {
        QSqlQuery q(db());
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    }
    int count(const QString &table, qint32 serial)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SerialCli = %2").arg(table).arg(serial)).toInt();
    }
    int total(const QString &table) { return value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(); }
    // Whether the archive's tables exist at all.
    bool hasSchema()
    {
        if (m_pg)
            return value(QStringLiteral("SELECT to_regclass('clienti') IS NOT NULL")).toBool();
        return value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'Clienti'")).toInt() > 0;
    }

private:
    QString m_name;
    bool m_pg = false;
};

// One fresh, empty archive per test: a folder, or a new database on the
// test server.
class ArchiveBackend
{
public:
    bool pg() const { return PostgresRun(); }

    bool available(QString *why) const
    {
        if (!pg())
            return true;
        if (qEnvironmentVariable("KIRO_TEST_POSTGRES_URL").isEmpty()) {
            *why = QStringLiteral("PostgreSQL rows skipped: KIRO_TEST_POSTGRES_URL is not set (scripts/test.sh starts a server)");
            return false;
        }
        RawDb admin(qEnvironmentVariable("KIRO_TEST_POSTGRES_URL"));
        if (!admin.db().isOpen()) {
            *why = QStringLiteral("PostgreSQL rows skipped: the server of KIRO_TEST_POSTGRES_URL does not answer");
            return false;
        }
        return true;
    }

    // A folder (SQLite: dataDir itself) or the URL of the program's test
    // database, emptied (one database per program: creating one per test
    // costs a second each).
    QString fresh(const QString &dataDir)
    {
        if (!pg())
            return dataDir;
        if (m_database.isEmpty()) {
            m_database = QStringLiteral("kiro_t%1").arg(QCoreApplication::applicationPid());
            RawDb admin(adminUrl());
            admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database));
            if (!admin.exec(QStringLiteral("CREATE DATABASE %1").arg(m_database))) {
                m_database.clear();
                return QString();
            }
        } else {
            RawDb db(urlOf(m_database));
            if (!db.exec(QStringLiteral("DROP SCHEMA public CASCADE")) || !db.exec(QStringLiteral("CREATE SCHEMA public")))
                return QString();
        }
        return urlOf(m_database);
    }

    // Drops the test database (cleanupTestCase).
    void dropAll()
    {
        if (!pg() || m_database.isEmpty())
            return;
        RawDb admin(adminUrl());
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database));
        m_database.clear();
    }

    static QString adminUrl() { return qEnvironmentVariable("KIRO_TEST_POSTGRES_URL"); }

    // The server's URL with another database.
    static QString urlOf(const QString &database)
    {
        QUrl url(adminUrl());
        url.setPath(QLatin1Char('/') + database);
        return url.toString();
    }

private:
    QString m_database;
};

} // namespace kiro::test
