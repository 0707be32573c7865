#include "core/app/lang.h"
#include "core/app/languagelocale.h"

#include "core/app/settings.h"
#include "core/base/boundedread.h"
#include "core/base/cp1252.h"
#include "core/base/texts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QReadWriteLock>
#include <QSaveFile>

#include <algorithm>
#include <vector>

namespace kiro {

namespace {

// One loaded file: (number, text) sorted by number, looked up by binary search.
struct TextTable {
    std::vector<std::pair<int, QString>> entries;

    void clear() { entries.clear(); }
    const QString *find(int number) const
    {
        auto it = std::lower_bound(entries.begin(), entries.end(), number,
                                   [](const auto &e, int n) { return e.first < n; });
        if (it != entries.end() && it->first == number)
            return &it->second;
        return nullptr;
    }
};

TextTable g_current;
TextTable g_english;
QString g_language;
bool g_kiroG = false;
QReadWriteLock g_lock;   // guards the four above
// Set while the built-in English texts are being read: a message made
// meanwhile (a read error) takes its English original from the caller.
thread_local bool t_readingBuiltIn = false;

QList<QByteArray> readLines(const QString &path, QString *error)
{
    QByteArray all;
    if (!ReadFileLimited(path, MaxLanguageFileSize, LangLine(6554, "language file"), &all, error))
        return {};
    QList<QByteArray> lines = all.split('\n');
    // A final line break ends the last line; it does not start another one.
    if (all.endsWith('\n'))
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// A line counts when it has "=" and the part before the first "=" is a
// non-zero number; the text is everything after the first "=". The first
// line of a number wins.
//
// A file that cannot be read, that holds NUL bytes (not an 8-bit text file:
// saved as UTF-16, or overwritten with something else) or that gives not one
// text is damaged: false with *error naming it and the fault; the texts it
// did give are kept.
bool parseFile(const QString &path, TextTable &table, QString *error)
{
    table.clear();
    QString err;
    const QList<QByteArray> lines = readLines(path, &err);
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return false;
    }
    bool nul = false;
    for (const QByteArray &line : lines) {
        nul = nul || line.contains('\0');
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        bool ok = false;
        const int number = line.left(eq).trimmed().toInt(&ok);
        if (!ok || number <= 0)
            continue;
        table.entries.emplace_back(number, DecodeCp1252(QByteArrayView(line).sliced(eq + 1)));
    }
    std::stable_sort(table.entries.begin(), table.entries.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    table.entries.erase(std::unique(table.entries.begin(), table.entries.end(),
                                    [](const auto &a, const auto &b) { return a.first == b.first; }),
                        table.entries.end());
    const QString why = nul ? LangLine(6555, "it holds NUL bytes, so it is not a text file of lines \"00001=Text\"")
                      : table.entries.empty() ? LangLine(6556, "not one of its lines is a text (\"00001=Text\")")
                                              : QString();
    if (why.isEmpty())
        return true;
    if (error)
        *error = LangLine(6553, "%1: damaged: %2").arg(QDir::toNativeSeparators(path), why);
    return false;
}

// The English texts built into the program (the delivered English files of
// this version), read once: the last fallback of every text.
const TextTable &builtInEnglish(bool kiroG)
{
    static const auto read = [](const char *name) {
        TextTable t;
        t_readingBuiltIn = true;
        parseFile(QString::fromLatin1(name), t, nullptr);
        t_readingBuiltIn = false;
        return t;
    };
    static const TextTable ln3 = read(":/kiro/English/English.ln3");
    static const TextTable ln6 = read(":/kiro/English/English.ln6");
    return kiroG ? ln6 : ln3;
}

// Adds the entries of from that into lacks, keeping into's own.
void fillFrom(TextTable &into, const TextTable &from)
{
    const size_t own = into.entries.size();
    for (const auto &e : from.entries) {
        if (!std::binary_search(into.entries.begin(), into.entries.begin() + std::ptrdiff_t(own), e,
                                [](const auto &a, const auto &b) { return a.first < b.first; }))
            into.entries.push_back(e);
    }
    std::stable_sort(into.entries.begin(), into.entries.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
}

QString languageFile(const QString &language, bool kiroG)
{
    return Folder.Language + language + QDir::separator() + language
         + (kiroG ? QStringLiteral(".ln6") : QStringLiteral(".ln3"));
}

// Only a bare file name may name a pack member: no folder part, no "..",
// no drive letter, no control character.
bool isBareMemberName(const QString &name)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return false;
    }
    return !name.contains(QStringLiteral(".."));
}

} // namespace

bool LoadLanguageFile(const QString &language, bool kiroG, QString *error)
{
    // Built aside and swapped in whole: a transfer's worker thread may be
    // reading texts meanwhile.
    TextTable current;
    TextTable englishAll;
    QString err;
    bool ok = parseFile(languageFile(language, kiroG), current, &err);
    QStringList problems;
    if (!ok)
        problems << err;
    // The English files of the same kind, read once per load; a damaged one
    // is named too. For KIRO-G the .ln6 numbers come first and .ln3 fills the
    // rest. What they lack (or a damaged one) the built-in texts give.
    const auto english = [&](bool ln6, TextTable &into) {
        const QString path = languageFile(QStringLiteral("English"), ln6);
        QString why;
        if (!parseFile(path, into, &why) && QFileInfo::exists(path) && path != languageFile(language, kiroG)) {
            problems << why;
            ok = false;
        }
        fillFrom(into, builtInEnglish(ln6));
    };
    english(false, englishAll);
    if (kiroG) {
        TextTable englishG;
        english(true, englishG);
        fillFrom(englishG, englishAll);
        englishAll = std::move(englishG);
    }
    {
        const QWriteLocker lock(&g_lock);
        g_current = std::move(current);
        g_english = std::move(englishAll);
        g_language = language;
        g_kiroG = kiroG;
    }
    // Dates and numbers shown beside the texts follow the same language.
    bool known = false;
    const QLocale locale = LocaleOfLanguage(language, &known);
    if (QLocale() != (known ? locale : QLocale::system()))
        QLocale::setDefault(known ? locale : QLocale::system());
    if (!ok && error) {
        *error = problems.join(QLatin1Char('\n')) + QLatin1Char('\n') + LangLine(6526, "Texts missing there are shown in English.");
    }
    return ok;
}

QString LangText(int number)
{
    if (t_readingBuiltIn)
        return QString();
    const QReadLocker lock(&g_lock);
    if (const QString *t = g_current.find(number); t && !t->isEmpty())
        return *t;
    if (const QString *t = g_english.find(number))
        return *t;
    // No language file loaded yet (a unit test, a tool that reads no
    // settings): the built-in English texts, so every caller gets the same
    // placeholders as with a language folder.
    if (g_english.entries.empty()) {
        if (const QString *t = builtInEnglish(g_kiroG).find(number))
            return *t;
        if (const QString *t = builtInEnglish(false).find(number))
            return *t;
    }
    return QString();
}

QString LangLine(int number, const char *english)
{
    QString text = LangText(number);
    if (text.isEmpty())
        text = QString::fromUtf8(english);
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString LangCount(int number, qint64 count, const char *english)
{
    const QString forms = LangLine(number, english);
    const qsizetype bar = forms.indexOf(QLatin1Char('|'));
    const QString form = bar < 0 ? forms : count == 1 ? forms.left(bar) : forms.mid(bar + 1);
    bool known = false;
    QLocale locale = LocaleOfLanguage(CurrentLanguage(), &known);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return form.arg(known ? locale.toString(count) : QString::number(count));
}

// The file-reading layer below says its texts through the store too.
[[maybe_unused]] const bool g_baseTextsHandedIn = (SetBaseTextLookups({&LangLine, &LangCount}), true);

QString CurrentLanguage()
{
    const QReadLocker lock(&g_lock);
    return g_language;
}

QLocale LocaleOfLanguage(const QString &language, bool *known)
{
    for (int l = QLocale::C + 1; l <= QLocale::LastLanguage; ++l) {
        const auto candidate = QLocale::Language(l);
        const QLocale locale(candidate);
        if (locale.language() != candidate)
            continue;
        if (QLocale::languageToString(candidate).compare(language, Qt::CaseInsensitive) == 0
            || locale.nativeLanguageName().compare(language, Qt::CaseInsensitive) == 0) {
            *known = true;
            return locale;
        }
    }
    *known = false;
    return QLocale::c();
}
bool CurrentLanguageIsKiroG()
{
    const QReadLocker lock(&g_lock);
    return g_kiroG;
}

QStringList AvailableLanguages()
{
    QDir dir(Folder.Language);
    QStringList out = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    return out;
}

bool UnpackLanguagePacks(QString *error)
{
    QDir dir(Folder.Language);
    const QStringList packs = dir.entryList({QStringLiteral("*.CMP"), QStringLiteral("*.cmp")}, QDir::Files, QDir::Name);
    for (const QString &packName : packs) {
        const QString packPath = dir.filePath(packName);
        QString err;
        const QList<QByteArray> lines = readLines(packPath, &err);
        if (!err.isEmpty()) {
            if (error)
                *error = err;
            return false;
        }
        // Collect every member first; refuse the whole pack on a bad name.
        std::vector<std::pair<QString, QByteArray>> members;
        bool inMember = false;
        for (const QByteArray &line : lines) {
            if (line.startsWith("BOF ->")) {
                const QString name = TrimBlanks(DecodeCp1252(QByteArrayView(line).sliced(6)));
                if (!isBareMemberName(name)) {
                    QString shown = name;
                    for (QChar &c : shown) {
                        if (c.unicode() < 0x20)
                            c = QLatin1Char('?');
                    }
                    if (error)
                        *error = LangLine(6527, "Language pack %1 refused: member name \"%2\" is not a plain file name; nothing was unpacked.")
                                     .arg(QDir::toNativeSeparators(packPath), shown);
                    return false;
                }
                members.emplace_back(name, QByteArray());
                inMember = true;
                continue;
            }
            if (!inMember)
                continue;
            members.back().second.append(line).append("\r\n");
        }
        const QString folderName = packName.left(packName.size() - 4);
        if (!isBareMemberName(folderName) || !dir.mkpath(folderName)) {
            if (error)
                *error = LangLine(6528, "Cannot create the language folder %1").arg(QDir::toNativeSeparators(dir.filePath(folderName)));
            return false;
        }
        const QDir target(dir.filePath(folderName));
        for (const auto &[name, content] : members) {
            QSaveFile out(target.filePath(name));
            if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit()) {
                if (error)
                    *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target.filePath(name)), out.errorString());
                return false;
            }
        }
        if (!QFile::remove(packPath)) {
            if (error)
                *error = LangLine(6529, "Cannot delete the language pack %1").arg(QDir::toNativeSeparators(packPath));
            return false;
        }
    }
    return true;
}

bool StartupCheck(const QString &language, QString *message)
{
    if (QFileInfo::exists(Folder.Language + language + QStringLiteral(".CMP"))) {
        QString error;
        if (!UnpackLanguagePacks(&error)) {
            if (message)
                *message = error;
            return false;
        }
    }
    const QString dataFolder = TrimBlanks(JoinPath(Folder.Program, QStringLiteral("Data")));
    if (QFileInfo::exists(JoinPath(dataFolder, QStringLiteral("altflag.540"))))
        return true;

    const QString path = Folder.Language + language + QDir::separator() + language + QStringLiteral(".500");
    QString text;
    QByteArray all;
    QString readError;
    if (!ReadFileLimited(path, MaxSmallFileSize, LangLine(6532, "message file"), &all, &readError)) {
        text = LangLine(6530, "Cannot open %1").arg(readError);
    } else {
        QStringList lines;
        QList<QByteArray> raw = all.split('\n');
        if (all.endsWith('\n'))
            raw.removeLast();   // a final line break does not start a seventh line
        for (QByteArray line : raw) {
            if (line.endsWith('\r'))
                line.chop(1);
            lines << DecodeCp1252(line);
        }
        if (lines.size() < 6) {
            text = LangLine(6531, "%1: fewer than six lines").arg(QDir::toNativeSeparators(path));
        } else {
            text = lines[4] + QLatin1Char('\n') + lines[5] + QLatin1Char('\n') + ApplicationTitle();
        }
    }
    if (message)
        *message = text;
    return false;
}

} // namespace kiro
