#pragma once
// One Paradox table (.DB) read whole into memory, with its memo fields taken
// from the memo file (.MB) beside it. pxlib reads the header, the field list
// and the records; the values are decoded here from the record bytes, and
// the memo file is read here too, block by block, every offset and length
// checked against the file: a damaged file gives an error, never a crash.
//
// Built only with pxlib (KIRO_HAVE_PXLIB); ParadoxSupported() tells.

#include <QByteArray>
#include <QString>

#include <vector>

namespace kiro {

bool ParadoxSupported();

// Field types as the table header stores them.
enum ParadoxType : int {
    PxAlpha = 0x01,
    PxDate = 0x02,
    PxShort = 0x03,
    PxLong = 0x04,
    PxCurrency = 0x05,
    PxNumber = 0x06,
    PxLogical = 0x09,
    PxMemo = 0x0C,
    PxBlob = 0x0D,
    PxFmtMemo = 0x0E,
    PxTime = 0x14,
    PxTimestamp = 0x15,
    PxAutoInc = 0x16,
};

struct ParadoxColumn {
    QString name;
    int type = 0;
    int size = 0;     // bytes in the record
    int offset = 0;   // from the start of the record
};

// A decoded value. Alpha and memo: bytes (Windows-1252 as stored, no
// trailing NULs). Short, long, autoincrement: integer. Logical: integer 0
// or 1. Date: integer, days since 0001-01-01 counted from 1. Time: integer,
// milliseconds since midnight. Number, currency, timestamp: number.
struct ParadoxCell {
    bool null = true;
    qint64 integer = 0;
    double number = 0;
    QByteArray bytes;
    QString error;    // a memo that cannot be read: why (the cell is null)
};

struct ParadoxTable {
    QString path;
    int codePage = 0;
    std::vector<ParadoxColumn> columns;
    std::vector<std::vector<ParadoxCell>> rows;

    // The column of that name, compared without case; -1 when absent.
    int column(const QString &name) const;
};

// Limits that keep one bad file from exhausting memory.
constexpr qint64 MaxParadoxFileSize = 256LL * 1024 * 1024;
constexpr qint64 MaxMemoFileSize = 256LL * 1024 * 1024;
constexpr qint64 MaxMemoLength = 1024 * 1024;

// Reads the table at dbPath; memoPath names its memo file (may be empty or
// missing when the table needs none). False with *error (which names the
// file) when the table or its memo file cannot be read as a whole. A memo
// pointer that is wrong for one record is not an error of the table: that
// cell carries the error.
bool ReadParadoxTable(const QString &dbPath, const QString &memoPath, ParadoxTable *out, QString *error);

// The memo text of one memo field: leader and 10-byte pointer as the record
// holds them (fieldSize bytes at field), the memo file's bytes in mb (empty
// when the table has none). False with *error when the pointer is wrong or
// the memo file does not hold what it points at.
bool ReadParadoxMemo(const char *field, int fieldSize, const QByteArray &mb, bool haveMb, QByteArray *out,
                     QString *error);

} // namespace kiro
