#pragma once
// Windows-1252, the 8-bit character set of every text the module and the
// archive hold. The core keeps texts as these bytes; QString appears only at
// the user-interface and file boundaries.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace kiro {

// Byte -> Unicode. Every byte has a meaning (the five bytes that Windows-1252
// leaves undefined map to the C1 control of the same value, as Windows does).
char16_t Cp1252ToUnicode(unsigned char byte);

// Unicode -> byte; nullopt when Windows-1252 cannot hold the character.
std::optional<unsigned char> UnicodeToCp1252(char32_t ch);

QString DecodeCp1252(QByteArrayView bytes);

struct Cp1252Result {
    QByteArray bytes;
    qsizetype badIndex = -1;   // index in the source string of the first character that cannot be held
    char32_t badChar = 0;
    bool ok() const { return badIndex < 0; }
};
Cp1252Result EncodeCp1252(QStringView text);

// Lossy form for display paths only: characters that cannot be held become '?'.
QByteArray EncodeCp1252Lossy(QStringView text);

} // namespace kiro
