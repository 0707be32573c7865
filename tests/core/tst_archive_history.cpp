// Two installers on one archive and the kept configurations: a save over
// someone else's newer save is refused and names who and when; two writers
// at once lose no update; every save keeps its configuration, pruned to the
// retention with the latest always kept; an archive of schema 1 is brought
// up to date with its customers. Runs on SQLite and on PostgreSQL
// (archive_backend.h).

#include "core/app/lang.h"
#include "core/model/archive.h"
#include "core/model/configfile.h"
#include "core/model/secret.h"
#include "archive_backend.h"
#include "archive_fixture.h"
#include "testpaths.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace kiro;
using namespace kiro::test;

class TestArchiveHistory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { m_backend.dropAll(); }

    void saveOverNewerSaveIsRefused();
    void twoWritersAtOnceLoseNothing();
    void overwriteQuestionHoldsNobodyUp_data();
    void overwriteQuestionHoldsNobodyUp();
    void saveAsNewCustomerKeepsBoth();
    void historyRetention_data();
    void historyRetention();
    void historyKeepsPasswordProtected();
    void deleteRemovesHistory();
    void schemaOneIsUpgraded();
    void firstUseByManyAtOnce();
    void sameNewCustomerTwiceAtOnce();

private:
    static bool yes() { return true; }
    qint32 saveNew(Archive &archive, int type, const QByteArray &name, const QByteArray &code, int seed);

    ProgramFolder m_program;
    ArchiveBackend m_backend;
    std::unique_ptr<QTemporaryDir> m_data;
    QTemporaryDir m_keys;
    QString m_where;
};

void TestArchiveHistory::initTestCase()
{
    QString why;
    if (!m_backend.available(&why))
        QSKIP(qPrintable(why));
    m_program.load();
    SetKeyringAllowed(false);
    SetSecretKeyFile(m_keys.filePath(QStringLiteral("archive.key")));
}

void TestArchiveHistory::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    m_where = m_backend.fresh(m_data->path());
    QVERIFY(!m_where.isEmpty());
}

void TestArchiveHistory::cleanup()
{
    m_data.reset();
}

qint32 TestArchiveHistory::saveNew(Archive &archive, int type, const QByteArray &name, const QByteArray &code, int seed)
{
    Tag_Cliente c = makeCustomer(type, name, code);
    auto img = std::make_unique<Tag_GlobalBuffer>();
    fillImage(*img, seed);
    const SaveResult r = archive.SaveCustomer(c, *img, QString(), yes);
    return r.ok() ? c.SerialCli : 0;
}

void TestArchiveHistory::saveOverNewerSaveIsRefused()
{
    Archive first(m_where), second(m_where);   // two installers, two connections
    const qint32 serial = saveNew(first, DeviceKiroG, "Shared", "0001", 1);
    QVERIFY(serial > 0);

    Tag_Cliente a, b;
    auto imgA = std::make_unique<Tag_GlobalBuffer>();
    auto imgB = std::make_unique<Tag_GlobalBuffer>();
    const LoadResult la = first.LoadCustomer(serial, a, *imgA);
    const LoadResult lb = second.LoadCustomer(serial, b, *imgB);
    QVERIFY(la.ok && lb.ok);
    QCOMPARE(la.version, 1);
    QCOMPARE(lb.version, 1);

    fillImage(*imgA, 2);
    const SaveResult ra = first.SaveCustomer(a, *imgA, QStringLiteral("A"), yes, la.version);
    QVERIFY2(ra.ok(), qPrintable(ra.message));
    QCOMPARE(ra.version, 2);

    fillImage(*imgB, 3);
    int asked = 0;
    const SaveResult rb = second.SaveCustomer(b, *imgB, QStringLiteral("B"), [&] { ++asked; return true; }, lb.version);
    QCOMPARE(rb.outcome, SaveOutcome::Conflict);
    QCOMPARE(asked, 0);
    QCOMPARE(rb.currentVersion, 2);
    QVERIFY2(rb.changedBy.contains(QLatin1Char('@')), qPrintable(rb.changedBy));
    QCOMPARE(rb.changedAt.left(10), QDate::currentDate().toString(Qt::ISODate));
    QVERIFY2(rb.message.contains(rb.changedBy) && rb.message.contains(rb.changedAt), qPrintable(rb.message));

    // Nothing of B's was written.
    Tag_Cliente now;
    auto imgNow = std::make_unique<Tag_GlobalBuffer>();
    QVERIFY(second.LoadCustomer(serial, now, *imgNow).ok);
    QCOMPARE(archivedDifferences(DeviceKiroG, *imgA, *imgNow), QStringList());
    QString note;
    QVERIFY(second.LoadNote(serial, &note, nullptr));
    QCOMPARE(note, QStringLiteral("A"));

    // Overwrite: B saves against the version the refusal reported.
    const SaveResult again = second.SaveCustomer(b, *imgB, QStringLiteral("B"), yes, rb.currentVersion);
    QVERIFY2(again.ok(), qPrintable(again.message));
    QCOMPARE(again.version, 3);
    QVERIFY(second.LoadCustomer(serial, now, *imgNow).ok);
    QCOMPARE(archivedDifferences(DeviceKiroG, *imgB, *imgNow), QStringList());
}

void TestArchiveHistory::twoWritersAtOnceLoseNothing()
{
    qint32 serial = 0;
    {
        Archive archive(m_where);
        serial = saveNew(archive, DeviceKiroI, "Counter", "0001", 1);
        QVERIFY(serial > 0);
    }
    // Each writer adds one to a counter kept in the configuration: it loads,
    // adds, saves against the loaded version and starts again on a refusal.
    constexpr int Rounds = 8;
    std::atomic<int> conflicts{0}, failures{0};
    auto writer = [&] {
        Archive archive(m_where);
        for (int done = 0; done < Rounds;) {
            Tag_Cliente c;
            auto img = std::make_unique<Tag_GlobalBuffer>();
            const LoadResult l = archive.LoadCustomer(serial, c, *img);
            if (!l.ok) {
                ++failures;
                return;
            }
            const int counter = img->Messaggi[0].text().toInt();
            img->Messaggi[0] = QByteArray::number(counter + 1);
            const SaveResult r = archive.SaveCustomer(c, *img, QString(), [] { return true; }, l.version);
            if (r.ok())
                ++done;
            else if (r.outcome == SaveOutcome::Conflict)
                ++conflicts;
            else {
                qWarning() << r.message;
                ++failures;
                return;
            }
        }
    };
    std::unique_ptr<QThread> a(QThread::create(writer)), b(QThread::create(writer));
    a->start();
    b->start();
    QVERIFY(a->wait(120000) && b->wait(120000));
    QCOMPARE(failures.load(), 0);

    Archive archive(m_where);
    Tag_Cliente c;
    auto img = std::make_unique<Tag_GlobalBuffer>();
    const LoadResult l = archive.LoadCustomer(serial, c, *img);
    QVERIFY(l.ok);
    QCOMPARE(img->Messaggi[0].text().toInt(), 2 * Rounds);   // no update lost
    QCOMPARE(l.version, 1 + 2 * Rounds);
    qInfo("refusals while two writers saved: %d", conflicts.load());
}

void TestArchiveHistory::overwriteQuestionHoldsNobodyUp_data()
{
    QTest::addColumn<bool>("sameCustomer");
    QTest::newRow("another customer saved meanwhile") << false;
    QTest::newRow("the same customer saved meanwhile") << true;
}

// While "overwrite?" is open the archive is not locked: a second installer
// saves at once (it would wait for the lock and fail after its time-out
// otherwise). When that save was of the same customer, the answer Yes is
// refused as a conflict naming the second installer's save.
void TestArchiveHistory::overwriteQuestionHoldsNobodyUp()
{
    QFETCH(bool, sameCustomer);
    Archive first(m_where), second(m_where);
    const qint32 serial = saveNew(first, DeviceKiroI, "Asked", "0001", 1);
    QVERIFY(serial > 0);
    Tag_Cliente c;
    auto img = std::make_unique<Tag_GlobalBuffer>();
    const LoadResult l = first.LoadCustomer(serial, c, *img);
    QVERIFY(l.ok);
    fillImage(*img, 2);

    SaveResult meanwhile;
    qint64 meanwhileMs = -1;
    int asked = 0;
    auto ask = [&] {
        ++asked;
        QElapsedTimer t;
        t.start();
        if (sameCustomer) {
            Tag_Cliente o;
            auto oimg = std::make_unique<Tag_GlobalBuffer>();
            const LoadResult ol = second.LoadCustomer(serial, o, *oimg);
            fillImage(*oimg, 3);
            meanwhile = second.SaveCustomer(o, *oimg, QStringLiteral("second"), yes, ol.version);
        } else {
            Tag_Cliente o = makeCustomer(DeviceKiroI, "Other", "0002");
            auto oimg = std::make_unique<Tag_GlobalBuffer>();
            fillImage(*oimg, 3);
            meanwhile = second.SaveCustomer(o, *oimg, QStringLiteral("second"), yes);
        }
        meanwhileMs = t.elapsed();
        return true;
    };
    const SaveResult r = first.SaveCustomer(c, *img, QStringLiteral("first"), ask, l.version);
    QCOMPARE(asked, 1);
    QVERIFY2(meanwhile.ok(), qPrintable(meanwhile.message));
    qInfo("save while the question was open: %lld ms", meanwhileMs);

    Tag_Cliente now;
    auto imgNow = std::make_unique<Tag_GlobalBuffer>();
    QVERIFY(second.LoadCustomer(serial, now, *imgNow).ok);
    Tag_GlobalBuffer expected;
    if (sameCustomer) {
        QCOMPARE(r.outcome, SaveOutcome::Conflict);
        QCOMPARE(r.currentVersion, meanwhile.version);
        QVERIFY2(r.message.contains(r.changedBy) && r.changedBy.contains(QLatin1Char('@')), qPrintable(r.message));
        fillImage(expected, 3);   // the second installer's save stands
    } else {
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(r.version, 2);
        fillImage(expected, 2);
    }
    QCOMPARE(archivedDifferences(DeviceKiroI, expected, *imgNow), QStringList());
}

void TestArchiveHistory::saveAsNewCustomerKeepsBoth()
{
    Archive archive(m_where);
    const qint32 serial = saveNew(archive, DeviceKiroA, "Rossi", "0000", 1);
    QVERIFY(saveNew(archive, DeviceKiroA, "Rossi (2)", "0001", 1) > 0);
    Tag_Cliente c;
    auto img = std::make_unique<Tag_GlobalBuffer>();
    QVERIFY(archive.LoadCustomer(serial, c, *img).ok);
    QString error;
    QVERIFY(PrepareAsNewCustomer(archive, c, &error));
    QCOMPARE(c.SerialCli, 0);
    QCOMPARE(c.Nome.text(), QStringLiteral("Rossi (3)"));
    QCOMPARE(c.CodiceCliente.text(), QStringLiteral("0002"));
    QVERIFY(archive.SaveCustomer(c, *img, QString(), [] { return false; }).ok());
    QVERIFY(c.SerialCli != serial);
    std::vector<CustomerListEntry> list;
    QVERIFY(archive.ListCustomers(&list, ListOrder::ByName, nullptr));
    QCOMPARE(list.size(), size_t(3));

    // A long name keeps its suffix within the 35 characters.
    c.Nome = QByteArray(35, 'L');
    QVERIFY(PrepareAsNewCustomer(archive, c, &error));
    QCOMPARE(c.Nome.text(), QString(31, QLatin1Char('L')) + QStringLiteral(" (2)"));
}

void TestArchiveHistory::historyRetention_data()
{
    QTest::addColumn<int>("keep");
    QTest::addColumn<int>("saves");
    QTest::addColumn<QList<int>>("kept");
    QTest::newRow("fewer saves than kept") << 20 << 3 << QList<int>{3, 2, 1};
    QTest::newRow("pruned to three") << 3 << 6 << QList<int>{6, 5, 4};
    QTest::newRow("one: only the latest") << 1 << 4 << QList<int>{4};
    QTest::newRow("zero counts as one") << 0 << 2 << QList<int>{2};
}

void TestArchiveHistory::historyRetention()
{
    QFETCH(int, keep);
    QFETCH(int, saves);
    QFETCH(QList<int>, kept);
    Archive archive(m_where);
    archive.setHistoryRetention(keep);
    Tag_Cliente c = makeCustomer(DeviceKiroG, "History", "0001");
    std::vector<std::unique_ptr<Tag_GlobalBuffer>> images;
    qint32 version = 0;
    for (int s = 1; s <= saves; ++s) {
        images.push_back(std::make_unique<Tag_GlobalBuffer>());
        fillImage(*images.back(), s);
        const SaveResult r = archive.SaveCustomer(c, *images.back(), QStringLiteral("n%1").arg(s), yes, version);
        QVERIFY2(r.ok(), qPrintable(r.message));
        version = r.version;
    }
    std::vector<HistoryEntry> list;
    QVERIFY(archive.ListHistory(c.SerialCli, &list, nullptr));
    QList<int> versions;
    for (const HistoryEntry &e : list) {
        versions << e.version;
        QVERIFY(!e.user.isEmpty() && !e.machine.isEmpty());
        QCOMPARE(e.savedAt.left(10), QDate::currentDate().toString(Qt::ISODate));
    }
    QCOMPARE(versions, kept);
    for (int v : kept) {
        QByteArray json;
        QString error;
        QVERIFY2(archive.LoadHistoryVersion(c.SerialCli, v, &json, &error), qPrintable(error));
        Tag_Cliente hc;
        auto himg = std::make_unique<Tag_GlobalBuffer>();
        QVERIFY2(ReadConfigurationJson(json, hc, *himg, &error), qPrintable(error));
        QCOMPARE(archivedDifferences(DeviceKiroG, *images[size_t(v - 1)], *himg), QStringList());
        QCOMPARE(hc.Nome, c.Nome);
    }
    QByteArray json;
    QString error;
    QVERIFY(!archive.LoadHistoryVersion(c.SerialCli, kept.last() - 1, &json, &error));
    QVERIFY(error.isEmpty());
}

void TestArchiveHistory::historyKeepsPasswordProtected()
{
    Archive archive(m_where);
    Tag_Cliente c = makeCustomer(DeviceKiroG, "Secret", "0001");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    img->Pwd = "HistPass77";
    QVERIFY(archive.SaveCustomer(c, *img, QString(), yes).ok());
    RawDb raw(m_where);
    const QString config = raw.value(QStringLiteral("SELECT Configurazione FROM Storico")).toString();
    QVERIFY(!config.isEmpty());
    QVERIFY(!config.contains(QStringLiteral("HistPass77")));
    QVERIFY(raw.value(QStringLiteral("SELECT Pwd FROM Storico")).toString().startsWith(QLatin1String(SecretPrefix)));
    QByteArray json;
    QVERIFY(archive.LoadHistoryVersion(c.SerialCli, 1, &json, nullptr));
    Tag_Cliente hc;
    auto himg = std::make_unique<Tag_GlobalBuffer>();
    QVERIFY(ReadConfigurationJson(json, hc, *himg, nullptr));
    QCOMPARE(himg->Pwd, FixedText<32>("HistPass77"));
}

void TestArchiveHistory::deleteRemovesHistory()
{
    Archive archive(m_where);
    const qint32 gone = saveNew(archive, DeviceKiroA, "Gone", "0001", 1);
    const qint32 kept = saveNew(archive, DeviceKiroA, "Kept", "0002", 1);
    QVERIFY(archive.DeleteCustomer(gone, nullptr));
    RawDb raw(m_where);
    QCOMPARE(raw.count(QStringLiteral("Storico"), gone), 0);
    QCOMPARE(raw.count(QStringLiteral("Storico"), kept), 1);
}

void TestArchiveHistory::schemaOneIsUpgraded()
{
    qint32 serial = 0;
    auto img = std::make_unique<Tag_GlobalBuffer>();
    fillImage(*img, 4);
    {
        Archive archive(m_where);
        Tag_Cliente c = makeCustomer(DeviceKiroI, "Old", "0001");
        QVERIFY(archive.SaveCustomer(c, *img, QString(), yes).ok());
        serial = c.SerialCli;
    }
    {
        // Back to what schema 1 had.
        RawDb raw(m_where);
        QVERIFY(raw.exec(QStringLiteral("DROP TABLE Storico")));
        for (const char *column : {"Versione", "ModificatoDa", "ModificatoIl"})
            QVERIFY(raw.exec(QStringLiteral("ALTER TABLE Clienti DROP COLUMN %1").arg(QLatin1String(column))));
        if (raw.pg())
            QVERIFY(raw.exec(QStringLiteral("UPDATE KiroSchema SET Version = 1")));
        else
            QVERIFY(raw.exec(QStringLiteral("PRAGMA user_version = 1")));
    }
    Archive archive(m_where);
    Tag_Cliente c;
    auto back = std::make_unique<Tag_GlobalBuffer>();
    const LoadResult l = archive.LoadCustomer(serial, c, *back);
    QVERIFY2(l.ok, qPrintable(l.error));
    QCOMPARE(l.version, 1);
    QCOMPARE(archivedDifferences(DeviceKiroI, *img, *back), QStringList());
    const SaveResult r = archive.SaveCustomer(c, *back, QString(), yes, l.version);
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(r.version, 2);
    RawDb raw(m_where);
    if (raw.pg())
        QCOMPARE(raw.value(QStringLiteral("SELECT MAX(Version) FROM KiroSchema")).toInt(), Archive::SchemaVersion);
    else
        QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), Archive::SchemaVersion);
}

// Programs first using one empty archive at once: one makes the tables, the
// others wait and then find them made; every save comes through.
void TestArchiveHistory::firstUseByManyAtOnce()
{
    constexpr int Rounds = 4, Writers = 3;
    for (int round = 0; round < Rounds; ++round) {
        if (round > 0) {
            m_data = std::make_unique<QTemporaryDir>();
            m_where = m_backend.fresh(m_data->path());
        }
        QSemaphore ready, go;
        std::vector<SaveResult> results(Writers);
        std::vector<std::unique_ptr<QThread>> writers;
        for (int w = 0; w < Writers; ++w) {
            writers.emplace_back(QThread::create([&, w] {
                Archive archive(m_where);   // opened by its first call, in this thread
                Tag_Cliente c = makeCustomer(DeviceKiroI, "First " + QByteArray::number(w), "000" + QByteArray::number(w));
                auto img = std::make_unique<Tag_GlobalBuffer>();
                fillImage(*img, w);
                ready.release();
                go.acquire();
                results[size_t(w)] = archive.SaveCustomer(c, *img, QString(), yes);
            }));
            writers.back()->start();
        }
        ready.acquire(Writers);
        go.release(Writers);
        for (auto &w : writers)
            QVERIFY(w->wait(120000));
        for (int w = 0; w < Writers; ++w)
            QVERIFY2(results[size_t(w)].ok(), qPrintable(QStringLiteral("round %1, writer %2: %3").arg(round).arg(w).arg(results[size_t(w)].message)));
        RawDb raw(m_where);
        QCOMPARE(raw.total(QStringLiteral("Clienti")), Writers);
    }
}

// Two imports of one new customer at once: the one that comes second finds
// the customer there, as if it had been there from the start (asked, and
// declined by an import), never that someone saved over a customer it loaded.
void TestArchiveHistory::sameNewCustomerTwiceAtOnce()
{
    {
        Archive archive(m_where);
        QVERIFY(saveNew(archive, DeviceKiroI, "Before", "0009", 1) > 0);
    }
    // The other import: its row written, not yet committed, the archive's
    // write lock held.
    RawDb other(m_where);
    QVERIFY(other.exec(other.pg() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")));
    if (other.pg())
        QVERIFY(other.exec(QStringLiteral("LOCK TABLE Clienti IN SHARE ROW EXCLUSIVE MODE")));
    QVERIFY(other.exec(QStringLiteral("INSERT INTO Clienti (Nome, TipoCentrale, CodiceCliente, Versione, ModificatoDa)"
                                      " VALUES ('Twice', 22, '0001', 1, 'other@desk')")));
    SaveResult result;
    int asked = 0;
    std::unique_ptr<QThread> saver(QThread::create([&] {
        Archive archive(m_where);
        Tag_Cliente c = makeCustomer(DeviceKiroI, "Twice", "0001");
        auto img = std::make_unique<Tag_GlobalBuffer>();
        fillImage(*img, 2);
        result = archive.SaveCustomer(c, *img, QString(), [&] { ++asked; return false; });
    }));
    saver->start();
    if (other.pg()) {
        // Until the save waits for the lock, having looked at the rows.
        for (int i = 0; i < 3000 && other.value(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE NOT granted")).toInt() == 0; ++i)
            QThread::msleep(10);
    } else {
        QThread::msleep(300);   // within the save's wait for the lock (2 s)
    }
    QVERIFY(other.exec(QStringLiteral("COMMIT")));
    QVERIFY(saver->wait(60000));
    QCOMPARE(result.outcome, SaveOutcome::Declined);
    QCOMPARE(asked, 1);
    QCOMPARE(other.value(QStringLiteral("SELECT COUNT(*) FROM Clienti WHERE Nome = 'Twice'")).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestArchiveHistory)
#include "tst_archive_history.moc"
