// Every text number the code asks for is in the English files.
//
// The scan finds LangText(<number>) calls in every .cpp and .h below src/.
// Numbers that reach LangText indirectly (base + offset, tables, helpers)
// are declared next to the code with a comment of the form
//     // texts: 146 53 54 440-453
// (numbers and inclusive ranges separated by blanks). Each number must be in
// lang/English/English.ln3 or lang/English/English.ln6.
// The delivered files must use five-digit keys, each key once.

#include "testpaths.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

struct Use {
    int number;
    QString where;
};

QSet<int> keysOf(const QString &path, QStringList *badLines)
{
    QSet<int> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    static const QRegularExpression keyLine(QStringLiteral("^(\\d{5})="));
    int lineNo = 0;
    for (QByteArray line : f.readAll().split('\n')) {
        ++lineNo;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const auto m = keyLine.match(QString::fromLatin1(line));
        if (!m.hasMatch() || m.captured(1).toInt() == 0) {
            badLines->append(QStringLiteral("%1:%2: %3").arg(path).arg(lineNo).arg(QString::fromLatin1(line)));
            continue;
        }
        const int key = m.captured(1).toInt();
        if (keys.contains(key))
            badLines->append(QStringLiteral("%1:%2: key %3 given twice").arg(path).arg(lineNo).arg(key));
        keys.insert(key);
    }
    return keys;
}

QList<Use> usesInSources()
{
    static const QRegularExpression call(QStringLiteral("\\bLangText\\s*\\(\\s*(\\d+)\\s*\\)"));
    static const QRegularExpression marker(QStringLiteral("//\\s*texts:\\s*([0-9 \\t-]+)"));
    static const QRegularExpression range(QStringLiteral("(\\d+)(?:-(\\d+))?"));
    QList<Use> uses;
    const QString src = kiro::test::sourceDir() + QStringLiteral("/src");
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString rel = path.mid(src.size() + 1);
        int lineNo = 0;
        for (const QByteArray &raw : f.readAll().split('\n')) {
            ++lineNo;
            const QString line = QString::fromUtf8(raw);
            const QString where = QStringLiteral("%1:%2").arg(rel).arg(lineNo);
            for (auto m = call.globalMatch(line); m.hasNext();)
                uses.append({m.next().captured(1).toInt(), where});
            const auto mk = marker.match(line);
            if (!mk.hasMatch())
                continue;
            for (auto r = range.globalMatch(mk.captured(1)); r.hasNext();) {
                const auto one = r.next();
                const int from = one.captured(1).toInt();
                const int to = one.captured(2).isEmpty() ? from : one.captured(2).toInt();
                for (int n = from; n <= to && n - from < 1000; ++n)
                    uses.append({n, where});
            }
        }
    }
    return uses;
}

} // namespace

class TestLangCoverage : public QObject
{
    Q_OBJECT

private slots:
    void filesUseFiveDigitKeysOnce();
    void everyUsedNumberHasEnglishText();
};

void TestLangCoverage::filesUseFiveDigitKeysOnce()
{
    QStringList bad;
    const QString lang = kiro::test::sourceDir() + QStringLiteral("/lang/");
    for (const char *file : {"English/English.ln3", "English/English.ln6", "Italiano/Italiano.ln3", "Italiano/Italiano.ln6"})
        QVERIFY2(!keysOf(lang + QLatin1String(file), &bad).isEmpty(), file);
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QLatin1Char('\n'))));
}

void TestLangCoverage::everyUsedNumberHasEnglishText()
{
    QStringList bad;
    const QString lang = kiro::test::sourceDir() + QStringLiteral("/lang/");
    const QSet<int> known = keysOf(lang + QStringLiteral("English/English.ln3"), &bad)
                          | keysOf(lang + QStringLiteral("English/English.ln6"), &bad);
    QStringList missing;
    for (const Use &use : usesInSources()) {
        if (!known.contains(use.number))
            missing << QStringLiteral("%1: text %2").arg(use.where).arg(use.number);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("numbers without an English text:\n") + missing.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestLangCoverage)
#include "tst_langcoverage.moc"
