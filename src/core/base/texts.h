#pragma once
// Texts of the file-reading layer in the installer's language. The language
// store above (core/app/lang.h) hands in its lookups when the program
// starts; without them the English originals given here are used.
//
//     BaseText(6404, "larger than %1, more than any %2 holds; nothing was read").arg(...)

#include <QString>

namespace kiro {

struct BaseTextLookups {
    QString (*line)(int number, const char *english) = nullptr;
    QString (*count)(int number, qint64 count, const char *english) = nullptr;
};

void SetBaseTextLookups(const BaseTextLookups &lookups);

// The text of number as one line, or english.
QString BaseText(int number, const char *english);
// A count with its noun: english holds "one|other" forms, %1 the count.
QString BaseCount(int number, qint64 count, const char *english);

} // namespace kiro
