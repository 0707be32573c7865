#include "core/base/boundedread.h"

#include <QDir>
#include <QFile>

namespace kiro {

QString SizeInWords(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

bool ReadFileLimited(const QString &path, qint64 limit, const QString &what, QByteArray *data, QString *error)
{
    const QString name = QDir::toNativeSeparators(path);
    const auto failed = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(name, why);
        return false;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return failed(f.errorString());
    const QString tooLarge = QStringLiteral("larger than %1, more than any %2 holds; nothing was read")
                                 .arg(SizeInWords(limit), what);
    if (!f.isSequential() && f.size() > limit)
        return failed(tooLarge);
    // Devices and pipes have no size: read up to one byte past the limit.
    QByteArray out;
    while (out.size() <= limit) {
        const QByteArray chunk = f.read(std::min<qint64>(limit + 1 - out.size(), 64 * 1024));
        if (chunk.isEmpty())
            break;
        out += chunk;
    }
    if (f.error() != QFileDevice::NoError)
        return failed(f.errorString());
    if (out.size() > limit)
        return failed(tooLarge);
    *data = out;
    return true;
}

} // namespace kiro
