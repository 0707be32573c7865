// Every text the installer reads comes from the language files, in every
// language delivered.
//
// The scan finds LangText(<number>), LangLine(<number>, "..."),
// LangCount(<number>, ...), RecordText(<number>, "...") and the file-reading
// layer's BaseText/BaseCount calls in every .cpp and .h below src/.
// Numbers that reach LangText indirectly (base + offset, tables, helpers)
// are declared next to the code with a comment of the form
//     // texts: 146 53 54 440-453
// (numbers and inclusive ranges separated by blanks). Each number must be in
// lang/English/English.ln3 or lang/English/English.ln6, and in the file of
// the same kind of every other language folder, with the same placeholders.
// The delivered files use five-digit keys, each key once; a line starting
// with ";" is a comment (the glossary).
//
// The sources themselves hold no prose for the installer outside those
// calls: a literal of words in QStringLiteral, QLatin1String, tr or
// QString::fromUtf8/fromLatin1, or a bare one handed to a widget's text or
// to a message box, is a text that no language file carries. The few
// literals that are not language (protocol and system texts, examples of
// command lines, SQL, style sheets) are listed in allowedLiteral below.

#include "testpaths.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

struct Use {
    int number;
    QString where;
    QString english;   // the English original beside the number, when the call names one
};

using Texts = QMap<int, QString>;

QString langDir()
{
    return kiro::test::sourceDir() + QStringLiteral("/lang/");
}

Texts textsOf(const QString &path, QStringList *badLines)
{
    Texts texts;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        badLines->append(QStringLiteral("%1: cannot be read").arg(path));
        return texts;
    }
    static const QRegularExpression keyLine(QStringLiteral("^(\\d{5})=(.*)$"));
    int lineNo = 0;
    for (QByteArray line : f.readAll().split('\n')) {
        ++lineNo;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(';'))
            continue;
        const auto m = keyLine.match(QString::fromLatin1(line));
        if (!m.hasMatch() || m.captured(1).toInt() == 0) {
            badLines->append(QStringLiteral("%1:%2: %3").arg(path).arg(lineNo).arg(QString::fromLatin1(line)));
            continue;
        }
        const int key = m.captured(1).toInt();
        if (texts.contains(key))
            badLines->append(QStringLiteral("%1:%2: key %3 given twice").arg(path).arg(lineNo).arg(key));
        texts.insert(key, m.captured(2));
    }
    return texts;
}

Texts textsOf(const QString &language, const char *kind)
{
    QStringList ignored;
    return textsOf(langDir() + language + QLatin1Char('/') + language + QLatin1Char('.') + QLatin1String(kind), &ignored);
}

// The text of a C++ string literal body (escapes \" \\ \n \t resolved).
QString unescaped(const QString &body)
{
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] == QLatin1Char('\\') && i + 1 < body.size()) {
            const QChar c = body[++i];
            out += c == QLatin1Char('n') ? QChar(u'\n') : c == QLatin1Char('t') ? QChar(u'\t') : c;
        } else {
            out += body[i];
        }
    }
    return out;
}

// The source with comments blanked (string literals kept, line breaks kept).
QString withoutComments(const QString &source)
{
    static const QRegularExpression token(QString::fromUtf8(R"re("(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'|//[^\n]*|/\*.*?\*/)re"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QString out = source;
    for (auto it = token.globalMatch(source); it.hasNext();) {
        const auto m = it.next();
        if (!m.captured().startsWith(QLatin1Char('/')))
            continue;
        for (qsizetype i = m.capturedStart(); i < m.capturedEnd(); ++i) {
            if (out[i] != QLatin1Char('\n'))
                out[i] = QLatin1Char(' ');
        }
    }
    return out;
}

struct Source {
    QString rel;    // below src/
    QString text;   // comments blanked
};

QList<Source> sources()
{
    QList<Source> out;
    const QString src = kiro::test::sourceDir() + QStringLiteral("/src");
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            out.append({path.mid(src.size() + 1), withoutComments(QString::fromUtf8(f.readAll()))});
    }
    return out;
}

int lineAt(const QString &text, qsizetype pos)
{
    return int(text.left(pos).count(QLatin1Char('\n'))) + 1;
}

const QString literals = QString::fromUtf8(R"re(((?:"(?:[^"\\\n]|\\.)*"\s*)+))re");

QString joinedLiterals(const QString &group)
{
    static const QRegularExpression one(QString::fromUtf8(R"re("((?:[^"\\\n]|\\.)*)")re"));
    QString text;
    for (auto it = one.globalMatch(group); it.hasNext();)
        text += it.next().captured(1);
    return unescaped(text);
}

QList<Use> usesInSources()
{
    static const QRegularExpression call(QString::fromUtf8(R"re(\b(?:LangText|LangLine|LangCount|RecordText|BaseText|BaseCount)\s*\(\s*(\d+)\s*,?\s*)re"));
    static const QRegularExpression english(literals);
    static const QRegularExpression marker(QStringLiteral("//\\s*texts:\\s*([0-9 \\t-]+)"));
    static const QRegularExpression range(QStringLiteral("(\\d+)(?:-(\\d+))?"));
    QList<Use> uses;
    for (const Source &s : sources()) {
        QFile raw(kiro::test::sourceDir() + QStringLiteral("/src/") + s.rel);
        for (auto m = call.globalMatch(s.text); m.hasNext();) {
            const auto one = m.next();
            const QString where = QStringLiteral("%1:%2").arg(s.rel).arg(lineAt(s.text, one.capturedStart()));
            const auto e = english.match(s.text, one.capturedEnd(), QRegularExpression::NormalMatch,
                                          QRegularExpression::AnchorAtOffsetMatchOption);
            uses.append({one.captured(1).toInt(), where, e.hasMatch() ? joinedLiterals(e.captured(1)) : QString()});
        }
        // The markers live in comments: read them from the text as written.
        if (!raw.open(QIODevice::ReadOnly))
            continue;
        int lineNo = 0;
        for (const QByteArray &line : raw.readAll().split('\n')) {
            ++lineNo;
            const auto mk = marker.match(QString::fromUtf8(line));
            if (!mk.hasMatch())
                continue;
            for (auto r = range.globalMatch(mk.captured(1)); r.hasNext();) {
                const auto one = r.next();
                const int from = one.captured(1).toInt();
                const int to = one.captured(2).isEmpty() ? from : one.captured(2).toInt();
                for (int n = from; n <= to && n - from < 1000; ++n)
                    uses.append({n, QStringLiteral("%1:%2").arg(s.rel).arg(lineNo), QString()});
            }
        }
    }
    return uses;
}

// The placeholders of a text (%1..%99), sorted, each once.
QList<int> placeholders(const QString &text)
{
    static const QRegularExpression ph(QStringLiteral("%(\\d{1,2})"));
    QSet<int> seen;
    for (auto it = ph.globalMatch(text); it.hasNext();)
        seen.insert(it.next().captured(1).toInt());
    QList<int> out(seen.begin(), seen.end());
    std::sort(out.begin(), out.end());
    return out;
}

QStringList otherLanguages()
{
    QStringList out = QDir(langDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    out.removeAll(QStringLiteral("English"));
    return out;
}

// Literals in the sources that are not language: the modem's and the serial
// port's own texts, branding defaults, data shown as it stands, command-line
// examples, SQL, regular expressions, HTML and style sheets, the shell
// completion script.
bool allowedLiteral(const QString &file, const QString &text)
{
    static const QRegularExpression notLanguage(QStringLiteral(
        R"re(^(kiro-cli |SET |PRAGMA |FETCH |#|\^|\s*esac)|<[A-Za-z/!]|[{}]|^[a-z-]+: [a-z0-9])re"));
    if (notLanguage.match(text).hasMatch())
        return true;
    static const QMap<QString, QStringList> byFile{
        // The serial port's error texts, kept as the port reports them.
        {QStringLiteral("core/link/comm.cpp"),
         {QStringLiteral("Receive "), QStringLiteral("TX Queue"), QStringLiteral("LPTx"), QStringLiteral("Requested mode"),
          QStringLiteral("General error"), QStringLiteral("Device identifier")}},
        // The branding defaults that PERSONAL.INI replaces.
        {QStringLiteral("core/app/settings.cpp"),
         {QStringLiteral("GSM-TX modem"), QStringLiteral("Velmora Security srl"), QStringLiteral("KIRO configuration software")}},
        // A field's values, shown as they stand.
        {QStringLiteral("core/pages/check.cpp"), {QStringLiteral("Serv true, MaskTel")}},
    };
    for (const QString &start : byFile.value(file)) {
        if (text.startsWith(start))
            return true;
    }
    return false;
}

} // namespace

class TestLangCoverage : public QObject
{
    Q_OBJECT

private slots:
    void filesUseFiveDigitKeysOnce();
    void everyUsedNumberHasEnglishText();
    void everyLanguageHasEveryUsedText_data();
    void everyLanguageHasEveryUsedText();
    void placeholdersAgree_data();
    void placeholdersAgree();
    void noProseOutsideTheLanguageFiles();
};

void TestLangCoverage::filesUseFiveDigitKeysOnce()
{
    QStringList bad;
    QStringList files;
    for (const QString &language : QDir(langDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const char *kind : {"ln3", "ln6"})
            files << language + QLatin1Char('/') + language + QLatin1Char('.') + QLatin1String(kind);
    }
    QVERIFY(files.contains(QStringLiteral("Italiano/Italiano.ln3")));
    for (const QString &file : files)
        QVERIFY2(!textsOf(langDir() + file, &bad).isEmpty(), qPrintable(file));
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QLatin1Char('\n'))));
}

void TestLangCoverage::everyUsedNumberHasEnglishText()
{
    const Texts ln3 = textsOf(QStringLiteral("English"), "ln3");
    const Texts ln6 = textsOf(QStringLiteral("English"), "ln6");
    QStringList missing;
    for (const Use &use : usesInSources()) {
        if (!ln3.contains(use.number) && !ln6.contains(use.number))
            missing << QStringLiteral("%1: text %2").arg(use.where).arg(use.number);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("numbers without an English text:\n") + missing.join(QLatin1Char('\n'))));
}

// A number the English .ln3 carries is in the language's .ln3, one the
// English .ln6 carries in its .ln6: the installer never meets an English
// text among the language's own.
void TestLangCoverage::everyLanguageHasEveryUsedText_data()
{
    QTest::addColumn<QString>("language");
    for (const QString &language : otherLanguages())
        QTest::newRow(qPrintable(language)) << language;
}

void TestLangCoverage::everyLanguageHasEveryUsedText()
{
    QFETCH(QString, language);
    QStringList missing;
    for (const char *kind : {"ln3", "ln6"}) {
        const Texts english = textsOf(QStringLiteral("English"), kind);
        const Texts own = textsOf(language, kind);
        QSet<int> reported;
        for (const Use &use : usesInSources()) {
            if (english.contains(use.number) && !own.contains(use.number) && !reported.contains(use.number)) {
                reported.insert(use.number);
                missing << QStringLiteral("%1: text %2 not in %3.%4").arg(use.where).arg(use.number).arg(language, QLatin1String(kind));
            }
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
}

// The English original beside a number, the English file and every language
// give the same placeholders: an argument never goes missing, nor is one
// left unused, whichever language the texts come from.
void TestLangCoverage::placeholdersAgree_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("English");
    for (const QString &language : otherLanguages())
        QTest::newRow(qPrintable(language)) << language;
}

void TestLangCoverage::placeholdersAgree()
{
    QFETCH(QString, language);
    QStringList bad;
    const Texts english3 = textsOf(QStringLiteral("English"), "ln3");
    const Texts english6 = textsOf(QStringLiteral("English"), "ln6");
    const Texts own3 = textsOf(language, "ln3");
    const Texts own6 = textsOf(language, "ln6");
    for (const Use &use : usesInSources()) {
        const bool inLn3 = english3.contains(use.number);
        const QString englishText = inLn3 ? english3.value(use.number) : english6.value(use.number);
        if (!use.english.isEmpty() && placeholders(use.english) != placeholders(englishText))
            bad << QStringLiteral("%1: text %2 in the code \"%3\", in English \"%4\"").arg(use.where).arg(use.number).arg(use.english, englishText);
        for (const auto &[own, english] : {std::pair{&own3, &english3}, std::pair{&own6, &english6}}) {
            if (own->contains(use.number) && english->contains(use.number)
                && placeholders(own->value(use.number)) != placeholders(english->value(use.number)))
                bad << QStringLiteral("%1: text %2 \"%3\" has other placeholders than in English \"%4\"")
                           .arg(use.where).arg(use.number).arg(own->value(use.number), english->value(use.number));
        }
    }
    bad.removeDuplicates();
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QLatin1Char('\n'))));
}

void TestLangCoverage::noProseOutsideTheLanguageFiles()
{
    // Words: two of them, the second lower-case ("the port", "Send failed").
    static const QRegularExpression prose(QStringLiteral("[A-Za-z]{2,}[,;:.]? +[a-z]{3,}"));
    static const QRegularExpression wrapped(QString::fromUtf8(R"re(\b(?:QStringLiteral|QLatin1String|QLatin1StringView|tr|QString::fromUtf8|QString::fromLatin1)\s*\(\s*)re") + literals);
    static const QRegularExpression bare(QStringLiteral(
        R"re(\b(?:setText|setWindowTitle|setToolTip|setStatusTip|setWhatsThis|setPlaceholderText|setTitle|setLabelText|addItem|addAction|addMenu|showMessage|information|warning|critical|question)\s*\((?:[^;"()]|\([^;"()]*\))*?)re")
        + literals);
    QStringList found;
    int scanned = 0;
    for (const Source &s : sources()) {
        if (!s.rel.startsWith(QLatin1String("gui/")) && !s.rel.startsWith(QLatin1String("core/")) && !s.rel.startsWith(QLatin1String("cli/")))
            continue;
        ++scanned;
        for (const QRegularExpression *re : {&wrapped, &bare}) {
            for (auto it = re->globalMatch(s.text); it.hasNext();) {
                const auto m = it.next();
                const QString text = joinedLiterals(m.captured(1));
                if (prose.match(text).hasMatch() && !allowedLiteral(s.rel, text))
                    found << QStringLiteral("%1:%2: \"%3\"").arg(s.rel).arg(lineAt(s.text, m.capturedStart(1))).arg(text.left(100));
            }
        }
    }
    QVERIFY2(scanned > 0, "no source found below src/");
    found.removeDuplicates();
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("texts for the installer that no language file carries (give them a "
                                                        "number, LangLine(N, \"...\")):\n") + found.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestLangCoverage)
#include "tst_langcoverage.moc"
