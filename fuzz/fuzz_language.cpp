// Language files (.ln3/.ln6 "number=text" lines) and language packs
// (*.CMP, unpacked into their folder), as found in the program folder.

#include "fuzzutil.h"

#include "core/app/lang.h"
#include "core/app/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace kiro;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    static QTemporaryDir root;
    const QByteArray input = fuzz::Input(data, size);
    const QString language = root.filePath(QStringLiteral("LANGUAGE"));
    QDir(language).removeRecursively();
    Folder.Language = language + QLatin1Char('/');
    writeFile(language + QStringLiteral("/Fz/Fz.ln3"), input);
    writeFile(language + QStringLiteral("/Fz/Fz.ln6"), input);
    for (const bool kiroG : {false, true}) {
        LoadLanguageFile(QStringLiteral("Fz"), kiroG);
        for (int n = 0; n < 40; ++n)
            LangText(n);
    }
    writeFile(language + QStringLiteral("/PACK.CMP"), input);
    QString error;
    UnpackLanguagePacks(&error);
    // A pack never writes outside the language folder.
    if (QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) != QStringList{QStringLiteral("LANGUAGE")})
        __builtin_trap();
    return 0;
}
