#pragma once
// What the modem's numbered error answers mean, in words: "+CMS ERROR: 321"
// is the modem's way of saying that no message is stored at that place.

#include <QString>

namespace kiro {

// For each "+CMS ERROR: n" or "+CME ERROR: n" in text whose meaning is
// known, "+CMS ERROR: 321 means: no message is stored at that place"
// (joined with "; "); empty when text holds none.
QString ModemErrorsInWords(const QString &text);

} // namespace kiro
