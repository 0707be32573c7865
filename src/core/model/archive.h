#pragma once
// The customer archive: every saved customer with the complete configuration
// of its module, in one SQLite database "kiro.sqlite" in the data folder
// (Settings.DataPath). Its ten tables carry the names of the customer table
// (Clienti) and the nine configuration tables (NumTel, Messaggi, Sms,
// Ingresso, Uscite, Opzioni, ComDig, Eventi, GPRS); the schema is created
// when missing and carries its version in PRAGMA user_version.
//
// Every statement has bound parameters and a fixed table name. A save, a
// delete and an import each run in one transaction: a failure or a crash
// leaves the customer wholly old or wholly new. A load reads into scratch
// copies and hands them over only when every table was read.
//
// The core never shows a window: results carry the text to show, and the
// "overwrite?" question is asked through a callback.

#include "core/model/image.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kiro {

// Outcome codes of SaveCustomerRow (and of SaveCustomer).
enum class SaveOutcome {
    Written = 0,
    NameOtherType = 1,   // the name exists for another device type
    Declined = 2,        // the user declined to overwrite
    CodeTaken = 3,       // the customer code belongs to another customer
    TableFailure = 4,    // the archive failed
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::TableFailure;
    QString message;        // what to show; empty for Written and Declined
    bool isError = false;   // true: an error box; false: a warning box
    bool ok() const { return outcome == SaveOutcome::Written; }
};

struct LoadResult {
    bool found = false;          // the customer exists
    bool ok = false;             // found and every table read: customer and image replaced
    QString error;               // why ok is false (empty when simply not found)
    QStringList warnings;        // rows skipped, a password that could not be read
    int conditionCount = 0;      // output conditions set over the loaded Uscite rows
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

enum class ListOrder { ByName, ByCode };
// "CodiceCliente" (any case) gives ByCode; anything else, also empty, ByName.
ListOrder ListOrderFromColumn(const QString &column);

// Asked when a customer of the same name and type exists: true overwrites it.
using OverwriteQuestion = std::function<bool()>;

class Archive
{
public:
    static constexpr int SchemaVersion = 1;
    static QString FileName();   // "kiro.sqlite"

    explicit Archive(const QString &dataFolder);
    ~Archive();
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    QString dataFolder() const;
    QString filePath() const;
    bool exists() const;

    // Writes the customer row and every configuration table of the device
    // type in one transaction. On success customer.SerialCli holds the row's
    // serial; on any failure nothing in the archive and nothing in customer
    // has changed.
    SaveResult SaveCustomer(Tag_Cliente &customer, const Tag_GlobalBuffer &image, const QString &note,
                            const OverwriteQuestion &askOverwrite);
    // The customer row alone, in its own transaction.
    SaveResult SaveCustomerRow(Tag_Cliente &customer, const QString &note, const OverwriteQuestion &askOverwrite);

    // Reads a customer over customer and image (fields no column carries keep
    // their values). Both are replaced only when every table was read.
    LoadResult LoadCustomer(qint32 serial, Tag_Cliente &customer, Tag_GlobalBuffer &image);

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

    // SQLite's integrity check; true when it reports "ok".
    bool IntegrityCheck(QString *error);

    // Closes the connection (it is opened again by the next call).
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// ---- The routines on ClienteCorrente and ImmagineCorrente ----------------------

// The process-wide archive in Settings.DataPath (made again when the setting
// changes). Window thread only.
Archive &CurrentArchive();

// Saves ClienteCorrente and ImmagineCorrente with the note.
SaveResult SaveCustomer(const QString &note, const OverwriteQuestion &askOverwrite);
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

} // namespace kiro
