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
#include "paradox_fixture.h"
#include "programrun.h"
#include "testpaths.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif


using namespace kiro;
using namespace kiro::test;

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
    QString folderOf(const char *name);
    bool copyOfThree(const QString &folder);
    void loadAll(Archive &archive, const std::vector<qint32> &serials, std::vector<Tag_Cliente> *customers,
                 std::vector<std::shared_ptr<Tag_GlobalBuffer>> *images, QStringList *notes);

    ProgramFolder m_program;
    ArchiveBackend m_backend;
    std::unique_ptr<QTemporaryDir> m_data;
    QTemporaryDir m_keys;
    QTemporaryDir m_old;
    QString m_three;   // threeCustomers() written once, copied by the tests that only spoil it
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

bool TestArchiveImport::copyOfThree(const QString &folder)
{
#ifdef KIRO_HAVE_PXLIB
    if (m_three.isEmpty()) {
        m_three = m_old.filePath(QStringLiteral("three"));
        if (!QDir().mkpath(m_three) || !WriteTableArchive(m_three, threeCustomers()))
            return false;
    }
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("KIRO")));
    for (const QString &sub : {QString(), QStringLiteral("KIRO")}) {
        const QDir from(QDir(m_three).filePath(sub));
        for (const QString &f : from.entryList(QDir::Files)) {
            if (!QFile::copy(from.filePath(f), QDir(folder).filePath(sub.isEmpty() ? f : sub + QLatin1Char('/') + f)))
                return false;
        }
    }
    return true;
#else
    Q_UNUSED(folder);
    return false;
#endif
}

QString TestArchiveImport::folderOf(const char *name)
{
    const QString f = m_old.filePath(QLatin1String(QTest::currentTestFunction()) + QLatin1Char('-') + QLatin1String(name));
    QDir(f).removeRecursively();
    QDir().mkpath(f);
    return f;
}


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
    QVERIFY(WriteTableArchive(old, list, {}, [](const char *table, PxWriter &w) {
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
    QVERIFY(WriteTableArchive(old, threeCustomers(), {subfolder, lowerCase}));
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
    QVERIFY(WriteTableArchive(old, list, {false, false}));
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
    QTest::newRow("password") << "KIRO/Messaggi.DB" << "password" << "Messaggi";
    QTest::newRow("blocks out of range") << "KIRO/Uscite.DB" << "blocks" << "Uscite";
    QTest::newRow("not a table") << "KIRO/NumTel.DB" << "text" << "NumTel";
    QTest::newRow("memo file header") << "Clienti.MB" << "memo" << "Clienti";
    QTest::newRow("customer table truncated") << "Clienti.DB" << "truncate" << "Clienti";
    // Not a file: named, never waited on, never taken as missing rows.
    QTest::newRow("a pipe for a table") << "KIRO/Sms.DB" << "pipe" << "Sms";
    QTest::newRow("a pipe for the memo file") << "Clienti.MB" << "pipe" << "Clienti";
    QTest::newRow("memo file missing") << "Clienti.MB" << "remove" << "Clienti";
}

void TestArchiveImport::damagedTable()
{
#ifdef KIRO_HAVE_PXLIB
    QFETCH(QString, file);
    QFETCH(QString, damage);
    QFETCH(QString, table);
    const QString old = folderOf(qPrintable(damage + table));
    QVERIFY(copyOfThree(old));
    QFile f(QDir(old).filePath(file));
    QVERIFY(f.exists());
    if (damage == QLatin1String("remove")) {
        QVERIFY(f.remove());
    } else if (damage == QLatin1String("pipe")) {
#ifdef Q_OS_UNIX
        QVERIFY(f.remove());
        QCOMPARE(::mkfifo(QFile::encodeName(f.fileName()).constData(), 0600), 0);
#else
        QSKIP("no named pipes here");
#endif
    } else {
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        if (damage == QLatin1String("truncate"))
            bytes.truncate(bytes.size() / 2 + 100);
        else if (damage == QLatin1String("header"))
            bytes.replace(0, 64, QByteArray(64, '\x7f'));
        else if (damage == QLatin1String("records"))
            bytes[6] = '\x7f';   // the record count's low byte
        else if (damage == QLatin1String("password"))
            bytes[0x25] = '\xd7';   // pxlib 0.6.8 would free such a table twice
        else if (damage == QLatin1String("blocks"))
            bytes[14] = '\xfa';     // the first data block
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
    QVERIFY(WriteTableArchive(old, list, {}, [](const char *table, PxWriter &w) {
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
    QVERIFY(copyOfThree(old));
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
    QVERIFY(WriteTableArchive(other, list));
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
    QVERIFY(copyOfThree(old));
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

    // A name from the tables holding a terminal sequence: shown, not obeyed.
    const QString evil = folderOf("evil");
    std::vector<OldCustomer> list = threeCustomers();
    list.resize(1);
    list[0].customer.Nome = "Evil \x1b]0;title\x07 \x1b[2J";
    list[0].customer.TipoCentrale = 7;   // skipped, by name
    QVERIFY(WriteTableArchive(evil, list));
    r = RunCli(QStringList{QStringLiteral("archive"), QStringLiteral("import-tables"), evil} + target);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("Evil \\x1B]0;title\\x07 \\x1B[2J"), r.out.constData());
    QVERIFY(!r.out.contains('\x1b') && !r.out.contains('\x07'));
#endif
}

QTEST_GUILESS_MAIN(TestArchiveImport)
#include "tst_archive_import.moc"
