#include "core/model/paradoxtable.h"

#include "core/base/boundedread.h"
#include "core/app/lang.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#ifdef KIRO_HAVE_PXLIB
// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}
#endif

namespace kiro {

int ParadoxTable::column(const QString &name) const
{
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

namespace {

quint32 le16(const char *p) { return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8); }
quint32 le32(const char *p) { return le16(p) | (le16(p + 2) << 16); }

constexpr int MbBlock = 4096;

QString nativeName(const QString &path) { return QDir::toNativeSeparators(path); }

} // namespace

bool ReadParadoxMemo(const char *field, int fieldSize, const QByteArray &mb, bool haveMb, QByteArray *out,
                     QString *error)
{
    out->clear();
    const int leader = fieldSize - 10;
    if (leader < 0) {
        *error = LangLine(6454, "the memo field is narrower than its pointer");
        return false;
    }
    const char *ptr = field + leader;
    const quint32 offset = le32(ptr);
    const quint32 length = le32(ptr + 4);
    if (length == 0)
        return true;
    if (qint64(length) > MaxMemoLength) {
        *error = LangLine(6455, "the memo claims %1 bytes").arg(length);
        return false;
    }
    if (offset == 0) {
        // Short enough to live in the record alone.
        if (length > quint32(leader)) {
            *error = LangLine(6456, "the memo of %1 bytes has no place in the memo file").arg(length);
            return false;
        }
        *out = QByteArray(field, int(length));
        return true;
    }
    if (!haveMb) {
        *error = LangLine(6457, "the memo lies in the memo file, which is missing");
        return false;
    }
    const quint32 index = offset & 0xFF;
    const qint64 block = qint64(offset & 0xFFFFFF00u);
    // The last block of the file may stop where its data stops.
    if (block < MbBlock || block % MbBlock != 0 || block + 12 > mb.size()) {
        *error = LangLine(6458, "the memo points at offset %1, outside the memo file").arg(block);
        return false;
    }
    const char *b = mb.constData() + block;
    if (index == 0xFF) {
        // A block of its own: type 2, block count, length, modification number, data.
        if (quint8(b[0]) != 2) {
            *error = LangLine(6459, "the memo block at offset %1 is of type %2, not 2").arg(block).arg(quint8(b[0]));
            return false;
        }
        const qint64 blocks = le16(b + 1);
        const quint32 stored = le32(b + 3);
        if (stored != length || blocks < 1 || 9 + qint64(length) > blocks * MbBlock || block + 9 + qint64(length) > mb.size()) {
            *error = LangLine(6460, "the memo block at offset %1 does not hold the %2 bytes the record names").arg(block).arg(length);
            return false;
        }
        *out = QByteArray(b + 9, int(length));
        return true;
    }
    // A shared block: type 3, then 64 entries of five bytes (offset and
    // length in 16-byte units, modification number, length modulo 16).
    if (quint8(b[0]) != 3 || index >= 64) {
        *error = LangLine(6461, "the memo entry %1 of the block at offset %2 does not exist").arg(index).arg(block);
        return false;
    }
    if (block + 12 + 64 * 5 > mb.size()) {
        *error = LangLine(6462, "the memo block at offset %1 is cut short").arg(block);
        return false;
    }
    const char *entry = b + 12 + index * 5;
    const qint64 start = qint64(quint8(entry[0])) * 16;
    const qint64 chunks = quint8(entry[1]);
    if (start < 12 + 64 * 5 || chunks < 1 || qint64(length) > chunks * 16 || qint64(length) <= (chunks - 1) * 16
        || start + qint64(length) > MbBlock || block + start + qint64(length) > mb.size()) {
        *error = LangLine(6463, "the memo entry %1 of the block at offset %2 does not hold the %3 bytes the record names")
                     .arg(index)
                     .arg(block)
                     .arg(length);
        return false;
    }
    *out = QByteArray(b + start, int(length));
    return true;
}

#ifdef KIRO_HAVE_PXLIB

bool ParadoxSupported() { return true; }

namespace {

// Record values are stored high byte first with the sign bit flipped, so
// that the bytes sort as the values do; all bytes zero is a blank (null).
quint64 beBytes(const char *p, int n)
{
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | quint8(p[i]);
    return v;
}

struct PxErrors {
    QString first;
};

void pxError(pxdoc_t *, int type, const char *msg, void *data)
{
    auto *errors = static_cast<PxErrors *>(data);
    if (type != PX_Warning && errors && errors->first.isEmpty())
        errors->first = QString::fromLocal8Bit(msg).trimmed();
}

// The header fields the file must have right before pxlib is let at it.
bool checkHeader(const QByteArray &db, QString *why)
{
    if (db.size() < 0x78) {
        *why = LangLine(6464, "the file is too short for a table header");
        return false;
    }
    const char *h = db.constData();
    const qint64 recordSize = le16(h + 0);
    const qint64 headerSize = le16(h + 2);
    const int fileType = quint8(h[4]);
    const qint64 blockSize = qint64(quint8(h[5])) * 1024;
    const qint64 records = qint32(le32(h + 6));
    const qint64 fileBlocks = le16(h + 12);
    const qint64 firstBlock = le16(h + 14);
    const qint64 lastBlock = le16(h + 16);
    const int fields = int(le16(h + 33));
    if (fileType != 0 && fileType != 2) {
        *why = LangLine(6465, "the file is not a data table (type %1)").arg(fileType);
        return false;
    }
    if (blockSize < 1024 || blockSize > 32 * 1024) {
        *why = LangLine(6466, "the header names a block size of %1 bytes").arg(blockSize);
        return false;
    }
    if (headerSize < 0x78 || headerSize > db.size()) {
        *why = LangLine(6467, "the header names a header of %1 bytes in a file of %2").arg(headerSize).arg(db.size());
        return false;
    }
    if (recordSize < 1 || recordSize > blockSize - 6 || fields < 1 || fields > 255) {
        *why = LangLine(6468, "the header names records of %1 bytes with %2 fields").arg(recordSize).arg(fields);
        return false;
    }
    const qint64 blocksInFile = (db.size() - headerSize) / blockSize;
    if (fileBlocks > blocksInFile || lastBlock > blocksInFile) {
        *why = LangLine(6469, "the header names %1 data blocks, the file holds %2").arg(std::max(fileBlocks, lastBlock)).arg(blocksInFile);
        return false;
    }
    // A table protected by a password (pxlib 0.6.8 mishandles those): the
    // first key field, or for newer tables its mark and the second one.
    const quint32 key1 = le32(h + 0x25);
    if ((key1 != 0 && key1 != 0xFF00FF00u) || (key1 == 0xFF00FF00u && le32(h + 0x5C) != 0)) {
        *why = LangLine(6470, "the table is protected by a password");
        return false;
    }
    // pxlib walks the blocks from the first one: it must be one of the file's.
    if (records > 0 && (firstBlock < 1 || firstBlock > fileBlocks || lastBlock < 1 || lastBlock > fileBlocks)) {
        *why = LangLine(6471, "the header names data blocks %1 to %2 of %3").arg(firstBlock).arg(lastBlock).arg(fileBlocks);
        return false;
    }
    if (records < 0 || records > fileBlocks * ((blockSize - 6) / recordSize)) {
        *why = LangLine(6472, "the header names %1 records, more than its %2 data blocks hold").arg(records).arg(fileBlocks);
        return false;
    }
    return true;
}

// A memo file whose first block is its header.
bool checkMemoFile(const QByteArray &mb, QString *why)
{
    if (mb.size() < MbBlock || quint8(mb.at(0)) != 0) {
        *why = LangLine(6473, "the memo file has no header block");
        return false;
    }
    return true;
}

ParadoxCell decode(const ParadoxColumn &c, const char *p, const QByteArray &mb, bool haveMb)
{
    ParadoxCell cell;
    switch (c.type) {
    case PxAlpha: {
        int n = 0;
        while (n < c.size && p[n] != 0)
            ++n;
        cell.bytes = QByteArray(p, n);
        cell.null = n == 0;
        break;
    }
    case PxMemo:
    case PxFmtMemo: {
        QString why;
        if (ReadParadoxMemo(p, c.size, mb, haveMb, &cell.bytes, &why))
            cell.null = cell.bytes.isEmpty();
        else
            cell.error = why;
        break;
    }
    case PxShort: {
        const quint64 v = beBytes(p, 2);
        if (v != 0) {
            cell.null = false;
            cell.integer = qint16(quint16(v ^ 0x8000));
        }
        break;
    }
    case PxLong:
    case PxAutoInc:
    case PxDate:
    case PxTime: {
        const quint64 v = beBytes(p, 4);
        if (v != 0) {
            cell.null = false;
            cell.integer = qint32(quint32(v ^ 0x80000000u));
        }
        break;
    }
    case PxLogical: {
        const quint8 v = quint8(p[0]);
        if (v != 0) {
            cell.null = false;
            cell.integer = (v & 0x7F) != 0 ? 1 : 0;
        }
        break;
    }
    case PxNumber:
    case PxCurrency:
    case PxTimestamp: {
        quint64 v = beBytes(p, 8);
        if (v != 0) {
            cell.null = false;
            v = (v & 0x8000000000000000ull) ? (v ^ 0x8000000000000000ull) : ~v;
            double d;
            std::memcpy(&d, &v, sizeof d);
            cell.number = d;
        }
        break;
    }
    default:
        break;   // a type no archive column has: left blank
    }
    return cell;
}

struct PxDoc {
    pxdoc_t *doc = nullptr;
    FILE *fp = nullptr;
    ~PxDoc()
    {
        // PX_delete is not called: pxlib 0.6.8 frees parts of some damaged
        // headers twice there. The document (a few kilobytes) is left.
        if (doc)
            PX_close(doc);
        if (fp)
            std::fclose(fp);
    }
};

} // namespace

bool ReadParadoxTable(const QString &dbPath, const QString &memoPath, ParadoxTable *out, QString *error)
{
    static std::once_flag boot;
    std::call_once(boot, [] { PX_boot(); });

    *out = ParadoxTable{};
    out->path = dbPath;
    auto fail = [&](const QString &why) {
        *error = QStringLiteral("%1: %2").arg(nativeName(dbPath), why);
        return false;
    };
    QByteArray db;
    QString why;
    // A pipe or a device in place of a table file is refused before it is
    // opened (opening a pipe waits for a writer).
    if (!FileWithinLimit(dbPath, MaxParadoxFileSize, LangLine(6474, "Paradox table"), &why)
        || !FileWithinLimit(memoPath, MaxMemoFileSize, LangLine(6475, "Paradox memo file"), &why)) {
        *error = why;
        return false;
    }
    if (!ReadFileLimited(dbPath, MaxParadoxFileSize, LangLine(6474, "Paradox table"), &db, &why)) {
        *error = why;
        return false;
    }
    if (!checkHeader(db, &why))
        return fail(why);

    QByteArray mb;
    bool haveMb = false;
    if (!memoPath.isEmpty() && QFile::exists(memoPath)) {
        if (!ReadFileLimited(memoPath, MaxMemoFileSize, LangLine(6475, "Paradox memo file"), &mb, &why)) {
            *error = why;
            return false;
        }
        if (!checkMemoFile(mb, &why)) {
            *error = QStringLiteral("%1: %2").arg(nativeName(memoPath), why);
            return false;
        }
        haveMb = true;
    }

    // pxlib reads the checked bytes from memory, not the file again. The
    // memo file is never handed to it: pxlib 0.6.8 aborts the process when
    // one is attached for reading.
    PxErrors errors;
    PxDoc px;
    px.fp = fmemopen(db.data(), size_t(db.size()), "rb");
    if (!px.fp)
        return fail(LangLine(6476, "cannot be read"));
    px.doc = PX_new3(pxError, nullptr, nullptr, nullptr, &errors);
    if (!px.doc)
        return fail(LangLine(6477, "pxlib cannot start"));
    if (PX_open_fp(px.doc, px.fp) < 0)
        return fail(errors.first.isEmpty() ? LangLine(6478, "not a Paradox table") : errors.first);

    const int fields = PX_get_num_fields(px.doc);
    const int recordSize = PX_get_recordsize(px.doc);
    const int records = PX_get_num_records(px.doc);
    pxfield_t *f = PX_get_fields(px.doc);
    if (fields <= 0 || recordSize <= 0 || records < 0 || !f)
        return fail(LangLine(6479, "the table header cannot be read"));
    int offset = 0;
    for (int i = 0; i < fields; ++i) {
        ParadoxColumn c;
        c.name = f[i].px_fname ? QString::fromLatin1(f[i].px_fname).trimmed() : QString();
        c.type = quint8(f[i].px_ftype);
        c.size = f[i].px_flen;
        c.offset = offset;
        if (c.size <= 0 || c.name.isEmpty())
            return fail(LangLine(6480, "field %1 of the header is damaged").arg(i + 1));
        offset += c.size;
        out->columns.push_back(c);
    }
    if (offset != recordSize)
        return fail(LangLine(6481, "the fields take %1 bytes, the records %2").arg(offset).arg(recordSize));
    if (px.doc->px_head) {
        out->codePage = px.doc->px_head->px_doscodepage;
        if (px.doc->px_head->px_encryption != 0) {
            // pxlib 0.6.8 frees an encrypted table's state twice when it is
            // closed: the few bytes are left instead.
            px.doc = nullptr;
            return fail(LangLine(6470, "the table is protected by a password"));
        }
    }

    std::vector<char> record(size_t(recordSize) + 16);
    out->rows.reserve(size_t(records));
    for (int r = 0; r < records; ++r) {
        int deleted = 0;
        pxdatablockinfo_t info;
        std::memset(&info, 0, sizeof info);
        std::memset(record.data(), 0, record.size());
        if (!PX_get_record2(px.doc, r, record.data(), &deleted, &info))
            return fail(LangLine(6482, "record %1 of %2 cannot be read%3")
                            .arg(r + 1)
                            .arg(records)
                            .arg(errors.first.isEmpty() ? QString() : QStringLiteral(": ") + errors.first));
        if (deleted)
            continue;
        std::vector<ParadoxCell> row;
        row.reserve(out->columns.size());
        for (const ParadoxColumn &c : out->columns)
            row.push_back(decode(c, record.data() + c.offset, mb, haveMb));
        out->rows.push_back(std::move(row));
    }
    // Rows whose memos lie in a memo file that is not there: the table is
    // incomplete, not its rows broken.
    if (!haveMb) {
        for (const auto &row : out->rows) {
            for (size_t i = 0; i < row.size(); ++i) {
                const int type = out->columns[i].type;
                if ((type == PxMemo || type == PxFmtMemo) && !row[i].error.isEmpty())
                    return fail(LangLine(6483, "its memo file %1 is missing, and the memos of its rows lie there")
                                    .arg(QFileInfo(dbPath).completeBaseName() + QStringLiteral(".MB")));
            }
        }
    }
    return true;
}

#else

bool ParadoxSupported() { return false; }

bool ReadParadoxTable(const QString &dbPath, const QString &, ParadoxTable *out, QString *error)
{
    *out = ParadoxTable{};
    *error = LangLine(6484, "%1: this program was built without pxlib and cannot read Paradox tables").arg(nativeName(dbPath));
    return false;
}

#endif

} // namespace kiro
