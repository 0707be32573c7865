// The customer archive: round trips per device type, the save rules, hostile
// texts, damaged and locked files, the protected password, and a writer
// killed in the middle of its saves.
//
// Run with "--save-loop DATA KEYFILE" the program is the writer that the
// crash test kills: it saves the same few customers over and over.

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/archive.h"
#include "core/model/image.h"
#include "core/model/secret.h"
#include "archive_backend.h"
#include "archive_fixture.h"
#include "testpaths.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace kiro;
using namespace kiro::test;

namespace {

const char *const ConfigTables[] = {"NumTel", "Messaggi", "Sms", "Ingresso", "Uscite",
                                    "Opzioni", "ComDig", "Eventi", "GPRS"};

// The writer the crash test kills: saves customers "Crash 0".."Crash 3"
// again and again, each save marking every row with its generation.
int saveLoop(const QString &dataFolder, const QString &keyFile)
{
    SetKeyringAllowed(false);
    SetSecretKeyFile(keyFile);
    Archive archive(dataFolder);
    qint32 serials[4] = {0, 0, 0, 0};
    for (int gen = 1;; ++gen) {
        for (int k = 0; k < 4; ++k) {
            Tag_Cliente c = makeCustomer(k % 2 ? DeviceKiroG : DeviceKiroI, "Crash " + QByteArray::number(k),
                                         "90" + QByteArray::number(10 + k));
            c.SerialCli = serials[k];
            c.Indirizzo = QByteArray::number(gen);
            auto img = std::make_unique<Tag_GlobalBuffer>();
            fillImage(*img, gen);
            const SaveResult r = archive.SaveCustomer(c, *img, QString::number(gen), [] { return true; });
            if (!r.ok()) {
                std::fprintf(stderr, "save failed: %s\n", qPrintable(r.message));
                return 1;
            }
            serials[k] = c.SerialCli;
        }
        if (gen == 3) {
            std::printf("running\n");
            std::fflush(stdout);
        }
    }
}

} // namespace

class TestArchive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { m_backend.dropAll(); }

    void roundTrip_data();
    void roundTrip();
    void rowCountsPerType_data();
    void rowCountsPerType();
    void overwriteKeepsSerialAndReplacesRows();
    void declinedOverwriteChangesNothing();
    void nameOfOtherTypeChangesNothing();
    void codeOfAnotherCustomerIsRefused();
    void renamingLoadedCustomerUpdatesItsRow();
    void deleteRemovesEveryRow();
    void listOrderAndTypes();
    void listOfMissingArchiveIsEmpty();
    void nextFreeCode();
    void resetCustomerKeepsTypeAndFirmware();
    void hostileTexts_data();
    void hostileTexts();
    void kiroGTimesKeepMinutes();
    void missingEventRowKeepsImageRow();
    void progressOutOfRangeIsSkipped();
    void ipColumnForm();
    void passwordProtectedAtRest();
    void unprotectedPasswordReadAsIs();
    void alteredPasswordIsReported();
    void failedTableLeavesCustomerWhole();
    void damagedFileIsReportedAndKept_data();
    void damagedFileIsReportedAndKept();
    void lockedFileIsReported();
    void newerSchemaIsRefused();
    void killedWriterLeavesCustomersWhole();
    void routinesOnCurrentCustomer();

private:
    // The archive of the test: a folder or a PostgreSQL URL.
    QString dataFolder() const { return m_where; }
    QString dbPath() const { return QDir(m_data->path()).filePath(Archive::FileName()); }
    // What a message about the archive names: its file or its database.
    bool archiveExists() const { return m_backend.pg() ? RawDb(m_where).hasSchema() : QFile::exists(dbPath()); }
    QString archiveName() const { return m_backend.pg() ? QUrl(m_where).path().mid(1) : Archive::FileName(); }
    static bool yes() { return true; }

    test::ProgramFolder m_program;
    ArchiveBackend m_backend;
    QString m_where;
    std::unique_ptr<QTemporaryDir> m_data;
    QTemporaryDir m_keys;
};

void TestArchive::initTestCase()
{
    QString why;
    if (!m_backend.available(&why))
        QSKIP(qPrintable(why));
    m_program.load();
    SetKeyringAllowed(false);
}

void TestArchive::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    m_where = m_backend.fresh(m_data->path());
    QVERIFY(!m_where.isEmpty());
    SetSecretKeyFile(m_keys.filePath(QStringLiteral("archive.key")));
}

void TestArchive::cleanup()
{
    CurrentArchive().close();
    m_data.reset();
}

void TestArchive::roundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("KIRO-A") << int(DeviceKiroA);
    QTest::newRow("KIRO-I") << int(DeviceKiroI);
    QTest::newRow("KIRO-G") << int(DeviceKiroG);
}

void TestArchive::roundTrip()
{
    QFETCH(int, type);
    Archive archive(dataFolder());
    Tag_Cliente saved = makeCustomer(type, "Rossi \"Mario\"", "0042");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    ResetImage(*img, type, 46000.5);
    fillImage(*img, 7);
    const SaveResult r = archive.SaveCustomer(saved, *img, QStringLiteral("note\nline 2"), yes);
    QVERIFY2(r.ok(), qPrintable(r.message));
    QVERIFY(saved.SerialCli > 0);

    Tag_Cliente loaded;
    loaded.TipoCentrale = DeviceKiroA;
    auto back = std::make_unique<Tag_GlobalBuffer>();
    ResetImage(*back, type, 45000.25);
    const Tag_GlobalBuffer before = *back;
    const LoadResult l = archive.LoadCustomer(saved.SerialCli, loaded, *back);
    QVERIFY2(l.ok, qPrintable(l.error));
    QVERIFY2(l.warnings.isEmpty(), qPrintable(l.warnings.join(u'\n')));
    QCOMPARE(archivedDifferences(type, *img, *back), QStringList());
    QCOMPARE(l.conditionCount, CountConditions(*img));

    // The customer header, with the date of the save.
    Tag_Cliente expected = saved;
    expected.NotaPresente = true;
    expected.DataUltModifica = double(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
    QCOMPARE(loaded, expected);

    // Fields no column carries keep what the image had.
    QCOMPARE(back->InviaSuGPRS, before.InviaSuGPRS);
    QCOMPARE(back->CIDPresenti, before.CIDPresenti);
    QCOMPARE(back->Numeri[99], before.Numeri[99]);
    if (type == DeviceKiroA) {
        QCOMPARE(back->Numeri[8], before.Numeri[8]);
        QCOMPARE(back->Ingressi[4], before.Ingressi[4]);
    }
    if (type != DeviceKiroG) {
        QCOMPARE(back->Pwd, before.Pwd);
        QCOMPARE(back->Opzioni.StringaControllo, before.Opzioni.StringaControllo);
    }
}

void TestArchive::rowCountsPerType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("numTel");
    QTest::addColumn<int>("ingresso");
    QTest::addColumn<int>("gprs");
    QTest::newRow("KIRO-A") << int(DeviceKiroA) << 8 << 4 << 0;
    QTest::newRow("KIRO-I") << int(DeviceKiroI) << 95 << 7 << 0;
    QTest::newRow("KIRO-G") << int(DeviceKiroG) << 95 << 8 << 1;
}

void TestArchive::rowCountsPerType()
{
    QFETCH(int, type);
    QFETCH(int, numTel);
    QFETCH(int, ingresso);
    QFETCH(int, gprs);
    Archive archive(dataFolder());
    Tag_Cliente c = makeCustomer(type, "Count", "0001");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    fillImage(*img, 1);
    QVERIFY(archive.SaveCustomer(c, *img, QString(), yes).ok());
    RawDb raw(dataFolder());
    QCOMPARE(raw.count(QStringLiteral("NumTel"), c.SerialCli), numTel);
    QCOMPARE(raw.count(QStringLiteral("Messaggi"), c.SerialCli), 8);
    QCOMPARE(raw.count(QStringLiteral("Sms"), c.SerialCli), 9);
    QCOMPARE(raw.count(QStringLiteral("Ingresso"), c.SerialCli), ingresso);
    QCOMPARE(raw.count(QStringLiteral("Uscite"), c.SerialCli), 5);
    QCOMPARE(raw.count(QStringLiteral("Opzioni"), c.SerialCli), 1);
    QCOMPARE(raw.count(QStringLiteral("ComDig"), c.SerialCli), 1);
    QCOMPARE(raw.count(QStringLiteral("Eventi"), c.SerialCli), 18);
    QCOMPARE(raw.count(QStringLiteral("GPRS"), c.SerialCli), gprs);
    // The 16-bit split of the intervals.
    QCOMPARE(raw.value(QStringLiteral("SELECT SMSIntervallo1 FROM Opzioni")).toLongLong(), qint64(img->Opzioni.SMSIntervallo & 0xFFFF));
    QCOMPARE(raw.value(QStringLiteral("SELECT SMSIntervallo2 FROM Opzioni")).toLongLong(), qint64(img->Opzioni.SMSIntervallo >> 16));
    QCOMPARE(raw.value(QStringLiteral("SELECT SegIntervallo2 FROM ComDig")).toLongLong(), qint64(img->ComDig.SegIntervallo >> 16));
    QCOMPARE(raw.value(QStringLiteral("SELECT DataUltModifica FROM Clienti")).toString(), QDate::currentDate().toString(Qt::ISODate));
}

void TestArchive::overwriteKeepsSerialAndReplacesRows()
{
    Archive archive(dataFolder());
    Tag_Cliente c = makeCustomer(DeviceKiroI, "Bianchi", "0005");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    fillImage(*img, 1);
    QVERIFY(archive.SaveCustomer(c, *img, QString(), yes).ok());
    const qint32 serial = c.SerialCli;

    Tag_Cliente again = makeCustomer(DeviceKiroI, "Bianchi", "0005");   // as a new customer of the same name
    fillImage(*img, 2);
    int asked = 0;
    QVERIFY(archive.SaveCustomer(again, *img, QString(), [&] { ++asked; return true; }).ok());
    QCOMPARE(asked, 1);
    QCOMPARE(again.SerialCli, serial);
    RawDb raw(dataFolder());
    QCOMPARE(raw.total(QStringLiteral("Clienti")), 1);
    QCOMPARE(raw.total(QStringLiteral("NumTel")), 95);
    QCOMPARE(raw.total(QStringLiteral("Eventi")), 18);
    Tag_Cliente loaded;
    auto back = std::make_unique<Tag_GlobalBuffer>();
    QVERIFY(archive.LoadCustomer(serial, loaded, *back).ok);
    QCOMPARE(archivedDifferences(DeviceKiroI, *img, *back), QStringList());
}

void TestArchive::declinedOverwriteChangesNothing()
{
    Archive archive(dataFolder());
    Tag_Cliente c = makeCustomer(DeviceKiroA, "Verdi", "0005");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    fillImage(*img, 1);
    QVERIFY(archive.SaveCustomer(c, *img, QStringLiteral("old"), yes).ok());
    Tag_Cliente again = makeCustomer(DeviceKiroA, "Verdi", "0006");
    fillImage(*img, 2);
    const SaveResult r = archive.SaveCustomer(again, *img, QStringLiteral("new"), [] { return false; });
    QCOMPARE(r.outcome, SaveOutcome::Declined);
    QCOMPARE(again.SerialCli, 0);
    RawDb raw(dataFolder());
    QCOMPARE(raw.value(QStringLiteral("SELECT Note FROM Clienti")).toString(), QStringLiteral("old"));
    QCOMPARE(raw.value(QStringLiteral("SELECT CodiceCliente FROM Clienti")).toString(), QStringLiteral("0005"));
    QCOMPARE(raw.value(QStringLiteral("SELECT Numero1 FROM ComDig")).toString(), QStringLiteral("1111"));
}

void TestArchive::nameOfOtherTypeChangesNothing()
{
    Archive archive(dataFolder());
    Tag_Cliente c = makeCustomer(DeviceKiroA, "Neri", "0001");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    fillImage(*img, 1);
    QVERIFY(archive.SaveCustomer(c, *img, QString(), yes).ok());
    Tag_Cliente other = makeCustomer(DeviceKiroG, "Neri", "0002");
    int asked = 0;
    const SaveResult r = archive.SaveCustomer(other, *img, QString(), [&] { ++asked; return true; });
    QCOMPARE(r.outcome, SaveOutcome::NameOtherType);
    QCOMPARE(r.message, LangText(128));
    QVERIFY(!r.isError);
    QCOMPARE(asked, 0);
    RawDb raw(dataFolder());
    QCOMPARE(raw.total(QStringLiteral("Clienti")), 1);
    QCOMPARE(raw.total(QStringLiteral("NumTel")), 8);
    QCOMPARE(raw.total(QStringLiteral("GPRS")), 0);
}

void TestArchive::codeOfAnotherCustomerIsRefused()
{
    Archive archive(dataFolder());
    Tag_Cliente c = makeCustomer(DeviceKiroI, "Owner", "0777");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    QVERIFY(archive.SaveCustomer(c, *img, QString(), yes).ok());
    Tag_Cliente other = makeCustomer(DeviceKiroA, "Someone else", "0777");
    const SaveResult r = archive.SaveCustomer(other, *img, QString(), yes);
    QCOMPARE(r.outcome, SaveOutcome::CodeTaken);
    QVERIFY(r.isError);
    QCOMPARE(r.message, LangText(129) + QStringLiteral(" \"KIRO-I\""));
    QCOMPARE(other.SerialCli, 0);
    RawDb raw(dataFolder());
    QCOMPARE(raw.total(QStringLiteral("Clienti")), 1);
}

void TestArchive::renamingLoadedCustomerUpdatesItsRow()
{
    Archive archive(dataFolder());
    Tag_Cliente c = makeCustomer(DeviceKiroG, "Old name", "0100");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    fillImage(*img, 3);
    QVERIFY(archive.SaveCustomer(c, *img, QString(), yes).ok());
    const qint32 serial = c.SerialCli;
    Tag_Cliente loaded;
    QVERIFY(archive.LoadCustomer(serial, loaded, *img).ok);
    loaded.Nome = "New name";
    int asked = 0;
    const SaveResult r = archive.SaveCustomer(loaded, *img, QString(), [&] { ++asked; return true; });
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(asked, 0);
    QCOMPARE(loaded.SerialCli, serial);
    std::vector<CustomerListEntry> list;
    QVERIFY(archive.ListCustomers(&list, ListOrder::ByName, nullptr));
    QCOMPARE(list.size(), size_t(1));
    QCOMPARE(list[0].Nome, FixedText<35>("New name"));
    QCOMPARE(list[0].SerialCli, serial);
}

void TestArchive::deleteRemovesEveryRow()
{
    Archive archive(dataFolder());
    auto img = std::make_unique<Tag_GlobalBuffer>();
    fillImage(*img, 4);
    Tag_Cliente gone = makeCustomer(DeviceKiroG, "Gone", "0001");
    Tag_Cliente kept = makeCustomer(DeviceKiroG, "Kept", "0002");
    QVERIFY(archive.SaveCustomer(gone, *img, QString(), yes).ok());
    QVERIFY(archive.SaveCustomer(kept, *img, QString(), yes).ok());
    QString error;
    bool found = false;
    QVERIFY(archive.DeleteCustomer(gone.SerialCli, &error, &found));
    QVERIFY(found);
    RawDb raw(dataFolder());
    QCOMPARE(raw.count(QStringLiteral("Clienti"), gone.SerialCli), 0);
    for (const char *t : ConfigTables) {
        QCOMPARE(raw.count(QString::fromLatin1(t), gone.SerialCli), 0);
        QVERIFY2(raw.count(QString::fromLatin1(t), kept.SerialCli) > 0, t);
    }
    QVERIFY(archive.DeleteCustomer(gone.SerialCli, &error, &found));
    QVERIFY(!found);
}

void TestArchive::listOrderAndTypes()
{
    Archive archive(dataFolder());
    auto img = std::make_unique<Tag_GlobalBuffer>();
    const struct { const char *name; const char *code; int type; } rows[] = {
        {"Carla", "0003", DeviceKiroA}, {"Anna", "0009", DeviceKiroG}, {"Bruno", "0001", DeviceKiroI}};
    for (const auto &r : rows) {
        Tag_Cliente c = makeCustomer(r.type, r.name, r.code);
        QVERIFY(archive.SaveCustomer(c, *img, QString(), yes).ok());
    }
    {
        RawDb raw(dataFolder());
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO Clienti (Nome, TipoCentrale, CodiceCliente) VALUES ('Aaron', 5, '0000')")));
    }
    std::vector<CustomerListEntry> list;
    QVERIFY(archive.ListCustomers(&list, ListOrderFromColumn(QString()), nullptr));
    QStringList names;
    for (const auto &e : list)
        names << e.Nome.text();
    QCOMPARE(names, QStringList({"Anna", "Bruno", "Carla"}));
    QCOMPARE(int(list[0].TipoCentrale), int(DeviceKiroG));
    QCOMPARE(list[0].Rel_firmware, FixedText<16>("2.10"));
    QCOMPARE(list[0].Comune.text(), QStringLiteral("Città"));

    QVERIFY(archive.ListCustomers(&list, ListOrderFromColumn(QStringLiteral("CodiceCliente")), nullptr));
    QStringList codes;
    for (const auto &e : list)
        codes << e.CodiceCliente.text();
    QCOMPARE(codes, QStringList({"0001", "0003", "0009"}));
}

void TestArchive::listOfMissingArchiveIsEmpty()
{
    Archive archive(dataFolder());
    std::vector<CustomerListEntry> list(3);
    QString error;
    QVERIFY(archive.ListCustomers(&list, ListOrder::ByName, &error));
    QVERIFY(list.empty());
    QVERIFY(error.isEmpty());
    QVERIFY(!archiveExists());
    Tag_Cliente c;
    auto img = std::make_unique<Tag_GlobalBuffer>();
    const LoadResult l = archive.LoadCustomer(1, c, *img);
    QVERIFY(!l.found && !l.ok && l.error.isEmpty());
    QCOMPARE(archive.NextFreeCustomerCode(), QStringLiteral("0000"));
    QVERIFY(!archiveExists());
}

void TestArchive::nextFreeCode()
{
    Archive archive(dataFolder());
    auto img = std::make_unique<Tag_GlobalBuffer>();
    for (const char *code : {"0000", "0001", "0002", "0004"}) {
        Tag_Cliente c = makeCustomer(DeviceKiroA, QByteArray("N") + code, code);
        QVERIFY(archive.SaveCustomer(c, *img, QString(), yes).ok());
    }
    QCOMPARE(archive.NextFreeCustomerCode(), QStringLiteral("0003"));
}

void TestArchive::resetCustomerKeepsTypeAndFirmware()
{
    Tag_Cliente c = makeCustomer(DeviceKiroG, "Somebody", "0001");
    c.SerialCli = 9;
    c.NotaPresente = true;
    ResetCustomer(c, QStringLiteral("0042"), 46000.5);
    QCOMPARE(c.SerialCli, 0);
    QVERIFY(c.Nome.isEmpty() && c.Indirizzo.isEmpty() && c.Comune.isEmpty() && c.Telefono.isEmpty()
            && c.TelCentrale.isEmpty() && c.DescrImpianto.isEmpty());
    QVERIFY(!c.NotaPresente);
    QCOMPARE(c.CodiceCliente, FixedText<4>("0042"));
    QCOMPARE(c.DataUltModifica, 46000.5);
    QCOMPARE(int(c.TipoCentrale), int(DeviceKiroG));
    QCOMPARE(c.Rel_firmware, FixedText<16>("2.10"));
}

void TestArchive::hostileTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("quotes") << QByteArray("O'Brien \"the\" `x`");
    QTest::newRow("semicolon") << QByteArray("a; b; c;");
    QTest::newRow("sql") << QByteArray("'); DROP TABLE Clienti; --");
    QTest::newRow("sql2") << QByteArray("x' OR '1'='1");
    QTest::newRow("cp1252") << QByteArray("\x80 \xe0\xe8\xe9\xec\xf2\xf9 \x9c\x8a \xff");
    QTest::newRow("undefined bytes") << QByteArray("\x81\x8d\x8f\x90\x9d");
    QTest::newRow("percent and backslash") << QByteArray("100% \\ _ ?");
    QTest::newRow("over-long") << QByteArray(300, 'L');
}

void TestArchive::hostileTexts()
{
    QFETCH(QByteArray, text);
    Archive archive(dataFolder());
    Tag_Cliente other = makeCustomer(DeviceKiroG, "Bystander", "0001");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    fillImage(*img, 5);
    QVERIFY(archive.SaveCustomer(other, *img, QStringLiteral("keep"), yes).ok());

    Tag_Cliente c = makeCustomer(DeviceKiroG, text, "0002");
    c.Indirizzo = text;
    c.DescrImpianto = text;
    img->Numeri[3].Numero = text;
    img->Messaggi[2] = text;
    img->TestiSms[4] = text;
    img->Ingressi[1].SMSAttiv = text;
    img->Uscite[0].Messaggio = text;
    img->ComDig.Numero2 = text;
    img->APN = text;
    img->Pwd = text;
    const QString note = DecodeCp1252(text) + QStringLiteral("\n'; DELETE FROM NumTel; --");
    const SaveResult r = archive.SaveCustomer(c, *img, note, yes);
    QVERIFY2(r.ok(), qPrintable(r.message));

    QCOMPARE(c.Nome.bytes(), text.left(35));
    Tag_Cliente loaded;
    auto back = std::make_unique<Tag_GlobalBuffer>();
    QVERIFY(archive.LoadCustomer(c.SerialCli, loaded, *back).ok);
    QCOMPARE(loaded.Nome.bytes(), text.left(35));
    QCOMPARE(loaded.Indirizzo.bytes(), text.left(35));
    QCOMPARE(back->Numeri[3].Numero.bytes(), text.left(20));
    QCOMPARE(back->Messaggi[2].bytes(), text.left(255));
    QCOMPARE(back->TestiSms[4].bytes(), text.left(140));
    QCOMPARE(back->Ingressi[1].SMSAttiv.bytes(), text.left(100));
    QCOMPARE(back->Uscite[0].Messaggio.bytes(), text.left(20));
    QCOMPARE(back->ComDig.Numero2.bytes(), text.left(20));
    QCOMPARE(back->APN.bytes(), text.left(32));
    QCOMPARE(back->Pwd.bytes(), text.left(32));
    QCOMPARE(archivedDifferences(DeviceKiroG, *img, *back), QStringList());
    QString storedNote;
    QVERIFY(archive.LoadNote(c.SerialCli, &storedNote, nullptr));
    QCOMPARE(storedNote, note);

    // The other customer is untouched and the list finds the name again.
    Tag_Cliente otherBack;
    auto otherImg = std::make_unique<Tag_GlobalBuffer>();
    QVERIFY(archive.LoadCustomer(other.SerialCli, otherBack, *otherImg).ok);
    Tag_GlobalBuffer expected;
    fillImage(expected, 5);
    QCOMPARE(archivedDifferences(DeviceKiroG, expected, *otherImg), QStringList());
    RawDb raw(dataFolder());
    QCOMPARE(raw.total(QStringLiteral("Clienti")), 2);
    QCOMPARE(raw.total(QStringLiteral("NumTel")), 190);
    QVERIFY(archive.IntegrityCheck(nullptr));
}

void TestArchive::kiroGTimesKeepMinutes()
{
    Archive archive(dataFolder());
    Tag_Cliente c = makeCustomer(DeviceKiroG, "Timer", "0001");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    const qint32 at = 1765795065;   // 10:37:45 of a day (as local-time seconds)
    QCOMPARE(at % 86400, 10 * 3600 + 37 * 60 + 45);
    img->Opzioni.SMSDataOraPrimo = at;
    img->Opzioni.SegDataOraPrimo = at + 86400 + 59;
    QVERIFY(archive.SaveCustomer(c, *img, QString(), yes).ok());
    RawDb raw(dataFolder());
    QCOMPARE(raw.value(QStringLiteral("SELECT SMSOraPrimo FROM Opzioni")).toString(), QStringLiteral("10:37:00.000"));
    auto back = std::make_unique<Tag_GlobalBuffer>();
    Tag_Cliente loaded;
    QVERIFY(archive.LoadCustomer(c.SerialCli, loaded, *back).ok);
    QCOMPARE(back->Opzioni.SMSDataOraPrimo, at - 45);
    QCOMPARE(back->Opzioni.SegDataOraPrimo, at + 86400 - 45 + 60);
}

void TestArchive::missingEventRowKeepsImageRow()
{
    Archive archive(dataFolder());
    Tag_Cliente c = makeCustomer(DeviceKiroI, "Events", "0001");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    fillImage(*img, 6);
    QVERIFY(archive.SaveCustomer(c, *img, QString(), yes).ok());
    {
        RawDb raw(dataFolder());
        QVERIFY(raw.exec(QStringLiteral("DELETE FROM Eventi WHERE Progress = 5")));
    }
    auto back = std::make_unique<Tag_GlobalBuffer>();
    back->ComDig.Eventi[5].CodiceUtente = "KEEP";
    Tag_Cliente loaded;
    QVERIFY(archive.LoadCustomer(c.SerialCli, loaded, *back).ok);
    QCOMPARE(back->ComDig.Eventi[5].CodiceUtente, FixedText<4>("KEEP"));
    QCOMPARE(back->ComDig.Eventi[6], img->ComDig.Eventi[6]);
}

void TestArchive::progressOutOfRangeIsSkipped()
{
    Archive archive(dataFolder());
    Tag_Cliente c = makeCustomer(DeviceKiroI, "Rows", "0001");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    fillImage(*img, 8);
    QVERIFY(archive.SaveCustomer(c, *img, QString(), yes).ok());
    {
        RawDb raw(dataFolder());
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO NumTel (SerialCli, Progress, Numero) VALUES (%1, 100, 'x')").arg(c.SerialCli)));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO NumTel (SerialCli, Progress, Numero) VALUES (%1, -1, 'x')").arg(c.SerialCli)));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO Eventi (SerialCli, Progress) VALUES (%1, 18)").arg(c.SerialCli)));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO Uscite (SerialCli, Progress, FP) VALUES (%1, %2, 1)").arg(c.SerialCli).arg(raw.pg() ? QStringLiteral("2147483647") : QStringLiteral("99999999999"))));
    }
    auto back = std::make_unique<Tag_GlobalBuffer>();
    Tag_Cliente loaded;
    const LoadResult l = archive.LoadCustomer(c.SerialCli, loaded, *back);
    QVERIFY(l.ok);
    QCOMPARE(l.warnings.size(), 4);
    QVERIFY(l.warnings[0].contains(QStringLiteral("NumTel")));
    QCOMPARE(archivedDifferences(DeviceKiroI, *img, *back), QStringList());
}

void TestArchive::ipColumnForm()
{
    Archive archive(dataFolder());
    Tag_Cliente c = makeCustomer(DeviceKiroG, "Net", "0001");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    img->IP = {192, 168, 1, 5};
    img->IP2 = {10, 0, 0, 1};
    QVERIFY(archive.SaveCustomer(c, *img, QString(), yes).ok());
    RawDb raw(dataFolder());
    QCOMPARE(raw.value(QStringLiteral("SELECT IP FROM GPRS")).toString(), QStringLiteral("192168001005"));
    QCOMPARE(raw.value(QStringLiteral("SELECT IP2 FROM GPRS")).toString(), QStringLiteral("010000000001"));
    QVERIFY(raw.exec(QStringLiteral("UPDATE GPRS SET IP = '19216x001999'")));
    auto back = std::make_unique<Tag_GlobalBuffer>();
    Tag_Cliente loaded;
    QVERIFY(archive.LoadCustomer(c.SerialCli, loaded, *back).ok);
    const std::array<quint8, 4> expected{192, 0, 1, 0};
    QCOMPARE(back->IP, expected);
}

void TestArchive::passwordProtectedAtRest()
{
    Archive archive(dataFolder());
    Tag_Cliente c = makeCustomer(DeviceKiroG, "Secret", "0001");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    img->Pwd = "TopSecret123";
    QVERIFY(archive.SaveCustomer(c, *img, QString(), yes).ok());
    archive.close();
    RawDb raw(dataFolder());
    const QString stored = raw.value(QStringLiteral("SELECT Pwd FROM GPRS")).toString();
    QVERIFY(stored.startsWith(QLatin1String(SecretPrefix)));
    if (m_backend.pg())
        return;   // the database files belong to the server

    QFile file(dbPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(!bytes.contains("TopSecret123"));
    QFile keyFile(SecretKeyFilePath());
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QByteArray keyText = keyFile.readAll().trimmed();
    QVERIFY(!keyText.isEmpty());
    QVERIFY(!bytes.contains(keyText));
    QVERIFY(!bytes.contains(QByteArray::fromBase64(keyText)));
    QCOMPARE(keyFile.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());

    auto back = std::make_unique<Tag_GlobalBuffer>();
    Tag_Cliente loaded;
    const LoadResult l = archive.LoadCustomer(c.SerialCli, loaded, *back);
    QVERIFY(l.ok && l.warnings.isEmpty());
    QCOMPARE(back->Pwd, FixedText<32>("TopSecret123"));
    // Two saves of the same password differ (fresh nonce).
    QVERIFY(archive.SaveCustomer(c, *img, QString(), yes).ok());
    QVERIFY(raw.value(QStringLiteral("SELECT Pwd FROM GPRS")).toString() != stored);
}

void TestArchive::unprotectedPasswordReadAsIs()
{
    Archive archive(dataFolder());
    Tag_Cliente c = makeCustomer(DeviceKiroG, "Plain", "0001");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    QVERIFY(archive.SaveCustomer(c, *img, QString(), yes).ok());
    {
        RawDb raw(dataFolder());
        QVERIFY(raw.exec(QStringLiteral("UPDATE GPRS SET Pwd = 'old plain'")));
    }
    auto back = std::make_unique<Tag_GlobalBuffer>();
    Tag_Cliente loaded;
    const LoadResult l = archive.LoadCustomer(c.SerialCli, loaded, *back);
    QVERIFY(l.ok && l.warnings.isEmpty());
    QCOMPARE(back->Pwd, FixedText<32>("old plain"));
}

void TestArchive::alteredPasswordIsReported()
{
    QByteArray stored;
    QVERIFY(ProtectSecret("abc", &stored, nullptr));
    QByteArray raw = QByteArray::fromBase64(stored.mid(5));
    raw[20] = char(raw[20] ^ 1);
    const QByteArray altered = "enc1:" + raw.toBase64();
    QByteArray plain = "unchanged";
    QString error;
    QVERIFY(!UnprotectSecret(altered, &plain, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(UnprotectSecret(stored, &plain, &error));
    QCOMPARE(plain, QByteArray("abc"));

    Archive archive(dataFolder());
    Tag_Cliente c = makeCustomer(DeviceKiroG, "Altered", "0001");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    img->Pwd = "abc";
    QVERIFY(archive.SaveCustomer(c, *img, QString(), yes).ok());
    {
        RawDb db(dataFolder());
        QVERIFY(db.exec(QStringLiteral("UPDATE GPRS SET Pwd = '%1'").arg(QString::fromLatin1(altered))));
    }
    // The load fails, saying whose password it is; nothing is replaced.
    auto back = std::make_unique<Tag_GlobalBuffer>();
    back->Pwd = "before";
    Tag_Cliente loaded;
    const LoadResult l = archive.LoadCustomer(c.SerialCli, loaded, *back);
    QVERIFY(l.found);
    QVERIFY(!l.ok);
    QVERIFY(!l.secretLocked);
    QVERIFY2(l.error.contains(QLatin1String("Altered (code 0001")), qPrintable(l.error));
    QCOMPARE(back->Pwd, FixedText<32>("before"));
}

void TestArchive::failedTableLeavesCustomerWhole()
{
    Archive archive(dataFolder());
    Tag_Cliente c = makeCustomer(DeviceKiroI, "Whole", "0001");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    fillImage(*img, 1);
    QVERIFY(archive.SaveCustomer(c, *img, QStringLiteral("first"), yes).ok());
    const qint32 serial = c.SerialCli;
    {
        RawDb raw(dataFolder());
        if (raw.pg()) {
            QVERIFY(raw.exec(QStringLiteral("CREATE FUNCTION failing() RETURNS trigger LANGUAGE plpgsql AS"
                                            " $$ BEGIN RAISE EXCEPTION 'disk trouble'; END $$")));
            QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER failing BEFORE INSERT ON Eventi FOR EACH ROW EXECUTE FUNCTION failing()")));
        } else {
            QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER failing BEFORE INSERT ON Eventi BEGIN SELECT RAISE(ABORT, 'disk trouble'); END")));
        }
    }
    archive.close();   // the trigger is seen by a fresh connection
    auto changed = std::make_unique<Tag_GlobalBuffer>();
    fillImage(*changed, 2);
    SaveResult r = archive.SaveCustomer(c, *changed, QStringLiteral("second"), yes);
    QCOMPARE(r.outcome, SaveOutcome::TableFailure);
    QVERIFY2(r.message.contains(QStringLiteral("Eventi")) && r.message.contains(QStringLiteral("disk trouble"))
                 && r.message.contains(archiveName()),
             qPrintable(r.message));

    // A new customer: nothing written, serial still 0.
    Tag_Cliente fresh = makeCustomer(DeviceKiroA, "Fresh", "0002");
    r = archive.SaveCustomer(fresh, *changed, QString(), yes);
    QCOMPARE(r.outcome, SaveOutcome::TableFailure);
    QCOMPARE(fresh.SerialCli, 0);

    RawDb raw(dataFolder());
    QCOMPARE(raw.total(QStringLiteral("Clienti")), 1);
    QCOMPARE(raw.value(QStringLiteral("SELECT Note FROM Clienti")).toString(), QStringLiteral("first"));
    auto back = std::make_unique<Tag_GlobalBuffer>();
    Tag_Cliente loaded;
    QVERIFY(archive.LoadCustomer(serial, loaded, *back).ok);
    QCOMPARE(archivedDifferences(DeviceKiroI, *img, *back), QStringList());
}

void TestArchive::damagedFileIsReportedAndKept_data()
{
    QTest::addColumn<QByteArray>("garbage");
    QTest::addColumn<QString>("said");
    QByteArray garbage(8192, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 131 + 7) & 0xFF);
    QTest::newRow("not a database") << garbage << QString();
    // A copy cut short: never taken as a new, empty archive.
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("empty (0 bytes)");
}

void TestArchive::damagedFileIsReportedAndKept()
{
    if (m_backend.pg())
        QSKIP("a file of the SQLite archive");
    QFETCH(QByteArray, garbage);
    QFETCH(QString, said);
    {
        QFile f(dbPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    Archive archive(dataFolder());
    Tag_Cliente c = makeCustomer(DeviceKiroA, "Any", "0001");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    const SaveResult r = archive.SaveCustomer(c, *img, QString(), yes);
    QCOMPARE(r.outcome, SaveOutcome::TableFailure);
    QVERIFY2(r.message.contains(QDir::toNativeSeparators(dbPath())), qPrintable(r.message));
    QVERIFY2(r.message.contains(said), qPrintable(r.message));
    std::vector<CustomerListEntry> list;
    QString error;
    QVERIFY(!archive.ListCustomers(&list, ListOrder::ByName, &error));
    QVERIFY(error.contains(Archive::FileName()));
    const LoadResult l = archive.LoadCustomer(1, c, *img);
    QVERIFY(!l.ok && !l.error.isEmpty());
    QFile f(dbPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), garbage);
}

void TestArchive::lockedFileIsReported()
{
    if (m_backend.pg())
        QSKIP("a file of the SQLite archive (PostgreSQL saves wait for each other)");
    Archive archive(dataFolder());
    Tag_Cliente c = makeCustomer(DeviceKiroA, "Locked", "0001");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    QVERIFY(archive.SaveCustomer(c, *img, QStringLiteral("before"), yes).ok());
    RawDb holder(dataFolder());
    QVERIFY(holder.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    const SaveResult r = archive.SaveCustomer(c, *img, QStringLiteral("after"), yes);
    QCOMPARE(r.outcome, SaveOutcome::TableFailure);
    QVERIFY2(r.message.contains(QStringLiteral("locked")) && r.message.contains(Archive::FileName()), qPrintable(r.message));
    QVERIFY(holder.exec(QStringLiteral("ROLLBACK")));
    QCOMPARE(holder.value(QStringLiteral("SELECT Note FROM Clienti")).toString(), QStringLiteral("before"));
    QVERIFY(archive.SaveCustomer(c, *img, QStringLiteral("after"), yes).ok());
}

void TestArchive::newerSchemaIsRefused()
{
    {
        RawDb raw(dataFolder());
        if (raw.pg())
            QVERIFY(raw.exec(QStringLiteral("CREATE TABLE KiroSchema (Version INTEGER NOT NULL)"))
                    && raw.exec(QStringLiteral("INSERT INTO KiroSchema VALUES (7)")));
        else
            QVERIFY(raw.exec(QStringLiteral("PRAGMA user_version = 7")));
    }
    Archive archive(dataFolder());
    Tag_Cliente c = makeCustomer(DeviceKiroA, "Future", "0001");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    const SaveResult r = archive.SaveCustomer(c, *img, QString(), yes);
    QCOMPARE(r.outcome, SaveOutcome::TableFailure);
    QVERIFY(r.message.contains(QStringLiteral("newer")));
    RawDb raw(dataFolder());
    QVERIFY(!raw.hasSchema());
}

void TestArchive::killedWriterLeavesCustomersWhole()
{
    // PostgreSQL recovers as every server does; one round shows it.
    const int rounds = m_backend.pg() ? 1 : 3;
    for (int round = 0; round < rounds; ++round) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--save-loop"), dataFolder(), m_keys.filePath(QStringLiteral("archive.key"))});
        QVERIFY(writer.waitForStarted());
        QVERIFY(writer.waitForReadyRead(60000));
        QVERIFY(writer.readAll().contains("running"));
        QTest::qWait(37 + round * 53);
        writer.kill();   // SIGKILL
        QVERIFY(writer.waitForFinished());

        Archive archive(dataFolder());
        QString error;
        QVERIFY2(archive.IntegrityCheck(&error), qPrintable(error));
        std::vector<CustomerListEntry> list;
        QVERIFY(archive.ListCustomers(&list, ListOrder::ByName, &error));
        QCOMPARE(list.size(), size_t(4));
        RawDb raw(dataFolder());
        for (const CustomerListEntry &e : list) {
            Tag_Cliente c;
            auto img = std::make_unique<Tag_GlobalBuffer>();
            const LoadResult l = archive.LoadCustomer(e.SerialCli, c, *img);
            QVERIFY2(l.ok, qPrintable(l.error));
            const int gen = c.Indirizzo.text().toInt();
            QVERIFY(gen >= 1);
            Tag_GlobalBuffer expected;
            fillImage(expected, gen);
            QCOMPARE(archivedDifferences(c.TipoCentrale, expected, *img), QStringList());
            QString note;
            QVERIFY(archive.LoadNote(e.SerialCli, &note, nullptr));
            QCOMPARE(note, QString::number(gen));
            QCOMPARE(raw.count(QStringLiteral("NumTel"), e.SerialCli), 95);
            QCOMPARE(raw.count(QStringLiteral("GPRS"), e.SerialCli), c.TipoCentrale == DeviceKiroG ? 1 : 0);
        }
    }
}

void TestArchive::routinesOnCurrentCustomer()
{
    if (m_backend.pg())
        Settings.ArchiveUrl = dataFolder();
    else
        Settings.DataPath = dataFolder();
    ClienteCorrente = makeCustomer(DeviceKiroI, "Current", "0000");
    ResetImage();
    fillImage(ImmagineCorrente, 9);
    const Tag_GlobalBuffer saved = ImmagineCorrente;
    QVERIFY(SaveCustomer(QStringLiteral("n"), yes).ok());
    const qint32 serial = ClienteCorrente.SerialCli;
    QVERIFY(serial > 0);
    QCOMPARE(NextFreeCustomerCode(), QStringLiteral("0001"));

    ResetCustomer();
    QCOMPARE(ClienteCorrente.SerialCli, 0);
    QCOMPARE(ClienteCorrente.CodiceCliente, FixedText<4>("0001"));
    QCOMPARE(int(ClienteCorrente.TipoCentrale), int(DeviceKiroI));
    ResetImage();
    ConteggioCondizioni = 0;
    QVERIFY(LoadCustomer(serial).ok);
    QCOMPARE(ClienteCorrente.SerialCli, serial);
    QCOMPARE(ConteggioCondizioni, CountConditions(saved));
    QCOMPARE(archivedDifferences(DeviceKiroI, saved, ImmagineCorrente), QStringList());
    QString error;
    QVERIFY(DeleteCustomer(serial, &error));
    QVERIFY(!LoadCustomer(serial).found);
}

int main(int argc, char *argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "--save-loop") == 0) {
        QCoreApplication app(argc, argv);
        return saveLoop(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TestArchive test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_archive.moc"
