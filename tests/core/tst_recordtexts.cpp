// What Load reports about records it could not read comes in the
// installer's language, one line each, and in English when no language
// file is there.
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/base/cp1252.h"
#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/transfer/kiroa_records.h"
#include "core/transfer/kirog_records.h"
#include "core/transfer/kiroi_records.h"
#include "core/transfer/transfer_records.h"
#include "core/transfer/recordtexts.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include "testpaths.h"

using namespace kiro;

namespace {

// number -> text of one language file.
QMap<int, QString> readTexts(const QString &path)
{
    QMap<int, QString> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (QByteArray line : f.readAll().split('\n')) {
        line = line.trimmed();
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            out.insert(line.left(eq).toInt(), DecodeCp1252(QByteArrayView(line).sliced(eq + 1)));
    }
    return out;
}

QString problemOfBrokenAvRecord()
{
    auto image = std::make_unique<Tag_GlobalBuffer>();
    ResetImage(*image, DeviceKiroA, NowDateTime());
    QString problem;
    if (ParseRecordKiroA(KiroARecordAV, "AV1=1HHHHHHHH", *image, KiroAFamily::F11, &problem))
        return QStringLiteral("(accepted)");
    return problem;
}

// A file of an unknown device type: the reader names the field and why.
QString problemOfConfigurationFile()
{
    Tag_Cliente customer;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    ResetImage(*image, DeviceKiroA, NowDateTime());
    customer.TipoCentrale = 7;
    const QByteArray json = WriteConfigurationJson(customer, *image);
    QString error;
    if (ReadConfigurationJson(json, customer, *image, &error))
        return QStringLiteral("(accepted)");
    return error;
}

} // namespace

class TestRecordTexts : public QObject
{
    Q_OBJECT
private slots:
    void sameTextsInEveryFile_data();
    void sameTextsInEveryFile();
    void reportsInTheLanguageChosen_data();
    void reportsInTheLanguageChosen();
};

void TestRecordTexts::sameTextsInEveryFile_data()
{
    QTest::addColumn<QString>("file");
    for (const char *f : {"Italiano/Italiano.ln3", "Italiano/Italiano.ln6", "English/English.ln6"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void TestRecordTexts::sameTextsInEveryFile()
{
    // Every text of these numbers exists in each file, on one line, with the
    // English text's place holders.
    QFETCH(QString, file);
    const QString lang = test::sourceDir() + QStringLiteral("/lang/");
    const QMap<int, QString> english = readTexts(lang + QStringLiteral("English/English.ln3"));
    const QMap<int, QString> other = readTexts(lang + file);
    static const QRegularExpression holder(QStringLiteral("%\\d"));
    QList<int> numbers;
    for (const auto &[first, last] : {std::pair{4700, 4779}, std::pair{4850, 4879}})
        for (int n = first; n <= last; ++n)
            numbers << n;
    for (int n : numbers) {
        if (!english.contains(n))
            continue;
        QVERIFY2(other.contains(n), qPrintable(QString::number(n)));
        QStringList a, b;
        for (auto m = holder.globalMatch(english[n]); m.hasNext();)
            a << m.next().captured();
        for (auto m = holder.globalMatch(other[n]); m.hasNext();)
            b << m.next().captured();
        a.sort();
        b.sort();
        QVERIFY2(a == b, qPrintable(QStringLiteral("%1: %2 / %3").arg(n).arg(english[n], other[n])));
    }
}

void TestRecordTexts::reportsInTheLanguageChosen_data()
{
    QTest::addColumn<QString>("language");   // empty: no language folder at all
    QTest::addColumn<bool>("kiroG");
    QTest::addColumn<QString>("avProblem");
    QTest::addColumn<QString>("slotName");
    QTest::addColumn<QString>("recordName");   // a fixed record of KIRO-G, or of KIRO-I
    QTest::addColumn<QString>("sendCheck");    // a text that cannot be sent
    QTest::addColumn<QString>("fileProblem");  // a configuration file that cannot be read
    QTest::newRow("English") << QStringLiteral("English") << false
                             << QStringLiteral("AV record (message 2): item AV2 is missing")
                             << QStringLiteral("restore text of input 1 (PX8)")
                             << QStringLiteral("O record (slot 1)") << QStringLiteral("contains a double quote (0x22)")
                             << QStringLiteral("customer.TipoCentrale: 7 is not a device type (21, 22 or 19)");
    QTest::newRow("Italiano, KIRO-A") << QStringLiteral("Italiano") << false
                                      << QStringLiteral("record AV (messaggio 2): manca la voce AV2")
                                      << QStringLiteral("testo di ripristino dell'ingresso 1 (PX8)")
                                      << QStringLiteral("record O (posizione 1)") << QStringLiteral("contiene un doppio apice (0x22)")
                                      << QStringLiteral("customer.TipoCentrale: 7 non è un tipo di dispositivo (21, 22 o 19)");
    QTest::newRow("Italiano, KIRO-G") << QStringLiteral("Italiano") << true
                                      << QStringLiteral("record AV (messaggio 2): manca la voce AV2")
                                      << QStringLiteral("testo di ripristino dell'ingresso 1 (PX8)")
                                      << QStringLiteral("record O (PX1)") << QStringLiteral("contiene un doppio apice (0x22)")
                                      << QStringLiteral("customer.TipoCentrale: 7 non è un tipo di dispositivo (21, 22 o 19)");
    QTest::newRow("no language files") << QString() << false
                                       << QStringLiteral("AV record (message 2): item AV2 is missing")
                                       << QStringLiteral("restore text of input 1 (PX8)")
                                       << QStringLiteral("O record (slot 1)") << QStringLiteral("contains a double quote (0x22)")
                                       << QStringLiteral("customer.TipoCentrale: 7 is not a device type (21, 22 or 19)");
}

void TestRecordTexts::reportsInTheLanguageChosen()
{
    QFETCH(QString, language);
    QFETCH(bool, kiroG);
    QFETCH(QString, avProblem);
    QFETCH(QString, slotName);
    QFETCH(QString, recordName);
    QFETCH(QString, sendCheck);
    QFETCH(QString, fileProblem);
    Folder.Language = language.isEmpty() ? QStringLiteral("/nonexistent/") : test::sourceDir() + QStringLiteral("/lang/");
    LoadLanguageFile(language.isEmpty() ? QStringLiteral("English") : language, kiroG);
    QCOMPARE(problemOfBrokenAvRecord(), avProblem);
    QCOMPARE(KiroGSlotName(7), slotName);
    QCOMPARE(kiroG ? KiroGSlotName(KiroGSlotOutputs) : KiroISlotName(KiroISlotOutputs), recordName);
    const auto problem = CheckTextField(QStringLiteral("Numeri[0].Numero"), "12\"3");
    QVERIFY(problem);
    QCOMPARE(problem->reason, sendCheck);
    QCOMPARE(problemOfConfigurationFile(), fileProblem);
    QVERIFY(!RecordText(4863, "x").contains(QLatin1Char('\n')));
}

QTEST_MAIN(TestRecordTexts)
#include "tst_recordtexts.moc"
