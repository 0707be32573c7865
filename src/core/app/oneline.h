#pragma once
// Messages that must fit on one line (kiro-cli's stderr, log-like lists):
// a text built from language texts may hold line breaks (CR, LF, CR LF, or
// the Unicode line and paragraph separators), which are joined with a
// single space. Values and names that come from files, tables or a module
// may hold any character; a control character (ESC starting a terminal
// sequence, a backspace) is shown as an escape ("\x1B"), never sent to the
// terminal as it is.

#include <QString>

namespace kiro {

// The text with every run of line breaks (and the blanks around it)
// replaced by one space, no break or blank at either end, and every other
// control character but the tab escaped as EscapeControls does.
QString OneLine(const QString &text);

// The text with every control character (C0, DEL, C1) written as an
// escape: "\t", "\r", "\n", else "\x" and two hexadecimal digits ("\x1B",
// "\x9B"). Other characters stay as they are.
QString EscapeControls(const QString &text);

} // namespace kiro
