// The language text store: lookup by number, the English fallback, the file
// format rules, the KIRO-G file switch and the unpacking of language packs.

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

using namespace kiro;

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text of `number` in a delivered file, read directly.
QString textInFile(const QString &path, int number)
{
    const QByteArray key = QByteArray::number(number).rightJustified(5, '0') + '=';
    for (QByteArray line : readFile(path).split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith(key))
            return QString::fromLatin1(line.mid(key.size()));
    }
    return QString();
}

} // namespace

class TestLang : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyKeyFoundByBinarySearch();
    void fallsBackToEnglish();
    void unknownNumberIsEmpty();
    void textMayContainEquals();
    void ignoredLines_data();
    void ignoredLines();
    void eightBitText();
    void missingFileLeavesEnglish();
    void damagedFileIsNamed_data();
    void damagedFileIsNamed();
    void kiroGFileAndBack();
    void kiroGFallbackKeepsItsNumbering();
    void availableLanguages();

    void unpackTwoMembers();
    void unpackRefusesBadMemberName_data();
    void unpackRefusesBadMemberName();

private:
    test::ProgramFolder *m_pf = nullptr;
    QString lang(const QString &rel) const { return Folder.Language + rel; }
};

void TestLang::init()
{
    m_pf = new test::ProgramFolder;
    m_pf->load();
}

void TestLang::cleanup()
{
    delete m_pf;
    m_pf = nullptr;
}

void TestLang::everyKeyFoundByBinarySearch()
{
    QList<int> numbers;
    for (int n = 1; n <= 300; ++n)
        numbers << n;
    std::shuffle(numbers.begin(), numbers.end(), *QRandomGenerator::global());
    QByteArray file;
    for (int n : numbers)
        file += QByteArray::number(n).rightJustified(5, '0') + "=Text " + QByteArray::number(n) + "\r\n";
    writeFile(lang(QStringLiteral("Test/Test.ln3")), file);
    QVERIFY(LoadLanguageFile(QStringLiteral("Test"), false));
    QCOMPARE(CurrentLanguage(), QStringLiteral("Test"));
    for (int n = 1; n <= 300; ++n)
        QCOMPARE(LangText(n), QStringLiteral("Text %1").arg(n));
}

void TestLang::fallsBackToEnglish()
{
    const QString english146 = textInFile(lang(QStringLiteral("English/English.ln3")), 146);
    QVERIFY(!english146.isEmpty());
    writeFile(lang(QStringLiteral("Test/Test.ln3")), "00145=Mine\r\n00147=Also mine\r\n00020=\r\n");
    QVERIFY(LoadLanguageFile(QStringLiteral("Test"), false));
    QCOMPARE(LangText(145), QStringLiteral("Mine"));
    QCOMPARE(LangText(146), english146);
    QCOMPARE(LangText(147), QStringLiteral("Also mine"));
    // An empty text counts as missing.
    QCOMPARE(LangText(20), textInFile(lang(QStringLiteral("English/English.ln3")), 20));
}

void TestLang::unknownNumberIsEmpty()
{
    writeFile(lang(QStringLiteral("Test/Test.ln3")), "00001=One\r\n");
    QVERIFY(LoadLanguageFile(QStringLiteral("Test"), false));
    QCOMPARE(LangText(99999), QString());
    QCOMPARE(LangText(0), QString());
    QCOMPARE(LangText(-4), QString());
    QCOMPARE(LangText(123456), QString());
}

void TestLang::textMayContainEquals()
{
    writeFile(lang(QStringLiteral("Test/Test.ln3")), "00010=a=b==c\r\n00011==\r\n");
    QVERIFY(LoadLanguageFile(QStringLiteral("Test"), false));
    QCOMPARE(LangText(10), QStringLiteral("a=b==c"));
    QCOMPARE(LangText(11), QStringLiteral("="));
}

void TestLang::ignoredLines_data()
{
    QTest::addColumn<QByteArray>("junk");
    QTest::newRow("no equals") << QByteArray("just words");
    QTest::newRow("key zero") << QByteArray("00000=zero");
    QTest::newRow("negative key") << QByteArray("-0002=minus");
    QTest::newRow("not a number") << QByteArray("abcde=letters");
    QTest::newRow("empty key") << QByteArray("=nothing");
    QTest::newRow("empty line") << QByteArray("");
    QTest::newRow("blank line") << QByteArray("   ");
}

void TestLang::ignoredLines()
{
    QFETCH(QByteArray, junk);
    const QByteArray file = junk + "\r\n00001=First\r\n" + junk + "\r\n" + junk + "\r\n00002=Second\r\n"
                          + junk + "\r\n00003=Third\r\n" + junk;
    writeFile(lang(QStringLiteral("Test/Test.ln3")), file);
    QVERIFY(LoadLanguageFile(QStringLiteral("Test"), false));
    QCOMPARE(LangText(1), QStringLiteral("First"));
    QCOMPARE(LangText(2), QStringLiteral("Second"));
    QCOMPARE(LangText(3), QStringLiteral("Third"));
    QCOMPARE(LangText(0), QString());
}

void TestLang::eightBitText()
{
    writeFile(lang(QStringLiteral("Test/Test.ln3")), "00001=Citt\xe0 \x80 5\r\n00002=Unix line\n00003=Last, no line break");
    QVERIFY(LoadLanguageFile(QStringLiteral("Test"), false));
    QCOMPARE(LangText(1), QString::fromUtf8("Città € 5"));
    QCOMPARE(LangText(2), QStringLiteral("Unix line"));
    QCOMPARE(LangText(3), QStringLiteral("Last, no line break"));
}

void TestLang::missingFileLeavesEnglish()
{
    QString error;
    QVERIFY(!LoadLanguageFile(QStringLiteral("Nowhere"), false, &error));
    QVERIFY2(error.contains(QStringLiteral("Nowhere.ln3")), qPrintable(error));
    QCOMPARE(LangText(94), textInFile(lang(QStringLiteral("English/English.ln3")), 94));
}

void TestLang::damagedFileIsNamed_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("kiroG");
    QTest::addColumn<QString>("file");       // below LANGUAGE
    QTest::addColumn<QByteArray>("content");   // "FOLDER": a folder of that name
    QTest::addColumn<int>("number");         // a text that must still come in English
    const QByteArray english = readFile(test::sourceDir() + QStringLiteral("/lang/English/English.ln3"));
    QByteArray utf16;
    for (const char c : english)
        utf16 += QByteArray(1, c) + '\0';
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 151 + 13) & 0xFF);
    QTest::newRow("saved as UTF-16") << "Test" << false << "Test/Test.ln3" << utf16 << 94;
    QTest::newRow("binary") << "Test" << false << "Test/Test.ln3" << binary << 94;
    QTest::newRow("no text line") << "Test" << false << "Test/Test.ln3" << QByteArray("just words\r\nmore\r\n") << 94;
    QTest::newRow("empty") << "Test" << false << "Test/Test.ln3" << QByteArray() << 94;
    QTest::newRow("a folder") << "Test" << false << "Test/Test.ln3" << QByteArray("FOLDER") << 94;
    // The English files themselves: the texts built into the program remain.
    QTest::newRow("English, damaged") << "English" << false << "English/English.ln3" << utf16 << 94;
    QTest::newRow("English fallback of Italiano") << "Italiano" << false << "English/English.ln3" << binary << 5240;
    QTest::newRow("English KIRO-G") << "English" << true << "English/English.ln6" << binary << 521;
    QTest::newRow("English for KIRO-G, other file") << "English" << true << "English/English.ln3" << binary << 94;
}

// A language file that is damaged is named, and every text it would have
// given comes in English: from the English file, or from the texts built
// into the program when that is the damaged one.
void TestLang::damagedFileIsNamed()
{
    QFETCH(QString, language);
    QFETCH(bool, kiroG);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(int, number);
    const QString path = lang(file);
    if (content == "FOLDER") {
        QVERIFY(QDir().mkpath(path));
        QFile::remove(path);
    } else {
        writeFile(path, content);
    }
    QString error;
    QVERIFY(!LoadLanguageFile(language, kiroG, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("English")), qPrintable(error));
    const QString delivered = test::sourceDir() + QStringLiteral("/lang/English/English") + (kiroG ? QStringLiteral(".ln6") : QStringLiteral(".ln3"));
    const QString expected = textInFile(delivered, number);
    QVERIFY(!expected.isEmpty());
    // Under Italiano its own text stands; English is only the fallback.
    QCOMPARE(LangText(number), language == QLatin1String("Italiano")
                                   ? textInFile(lang(QStringLiteral("Italiano/Italiano.ln3")), number)
                                   : expected);
}

void TestLang::kiroGFileAndBack()
{
    const QString ln3 = lang(QStringLiteral("English/English.ln3"));
    const QString ln6 = lang(QStringLiteral("English/English.ln6"));
    // 521 is numbered differently in the two files.
    QVERIFY(!textInFile(ln3, 521).isEmpty());
    QVERIFY(textInFile(ln3, 521) != textInFile(ln6, 521));

    QVERIFY(LoadLanguageFile(QStringLiteral("English"), true));
    QVERIFY(CurrentLanguageIsKiroG());
    QCOMPARE(LangText(521), textInFile(ln6, 521));
    QCOMPARE(LangText(507), textInFile(ln6, 507));
    QCOMPARE(LangText(115), textInFile(ln6, 115));

    QVERIFY(LoadLanguageFile(QStringLiteral("English"), false));
    QVERIFY(!CurrentLanguageIsKiroG());
    QCOMPARE(LangText(521), textInFile(ln3, 521));

    // Same for a translation.
    QVERIFY(LoadLanguageFile(QStringLiteral("Italiano"), true));
    QCOMPARE(LangText(521), textInFile(lang(QStringLiteral("Italiano/Italiano.ln6")), 521));
    QVERIFY(LoadLanguageFile(QStringLiteral("Italiano"), false));
    QCOMPARE(LangText(521), textInFile(lang(QStringLiteral("Italiano/Italiano.ln3")), 521));
}

void TestLang::kiroGFallbackKeepsItsNumbering()
{
    // A KIRO-G file lacking a KIRO-G text takes it from the English KIRO-G
    // file, not from the KIRO-A/KIRO-I file where the number means another text.
    writeFile(lang(QStringLiteral("Test/Test.ln6")), "00001=Uno\r\n");
    QVERIFY(LoadLanguageFile(QStringLiteral("Test"), true));
    QCOMPARE(LangText(1), QStringLiteral("Uno"));
    QCOMPARE(LangText(521), textInFile(lang(QStringLiteral("English/English.ln6")), 521));
    // A number only the KIRO-A/KIRO-I file has still comes from it.
    writeFile(lang(QStringLiteral("English/English.ln3")),
              readFile(lang(QStringLiteral("English/English.ln3"))) + "09876=Only in ln3\r\n");
    QVERIFY(LoadLanguageFile(QStringLiteral("Test"), true));
    QCOMPARE(LangText(9876), QStringLiteral("Only in ln3"));
}

void TestLang::availableLanguages()
{
    const QStringList names = AvailableLanguages();
    QVERIFY(names.contains(QStringLiteral("English")));
    QVERIFY(names.contains(QStringLiteral("Italiano")));
}

void TestLang::unpackTwoMembers()
{
    const QString pack = lang(QStringLiteral("Deutsch.CMP"));
    writeFile(pack, "header line, dropped\r\n"
                    "BOF -> Deutsch.ln3\r\n00001=Datei\r\n00002=Neu\r\n"
                    "BOF ->Deutsch.500\r\nA\r\nB\r\n");
    QString error;
    QVERIFY2(UnpackLanguagePacks(&error), qPrintable(error));
    QVERIFY(!QFileInfo::exists(pack));
    QDir folder(lang(QStringLiteral("Deutsch")));
    QCOMPARE(folder.entryList(QDir::Files, QDir::Name), (QStringList{"Deutsch.500", "Deutsch.ln3"}));
    QCOMPARE(readFile(folder.filePath(QStringLiteral("Deutsch.ln3"))), QByteArray("00001=Datei\r\n00002=Neu\r\n"));
    QCOMPARE(readFile(folder.filePath(QStringLiteral("Deutsch.500"))), QByteArray("A\r\nB\r\n"));

    QVERIFY(LoadLanguageFile(QStringLiteral("Deutsch"), false));
    QCOMPARE(LangText(2), QStringLiteral("Neu"));
}

void TestLang::unpackRefusesBadMemberName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("parent folder") << QByteArray("../x");
    QTest::newRow("sub folder") << QByteArray("a/b");
    QTest::newRow("backslash") << QByteArray("a\\b");
    QTest::newRow("drive") << QByteArray("C:x");
    QTest::newRow("control character") << QByteArray("x\x01y");
    QTest::newRow("dot dot") << QByteArray("..");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("absolute") << QByteArray("/tmp/kiro-evil");
}

void TestLang::unpackRefusesBadMemberName()
{
    QFETCH(QByteArray, name);
    const QString pack = lang(QStringLiteral("Evil.CMP"));
    const QByteArray content = "BOF ->Evil.ln3\r\n00001=fine\r\nBOF ->" + name + "\r\nbad\r\n";
    writeFile(pack, content);
    QString error;
    QVERIFY(!UnpackLanguagePacks(&error));
    QVERIFY2(error.contains(QStringLiteral("Evil.CMP")), qPrintable(error));
    for (QChar c : error)
        QVERIFY2(c.unicode() >= 0x20, "the message shows no control character");
    QCOMPARE(readFile(pack), content);                          // the pack stays
    QVERIFY(!QFileInfo::exists(lang(QStringLiteral("Evil"))));  // nothing written
    QVERIFY(!QFileInfo::exists(Folder.Language + QStringLiteral("x")));
    QVERIFY(!QFileInfo::exists(Folder.Program + QStringLiteral("/x")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/kiro-evil")));
}

QTEST_GUILESS_MAIN(TestLang)
#include "tst_lang.moc"
