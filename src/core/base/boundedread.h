// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a whole file with a size limit. Files come from colleagues, USB
// sticks and old installations; a wrong path (a device, a pipe, a huge log)
// must end with a clear error instead of filling the memory or hanging
// (`-i /dev/zero`). Every file the program reads goes through here.
//
//     QByteArray data;
//     QString error;
//     if (!ReadFileLimited(path, MaxConfigurationFileSize, QStringLiteral("configuration file"), &data, &error))
//         return fail(error);   // "<path>: ... larger than 1 MiB ..."

#include <QByteArray>
#include <QString>

class QIODevice;

namespace kiro {

// The limits, far above anything real.
inline constexpr qint64 MaxConfigurationFileSize = 1024 * 1024;   // a real one is ~60 KiB
inline constexpr qint64 MaxLanguageFileSize = 4 * 1024 * 1024;    // texts and packs
inline constexpr qint64 MaxSmallFileSize = 64 * 1024;             // INI, key, lock and system files

// Reads at most `limit` bytes of the file at path into *data. False with
// *error (naming the file, and `what` it should be) when the file cannot be
// opened or read, or holds more than `limit` bytes; nothing is read then.
bool ReadFileLimited(const QString &path, qint64 limit, const QString &what, QByteArray *data, QString *error);
// The same from an open device (standard input, `-i -`); name stands for it in *error.
bool ReadDeviceLimited(QIODevice &device, const QString &name, qint64 limit, const QString &what, QByteArray *data,
                       QString *error);

// For a file that another reader (QSettings) will open: true when it does
// not exist or is a regular file of at most `limit` bytes; false with
// *error naming the file and the fault (a device, a pipe or a folder, or too
// large). Nothing is read.
bool FileWithinLimit(const QString &path, qint64 limit, const QString &what, QString *error);

// The limit in words: "1 MiB", "64 KiB".
QString SizeInWords(qint64 bytes);

} // namespace kiro
