#include "core/model/archive_impl.h"
#include "core/app/lang.h"

namespace kiro {

using namespace archive_internal;

namespace {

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

// Added by schema version 4: the office key of the passwords, wrapped by
// the office passphrase (one row at most; binary fields as base64 text). A
// program of an older schema refuses the archive rather than write a
// password with its user's own key beside it.
const char *const SchemaStatementsV4[] = {
    "CREATE TABLE IF NOT EXISTS KiroKey ("
    " Slot INTEGER NOT NULL PRIMARY KEY CHECK (Slot = 1), KeyId TEXT NOT NULL, Algorithm TEXT NOT NULL,"
    " OpsLimit BIGINT NOT NULL, MemLimit BIGINT NOT NULL, Salt TEXT NOT NULL, CheckValue TEXT NOT NULL,"
    " Wrapped TEXT NOT NULL, Digest TEXT NOT NULL, ChangedBy TEXT, ChangedAt TEXT)",
};

} // namespace

// ---- Schema ------------------------------------------------------------------

bool Archive::Impl::upgradeSchema(bool create)
{
    int version = schemaVersion();
    if (version > Archive::SchemaVersion)
        throw DbError{QString(), LangLine(6436, "the archive was written by a newer version of the program (schema %1)").arg(version)};
    if (version == 0 && !create)
        return false;
    if (version == Archive::SchemaVersion)
        return true;
    // One program at a time brings the schema up; the others wait and then
    // find it done. SQLite: the write transaction, taken at once. PostgreSQL:
    // a lock of the session taken before the transaction begins, so that the
    // transaction sees the tables another program made while this one
    // waited (a transaction begun before that would not).
    if (pg)
        run("SELECT pg_advisory_lock(5401541)");
    try {
        beginWrite(false);
        try {
            version = schemaVersion();   // another program may have done it meanwhile
            if (version > Archive::SchemaVersion)
                throw DbError{QString(), LangLine(6436, "the archive was written by a newer version of the program (schema %1)").arg(version)};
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
            if (version < 4) {
                for (const char *sql : SchemaStatementsV4)
                    runSchema(sql);
            }
            if (version < Archive::SchemaVersion)
                setSchemaVersion(Archive::SchemaVersion);
            run("COMMIT");
        } catch (...) {
            rollback();
            throw;
        }
    } catch (...) {
        if (pg)
            QSqlQuery(db()).exec(QStringLiteral("SELECT pg_advisory_unlock(5401541)"));
        throw;
    }
    if (pg)
        run("SELECT pg_advisory_unlock(5401541)");
    return true;
}

void Archive::Impl::runSchema(const char *sql)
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

int Archive::Impl::schemaVersion()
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

void Archive::Impl::setSchemaVersion(int version)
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

} // namespace kiro
