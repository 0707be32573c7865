// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/base/boundedread.h"
#include "core/base/texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kiro {

QString SizeInWords(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes / 1024);
    return BaseCount(6557, bytes, "%1 byte|%1 bytes");
}

bool FileWithinLimit(const QString &path, qint64 limit, const QString &what, QString *error)
{
    const QFileInfo info(path);   // a link is judged by what it points to
    if (!info.exists() && !info.isSymLink())
        return true;
    const auto failed = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    if (!info.isFile())
        return failed(BaseText(6403, "not a regular file (a device, a pipe, a folder or a broken link), so it cannot be a %1; it was not read").arg(what));
    if (info.size() > limit)
        return failed(BaseText(6404, "larger than %1, more than any %2 holds; nothing was read").arg(SizeInWords(limit), what));
    return true;
}

bool ReadDeviceLimited(QIODevice &f, const QString &name, qint64 limit, const QString &what, QByteArray *data,
                       QString *error)
{
    const auto failed = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(name, why);
        return false;
    };
    const auto tooLarge = [&] {
        return BaseText(6404, "larger than %1, more than any %2 holds; nothing was read").arg(SizeInWords(limit), what);
    };
    if (!f.isSequential() && f.size() > limit)
        return failed(tooLarge());
    // Devices and pipes have no size: read up to one byte past the limit.
    QByteArray out;
    while (out.size() <= limit) {
        const QByteArray chunk = f.read(std::min<qint64>(limit + 1 - out.size(), 64 * 1024));
        if (chunk.isEmpty())
            break;
        out += chunk;
    }
    if (auto *file = qobject_cast<QFileDevice *>(&f); file && file->error() != QFileDevice::NoError)
        return failed(file->errorString());
    if (out.size() > limit)
        return failed(tooLarge());
    *data = out;
    return true;
}

bool ReadFileLimited(const QString &path, qint64 limit, const QString &what, QByteArray *data, QString *error)
{
    const QString name = QDir::toNativeSeparators(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(name, f.errorString());
        return false;
    }
    return ReadDeviceLimited(f, name, limit, what, data, error);
}

} // namespace kiro
