#pragma once
// Import of an archive kept in the old format: ten Paradox tables, Clienti.DB
// (with its memo file Clienti.MB) in the data folder and the nine
// configuration tables in its subfolder KIRO (all ten in one folder is taken
// too). Every customer is read as the program loads one (texts as
// Windows-1252, the same value conversions) and saved through the archive's
// normal save, one transaction per customer.
//
// All ten tables are read whole before anything is saved: a table that is
// missing or damaged stops the import with its name, and nothing is
// imported. A customer whose own rows are broken is skipped with the reason;
// so is one whose name or code the archive already holds (nothing is
// overwritten). Rows whose SerialCli matches no customer are counted.
//
//     TableImportReport report = ImportTableArchive(folder, archive);
//     for (const QString &line : report.lines())
//         show(line);

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kiro {

class Archive;

struct TableImportSkip {
    qint32 oldSerial = 0;   // SerialCli in the old Clienti table (0: none)
    QString name;           // Nome as read
    QString code;           // CodiceCliente as read
    QString reason;
};

struct TableImportReport {
    bool ok = false;              // every table was read and the archive took every save it was given
    QString failedTable;          // the table (file name) that stopped the import, when one did
    QString error;                // why the import stopped
    int customers = 0;            // customer rows in Clienti
    int imported = 0;
    std::vector<qint32> newSerials;   // the serials the imported customers got, in Clienti's order
    std::vector<TableImportSkip> skipped;
    QStringList orphans;          // per table: rows that belong to no customer
    int orphanRows = 0;
    QStringList warnings;         // not fatal: a code page other than Windows-1252, a column missing
    bool cancelled = false;

    // The report in the current language, one line each.
    QStringList lines() const;
};

// Where the ten files lie under folder (names compared without case):
// Clienti.DB in folder, each of the other nine in folder/KIRO or else in
// folder. Missing files come back empty.
struct TableArchiveFiles {
    QString clienti, clientiMemo;
    std::vector<std::pair<QString, QString>> tables;   // table name, file path (empty: missing)
};
TableArchiveFiles FindTableArchiveFiles(const QString &folder);

// Called before each customer with the number done and the total; false
// cancels the import before that customer (the customers saved stay).
using TableImportProgress = std::function<bool(int done, int total)>;

// Imports the table archive in folder into target. Fields no column carries
// take the defaults of the device type at resetTime (negative: now).
TableImportReport ImportTableArchive(const QString &folder, Archive &target,
                                     const TableImportProgress &progress = {}, double resetTime = -1);

} // namespace kiro
