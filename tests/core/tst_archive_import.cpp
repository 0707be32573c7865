// Import of an archive kept in Paradox tables. The tables are written here
// with pxlib from our own customers (every column type the archive uses,
// texts with characters outside Latin-1, notes in the record, in a shared
// memo block and in a memo block of their own, an empty note); the memo file
// is written by pxlib too. Runs on SQLite and on PostgreSQL
// (archive_backend.h).

#include "core/app/lang.h"
#include "core/base/cp1252.h"
#include "core/model/archive.h"
#include "core/model/paradoxtable.h"
#include "core/model/secret.h"
#include "core/model/tableimport.h"
#include "archive_backend.h"
#include "archive_fixture.h"
#include "programrun.h"
#include "testpaths.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef KIRO_HAVE_PXLIB
// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}
#endif

using namespace kiro;
using namespace kiro::test;

namespace {

#ifdef KIRO_HAVE_PXLIB

// One value of a row to write: blank, a number or bytes.
struct Val {
    bool null = false;
    qint64 n = 0;
    QByteArray s;
    Val() : null(true) {}
    Val(qint64 v) : n(v) {}
    Val(int v) : n(v) {}
    Val(bool v) : n(v ? 1 : 0) {}
    Val(const QByteArray &b) : s(b) {}
    Val(const char *b) : s(b) {}
    template <int N>
    Val(const FixedText<N> &f) : s(f.view().toByteArray()) {}
};

struct Col {
    const char *name;
    int type;
    int len;
};

// Writes one table (and its memo file when memoPath is given) with pxlib.
class PxWriter
{
public:
    PxWriter(const QString &path, const std::vector<Col> &cols, const QString &memoPath = QString()) : m_cols(cols)
    {
        static bool booted = false;
        if (!booted) {
            PX_boot();
            booted = true;
        }
        m_doc = PX_new();
        // pxlib owns the field list it is given and frees it with its own free().
        auto *f = static_cast<pxfield_t *>(std::calloc(cols.size(), sizeof(pxfield_t)));
        for (size_t i = 0; i < cols.size(); ++i) {
            f[i].px_fname = strdup(cols[i].name);
            f[i].px_ftype = char(cols[i].type);
            f[i].px_flen = cols[i].len;
        }
        m_ok = PX_create_file(m_doc, f, int(cols.size()), QFile::encodeName(path).constData(), pxfFileTypNonIndexDB) == 0;
        if (m_ok && !memoPath.isEmpty())
            m_ok = PX_set_blob_file(m_doc, QFile::encodeName(memoPath).constData()) == 0;
    }
    ~PxWriter()
    {
        PX_close(m_doc);
        PX_delete(m_doc);
    }
    bool ok() const { return m_ok; }

    bool add(const std::vector<Val> &row)
    {
        if (row.size() != m_cols.size())
            return false;
        std::vector<pxval_t> vals(row.size());
        std::vector<pxval_t *> ptrs(row.size());
        std::vector<QByteArray> keep(row.size());
        for (size_t i = 0; i < row.size(); ++i) {
            pxval_t &v = vals[i];
            std::memset(&v, 0, sizeof v);
            v.isnull = row[i].null ? 1 : 0;
            v.type = m_cols[i].type;
            if (m_cols[i].type == pxfAlpha || m_cols[i].type == pxfMemoBLOb) {
                keep[i] = row[i].s;
                v.value.str.val = keep[i].data();
                v.value.str.len = int(keep[i].size());
                if (keep[i].isEmpty() && m_cols[i].type == pxfAlpha)
                    v.isnull = 1;
            } else {
                v.value.lval = long(row[i].n);
            }
            ptrs[i] = &v;
        }
        return PX_insert_record(m_doc, ptrs.data()) >= 0;
    }

private:
    std::vector<Col> m_cols;
    pxdoc_t *m_doc = nullptr;
    bool m_ok = false;
};

long pxDate(const QDate &d) { return PX_GregorianToSdn(d.year(), d.month(), d.day()) - 1721425; }

#endif

// One customer of the old archive, with its serial there and its note.
struct OldCustomer {
    qint32 serial = 0;
    Tag_Cliente customer;
    std::shared_ptr<Tag_GlobalBuffer> image;
    QByteArray note;   // Windows-1252
};

std::vector<OldCustomer> threeCustomers()
{
    std::vector<OldCustomer> list;
    const struct {
        int type;
        const char *name;
        const char *code;
        int serial;
    } rows[] = {{DeviceKiroA, "Caff\x80 Rossi", "0007", 5}, {DeviceKiroI, "\x8c" "uvre \x9c S.r.l.", "0012", 9},
                {DeviceKiroG, "Banca \x84Pi\xf9\x93 \x96 sede", "0020", 12}};
    int seed = 3;
    for (const auto &r : rows) {
        OldCustomer c;
        c.serial = r.serial;
        c.customer = makeCustomer(r.type, r.name, r.code);
        c.image = std::make_shared<Tag_GlobalBuffer>();
        ResetImage(*c.image, r.type, 45000.0);
        fillImage(*c.image, seed++);
        c.image->TestiSms[1] = "Allarme \x80 100 \x85";
        list.push_back(c);
    }
    // A note in a memo block of its own, one in a shared block, none.
    list[0].note = "Chiave sotto lo zerbino, costo 120 \x80. " + QByteArray(3000, 'n') + " fine";
    list[1].note = "Cancello \x93rosso\x94, 2\xb0 piano";
    list[2].note = QByteArray();
    return list;
}

struct Layout {
    bool subfolder = true;
    bool lowerCase = false;
};

} // namespace

class TestArchiveImport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { m_backend.dropAll(); }

    void importEqualsDirectSave();
    void layouts_data();
    void layouts();
    void notesFromTheMemoFile();
    void damagedTable_data();
    void damagedTable();
    void brokenRowsSkipTheirCustomer();
    void namesAndCodesAlreadyHeldAreSkipped();
    void commandLine();

private:
#ifdef KIRO_HAVE_PXLIB
    bool writeArchive(const QString &folder, const std::vector<OldCustomer> &list, Layout layout = {},
                      const std::function<void(const char *, PxWriter &)> &extra = {});
#endif
    QString folderOf(const char *name);
    void loadAll(Archive &archive, const std::vector<qint32> &serials, std::vector<Tag_Cliente> *customers,
                 std::vector<std::shared_ptr<Tag_GlobalBuffer>> *images, QStringList *notes);

    ProgramFolder m_program;
    ArchiveBackend m_backend;
    std::unique_ptr<QTemporaryDir> m_data;
    QTemporaryDir m_keys;
    QTemporaryDir m_old;
    QString m_where;
};

void TestArchiveImport::initTestCase()
{
    if (!ParadoxSupported())
        QSKIP("built without pxlib");
    QString why;
    if (!m_backend.available(&why))
        QSKIP(qPrintable(why));
    m_program.load();
    SetKeyringAllowed(false);
    SetSecretKeyFile(m_keys.filePath(QStringLiteral("archive.key")));
}

void TestArchiveImport::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    m_where = m_backend.fresh(m_data->path());
    QVERIFY(!m_where.isEmpty());
}

void TestArchiveImport::cleanup() { m_data.reset(); }

QString TestArchiveImport::folderOf(const char *name)
{
    const QString f = m_old.filePath(QLatin1String(QTest::currentTestFunction()) + QLatin1Char('-') + QLatin1String(name));
    QDir(f).removeRecursively();
    QDir().mkpath(f);
    return f;
}

#ifdef KIRO_HAVE_PXLIB

// Writes the ten tables as the program stores a customer: the rows of the
// device type, dates and times split, intervals in two halves, the IP as
// twelve digits, the GPRS password as it stands. extra adds rows to a table.
bool TestArchiveImport::writeArchive(const QString &folder, const std::vector<OldCustomer> &list, Layout layout,
                                     const std::function<void(const char *, PxWriter &)> &extra)
{
    QDir root(folder);
    const QString kiroName = layout.lowerCase ? QStringLiteral("kiro") : QStringLiteral("KIRO");
    if (layout.subfolder && !root.mkpath(kiroName))
        return false;
    auto pathOf = [&](const char *table, bool inRoot, const char *ext = ".DB") {
        QString file = QLatin1String(table) + QLatin1String(ext);
        if (layout.lowerCase)
            file = file.toLower();
        return (inRoot || !layout.subfolder) ? root.filePath(file) : root.filePath(kiroName + QLatin1Char('/') + file);
    };
    const int L = pxfLong, A = pxfAlpha, B = pxfLogical, D = pxfDate, T = pxfTime;
    auto dateOf = [](TDateTime t) { return pxDate(QDate(1899, 12, 30).addDays(dayOf(t))); };
    auto unixDate = [](qint32 s) {
        const qint64 days = qint64(std::floor(double(s) / 86400.0));
        return pxDate(QDate(1970, 1, 1).addDays(days));
    };
    auto unixTime = [](qint32 s) {
        const qint64 days = qint64(std::floor(double(s) / 86400.0));
        return (qint64(s) - days * 86400) / 60 * 60 * 1000;
    };
    auto ip = [](const std::array<quint8, 4> &o) {
        QByteArray s;
        for (quint8 b : o)
            s += QByteArray::number(b).rightJustified(3, '0');
        return s;
    };
    bool ok = true;
    auto table = [&](const char *name, bool inRoot, const std::vector<Col> &cols, const auto &rows) {
        PxWriter w(pathOf(name, inRoot), cols, inRoot ? pathOf(name, true, ".MB") : QString());
        ok = ok && w.ok();
        for (const OldCustomer &c : list)
            rows(w, c);
        if (extra)
            extra(name, w);
    };

    table("Clienti", true,
          {{"SerialCli", pxfAutoInc, 4}, {"Nome", A, 35}, {"Indirizzo", A, 35}, {"Comune", A, 35}, {"Telefono", A, 35},
           {"TelCentrale", A, 35}, {"TipoCentrale", L, 4}, {"DescrImpianto", A, 35}, {"CodiceCliente", A, 4},
           {"Rel_firmware", A, 16}, {"DataUltModifica", D, 4}, {"Note", pxfMemoBLOb, 30}},
          [&](PxWriter &w, const OldCustomer &o) {
              const Tag_Cliente &c = o.customer;
              ok = ok && w.add({o.serial, c.Nome, c.Indirizzo, c.Comune, c.Telefono, c.TelCentrale, int(c.TipoCentrale),
                                c.DescrImpianto, c.CodiceCliente, c.Rel_firmware, qint64(pxDate(QDate(2009, 3, 1))), o.note});
          });
    table("NumTel", false,
          {{"SerialCli", L, 4}, {"Progress", L, 4}, {"Descrizione", A, 20}, {"Numero", A, 20}, {"Avvisatore", B, 1},
           {"Uscite", pxfShort, 2}},
          [&](PxWriter &w, const OldCustomer &o) {
              for (int r = 0; r < PhoneEntriesInUse(o.customer.TipoCentrale); ++r) {
                  const Tag_Numero &n = o.image->Numeri[size_t(r)];
                  ok = ok && w.add({o.serial, r, n.Descrizione, n.Numero, n.Avvisatore, int(n.Uscite)});
              }
          });
    table("Messaggi", false, {{"SerialCli", L, 4}, {"Progress", L, 4}, {"Descrizione", A, 255}},
          [&](PxWriter &w, const OldCustomer &o) {
              for (int r = 0; r < VoiceMessageCount; ++r)
                  ok = ok && w.add({o.serial, r, o.image->Messaggi[size_t(r)]});
          });
    table("Ingresso", false,
          {{"SerialCli", L, 4}, {"Progress", L, 4}, {"Polarita", L, 4}, {"Messaggio", L, 4}, {"MaskTel", L, 4},
           {"SmsA", L, 4}, {"SmsR", L, 4}, {"MaskSms", L, 4}, {"Serv", B, 1}, {"SMSAttiv", A, 100}, {"SMSRipr", A, 100},
           {"ServKIRO_I_1", B, 1}, {"ServKIRO_I_2", B, 1}},
          [&](PxWriter &w, const OldCustomer &o) {
              for (int r = 0; r < InputsInUse(o.customer.TipoCentrale); ++r) {
                  const Tag_Ingresso &in = o.image->Ingressi[size_t(r)];
                  ok = ok && w.add({o.serial, r, int(in.Polarita), int(in.Messaggio), int(in.MaskTel), int(in.SmsA),
                                    int(in.SmsR), int(in.MaskSms), in.Serv, in.SMSAttiv, in.SMSRipr, in.ServKIRO_I_1,
                                    in.ServKIRO_I_2});
              }
          });
    table("Uscite", false,
          {{"SerialCli", L, 4}, {"Progress", L, 4}, {"Polarita", L, 4}, {"FP", B, 1}, {"FG", B, 1}, {"BC", B, 1},
           {"BP", B, 1}, {"CO", B, 1}, {"CI", B, 1}, {"MS", B, 1}, {"OUTRESERV", B, 1}, {"Messaggio", A, 20},
           {"MaskEventiKIRO_I", L, 4}, {"Tipo", L, 4}, {"TempoOn", L, 4}, {"Conferma", L, 4}},
          [&](PxWriter &w, const OldCustomer &o) {
              for (int r = 0; r < OutputCount; ++r) {
                  const Tag_Uscita &u = o.image->Uscite[size_t(r)];
                  ok = ok && w.add({o.serial, r, int(u.Polarita), u.FP, u.FG, u.BC, u.BP, u.CO, u.CI, u.MS, u.OUTRESERV,
                                    u.Messaggio, int(u.MaskEventiKIRO_I), int(u.Tipo), int(u.TempoOn), int(u.Conferma)});
              }
          });
    table("Eventi", false,
          {{"SerialCli", L, 4}, {"Progress", L, 4}, {"CodiceUtente", A, 4}, {"CodiceEvento1", A, 1},
           {"CodiceEvento2", A, 2}, {"Invia", L, 4}},
          [&](PxWriter &w, const OldCustomer &o) {
              for (int r = 0; r < EventRowCount; ++r) {
                  const Tag_Evento &e = o.image->ComDig.Eventi[size_t(r)];
                  ok = ok && w.add({o.serial, r, e.CodiceUtente, e.CodiceEvento1, e.CodiceEvento2, int(e.Invia)});
              }
          });
    // A blank time is stored as 0 and read as midnight, as the archive does:
    // the fixture's times are never exactly midnight.
    table("ComDig", false,
          {{"SerialCli", L, 4}, {"Numero1", A, 20}, {"Numero2", A, 20}, {"Numero3", A, 20}, {"Numero4", A, 20},
           {"SegDataPrimo", D, 4}, {"SegOraPrimo", T, 4}, {"SegIntervallo1", L, 4}, {"SegIntervallo2", L, 4}},
          [&](PxWriter &w, const OldCustomer &o) {
              const Tag_ComDig &c = o.image->ComDig;
              const bool g = o.customer.TipoCentrale == DeviceKiroG;
              const qint32 s = o.image->Opzioni.SegDataOraPrimo;
              ok = ok && w.add({o.serial, c.Numero1, c.Numero2, c.Numero3, c.Numero4,
                                qint64(g ? unixDate(s) : dateOf(c.SegDataPrimo)),
                                qint64(g ? unixTime(s) : msOfDay(c.SegOraPrimo)), qint64(c.SegIntervallo & 0xFFFF),
                                qint64(c.SegIntervallo >> 16)});
          });
    table("Opzioni", false,
          {{"SerialCli", L, 4}, {"Voceinlinea", L, 4}, {"Squillo", L, 4}, {"Selezione", L, 4}, {"Prefisso", A, 4},
           {"Richiama", L, 4}, {"CodUscSms", A, 8}, {"CifreRim", L, 4}, {"UsaGsm", L, 4}, {"CommutaChiama", L, 4},
           {"NtelChiamataADT", A, 20}, {"SMSDataPrimo", D, 4}, {"SMSOraPrimo", T, 4}, {"SMSIntervallo1", L, 4},
           {"SMSIntervallo2", L, 4}, {"ControlloCredito", L, 4}, {"Priorita", L, 4}, {"StringaControllo", A, 7}},
          [&](PxWriter &w, const OldCustomer &c) {
              const Tag_Opzioni &o = c.image->Opzioni;
              const bool g = c.customer.TipoCentrale == DeviceKiroG;
              ok = ok && w.add({c.serial, int(o.Voceinlinea), int(o.Squillo), int(o.Selezione), o.Prefisso,
                                int(o.Richiama), o.CodUscSms, o.CifreRim, int(o.UsaGsm), int(o.CommutaChiama),
                                o.NtelChiamataADT, qint64(g ? unixDate(o.SMSDataOraPrimo) : dateOf(o.SMSDataPrimo)),
                                qint64(g ? unixTime(o.SMSDataOraPrimo) : msOfDay(o.SMSOraPrimo)),
                                qint64(o.SMSIntervallo & 0xFFFF), qint64(o.SMSIntervallo >> 16),
                                o.ControlloCreditoAttivo ? int(o.ControlloCredito) : 0, int(o.Priorita),
                                g ? Val(o.StringaControllo) : Val(QByteArray())});
          });
    table("Sms", false, {{"SerialCli", L, 4}, {"Progress", L, 4}, {"Descrizione", A, 140}},
          [&](PxWriter &w, const OldCustomer &o) {
              for (int r = 0; r < SmsTextCount; ++r)
                  ok = ok && w.add({o.serial, r, o.image->TestiSms[size_t(r)]});
          });
    table("GPRS", false,
          {{"SerialCli", L, 4}, {"APN", A, 32}, {"APN2", A, 32}, {"Port", L, 4}, {"Port2", L, 4}, {"Super", L, 4},
           {"IP", A, 12}, {"IP2", A, 12}, {"UserName", A, 32}, {"Pwd", A, 64}, {"SIM", A, 21}, {"DNIS", A, 12},
           {"Account", A, 10}, {"CID1", A, 16}, {"CID2", A, 16}},
          [&](PxWriter &w, const OldCustomer &o) {
              if (o.customer.TipoCentrale != DeviceKiroG)
                  return;
              const Tag_GlobalBuffer &g = *o.image;
              ok = ok && w.add({o.serial, g.APN, g.APN2, g.Port, g.Port2, g.Super, ip(g.IP), ip(g.IP2), g.UserName,
                                g.Pwd, g.SIM, g.DNIS, g.Account, g.CID1, g.CID2});
          });
    return ok;
}

#endif

void TestArchiveImport::loadAll(Archive &archive, const std::vector<qint32> &serials, std::vector<Tag_Cliente> *customers,
                                std::vector<std::shared_ptr<Tag_GlobalBuffer>> *images, QStringList *notes)
{
    for (qint32 serial : serials) {
        Tag_Cliente c;
        auto img = std::make_shared<Tag_GlobalBuffer>();
        LoadResult r = archive.LoadCustomer(serial, c, *img);
        QVERIFY2(r.ok, qPrintable(r.error));
        ResetImage(*img, c.TipoCentrale, 45000.0);
        r = archive.LoadCustomer(serial, c, *img);
        QVERIFY2(r.ok && r.warnings.isEmpty(), qPrintable(r.error + r.warnings.join(u'\n')));
        c.SerialCli = 0;
        c.DataUltModifica = 0;
        QString note;
        QVERIFY(archive.LoadNote(serial, &note, nullptr));
        customers->push_back(c);
        images->push_back(img);
        *notes << note;
    }
}

void TestArchiveImport::importEqualsDirectSave()
{
#ifdef KIRO_HAVE_PXLIB
    const std::vector<OldCustomer> list = threeCustomers();
    const QString old = folderOf("old");
    // Rows of a customer the old archive no longer has.
    QVERIFY(writeArchive(old, list, {}, [](const char *table, PxWriter &w) {
        if (qstrcmp(table, "NumTel") == 0)
            w.add({999, 0, "ghost", "000", true, 1});
        if (qstrcmp(table, "Eventi") == 0)
            w.add({Val(), 0, "1", "2", "34", 1});
    }));

    Archive archive(m_where);
    const TableImportReport report = ImportTableArchive(old, archive, {}, 45000.0);
    QVERIFY2(report.ok, qPrintable(report.lines().join(u'\n')));
    QCOMPARE(report.customers, 3);
    QCOMPARE(report.imported, 3);
    QVERIFY(report.skipped.empty());
    QCOMPARE(report.orphanRows, 2);
    QCOMPARE(report.orphans.size(), 2);
    QVERIFY2(report.warnings.isEmpty(), qPrintable(report.warnings.join(u'\n')));

    std::vector<Tag_Cliente> imported, direct;
    std::vector<std::shared_ptr<Tag_GlobalBuffer>> importedImages, directImages;
    QStringList importedNotes, directNotes;
    loadAll(archive, report.newSerials, &imported, &importedImages, &importedNotes);
    if (QTest::currentTestFailed())
        return;

    // The same customers saved directly, in place of the imported ones.
    for (qint32 serial : report.newSerials) {
        QString error;
        QVERIFY2(archive.DeleteCustomer(serial, &error), qPrintable(error));
    }
    std::vector<qint32> serials;
    for (const OldCustomer &o : list) {
        Tag_Cliente c = o.customer;
        c.SerialCli = 0;
        const SaveResult r = archive.SaveCustomer(c, *o.image, DecodeCp1252(o.note), [] { return false; });
        QVERIFY2(r.ok(), qPrintable(r.message));
        serials.push_back(c.SerialCli);
    }
    loadAll(archive, serials, &direct, &directImages, &directNotes);
    if (QTest::currentTestFailed())
        return;

    for (size_t i = 0; i < list.size(); ++i) {
        QVERIFY2(imported[i] == direct[i], imported[i].Nome.view().constData());
        QVERIFY2(archivedDifferences(direct[i].TipoCentrale, *importedImages[i], *directImages[i]).isEmpty(),
                 qPrintable(archivedDifferences(direct[i].TipoCentrale, *importedImages[i], *directImages[i]).join(u' ')));
        QVERIFY(*importedImages[i] == *directImages[i]);
        QCOMPARE(importedNotes[int(i)], directNotes[int(i)]);
    }
    // The texts came through as Windows-1252: the euro sign, typographic quotes.
    QCOMPARE(imported[0].Nome.text(), QString::fromUtf8("Caff\u20ac Rossi"));
    QVERIFY(importedNotes[0].startsWith(QString::fromUtf8("Chiave sotto lo zerbino, costo 120 \u20ac.")));
    QCOMPARE(importedNotes[1], QString::fromUtf8("Cancello \u201crosso\u201d, 2\u00b0 piano"));
    QVERIFY(importedNotes[2].isEmpty());
    QVERIFY(!imported[2].NotaPresente);
#endif
}

void TestArchiveImport::layouts_data()
{
    QTest::addColumn<bool>("subfolder");
    QTest::addColumn<bool>("lowerCase");
    QTest::newRow("KIRO subfolder") << true << false;
    QTest::newRow("all in one folder") << false << false;
    QTest::newRow("names in lower case") << true << true;
}

void TestArchiveImport::layouts()
{
#ifdef KIRO_HAVE_PXLIB
    QFETCH(bool, subfolder);
    QFETCH(bool, lowerCase);
    const QString old = folderOf(QTest::currentDataTag());
    QVERIFY(writeArchive(old, threeCustomers(), {subfolder, lowerCase}));
    Archive archive(m_where);
    const TableImportReport report = ImportTableArchive(old, archive, {}, 45000.0);
    QVERIFY2(report.ok, qPrintable(report.lines().join(u'\n')));
    QCOMPARE(report.imported, 3);
#endif
}

// The memo file is read by our own reader: the note in a block of its own,
// the one in a shared block, the one short enough for the record, the empty
// one; a memo pointer that is wrong fails that cell alone.
void TestArchiveImport::notesFromTheMemoFile()
{
#ifdef KIRO_HAVE_PXLIB
    std::vector<OldCustomer> list = threeCustomers();
    OldCustomer inRecord = list[1];
    inRecord.serial = 20;
    inRecord.note = "breve \x80";   // fits the record's leader
    inRecord.customer.Nome = "In record";
    inRecord.customer.CodiceCliente = "0013";
    list.push_back(inRecord);
    const QString old = folderOf("memo");
    QVERIFY(writeArchive(old, list, {false, false}));
    QVERIFY(QFileInfo(QDir(old).filePath(QStringLiteral("Clienti.MB"))).size() > 4096);

    ParadoxTable t;
    QString error;
    QVERIFY2(ReadParadoxTable(QDir(old).filePath(QStringLiteral("Clienti.DB")), QDir(old).filePath(QStringLiteral("Clienti.MB")), &t, &error),
             qPrintable(error));
    const int note = t.column(QStringLiteral("note"));
    QVERIFY(note >= 0);
    QCOMPARE(t.columns[size_t(note)].type, int(PxMemo));
    QCOMPARE(t.rows.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        QVERIFY2(t.rows[i][size_t(note)].error.isEmpty(), qPrintable(t.rows[i][size_t(note)].error));
        QCOMPARE(t.rows[i][size_t(note)].bytes, list[i].note);
    }

    // Spoil the block of the long note: that note is lost, the others stay,
    // and nothing aborts.
    QFile mb(QDir(old).filePath(QStringLiteral("Clienti.MB")));
    QVERIFY(mb.open(QIODevice::ReadWrite));
    const QByteArray all = mb.readAll();
    const qsizetype longAt = all.indexOf(list[0].note.left(40));
    QVERIFY(longAt > 9);
    QCOMPARE(int(all.at(longAt - 9)), 2);   // a block of its own
    QVERIFY(mb.seek(longAt - 9));
    QCOMPARE(mb.write("\x07", 1), qint64(1));
    mb.close();
    QVERIFY2(ReadParadoxTable(QDir(old).filePath(QStringLiteral("Clienti.DB")), mb.fileName(), &t, &error), qPrintable(error));
    QVERIFY(!t.rows[0][size_t(note)].error.isEmpty());
    QCOMPARE(t.rows[1][size_t(note)].bytes, list[1].note);
    QCOMPARE(t.rows[3][size_t(note)].bytes, list[3].note);

    // On import that customer is skipped as broken; the others come in.
    Archive archive(m_where);
    const TableImportReport report = ImportTableArchive(old, archive, {}, 45000.0);
    QVERIFY2(report.ok, qPrintable(report.lines().join(u'\n')));
    QCOMPARE(report.imported, 3);
    QCOMPARE(report.skipped.size(), size_t(1));
    QCOMPARE(report.skipped[0].oldSerial, 5);
    QVERIFY2(report.skipped[0].reason.contains(QLatin1String("Clienti.Note")), qPrintable(report.skipped[0].reason));

    // Pointers that lie: past the file, into the header block, a missing entry.
    QByteArray field(30, '\0');
    auto pointer = [&](quint32 offset, quint32 length) {
        for (int i = 0; i < 4; ++i) {
            field[20 + i] = char((offset >> (8 * i)) & 0xFF);
            field[24 + i] = char((length >> (8 * i)) & 0xFF);
        }
    };
    QByteArray memo(3 * 4096, '\0');
    memo[4096] = 3;   // a shared block with no entries
    QByteArray out;
    const std::pair<quint32, quint32> lies[] = {{0x10000FF, 50}, {0x000000FF, 50}, {0x1005, 50},
                                                {0x10FF, 50}, {0, 500}, {0x1000, 0x7FFFFFFF}};
    for (auto [offset, length] : lies) {
        pointer(offset, length);
        QVERIFY(!ReadParadoxMemo(field.constData(), field.size(), memo, true, &out, &error));
        QVERIFY(!error.isEmpty());
    }
#endif
}

void TestArchiveImport::damagedTable_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("table");
    QTest::newRow("truncated") << "KIRO/Eventi.DB" << "truncate" << "Eventi";
    QTest::newRow("header overwritten") << "KIRO/Opzioni.DB" << "header" << "Opzioni";
    QTest::newRow("record count too high") << "KIRO/Ingresso.DB" << "records" << "Ingresso";
    QTest::newRow("missing") << "KIRO/GPRS.DB" << "remove" << "GPRS";
    QTest::newRow("not a table") << "KIRO/NumTel.DB" << "text" << "NumTel";
    QTest::newRow("memo file header") << "Clienti.MB" << "memo" << "Clienti";
    QTest::newRow("customer table truncated") << "Clienti.DB" << "truncate" << "Clienti";
}

void TestArchiveImport::damagedTable()
{
#ifdef KIRO_HAVE_PXLIB
    QFETCH(QString, file);
    QFETCH(QString, damage);
    QFETCH(QString, table);
    const QString old = folderOf(qPrintable(damage + table));
    QVERIFY(writeArchive(old, threeCustomers()));
    QFile f(QDir(old).filePath(file));
    QVERIFY(f.exists());
    if (damage == QLatin1String("remove")) {
        QVERIFY(f.remove());
    } else {
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        if (damage == QLatin1String("truncate"))
            bytes.truncate(bytes.size() / 2 + 100);
        else if (damage == QLatin1String("header"))
            bytes.replace(0, 64, QByteArray(64, '\x7f'));
        else if (damage == QLatin1String("records"))
            bytes[6] = '\x7f';   // the record count's low byte
        else if (damage == QLatin1String("text"))
            bytes = QByteArray("SerialCli;Progress\r\n1;2\r\n").repeated(200);
        else if (damage == QLatin1String("memo"))
            bytes[0] = '\x55';
        QVERIFY(f.resize(0));
        QVERIFY(f.seek(0));
        QCOMPARE(f.write(bytes), bytes.size());
        f.close();
    }

    Archive archive(m_where);
    const TableImportReport report = ImportTableArchive(old, archive, {}, 45000.0);
    QVERIFY(!report.ok);
    QCOMPARE(report.failedTable, table);
    QCOMPARE(report.imported, 0);
    QVERIFY(!report.error.isEmpty());
    QVERIFY(report.lines().join(u'\n').contains(table));
    std::vector<qint32> serials;
    QString error;
    QVERIFY2(archive.ListSerials(&serials, &error), qPrintable(error));
    QVERIFY(serials.empty());
#endif
}

// A customer with a row that cannot be placed is skipped with the reason;
// the others come in whole.
void TestArchiveImport::brokenRowsSkipTheirCustomer()
{
#ifdef KIRO_HAVE_PXLIB
    const QString old = folderOf("broken");
    std::vector<OldCustomer> list = threeCustomers();
    OldCustomer badType = list[0];
    badType.serial = 30;
    badType.customer.Nome = "Tipo 7";
    badType.customer.CodiceCliente = "0030";
    badType.customer.TipoCentrale = 7;
    list.push_back(badType);
    QVERIFY(writeArchive(old, list, {}, [](const char *table, PxWriter &w) {
        if (qstrcmp(table, "Uscite") == 0)
            w.add({9, 5, 0, false, false, false, false, false, false, false, false, "x", 0, 0, 0, 0});   // no output 6
        if (qstrcmp(table, "Sms") == 0)
            w.add({12, 3, "twice"});
    }));
    Archive archive(m_where);
    const TableImportReport report = ImportTableArchive(old, archive, {}, 45000.0);
    QVERIFY2(report.ok, qPrintable(report.lines().join(u'\n')));
    QCOMPARE(report.customers, 4);
    QCOMPARE(report.imported, 1);
    QCOMPARE(report.skipped.size(), size_t(3));
    QCOMPARE(report.skipped[0].oldSerial, 9);
    QVERIFY2(report.skipped[0].reason.contains(QLatin1String("Uscite")), qPrintable(report.skipped[0].reason));
    QCOMPARE(report.skipped[1].oldSerial, 12);
    QVERIFY2(report.skipped[1].reason.contains(QLatin1String("Sms: row 3 appears twice")), qPrintable(report.skipped[1].reason));
    QCOMPARE(report.skipped[2].oldSerial, 30);
    QVERIFY2(report.skipped[2].reason.contains(QLatin1String("TipoCentrale 7")), qPrintable(report.skipped[2].reason));
    std::vector<qint32> serials;
    QString error;
    QVERIFY(archive.ListSerials(&serials, &error));
    QCOMPARE(serials.size(), size_t(1));
#endif
}

// Nothing in the archive is overwritten: a second import skips every
// customer by name; a customer whose code is held by another is skipped too.
void TestArchiveImport::namesAndCodesAlreadyHeldAreSkipped()
{
#ifdef KIRO_HAVE_PXLIB
    const QString old = folderOf("twice");
    std::vector<OldCustomer> list = threeCustomers();
    QVERIFY(writeArchive(old, list));
    Archive archive(m_where);
    QCOMPARE(ImportTableArchive(old, archive, {}, 45000.0).imported, 3);

    const TableImportReport again = ImportTableArchive(old, archive, {}, 45000.0);
    QVERIFY(again.ok);
    QCOMPARE(again.imported, 0);
    QCOMPARE(again.skipped.size(), size_t(3));
    for (const TableImportSkip &s : again.skipped)
        QCOMPARE(s.reason, LangText(4807));

    const QString other = folderOf("code");
    list.resize(1);
    list[0].customer.Nome = "Another name";
    QVERIFY(writeArchive(other, list));
    int calls = 0;
    const TableImportReport code = ImportTableArchive(other, archive, [&](int, int) { return ++calls > 0; }, 45000.0);
    QVERIFY(code.ok);
    QCOMPARE(calls, 1);
    QCOMPARE(code.skipped.size(), size_t(1));
    QCOMPARE(code.skipped[0].reason, LangText(4808));
    QCOMPARE(code.skipped[0].name, QStringLiteral("Another name"));
#endif
}

// kiro-cli archive import-tables: the report on stdout, exit 1 with the
// table's name when one is damaged.
void TestArchiveImport::commandLine()
{
#ifdef KIRO_HAVE_PXLIB
    const QString old = folderOf("cli");
    QVERIFY(writeArchive(old, threeCustomers()));
    const QStringList target = {QStringLiteral("--archive"), m_where, QStringLiteral("--lang"), QStringLiteral("English")};
    ProgramRun r = RunCli(QStringList{QStringLiteral("archive"), QStringLiteral("import-tables"), old} + target);
    QVERIFY2(r.code == 0, r.err.constData());
    QVERIFY2(r.out.contains("Customers imported: 3 of 3"), r.out.constData());

    QVERIFY(QFile::remove(QDir(old).filePath(QStringLiteral("KIRO/Sms.DB"))));
    r = RunCli(QStringList{QStringLiteral("archive"), QStringLiteral("import-tables"), old} + target);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.out.contains("table Sms cannot be read"), r.out.constData());

    r = RunCli({QStringLiteral("archive"), QStringLiteral("import-tables")});
    QCOMPARE(r.code, 2);
#endif
}

QTEST_GUILESS_MAIN(TestArchiveImport)
#include "tst_archive_import.moc"
