#pragma once
// Shared by the fuzz targets: the input as lines, and a QCoreApplication for
// the targets that need one (files, settings).

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QList>

#include <cstddef>
#include <cstdint>

namespace kiro::fuzz {

inline QByteArray Input(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input split at CR and LF, empty lines dropped (as a modem listing is read).
inline QList<QByteArray> Lines(const QByteArray &input)
{
    QList<QByteArray> out;
    for (const QByteArray &part : input.split('\n')) {
        for (const QByteArray &line : part.split('\r')) {
            if (!line.isEmpty())
                out << line;
        }
    }
    return out;
}

// Kept for the whole run and never destroyed: the fuzzer ends the process
// with exit(), after which Qt's own statics may already be gone.
inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

} // namespace kiro::fuzz
