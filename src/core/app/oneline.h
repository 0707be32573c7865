#pragma once
// Messages that must fit on one line (kiro-cli's stderr, log-like lists):
// a text built from language texts may hold line breaks (CR, LF, CR LF, or
// the Unicode line and paragraph separators), which are joined with a
// single space.

#include <QString>

namespace kiro {

// The text with every run of line breaks (and the blanks around it)
// replaced by one space, and no break or blank at either end.
QString OneLine(const QString &text);

} // namespace kiro
