// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/streams.h"

#include "core/app/oneline.h"
#include "core/base/boundedread.h"
#include "core/model/configfile.h"
#include "core/app/lang.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#define KIRO_ISATTY _isatty
#define KIRO_FILENO _fileno
#else
#include <unistd.h>
#define KIRO_ISATTY isatty
#define KIRO_FILENO fileno
#endif

namespace kiro::cli {

namespace {

bool g_quiet = false;

bool namesStandardOutput(const QString &path)
{
    return path == QLatin1String("-") || path == QLatin1String("/dev/stdout") || path == QLatin1String("/dev/fd/1")
        || path == QLatin1String("/proc/self/fd/1");
}

void writeAll(FILE *to, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

} // namespace

bool ReadInput(const QString &path, qint64 limit, const QString &what, QByteArray *data, QString *error)
{
    if (path != QLatin1String("-"))
        return ReadFileLimited(path, limit, what, data, error);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        *error = LangLine(7271, "standard input: %1").arg(in.errorString());
        return false;
    }
    return ReadDeviceLimited(in, LangLine(7272, "standard input"), limit, what, data, error);
}

bool ReadConfigurationInput(const QString &path, QByteArray *json, QString *error)
{
    return ReadInput(path, MaxConfigurationFileSize, LangLine(6405, "configuration file"), json, error);
}

bool WriteOutput(const QString &path, const QByteArray &data, QString *error)
{
    if (namesStandardOutput(path)) {
        writeAll(stdout, data);
        if (!std::ferror(stdout))
            return true;
        *error = LangLine(7273, "standard output: cannot be written");
        return false;
    }
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        // A device or a pipe: no temporary file can stand beside it.
        QFile f(path);
        if (f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush())
            return true;
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    return WriteFileAtomically(path, data, error);
}

void PrintText(const QString &text)
{
    writeAll(stdout, text.toLocal8Bit());
}

void PrintBytes(const QByteArray &bytes)
{
    writeAll(stdout, bytes);
}

void SetQuiet(bool quiet)
{
    g_quiet = quiet;
}

bool Quiet()
{
    return g_quiet;
}

bool StderrIsTerminal()
{
    return KIRO_ISATTY(KIRO_FILENO(stderr)) != 0;
}

bool ShowProgress()
{
    return !g_quiet && StderrIsTerminal();
}

void Note(const QString &message)
{
    if (!g_quiet)
        std::fprintf(stderr, "kiro-cli: %s\n", qPrintable(OneLine(message)));
}

} // namespace kiro::cli
