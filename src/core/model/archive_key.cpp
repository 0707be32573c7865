// The archive's office key and the secrets it protects: the KiroKey row,
// the key commands (create, unlock, change), how a GPRS password is
// protected on save and opened on load and copy, and the probe behind the
// archive settings' "Test connection".

#include "core/model/archive_impl.h"

#include "core/model/secret.h"
#include "core/app/lang.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <optional>

namespace kiro {

using namespace archive_internal;

namespace {

QString base64(const QByteArray &a)
{
    return QString::fromLatin1(a.toBase64());
}

QByteArray fromBase64(const QVariant &v)
{
    return QByteArray::fromBase64(v.toString().toLatin1());
}

const char UnlockAdvice[] = "unlock the archive with the office passphrase: kiro-cli archive key unlock "
                            "(or Settings > Archive... in the window)";

QString lockedText()
{
    return LangLine(6420, "the archive's passwords are protected with its office key, which is locked for this user; %1")
        .arg(QLatin1String(UnlockAdvice));
}

// The passwords a key command may move: each kept with its row's key.
struct StoredSecret {
    const char *table;
    qint32 serial;
    qint32 version;   // Storico only
    QByteArray stored;
};

} // namespace

// ---- The key row and the secrets of a transaction -------------------------------------

WrappedKey Archive::Impl::readKeyRow()
{
    WrappedKey w;
    QSqlQuery &q = query("SELECT KeyId, Algorithm, OpsLimit, MemLimit, Salt, CheckValue, Wrapped, Digest FROM KiroKey"
                         " WHERE Slot = 1", "KiroKey");
    exec(q, "KiroKey");
    if (q.next()) {
        w.keyId = q.value(0).toString();
        w.algorithm = q.value(1).toString();
        w.opsLimit = q.value(2).toLongLong();
        w.memLimit = q.value(3).toLongLong();
        w.salt = fromBase64(q.value(4));
        w.check = fromBase64(q.value(5));
        w.wrapped = fromBase64(q.value(6));
        w.digest = fromBase64(q.value(7));
        if (w.keyId.isEmpty())
            w.keyId = QStringLiteral("?");   // a row is there: never taken for "no key"
    }
    q.finish();
    return w;
}

Archive::Impl::Secrets Archive::Impl::secrets()
{
    Secrets s;
    s.wrapped = readKeyRow();
    s.hasKey = !s.wrapped.keyId.isEmpty();
    if (s.hasKey)
        s.key = StoredArchiveKey(s.wrapped.keyId);
    return s;
}

QString Archive::Impl::protect(const Secrets &s, QByteArrayView plain, const char *table)
{
    if (plain.isEmpty())
        return QString();
    if (s.hasKey) {
        if (s.key.isNull())
            throw DbError{QString::fromLatin1(table), lockedText()};
        return QString::fromLatin1(ProtectSecretWith(s.key, plain));
    }
    QByteArray stored;
    QString why;
    if (!ProtectSecret(plain, &stored, &why))
        throw DbError{QString::fromLatin1(table), why};
    return QString::fromLatin1(stored);
}

QByteArray Archive::Impl::openSecret(const Secrets &s, const QByteArray &stored, const QString &who, const char *table,
                                     bool *locked)
{
    QByteArray plain;
    QString why;
    SecretFailure failure = SecretFailure::None;
    if (UnprotectSecret(stored, &plain, &why, s.key, &failure))
        return plain;
    QString todo;
    switch (failure) {
    case SecretFailure::Locked:
        if (s.hasKey) {
            if (locked)
                *locked = true;
            todo = QLatin1String(UnlockAdvice);
        } else {
            todo = LangLine(6421, "the archive holds no office key for it; restore the archive from a backup, or type "
                                  "the password again and save the customer");
        }
        break;
    case SecretFailure::OtherUser:
        todo = s.hasKey ? LangLine(6422, "it was saved with another installer's own key before the archive had its "
                                         "office key: that installer runs kiro-cli archive key unlock once to share "
                                         "it, or type the password again and save the customer")
                        : LangLine(6423, "it was saved with another installer's own key: to share the passwords of "
                                         "this archive, give it an office key once with kiro-cli archive key create "
                                         "(the installer who saved it, see the README), or type the password again "
                                         "and save the customer");
        break;
    case SecretFailure::Damaged:
    case SecretFailure::NoLibrary:
    case SecretFailure::None:
        todo = LangLine(6424, "type the password again and save the customer");
        break;
    }
    throw DbError{QString::fromLatin1(table),
                  LangLine(6425, "the GPRS password of customer %1 cannot be read: %2; %3").arg(who, why, todo)};
}

// Moves every password this user's own key opens (and every unprotected
// one) to the archive key; the running transaction writes them.
void Archive::Impl::reprotect(const SecretKey &key, int *moved, int *othersLeft)
{
    std::vector<StoredSecret> found;
    {
        QSqlQuery &q = query("SELECT SerialCli, Pwd FROM GPRS WHERE Pwd IS NOT NULL AND Pwd <> ''", "GPRS");
        exec(q, "GPRS");
        while (q.next())
            found.push_back({"GPRS", q.value(0).toInt(), 0, q.value(1).toString().toLatin1()});
        q.finish();
    }
    {
        QSqlQuery &q = query("SELECT SerialCli, Versione, Pwd FROM Storico WHERE Pwd IS NOT NULL AND Pwd <> ''", "Storico");
        exec(q, "Storico");
        while (q.next())
            found.push_back({"Storico", q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString().toLatin1()});
        q.finish();
    }
    for (const StoredSecret &s : found) {
        if (FormOfSecret(s.stored) == SecretForm::ArchiveKey)
            continue;
        QByteArray plain;
        if (!UnprotectSecret(s.stored, &plain, nullptr)) {
            ++*othersLeft;
            continue;
        }
        const QString again = QString::fromLatin1(ProtectSecretWith(key, plain));
        plain.fill('\0');
        const bool history = qstrcmp(s.table, "Storico") == 0;
        QSqlQuery &u = history ? query("UPDATE Storico SET Pwd = ? WHERE SerialCli = ? AND Versione = ?", "Storico")
                               : query("UPDATE GPRS SET Pwd = ? WHERE SerialCli = ?", "GPRS");
        u.bindValue(0, again);
        u.bindValue(1, s.serial);
        if (history)
            u.bindValue(2, s.version);
        exec(u, s.table);
        ++*moved;
    }
}

// ---- Key commands --------------------------------------------------------------------------

namespace {

ArchiveKeyResult keyFailure(ArchiveKeyResult::Failure failure, const QString &message)
{
    ArchiveKeyResult r;
    r.failure = failure;
    r.message = message;
    return r;
}

// The wrapped key's columns from KeyId to ChangedAt, as the insert and the
// update of the row list them.
void bindKeyRow(QSqlQuery &q, const WrappedKey &w)
{
    q.bindValue(0, w.keyId);
    q.bindValue(1, w.algorithm);
    q.bindValue(2, w.opsLimit);
    q.bindValue(3, w.memLimit);
    q.bindValue(4, base64(w.salt));
    q.bindValue(5, base64(w.check));
    q.bindValue(6, base64(w.wrapped));
    q.bindValue(7, base64(w.digest));
    q.bindValue(8, SaverUser() + QLatin1Char('@') + SaverMachine());
    q.bindValue(9, NowText());
}

ArchiveKeyResult unwrapFailure(UnwrapOutcome outcome, const QString &where)
{
    switch (outcome) {
    case UnwrapOutcome::WrongPassphrase:
        return keyFailure(ArchiveKeyResult::Failure::WrongPassphrase,
                          LangLine(6426, "the passphrase is wrong; nothing was changed (%1)").arg(where));
    case UnwrapOutcome::OutOfMemory:
        return keyFailure(ArchiveKeyResult::Failure::OutOfMemory,
                          LangLine(6427, "not enough memory to check the passphrase (%1)").arg(where));
    case UnwrapOutcome::Damaged:
    case UnwrapOutcome::Opened:
        break;
    }
    return keyFailure(ArchiveKeyResult::Failure::Damaged,
                      LangLine(6428, "%1: the office key stored in the archive is damaged; restore the archive from a "
                                     "backup")
                          .arg(where));
}

// The office key of archive opened with passphrase; the failure when it is not.
std::optional<ArchiveKeyResult> openOfficeKey(Archive &archive, QByteArrayView passphrase, WrappedKey *w, SecretKey *key)
{
    QString why;
    if (!archive.ReadWrappedKey(w, &why))
        return keyFailure(ArchiveKeyResult::Failure::Archive, why);
    if (w->keyId.isEmpty())
        return keyFailure(ArchiveKeyResult::Failure::NoKey,
                          LangLine(6429, "%1 has no office key yet: give it one with kiro-cli archive key create")
                              .arg(archive.filePath()));
    const UnwrapOutcome outcome = UnwrapArchiveKey(*w, passphrase, key);
    if (outcome != UnwrapOutcome::Opened)
        return unwrapFailure(outcome, archive.filePath());
    return std::nullopt;
}

} // namespace

ArchiveKeyState Archive::keyState(QString *error)
{
    WrappedKey w;
    if (!ReadWrappedKey(&w, error) || w.keyId.isEmpty())
        return ArchiveKeyState::None;
    return StoredArchiveKey(w.keyId).isNull() ? ArchiveKeyState::Locked : ArchiveKeyState::Unlocked;
}

bool Archive::ReadWrappedKey(WrappedKey *wrapped, QString *error)
{
    *wrapped = WrappedKey{};
    QString why;
    if (!d->ensureOpen(false, &why)) {
        if (error)
            *error = why;
        return why.isEmpty();
    }
    try {
        *wrapped = d->readKeyRow();
    } catch (const DbError &e) {
        if (error)
            *error = d->failureText(e.table, e.text);
        return false;
    }
    return true;
}

ArchiveKeyResult Archive::CreateKey(QByteArrayView passphrase)
{
    QString why;
    if (!d->ensureOpen(true, &why))
        return keyFailure(ArchiveKeyResult::Failure::Archive, why);
    // The passphrase hash is slow: before the transaction, so nothing waits on it.
    const SecretKey key = SecretKey::Random();
    WrappedKey w;
    if (!WrapArchiveKey(key, passphrase, &w, &why))
        return keyFailure(ArchiveKeyResult::Failure::OutOfMemory, d->failureText(QString(), why));
    ArchiveKeyResult r;
    try {
        d->beginWrite();
        try {
            if (!d->readKeyRow().keyId.isEmpty()) {
                d->rollback();
                return keyFailure(ArchiveKeyResult::Failure::AlreadyKeyed,
                                  LangLine(6430, "%1 has an office key already: unlock it with kiro-cli archive key "
                                                 "unlock, or change its passphrase with kiro-cli archive key change")
                                      .arg(filePath()));
            }
            QSqlQuery &q = d->query("INSERT INTO KiroKey (KeyId, Algorithm, OpsLimit, MemLimit, Salt, CheckValue,"
                                    " Wrapped, Digest, ChangedBy, ChangedAt, Slot) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
                                    "KiroKey");
            bindKeyRow(q, w);
            d->exec(q, "KiroKey");
            d->reprotect(key, &r.reprotected, &r.othersLeft);
            // Kept for this user before the passwords it now protects are committed.
            if (!StoreArchiveKey(key, &r.keptIn, &why)) {
                d->rollback();
                return keyFailure(ArchiveKeyResult::Failure::NotKept,
                                  LangLine(6431, "the office key was not created: it could not be kept for this user: %1")
                                      .arg(why));
            }
            d->commit();
        } catch (...) {
            d->rollback();
            throw;
        }
    } catch (const DbError &e) {
        return keyFailure(ArchiveKeyResult::Failure::Archive, d->failureText(e.table, e.text));
    }
    r.ok = true;
    return r;
}

ArchiveKeyResult Archive::UnlockKey(QByteArrayView passphrase)
{
    WrappedKey w;
    SecretKey key;
    if (auto failure = openOfficeKey(*this, passphrase, &w, &key))
        return *failure;
    return UnlockWith(key);
}

ArchiveKeyResult Archive::UnlockWith(const SecretKey &key)
{
    ArchiveKeyResult r;
    QString why;
    if (!StoreArchiveKey(key, &r.keptIn, &why))
        return keyFailure(ArchiveKeyResult::Failure::NotKept,
                          LangLine(6432, "the archive key could not be kept for this user: %1").arg(why));
    r.ok = true;
    // This user's own passwords move to the archive key: a save by a
    // read-only user of the server cannot, and the unlock stands all the same.
    if (!d->ensureOpen(false, &why))
        return r;
    try {
        d->beginWrite();
        try {
            if (d->readKeyRow().keyId == key.id())
                d->reprotect(key, &r.reprotected, &r.othersLeft);
            d->commit();
        } catch (...) {
            d->rollback();
            throw;
        }
    } catch (const DbError &) {
        r.reprotected = 0;
        r.othersLeft = 0;
    }
    return r;
}

ArchiveKeyResult Archive::ChangePassphrase(QByteArrayView current, QByteArrayView fresh)
{
    WrappedKey w;
    SecretKey key;
    if (auto failure = openOfficeKey(*this, current, &w, &key))
        return *failure;
    QString why;
    WrappedKey again;
    if (!WrapArchiveKey(key, fresh, &again, &why))
        return keyFailure(ArchiveKeyResult::Failure::OutOfMemory, d->failureText(QString(), why));
    ArchiveKeyResult r;
    try {
        d->beginWrite();
        try {
            // Only over the row the current passphrase opened: a change by
            // someone else meanwhile is not overwritten.
            QSqlQuery &q = d->query("UPDATE KiroKey SET KeyId = ?, Algorithm = ?, OpsLimit = ?, MemLimit = ?, Salt = ?,"
                                    " CheckValue = ?, Wrapped = ?, Digest = ?, ChangedBy = ?, ChangedAt = ?"
                                    " WHERE Slot = 1 AND Digest = ?",
                                    "KiroKey");
            bindKeyRow(q, again);
            q.bindValue(10, base64(w.digest));
            d->exec(q, "KiroKey");
            if (q.numRowsAffected() != 1) {
                d->rollback();
                return keyFailure(ArchiveKeyResult::Failure::Changed,
                                  LangLine(6433, "%1: the office passphrase was changed by someone else meanwhile; "
                                                 "nothing was changed")
                                      .arg(filePath()));
            }
            d->commit();
        } catch (...) {
            d->rollback();
            throw;
        }
    } catch (const DbError &e) {
        return keyFailure(ArchiveKeyResult::Failure::Archive, d->failureText(e.table, e.text));
    }
    StoreArchiveKey(key, &r.keptIn, &why);
    r.ok = true;
    return r;
}

bool Archive::SecretsReadable(QString *error)
{
    return d->checkExisting(error, [&] {
        return d->transaction(Impl::Transaction::Read, error, [&] {
            const Impl::Secrets s = d->secrets();
            QSqlQuery &q = d->query("SELECT c.SerialCli, c.Nome, c.CodiceCliente, g.Pwd FROM GPRS g"
                                    " JOIN Clienti c ON c.SerialCli = g.SerialCli WHERE g.Pwd IS NOT NULL AND g.Pwd <> ''"
                                    " UNION ALL SELECT c.SerialCli, c.Nome, c.CodiceCliente, h.Pwd FROM Storico h"
                                    " JOIN Clienti c ON c.SerialCli = h.SerialCli WHERE h.Pwd IS NOT NULL AND h.Pwd <> ''",
                                    "GPRS");
            d->exec(q, "GPRS");
            while (q.next()) {
                const QString who = CustomerWho(q.value(1).toString(), q.value(2).toString(), q.value(0).toInt());
                QByteArray plain = d->openSecret(s, q.value(3).toString().toLatin1(), who, "GPRS", nullptr);
                plain.fill('\0');
            }
            q.finish();
        });
    });
}

bool Archive::CanProtectSecrets(QString *error)
{
    return d->checkExisting(error, [&] {
        const Impl::Secrets s = d->secrets();
        if (s.hasKey && s.key.isNull()) {
            if (error)
                *error = d->failureText(QString(), lockedText());
            return false;
        }
        return true;
    });
}

void Archive::setServerPassword(const QString &password)
{
    d->serverPassword = password;
}

// ---- The probe of the archive settings -----------------------------------------------------

namespace {

ArchiveProbe::Result classifyFailure(const QString &text)
{
    auto has = [&](const char *s) { return text.contains(QLatin1String(s), Qt::CaseInsensitive); };
    if (has("newer version of the program"))
        return ArchiveProbe::Result::SchemaTooNew;
    if (has("password authentication failed"))
        return ArchiveProbe::Result::WrongPassword;
    if (has("no password supplied") || has("fe_sendauth"))
        return ArchiveProbe::Result::PasswordNeeded;
    if (has("database \"") && has("does not exist"))
        return ArchiveProbe::Result::NoDatabase;
    if (has("SSL") || has("certificate"))
        return ArchiveProbe::Result::Tls;
    if (has("Connection refused") || has("could not connect") || has("could not translate host name")
        || has("timeout expired") || has("No route to host") || has("Network is unreachable")
        || has("Name or service not known") || has("No such file or directory") || has("server closed the connection"))
        return ArchiveProbe::Result::Unreachable;
    return ArchiveProbe::Result::Other;
}

} // namespace

ArchiveProbe ProbeArchive(const QString &where, const QString &password)
{
    ArchiveProbe probe;
    Archive archive(where);
    archive.setServerPassword(password);
    if (!archive.isPostgres()) {
        // A folder: usable when it can be made or written.
        const QFileInfo folder(where);
        if (where.trimmed().isEmpty() || (folder.exists() && (!folder.isDir() || !folder.isWritable()))) {
            probe.result = ArchiveProbe::Result::FolderUnusable;
            probe.detail = where.trimmed().isEmpty() ? LangLine(6434, "no folder given")
                                                     : LangLine(6435, "%1 is not a folder this user may write in")
                                                           .arg(QDir::toNativeSeparators(where));
            return probe;
        }
    }
    QString error;
    std::vector<qint32> serials;
    if (!archive.ListSerials(&serials, &error)) {
        probe.result = classifyFailure(error);
        probe.detail = error;
        return probe;
    }
    probe.result = archive.exists() ? ArchiveProbe::Result::Works : ArchiveProbe::Result::Empty;
    probe.customers = qint64(serials.size());
    probe.keyState = archive.keyState(&error);
    archive.close();
    return probe;
}

} // namespace kiro
