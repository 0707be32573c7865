#include "core/model/archive_impl.h"

#include "core/app/lang.h"
#include "core/app/settings.h"

#include <QDateTime>
#include <QDir>
#include <QSysInfo>

#include <bitset>

namespace kiro {

using namespace archive_internal;

namespace {

const TableDelete &deleteOf(const char *table)
{
    for (const TableDelete &t : ConfigurationDeletes) {
        if (qstrcmp(t.table, table) == 0)
            return t;
    }
    Q_UNREACHABLE();
}

// ---- The customer row ------------------------------------------------------------
// Its columns named as the customer header's fields, then those of its own
// (the prepared queries are kept by their text's address).

const QByteArrayList CustomerFields = {"Nome",          "Indirizzo",     "Comune",      "Telefono", "TelCentrale",
                                       "TipoCentrale", "DescrImpianto", "CodiceCliente", "Rel_firmware"};
const QByteArray CustomerInsert = "INSERT INTO Clienti (" + ColumnList(CustomerFields)
    + ", DataUltModifica, Note, ModificatoDa, ModificatoIl, Versione) VALUES (" + ColumnMarks(CustomerFields.size() + 4)
    + ", 1) RETURNING SerialCli, Versione";
const QByteArray CustomerUpdate = "UPDATE Clienti SET " + CustomerFields.join(" = ?, ")
    + " = ?, DataUltModifica = ?, Note = ?, ModificatoDa = ?, ModificatoIl = ?, Versione = Versione + 1"
      " WHERE SerialCli = ? RETURNING SerialCli, Versione";
const QByteArray CustomerSelect = "SELECT " + ColumnList(CustomerFields)
    + ", DataUltModifica, Note, Versione, ModificatoDa, ModificatoIl FROM Clienti WHERE SerialCli = ?";

} // namespace

// ---- Who saves ----------------------------------------------------------------

namespace archive_internal {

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

QString CustomerWho(const QString &name, const QString &code, qint32 serial)
{
    return LangLine(6549, "%1 (code %2, serial %3)").arg(name.trimmed(), code.trimmed()).arg(serial);
}

} // namespace archive_internal

// ---- Customer rows -------------------------------------------------------------

void Archive::Impl::deleteRows(const char *table, qint32 serial)
{
    const TableDelete &t = deleteOf(table);
    QSqlQuery &q = query(t.sql, t.table);
    q.bindValue(0, serial);
    exec(q, t.table);
}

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
        // A customer of the same name saved by someone else between the look
        // below and the lock (two imports of one file at once) is met as if
        // it had been there all along: the look is taken again, and the
        // question asked, once.
        for (int round = 0;; ++round) {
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
                if (plan.overwrite && !asked.overwrite && round == 0) {
                    rollback();
                    continue;
                }
                if (plan.overwrite
                    && (!asked.overwrite || plan.target != asked.target || plan.targetVersion != asked.targetVersion)) {
                    rollback();
                    return conflictResult(plan.targetVersion, plan.targetChangedBy, plan.targetChangedAt);
                }
                r = writeCustomerRow(c, note, plan.target);
                if (image) {
                    const Secrets keys = secrets();
                    writeTables(c.SerialCli, c.TipoCentrale, *image, keys);
                    writeHistory(c, *image, note, r.version, keys);
                }
                commit();
                break;
            } catch (...) {
                rollback();
                throw;
            }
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
    QSqlQuery &q = target ? query(CustomerUpdate.constData(), table) : query(CustomerInsert.constData(), table);
    BindFields(q, 0, c, CustomerFields);
    const int own = int(CustomerFields.size());
    q.bindValue(own, today);
    q.bindValue(own + 1, note);
    q.bindValue(own + 2, SaverUser() + QLatin1Char('@') + SaverMachine());
    q.bindValue(own + 3, NowText());
    if (target)
        q.bindValue(own + 4, target);
    exec(q, table);
    if (!q.next())
        throw DbError{QString::fromLatin1(table), LangLine(6415, "the customer row was not written")};
    target = q.value(0).toInt();
    r.version = q.value(1).toInt();
    q.finish();
    if (target <= 0)
        throw DbError{QString::fromLatin1(table), LangLine(6416, "no serial was assigned to the new customer")};
    c.SerialCli = target;
    r.outcome = SaveOutcome::Written;
    return r;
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

LoadResult Archive::LoadCustomer(qint32 serial, Tag_Cliente &customer, Tag_GlobalBuffer &image, LoadSecrets secrets)
{
    LoadResult r;
    if (!d->ensureOpen(false, &r.error))
        return r;
    Tag_Cliente c = customer;
    auto scratch = std::make_unique<Tag_GlobalBuffer>(image);
    try {
        d->beginRead();
        try {
            QSqlQuery &q = d->query(CustomerSelect.constData(), "Clienti");
            q.bindValue(0, serial);
            d->exec(q, "Clienti");
            if (!q.next()) {
                d->rollback();
                return r;
            }
            r.found = true;
            c.SerialCli = serial;
            // A value a field cannot hold is named by its path.
            ReadFields(q, 0, c, CustomerFields, [&](const char *key, const QString &why) {
                r.warnings << d->failureText(QStringLiteral("Clienti"), LangLine(6417, "customer.%1 of customer %2: %3")
                                                                       .arg(QLatin1String(key)).arg(serial).arg(why));
            });
            const int own = int(CustomerFields.size());
            c.DataUltModifica = dateFromColumn(q.value(own));
            c.NotaPresente = !q.value(own + 1).toString().isEmpty();
            r.version = q.value(own + 2).toInt();
            r.changedBy = q.value(own + 3).toString();
            r.changedAt = q.value(own + 4).toString();
            q.finish();
            const Impl::Secrets keys = secrets == LoadSecrets::Required ? d->secrets() : Impl::Secrets{};
            d->readTables(serial, c.TipoCentrale, *scratch, r, CustomerWho(c.Nome.text(), c.CodiceCliente.text(), serial),
                          secrets == LoadSecrets::Required ? &keys : nullptr);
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
    r.faults = FieldFaultLines(image, customer.TipoCentrale);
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
    return d->transaction(Impl::Transaction::Write, error, [&] {
        QSqlQuery &q = d->query("DELETE FROM Clienti WHERE SerialCli = ?", "Clienti");
        q.bindValue(0, serial);
        d->exec(q, "Clienti");
        if (found)
            *found = q.numRowsAffected() > 0;
        for (const TableDelete &t : ConfigurationDeletes)
            d->deleteRows(t.table, serial);
    });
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

ListOrder ListOrderFromColumn(const QString &column)
{
    return column.compare(QLatin1String("CodiceCliente"), Qt::CaseInsensitive) == 0 ? ListOrder::ByCode
                                                                                    : ListOrder::ByName;
}

QString ModelNameForMessage(int tipoCentrale)
{
    return ProductName(tipoCentrale).left(20);
}

} // namespace kiro
