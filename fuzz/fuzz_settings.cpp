// The settings values (an INI store as written on Linux) and the branding
// file PERSONAL.INI of the program folder. The input is split at its first
// NUL byte: the settings file before it, the branding file after it.

#include "fuzzutil.h"

#include "core/app/settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

using namespace kiro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    static QTemporaryDir root;
    const QByteArray input = fuzz::Input(data, size);
    const qsizetype split = input.indexOf('\0');
    const QByteArray settings = split < 0 ? input : input.left(split);
    const QByteArray branding = split < 0 ? QByteArray() : input.mid(split + 1);
    const QString ini = root.filePath(QStringLiteral("settings.ini"));
    {
        QFile f(ini);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(settings);
        QFile b(root.filePath(QStringLiteral("PERSONAL.INI")));
        if (b.open(QIODevice::WriteOnly | QIODevice::Truncate))
            b.write(branding);
    }
    QSettings store(ini, QSettings::IniFormat);
    LoadSettings(store, root.path(), {QStringLiteral("English"), QStringLiteral("Italiano")});
    SavedPortName(Settings);
    return 0;
}
