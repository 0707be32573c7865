#include "core/model/archive_impl.h"

#include "core/model/configfile.h"
#include "core/model/secret.h"
#include "core/app/lang.h"

#include <QStringList>

namespace kiro {

using namespace archive_internal;

namespace {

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

// The column of a protected password in a row of AllTables[t] (-1: none).
int passwordColumn(const TableColumns &tc)
{
    if (qstrcmp(tc.table, "GPRS") == 0)
        return 9;
    if (qstrcmp(tc.table, "Storico") == 0)
        return 6;
    return -1;
}

} // namespace

// ---- Kept configurations and copies ---------------------------------------------

void Archive::Impl::writeHistory(const Tag_Cliente &c, const Tag_GlobalBuffer &image, const QString &note, qint32 version,
                                 const Secrets &secrets)
{
    Tag_Cliente kept = c;
    kept.NotaPresente = !note.isEmpty();
    kept.DataUltModifica = double(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
    // The GPRS password is kept protected beside the configuration, never in it.
    auto keptImage = std::make_unique<Tag_GlobalBuffer>(image);
    keptImage->Pwd.clear();
    const QString pwd = protect(secrets, image.Pwd.view(), "Storico");
    QSqlQuery &q = query("INSERT INTO Storico (SerialCli, Versione, SalvatoIl, Macchina, Utente, Configurazione, Pwd)"
                         " VALUES (?, ?, ?, ?, ?, ?, ?)", "Storico");
    q.bindValue(0, c.SerialCli);
    q.bindValue(1, version);
    q.bindValue(2, NowText());
    q.bindValue(3, SaverMachine());
    q.bindValue(4, SaverUser());
    q.bindValue(5, QString::fromUtf8(WriteConfigurationJson(kept, *keptImage)));
    q.bindValue(6, pwd);
    exec(q, "Storico");
    // The newest versions stay; the one just written always among them.
    QSqlQuery &prune = query("DELETE FROM Storico WHERE SerialCli = ? AND Versione <= ?", "Storico");
    prune.bindValue(0, c.SerialCli);
    prune.bindValue(1, version - std::max(1, retention));
    exec(prune, "Storico");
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

bool Archive::LoadHistoryVersion(qint32 serial, qint32 version, QByteArray *json, QString *error, LoadSecrets secrets)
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
        if (found && !stored.isEmpty() && secrets == LoadSecrets::Required) {
            Tag_Cliente c;
            auto image = std::make_unique<Tag_GlobalBuffer>();
            QString why;
            if (!ReadConfigurationJson(*json, c, *image, &why)) {
                json->clear();
                if (error)
                    *error = d->failureText(QStringLiteral("Storico"), why);
                return false;
            }
            const QString who = LangLine(6551, "%1, version %2")
                                    .arg(CustomerWho(c.Nome.text(), c.CodiceCliente.text(), serial))
                                    .arg(version);
            image->Pwd = d->openSecret(d->secrets(), stored, who, "Storico", nullptr);
            *json = WriteConfigurationJson(c, *image);
        }
        return found;
    } catch (const DbError &e) {
        json->clear();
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
            *error = why.isEmpty() ? LangLine(6418, "%1 does not exist").arg(source.filePath()) : why;
        return false;
    }
    if (!d->ensureOpen(true, &why)) {
        if (error)
            *error = why;
        return false;
    }
    // Rows of every table, read in one consistent state of the source, the
    // passwords opened with the source's key.
    std::vector<std::vector<QVariantList>> rows(std::size(AllTables));
    const bool read = source.d->transaction(Impl::Transaction::Read, error, [&] {
        const Impl::Secrets from = source.d->secrets();
        QString who = LangLine(6419, "with serial %1").arg(serial);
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
            const int pwd = passwordColumn(tc);
            while (q.next()) {
                QVariantList row;
                for (int k = 0; k < tc.count; ++k)
                    row << q.value(k);
                if (t == 0)
                    who = CustomerWho(row[1].toString(), row[8].toString(), serial);
                if (pwd >= 0)
                    row[pwd] = source.d->openSecret(from, EncodeCp1252Lossy(row[pwd].toString()), who, tc.table, nullptr);
                rows[t].push_back(row);
            }
        }
    });
    if (!read)
        return false;
    return d->transaction(Impl::Transaction::Write, error, [&] {
        // The passwords protected again with this archive's key.
        const Impl::Secrets to = d->secrets();
        for (size_t t = 0; t < std::size(AllTables); ++t) {
            const int pwd = passwordColumn(AllTables[t]);
            if (pwd < 0)
                continue;
            for (QVariantList &row : rows[t]) {
                QByteArray plain = row[pwd].toByteArray();
                row[pwd] = d->protect(to, plain, AllTables[t].table);
                plain.fill('\0');
            }
        }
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
    });
}

} // namespace kiro
