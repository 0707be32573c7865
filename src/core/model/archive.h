#pragma once
// The customer archive: every saved customer with the complete configuration
// of its module, either in one SQLite database "kiro.sqlite" in the data
// folder (Settings.DataPath; one laptop) or in a PostgreSQL database shared
// by an office (Settings.ArchiveUrl, "postgresql://user@host:port/db").
// Its ten tables carry the names of the customer table (Clienti) and the
// nine configuration tables (NumTel, Messaggi, Sms, Ingresso, Uscite,
// Opzioni, ComDig, Eventi, GPRS); the table Storico keeps earlier
// configurations. The schema is created when missing and carries its
// version (SQLite: PRAGMA user_version; PostgreSQL: the table KiroSchema).
//
// Two installers at once: every customer row carries a version number,
// raised by each save together with who saved and when. A save of a
// customer loaded at version V is refused (SaveOutcome::Conflict) when the
// row no longer has version V; the check and the write are one transaction.
//
// PostgreSQL credentials come from the keyring (the password the archive
// settings keep there), ~/.pgpass, the environment (PGUSER, PGPASSWORD, ...)
// or a service file entry (?service=NAME), as libpq reads them; a password
// never appears in a message. A connection belongs to the thread that opened
// it: another thread makes its own Archive.
//
// The GPRS passwords are kept protected (core/model/secret.h): with the
// archive's office key once it has one (KiroKey, schema version 4), else
// with the key of the user who saved them. A password that cannot be read
// fails the load that needs it, saying whose it is and what to do.
//
// A SQLite archive and its folder are made readable by the user only; an
// existing one is left as it is.
//
// Every statement has bound parameters and a fixed table name. A save, a
// delete and an import each run in one transaction: a failure or a crash
// leaves the customer wholly old or wholly new. A load reads into scratch
// copies and hands them over only when every table was read.
//
// The core never shows a window: results carry the text to show, and the
// "overwrite?" question is asked through a callback.

#include "core/model/image.h"
#include "core/model/secret.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kiro {

// Outcome codes of SaveCustomerRow (and of SaveCustomer).
enum class SaveOutcome {
    Written = 0,
    NameOtherType = 1,   // the name exists for another device type
    Declined = 2,        // the user declined to overwrite
    CodeTaken = 3,       // the customer code belongs to another customer
    TableFailure = 4,    // the archive failed
    Conflict = 5,        // someone else saved the customer after it was loaded
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::TableFailure;
    QString message;        // what to show; empty for Written and Declined
    bool isError = false;   // true: an error box; false: a warning box
    // Conflict: who saved the customer ("user@machine"), when (local time,
    // "yyyy-MM-dd HH:mm:ss") and the version the row has now.
    QString changedBy;
    QString changedAt;
    qint32 currentVersion = 0;
    qint32 version = 0;     // Written: the customer's version after the save
    bool ok() const { return outcome == SaveOutcome::Written; }
};

struct LoadResult {
    bool found = false;          // the customer exists
    bool ok = false;             // found and every table read: customer and image replaced
    QString error;               // why ok is false (empty when simply not found)
    QStringList warnings;        // rows skipped, values a field cannot hold
    bool secretLocked = false;   // not ok: a password needs the office key, locked for this user
    // Values that break the limits the pages of the device type hold them to
    // ("image.Uscite[2].Messaggio: \"GATE ON\": holds only letters A-Z and
    // digits"): loaded as they are, for the window to show.
    QStringList faults;
    int conditionCount = 0;      // output conditions set over the loaded Uscite rows
    qint32 version = 0;          // the customer row's version (for the save that follows)
    QString changedBy, changedAt;   // the last save: "user@machine", local time
};

// One kept configuration of a customer.
struct HistoryEntry {
    qint32 version = 0;
    QString savedAt;     // local time "yyyy-MM-dd HH:mm:ss"
    QString machine;
    QString user;
};

// Where an archive lies: a data folder (SQLite) or a PostgreSQL URL.
struct ArchiveLocation {
    enum class Kind { SQLite, PostgreSQL };
    Kind kind = Kind::SQLite;
    QString folder;         // SQLite
    QString host;           // PostgreSQL: host name or socket folder; empty: libpq's default
    int port = -1;
    QString database, user;
    QString password;       // written in the address ("user:pw@" or "?password="); never shown
    QString service;        // a pg_service.conf entry (?service=NAME)
    QString options;        // further libpq keywords from the URL's query, quoted

    // "postgresql://..." or "postgres://..." is a URL, anything else a folder.
    static bool IsUrl(const QString &text);
    // False with *error for a URL that cannot be read.
    static bool Parse(const QString &text, ArchiveLocation *out, QString *error);
    // The URL or the folder for messages: never the password.
    QString display() const;
};

// One line of the customer list.
struct CustomerListEntry {
    qint32 SerialCli = 0;
    FixedText<35> Nome;
    FixedText<4> CodiceCliente;
    quint8 TipoCentrale = 0;
    FixedText<35> Comune;
    FixedText<16> Rel_firmware;
};

// Whether a load reads the passwords: Required fails when one cannot be
// read; Omitted leaves every password empty (an export without secrets).
enum class LoadSecrets { Required, Omitted };

// How the passwords of an archive are protected for this user.
enum class ArchiveKeyState {
    None,       // no office key: each with the key of the user who saved it
    Locked,     // the office key, not unlocked by this user
    Unlocked,   // the office key, kept for this user
};

// What an office-key command did.
struct ArchiveKeyResult {
    enum class Failure { None, Archive, AlreadyKeyed, NoKey, WrongPassphrase, Damaged, OutOfMemory, NotKept, Changed };
    bool ok = false;
    Failure failure = Failure::None;
    QString message;        // why not ok, in plain words (never a key or a passphrase)
    int reprotected = 0;    // passwords moved from this user's own key to the office key
    int othersLeft = 0;     // passwords of another user's own key, left as they were
    QString keptIn;         // where the archive key is kept for this user
};

// What "Test connection" found.
struct ArchiveProbe {
    enum class Result {
        Works, Empty, Unreachable, WrongPassword, PasswordNeeded, NoDatabase, SchemaTooNew, Tls, FolderUnusable, Other,
    };
    Result result = Result::Other;
    QString detail;         // the engine's own text for Tls, FolderUnusable and Other
    qint64 customers = 0;
    ArchiveKeyState keyState = ArchiveKeyState::None;
};
// Opens the archive (a folder or a URL, with password when not empty instead
// of the keyring's), counts its customers, reads its key state and closes
// it again; any thread (the connection is its own).
ArchiveProbe ProbeArchive(const QString &where, const QString &password);

enum class ListOrder { ByName, ByCode };
// "CodiceCliente" (any case) gives ByCode; anything else, also empty, ByName.
ListOrder ListOrderFromColumn(const QString &column);

// What of a device type's configuration tables depends on its model: the
// first periodic times kept as Unix seconds (in the date and time columns),
// the GPRS row, the balance query code (Opzioni.StringaControllo).
struct ArchiveLayout {
    bool unixTimes = false;
    bool gprsRow = false;
    bool balanceCode = false;
    static ArchiveLayout Of(int tipoCentrale);
};

// Asked when a customer of the same name and type exists: true overwrites it.
// It is asked before the save's transaction begins, so nothing is locked
// while the installer thinks; the transaction then checks the rows again and
// refuses with SaveOutcome::Conflict when someone saved that customer (or a
// customer of that name appeared) in the meantime.
using OverwriteQuestion = std::function<bool()>;

class Archive
{
public:
    static constexpr int SchemaVersion = 4;
    static QString FileName();   // "kiro.sqlite"

    // A data folder or a "postgresql://" URL (see ArchiveLocation).
    explicit Archive(const QString &dataFolderOrUrl);
    ~Archive();
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    QString dataFolder() const;          // the text the archive was made from
    QString filePath() const;            // for messages: the file, or the URL without password
    bool isPostgres() const;
    bool exists() const;

    // How many configurations Storico keeps per customer (at least 1; the
    // latest is never removed).
    void setHistoryRetention(int versions);
    int historyRetention() const;

    // Writes the customer row and every configuration table of the device
    // type in one transaction, and keeps the configuration in Storico. On
    // success customer.SerialCli holds the row's serial; on any failure
    // nothing in the archive and nothing in customer has changed.
    // expectedVersion: the version the customer had when it was loaded (the
    // save is refused with Conflict when the row has another); 0 saves
    // without that check (a new customer, or "overwrite" after a conflict
    // with the version the conflict reported).
    SaveResult SaveCustomer(Tag_Cliente &customer, const Tag_GlobalBuffer &image, const QString &note,
                            const OverwriteQuestion &askOverwrite, qint32 expectedVersion = 0);
    // The customer row alone, in its own transaction.
    SaveResult SaveCustomerRow(Tag_Cliente &customer, const QString &note, const OverwriteQuestion &askOverwrite);

    // Reads a customer over customer and image (fields no column carries keep
    // their values). Both are replaced only when every table was read, the
    // password too (unless secrets is Omitted).
    LoadResult LoadCustomer(qint32 serial, Tag_Cliente &customer, Tag_GlobalBuffer &image,
                            LoadSecrets secrets = LoadSecrets::Required);

    // Removes the customer's rows from all ten tables in one transaction.
    // *found tells whether the customer row existed.
    bool DeleteCustomer(qint32 serial, QString *error, bool *found = nullptr);

    // The lowest code "0000".."9999" no customer holds; empty when all are
    // taken or on failure (then *error is set).
    QString NextFreeCustomerCode(QString *error = nullptr);

    // Every customer of device types 19, 21 and 22 in the given order (ties
    // by serial). A missing archive file is an empty archive.
    bool ListCustomers(std::vector<CustomerListEntry> *list, ListOrder order, QString *error);

    // The note of a customer ("" when it has none or does not exist).
    bool LoadNote(qint32 serial, QString *note, QString *error);

    // The kept configurations of a customer, newest first.
    bool ListHistory(qint32 serial, std::vector<HistoryEntry> *list, QString *error);
    // One kept configuration as a configuration file (JSON); false with
    // *error empty when that version is not kept.
    bool LoadHistoryVersion(qint32 serial, qint32 version, QByteArray *json, QString *error,
                            LoadSecrets secrets = LoadSecrets::Required);

    // The number of rows of every table, in a fixed order of tables.
    bool CountRows(std::vector<std::pair<QString, qint64>> *counts, QString *error);
    // Every customer's serial, ascending (also of types the list leaves out).
    bool ListSerials(std::vector<qint32> *serials, QString *error);
    // Copies one customer as it stands, under its serial, with its note and
    // kept configurations (for moving an archive between back ends); its
    // passwords are opened with the source's key and protected with this
    // archive's.
    bool CopyCustomerFrom(Archive &source, qint32 serial, QString *error);
    // Whether every stored password opens for this user (the first that does
    // not is named in *error), and whether new ones can be protected.
    bool SecretsReadable(QString *error);
    bool CanProtectSecrets(QString *error);

    // ---- The office key of the passwords ----------------------------------
    // The password of the archive server for this object's connections,
    // instead of the keyring's, ~/.pgpass's or PGPASSWORD.
    void setServerPassword(const QString &password);
    ArchiveKeyState keyState(QString *error = nullptr);
    // The office key as the archive keeps it (keyId empty: it has none, or
    // the archive does not exist).
    bool ReadWrappedKey(WrappedKey *wrapped, QString *error);
    // Gives the archive (made when missing) a new office key under
    // passphrase, keeps it for this user and moves this user's own passwords
    // to it, in one transaction.
    ArchiveKeyResult CreateKey(QByteArrayView passphrase);
    // Opens the office key with passphrase and keeps it for this user (then
    // moves this user's own passwords to it).
    ArchiveKeyResult UnlockKey(QByteArrayView passphrase);
    // The same with the key already opened (the passphrase hashed elsewhere).
    ArchiveKeyResult UnlockWith(const SecretKey &key);
    // Wraps the office key under a new passphrase; no password changes.
    ArchiveKeyResult ChangePassphrase(QByteArrayView current, QByteArrayView fresh);

    // SQLite's integrity check; true when it reports "ok" (PostgreSQL: the
    // connection answers).
    bool IntegrityCheck(QString *error);

    // Closes the connection (it is opened again by the next call).
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// ---- The routines on ClienteCorrente and ImmagineCorrente ----------------------

// The process-wide archive of Settings.ArchiveUrl, or of Settings.DataPath
// when that is empty (made again when the settings change). Window thread only.
Archive &CurrentArchive();

// The version of ClienteCorrente's archive row when it was loaded or last
// saved (0: a new customer). Window thread only.
extern qint32 ClienteVersione;

// Saves ClienteCorrente and ImmagineCorrente with the note, checked against
// ClienteVersione (see Archive::SaveCustomer); on success ClienteVersione
// holds the new version.
SaveResult SaveCustomer(const QString &note, const OverwriteQuestion &askOverwrite);
// The same without the version check: the "overwrite" answer to a conflict.
SaveResult SaveCustomerOverwriting(const QString &note, const OverwriteQuestion &askOverwrite);
// Makes customer a new customer beside the one it was: serial 0, the next
// free code and a name not yet in the archive ("Name (2)", "Name (3)", ...).
bool PrepareAsNewCustomer(Archive &archive, Tag_Cliente &customer, QString *error);
// Loads into ClienteCorrente and ImmagineCorrente (and ConteggioCondizioni) when ok.
LoadResult LoadCustomer(qint32 serial);
bool DeleteCustomer(qint32 serial, QString *error);
QString NextFreeCustomerCode(QString *error = nullptr);

// Clears a customer header for a new customer: serial 0, texts empty, no
// note, the given code, DataUltModifica = now. TipoCentrale and
// Rel_firmware keep their values.
void ResetCustomer(Tag_Cliente &customer, const QString &code, TDateTime now);
// The same on ClienteCorrente with NextFreeCustomerCode and the current time.
void ResetCustomer();

// The model name shown for a device type in messages, cut to 20 characters.
QString ModelNameForMessage(int tipoCentrale);

// An IP address as the archive's IP columns hold it: twelve digits, three
// per octet ("192168001010"); an octet that is no number from 0 to 255 reads 0.
std::array<quint8, 4> IpFromArchiveColumn(const QString &digits);

} // namespace kiro
