#include "core/model/tableimport.h"

#include "core/app/lang.h"
#include "core/base/cp1252.h"
#include "core/model/archive.h"
#include "core/model/fields.h"
#include "core/model/image.h"
#include "core/model/paradoxtable.h"
#include "core/model/secret.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace kiro {

namespace {

// What a column must be to be read as the archive reads it.
enum class Kind { Text, Memo, Integer, Boolean, Date, Time };

struct ColumnShape {
    const char *name;
    Kind kind;
};

struct TableShape {
    const char *name;
    bool numbered;   // rows numbered by Progress
    std::vector<ColumnShape> columns;
};

const TableShape ClientiShape = {"Clienti", false,
                               {{"SerialCli", Kind::Integer}, {"Nome", Kind::Text}, {"Indirizzo", Kind::Text},
                                {"Comune", Kind::Text}, {"Telefono", Kind::Text}, {"TelCentrale", Kind::Text},
                                {"TipoCentrale", Kind::Integer}, {"DescrImpianto", Kind::Text},
                                {"CodiceCliente", Kind::Text}, {"Rel_firmware", Kind::Text},
                                {"DataUltModifica", Kind::Date}, {"Note", Kind::Memo}}};

const TableShape ConfigurationShapes[] = {
    {"NumTel", true,
     {{"SerialCli", Kind::Integer}, {"Progress", Kind::Integer}, {"Descrizione", Kind::Text}, {"Numero", Kind::Text},
      {"Avvisatore", Kind::Boolean}, {"Uscite", Kind::Integer}}},
    {"Messaggi", true, {{"SerialCli", Kind::Integer}, {"Progress", Kind::Integer}, {"Descrizione", Kind::Text}}},
    {"Ingresso", true,
     {{"SerialCli", Kind::Integer}, {"Progress", Kind::Integer}, {"Polarita", Kind::Integer},
      {"Messaggio", Kind::Integer}, {"MaskTel", Kind::Integer}, {"SmsA", Kind::Integer}, {"SmsR", Kind::Integer},
      {"MaskSms", Kind::Integer}, {"Serv", Kind::Boolean}, {"SMSAttiv", Kind::Text}, {"SMSRipr", Kind::Text},
      {"ServKIRO_I_1", Kind::Boolean}, {"ServKIRO_I_2", Kind::Boolean}}},
    {"Uscite", true,
     {{"SerialCli", Kind::Integer}, {"Progress", Kind::Integer}, {"Polarita", Kind::Integer}, {"FP", Kind::Boolean},
      {"FG", Kind::Boolean}, {"BC", Kind::Boolean}, {"BP", Kind::Boolean}, {"CO", Kind::Boolean},
      {"CI", Kind::Boolean}, {"MS", Kind::Boolean}, {"OUTRESERV", Kind::Boolean}, {"Messaggio", Kind::Text},
      {"MaskEventiKIRO_I", Kind::Integer}, {"Tipo", Kind::Integer}, {"TempoOn", Kind::Integer},
      {"Conferma", Kind::Integer}}},
    {"Eventi", true,
     {{"SerialCli", Kind::Integer}, {"Progress", Kind::Integer}, {"CodiceUtente", Kind::Text},
      {"CodiceEvento1", Kind::Text}, {"CodiceEvento2", Kind::Text}, {"Invia", Kind::Integer}}},
    {"ComDig", false,
     {{"SerialCli", Kind::Integer}, {"Numero1", Kind::Text}, {"Numero2", Kind::Text}, {"Numero3", Kind::Text},
      {"Numero4", Kind::Text}, {"SegDataPrimo", Kind::Date}, {"SegOraPrimo", Kind::Time},
      {"SegIntervallo1", Kind::Integer}, {"SegIntervallo2", Kind::Integer}}},
    {"Opzioni", false,
     {{"SerialCli", Kind::Integer}, {"Voceinlinea", Kind::Integer}, {"Squillo", Kind::Integer},
      {"Selezione", Kind::Integer}, {"Prefisso", Kind::Text}, {"Richiama", Kind::Integer}, {"CodUscSms", Kind::Text},
      {"CifreRim", Kind::Integer}, {"UsaGsm", Kind::Integer}, {"CommutaChiama", Kind::Integer},
      {"NtelChiamataADT", Kind::Text}, {"SMSDataPrimo", Kind::Date}, {"SMSOraPrimo", Kind::Time},
      {"SMSIntervallo1", Kind::Integer}, {"SMSIntervallo2", Kind::Integer}, {"ControlloCredito", Kind::Integer},
      {"Priorita", Kind::Integer}, {"StringaControllo", Kind::Text}}},
    {"Sms", true, {{"SerialCli", Kind::Integer}, {"Progress", Kind::Integer}, {"Descrizione", Kind::Text}}},
    {"GPRS", false,
     {{"SerialCli", Kind::Integer}, {"APN", Kind::Text}, {"APN2", Kind::Text}, {"Port", Kind::Integer},
      {"Port2", Kind::Integer}, {"Super", Kind::Integer}, {"IP", Kind::Text}, {"IP2", Kind::Text},
      {"UserName", Kind::Text}, {"Pwd", Kind::Text}, {"SIM", Kind::Text}, {"DNIS", Kind::Text},
      {"Account", Kind::Text}, {"CID1", Kind::Text}, {"CID2", Kind::Text}}},
};

bool accepts(Kind kind, int type)
{
    switch (kind) {
    case Kind::Text:
    case Kind::Memo:
        return type == PxAlpha || type == PxMemo || type == PxFmtMemo;
    case Kind::Integer:
        return type == PxShort || type == PxLong || type == PxAutoInc || type == PxNumber || type == PxCurrency;
    case Kind::Boolean:
        return type == PxLogical || type == PxShort || type == PxLong;
    case Kind::Date:
        return type == PxDate;
    case Kind::Time:
        return type == PxTime;
    }
    return false;
}

// Days from 0001-01-01 (day 1) to 1899-12-30 and to 1970-01-01.
const qint64 JulianOfDay1 = QDate(1, 1, 1).toJulianDay();
const qint64 Days1899 = QDate(1899, 12, 30).toJulianDay() - JulianOfDay1 + 1;
const qint64 Days1970 = QDate(1970, 1, 1).toJulianDay() - JulianOfDay1 + 1;

struct LoadedTable {
    const TableShape *shape = nullptr;
    QString file;
    ParadoxTable table;
    std::map<std::string, int> columns;   // shape column -> table column, or -1
    // Rows by the SerialCli they carry, in file order.
    std::map<qint64, std::vector<size_t>> bySerial;

    int col(const char *name) const
    {
        const auto it = columns.find(name);
        return it == columns.end() ? -1 : it->second;
    }
};

// The values of one row as the archive reads them. A value that cannot be
// read marks the row broken with the reason.
class RowReader
{
public:
    RowReader(const LoadedTable &t, size_t row, QStringList *broken) : m_t(t), m_row(t.table.rows[row]), m_broken(broken) {}

    const ParadoxCell *cell(const char *name) const
    {
        const int c = m_t.col(name);
        return c < 0 ? nullptr : &m_row[size_t(c)];
    }

    QByteArray text(const char *name) const
    {
        const ParadoxCell *c = cell(name);
        if (!c)
            return QByteArray();
        if (!c->error.isEmpty())
            fail(name, c->error);
        return c->bytes;
    }

    qint64 integer(const char *name) const
    {
        const ParadoxCell *c = cell(name);
        if (!c || c->null)
            return 0;
        const int type = m_t.table.columns[size_t(m_t.col(name))].type;
        if (type == PxNumber || type == PxCurrency) {
            if (!std::isfinite(c->number) || std::fabs(c->number) > 2147483647.0) {
                fail(name, LangLine(6496, "the value is not a number the column can hold"));
                return 0;
            }
            return qint64(std::llround(c->number));
        }
        return c->integer;
    }

    bool boolean(const char *name) const { return integer(name) != 0; }

    // Days since 1899-12-30 (0 for a blank date).
    double dateTime(const char *name) const
    {
        const ParadoxCell *c = cell(name);
        return (!c || c->null) ? 0.0 : double(c->integer - Days1899);
    }

    qint64 daysSince1970(const char *name) const
    {
        const ParadoxCell *c = cell(name);
        return (!c || c->null) ? 0 : c->integer - Days1970;
    }

    qint64 msOfDay(const char *name) const
    {
        const ParadoxCell *c = cell(name);
        if (!c || c->null)
            return 0;
        if (c->integer < 0 || c->integer >= 86400000) {
            fail(name, LangLine(6497, "%1 is not a time of day").arg(c->integer));
            return 0;
        }
        return c->integer;
    }

private:
    void fail(const char *name, const QString &why) const
    {
        *m_broken << QStringLiteral("%1.%2: %3").arg(QLatin1String(m_t.shape->name), QLatin1String(name), why);
    }

    const LoadedTable &m_t;
    const std::vector<ParadoxCell> &m_row;
    QStringList *m_broken;
};

QString findEntry(const QDir &dir, const QString &name)
{
    if (!dir.exists())
        return QString();
    // Pipes and devices too: found, they are refused by name when read.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    }
    return QString();
}

quint8 byteOf(qint64 v) { return quint8(v); }

// Reads a record of the image from the columns named after its fields (the
// field description); a text longer than its field is cut and said.
struct RecordFromRow {
    const RowReader &r;
    QStringList *warnings;
    QString where;   // "Rossi (code 0012, serial 7): image.Numeri[3]"

    template <class T> void operator()(const char *key, T &value, const FieldShape &)
    {
        if constexpr (IsFieldText<T>::value) {
            const QByteArray text = r.text(key);
            if (!value.assign(text))
                // texts: 4880
                *warnings << QStringLiteral("%1.%2: ").arg(where, QLatin1String(key))
                                 + LangLine(4880, "a text of %1 characters, cut to the %2 the field holds")
                                       .arg(text.size()).arg(T::Capacity);
        } else if constexpr (std::is_same_v<T, bool>) {
            value = r.boolean(key);
        } else {
            value = T(r.integer(key));
        }
    }
};

qint32 unixSeconds(const RowReader &r, const char *date, const char *time)
{
    const qint64 v = r.daysSince1970(date) * 86400 + r.msOfDay(time) / 1000;
    return qint32(std::clamp<qint64>(v, INT32_MIN, INT32_MAX));
}

// Reads one table whole and checks that the columns the archive needs are
// there with a type that can carry them.
bool loadTable(const TableShape &shape, const QString &file, const QString &memo, LoadedTable *out,
               QStringList *warnings, QString *error)
{
    out->shape = &shape;
    out->file = file;
    if (file.isEmpty()) {
        *error = LangLine(6498, "the table file %1.DB is missing").arg(QLatin1String(shape.name));
        return false;
    }
    if (!ReadParadoxTable(file, memo, &out->table, error))
        return false;
    const int cp = out->table.codePage;
    if (cp != 0 && cp != 1252)
        *warnings << LangLine(6499, "%1: the table declares code page %2; its texts were read as Windows-1252")
                         .arg(QDir::toNativeSeparators(file))
                         .arg(cp);
    for (const ColumnShape &c : shape.columns) {
        const int i = out->table.column(QLatin1String(c.name));
        out->columns[c.name] = i;
        const bool key = qstrcmp(c.name, "SerialCli") == 0 || (shape.numbered && qstrcmp(c.name, "Progress") == 0);
        if (i < 0) {
            if (key) {
                *error = LangLine(6500, "%1: the column %2 is missing").arg(QDir::toNativeSeparators(file), QLatin1String(c.name));
                return false;
            }
            *warnings << LangLine(6501, "%1: no column %2; its field keeps its default")
                             .arg(QDir::toNativeSeparators(file), QLatin1String(c.name));
            continue;
        }
        if (!accepts(c.kind, out->table.columns[size_t(i)].type)) {
            *error = LangLine(6502, "%1: the column %2 has type %3, which cannot carry its values")
                         .arg(QDir::toNativeSeparators(file), QLatin1String(c.name))
                         .arg(out->table.columns[size_t(i)].type);
            return false;
        }
    }
    const int serialCol = out->col("SerialCli");
    for (size_t r = 0; r < out->table.rows.size(); ++r) {
        const ParadoxCell &s = out->table.rows[r][size_t(serialCol)];
        const int type = out->table.columns[size_t(serialCol)].type;
        const qint64 serial = s.null ? -1 : (type == PxNumber || type == PxCurrency) ? qint64(std::llround(s.number)) : s.integer;
        out->bySerial[serial].push_back(r);
    }
    return true;
}

// The customer's rows of one table into the image, as the archive's load
// does; a row that cannot be placed marks the customer broken.
void readCustomer(const std::map<std::string, LoadedTable> &tables, qint64 serial, int type, Tag_GlobalBuffer &image,
                  QStringList *broken, QStringList *warnings, const QString &who)
{
    const ArchiveLayout layout = ArchiveLayout::Of(type);
    auto rowsOf = [&](const char *table) -> std::vector<size_t> {
        const LoadedTable &t = tables.at(table);
        const auto it = t.bySerial.find(serial);
        return it == t.bySerial.end() ? std::vector<size_t>() : it->second;
    };
    // Numbered rows: each Progress once, inside the image.
    auto numbered = [&](const char *table, size_t count, const auto &fill) {
        const LoadedTable &t = tables.at(table);
        std::set<qint64> seen;
        for (size_t row : rowsOf(table)) {
            RowReader r(t, row, broken);
            const ParadoxCell *pc = r.cell("Progress");
            const qint64 p = r.integer("Progress");
            if (!pc || pc->null || p < 0 || p >= qint64(count)) {
                *broken << LangLine(6503, "%1: a row numbered %2, outside 0..%3")
                               .arg(QLatin1String(table), pc && !pc->null ? QString::number(p) : LangLine(6550, "(blank)"))
                               .arg(count - 1);
                continue;
            }
            if (!seen.insert(p).second) {
                *broken << LangLine(6504, "%1: row %2 appears twice").arg(QLatin1String(table)).arg(p);
                continue;
            }
            fill(size_t(p), r);
        }
    };

    // The numbered rows of a table of records of the image.
    auto records = [&](const char *table, const char *path, auto &array) {
        numbered(table, array.size(), [&](size_t p, const RowReader &r) {
            RecordFromRow read{r, warnings, QStringLiteral("%1: image.%2[%3]").arg(who, QLatin1String(path)).arg(p)};
            VisitFields(read, array[p]);
        });
    };
    records("NumTel", "Numeri", image.Numeri);
    numbered("Messaggi", image.Messaggi.size(), [&](size_t p, const RowReader &r) { image.Messaggi[p] = r.text("Descrizione"); });
    numbered("Sms", image.TestiSms.size(), [&](size_t p, const RowReader &r) { image.TestiSms[p] = r.text("Descrizione"); });
    records("Ingresso", "Ingressi", image.Ingressi);
    records("Uscite", "Uscite", image.Uscite);
    {
        Tag_ComDig &c = image.ComDig;
        const std::vector<size_t> rows = rowsOf("ComDig");
        if (!rows.empty()) {
            RowReader r(tables.at("ComDig"), rows.front(), broken);
            c.Numero1 = r.text("Numero1");
            c.Numero2 = r.text("Numero2");
            c.Numero3 = r.text("Numero3");
            c.Numero4 = r.text("Numero4");
            if (layout.unixTimes) {
                image.Opzioni.SegDataOraPrimo = unixSeconds(r, "SegDataPrimo", "SegOraPrimo");
            } else {
                c.SegDataPrimo = r.dateTime("SegDataPrimo");
                c.SegOraPrimo = double(r.msOfDay("SegOraPrimo")) / 86400000.0;
            }
            c.SegIntervallo = quint32(r.integer("SegIntervallo1") & 0xFFFF) | (quint32(r.integer("SegIntervallo2") & 0xFFFF) << 16);
            if (rows.size() > 1)
                *warnings << LangLine(6505, "%1: ComDig holds %2 rows; the first was taken").arg(who).arg(rows.size());
        }
        records("Eventi", "ComDig.Eventi", c.Eventi);
    }
    for (size_t row : rowsOf("Opzioni")) {
        // Every row of the customer sets the options; the last one stays.
        Tag_Opzioni &o = image.Opzioni;
        RowReader r(tables.at("Opzioni"), row, broken);
        o.Voceinlinea = byteOf(r.integer("Voceinlinea"));
        o.Squillo = byteOf(r.integer("Squillo"));
        o.Selezione = byteOf(r.integer("Selezione"));
        o.Prefisso = r.text("Prefisso");
        o.Richiama = byteOf(r.integer("Richiama"));
        o.CodUscSms = r.text("CodUscSms");
        o.CifreRim = qint32(r.integer("CifreRim"));
        o.UsaGsm = byteOf(r.integer("UsaGsm"));
        o.CommutaChiama = byteOf(r.integer("CommutaChiama"));
        o.NtelChiamataADT = r.text("NtelChiamataADT");
        if (layout.unixTimes) {
            o.SMSDataOraPrimo = unixSeconds(r, "SMSDataPrimo", "SMSOraPrimo");
        } else {
            o.SMSDataPrimo = r.dateTime("SMSDataPrimo");
            o.SMSOraPrimo = double(r.msOfDay("SMSOraPrimo")) / 86400000.0;
        }
        o.SMSIntervallo = quint32(r.integer("SMSIntervallo1") & 0xFFFF) | (quint32(r.integer("SMSIntervallo2") & 0xFFFF) << 16);
        const quint8 credit = byteOf(r.integer("ControlloCredito"));
        o.ControlloCreditoAttivo = credit != 0;
        o.ControlloCredito = credit != 0 ? credit : 1;
        o.Priorita = byteOf(r.integer("Priorita"));
        if (layout.balanceCode)
            o.StringaControllo = r.text("StringaControllo");
    }
    if (layout.gprsRow) {
        const std::vector<size_t> rows = rowsOf("GPRS");
        if (!rows.empty()) {
            RowReader r(tables.at("GPRS"), rows.front(), broken);
            image.APN = r.text("APN");
            image.APN2 = r.text("APN2");
            image.Port = qint32(r.integer("Port"));
            image.Port2 = qint32(r.integer("Port2"));
            image.Super = qint32(r.integer("Super"));
            image.SuperAttiva = image.Super > 0;
            image.IP = IpFromArchiveColumn(QString::fromLatin1(r.text("IP")));
            image.IP2 = IpFromArchiveColumn(QString::fromLatin1(r.text("IP2")));
            image.UserName = r.text("UserName");
            QByteArray plain;
            QString why;
            if (UnprotectSecret(r.text("Pwd"), &plain, &why)) {
                image.Pwd = plain;
            } else {
                image.Pwd.clear();
                *warnings << LangLine(6506, "%1: the GPRS password cannot be read and was left empty: %2").arg(who, why);
            }
            image.SIM = r.text("SIM");
            image.DNIS = r.text("DNIS");
            image.Account = r.text("Account");
            image.CID1 = r.text("CID1");
            image.CID2 = r.text("CID2");
        }
    }
}

} // namespace

TableArchiveFiles FindTableArchiveFiles(const QString &folder)
{
    TableArchiveFiles files;
    const QDir dir(folder);
    files.clienti = findEntry(dir, QStringLiteral("Clienti.DB"));
    files.clientiMemo = findEntry(dir, QStringLiteral("Clienti.MB"));
    const QString kiro = findEntry(dir, QStringLiteral("KIRO"));
    const QDir sub(kiro);
    for (const TableShape &shape : ConfigurationShapes) {
        const QString name = QLatin1String(shape.name) + QLatin1String(".DB");
        QString path = kiro.isEmpty() ? QString() : findEntry(sub, name);
        if (path.isEmpty())
            path = findEntry(dir, name);
        files.tables.emplace_back(QLatin1String(shape.name), path);
    }
    return files;
}

TableImportReport ImportTableArchive(const QString &folder, Archive &target, const TableImportProgress &progress,
                                     double resetTime)
{
    TableImportReport report;
    if (!ParadoxSupported()) {
        report.error = LangLine(6507, "this program was built without pxlib and cannot read Paradox tables");
        return report;
    }
    if (!QFileInfo(folder).isDir()) {
        report.error = LangLine(6508, "%1 is not a folder").arg(QDir::toNativeSeparators(folder));
        return report;
    }
    const double now = resetTime < 0 ? NowDateTime() : resetTime;
    const TableArchiveFiles files = FindTableArchiveFiles(folder);

    // Every table whole first: a damaged one stops the import before anything is saved.
    std::map<std::string, LoadedTable> tables;
    {
        LoadedTable &t = tables["Clienti"];
        if (!loadTable(ClientiShape, files.clienti, files.clientiMemo, &t, &report.warnings, &report.error)) {
            report.failedTable = QStringLiteral("Clienti");
            return report;
        }
    }
    for (size_t i = 0; i < files.tables.size(); ++i) {
        const TableShape &shape = ConfigurationShapes[i];
        LoadedTable &t = tables[shape.name];
        if (!loadTable(shape, files.tables[i].second, QString(), &t, &report.warnings, &report.error)) {
            report.failedTable = QLatin1String(shape.name);
            return report;
        }
    }

    // Rows whose SerialCli names no customer.
    const LoadedTable &clienti = tables.at("Clienti");
    for (const TableShape &shape : ConfigurationShapes) {
        const LoadedTable &t = tables.at(shape.name);
        qint64 count = 0;
        for (const auto &entry : t.bySerial) {
            if (entry.first < 0 || clienti.bySerial.find(entry.first) == clienti.bySerial.end())
                count += qint64(entry.second.size());
        }
        if (count > 0) {
            report.orphanRows += int(count);
            report.orphans << QStringLiteral("%1: %2").arg(QLatin1String(shape.name)).arg(count);
        }
    }

    const auto &rows = clienti.table.rows;
    report.customers = int(rows.size());
    std::set<qint64> seenSerials;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (progress && !progress(int(i), int(rows.size()))) {
            report.cancelled = true;
            break;
        }
        QStringList broken;
        RowReader r(clienti, i, &broken);
        const ParadoxCell *serialCell = r.cell("SerialCli");
        const qint64 serial = (serialCell && !serialCell->null) ? r.integer("SerialCli") : -1;
        TableImportSkip skip;
        skip.oldSerial = serial > 0 ? qint32(serial) : 0;
        skip.name = DecodeCp1252(r.text("Nome"));
        skip.code = DecodeCp1252(r.text("CodiceCliente"));
        const QString who = LangLine(6549, "%1 (code %2, serial %3)").arg(skip.name, skip.code).arg(serial);
        if (serial < 0) {
            skip.reason = LangLine(6509, "broken row: the customer has no SerialCli");
            report.skipped.push_back(skip);
            continue;
        }
        if (!seenSerials.insert(serial).second) {
            skip.reason = LangLine(6510, "broken row: SerialCli %1 appears twice in Clienti").arg(serial);
            report.skipped.push_back(skip);
            continue;
        }
        const qint64 type = r.integer("TipoCentrale");
        if (!IsKnownDeviceType(int(type))) {
            skip.reason = LangLine(6511, "broken row: TipoCentrale %1 is not a device type (21, 22 or 19)").arg(type);
            report.skipped.push_back(skip);
            continue;
        }

        Tag_Cliente customer;
        customer.SerialCli = 0;
        customer.TipoCentrale = quint8(type);
        customer.Nome = r.text("Nome");
        customer.Indirizzo = r.text("Indirizzo");
        customer.Comune = r.text("Comune");
        customer.Telefono = r.text("Telefono");
        customer.TelCentrale = r.text("TelCentrale");
        customer.DescrImpianto = r.text("DescrImpianto");
        customer.CodiceCliente = r.text("CodiceCliente");
        customer.Rel_firmware = r.text("Rel_firmware");
        customer.DataUltModifica = r.dateTime("DataUltModifica");
        const QString note = DecodeCp1252(r.text("Note"));
        customer.NotaPresente = !note.isEmpty();

        auto image = std::make_unique<Tag_GlobalBuffer>();
        ResetImage(*image, customer.TipoCentrale, now);
        QStringList warnings;
        readCustomer(tables, serial, customer.TipoCentrale, *image, &broken, &warnings, who);
        report.warnings << warnings;
        if (!broken.isEmpty()) {
            skip.reason = LangLine(6512, "broken rows: %1").arg(broken.join(QStringLiteral("; ")));
            report.skipped.push_back(skip);
            continue;
        }

        // texts: 4807 4808
        const SaveResult saved = target.SaveCustomer(customer, *image, note, [] { return false; });
        switch (saved.outcome) {
        case SaveOutcome::Written:
            ++report.imported;
            report.newSerials.push_back(customer.SerialCli);
            break;
        case SaveOutcome::Declined:
        case SaveOutcome::NameOtherType:
            skip.reason = LangText(4807);
            report.skipped.push_back(skip);
            break;
        case SaveOutcome::CodeTaken:
            skip.reason = LangText(4808);
            report.skipped.push_back(skip);
            break;
        default:
            report.error = saved.message;
            return report;
        }
    }
    report.ok = true;
    return report;
}

QStringList TableImportReport::lines() const
{
    QStringList out;
    if (!failedTable.isEmpty()) {
        out << LangText(4806).arg(failedTable, error);
        return out;
    }
    if (!ok && imported == 0 && !error.isEmpty()) {
        out << LangText(4814).arg(error);
        return out;
    }
    out << LangText(4803).arg(imported).arg(customers);
    if (!ok && !error.isEmpty())
        out << LangText(4814).arg(error);
    if (cancelled)
        out << LangText(4813);
    out << LangText(4804).arg(skipped.size());
    for (const TableImportSkip &s : skipped)
        out << QStringLiteral("  ") + LangText(4812).arg(s.name, s.code, QString::number(s.oldSerial), s.reason);
    out << LangText(4805).arg(orphanRows);
    for (const QString &o : orphans)
        out << QStringLiteral("  ") + o;
    for (const QString &w : warnings)
        out << w;
    return out;
}

} // namespace kiro
