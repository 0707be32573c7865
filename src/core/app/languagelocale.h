#pragma once
// The locale that goes with a language folder, for the dates and numbers
// shown beside its texts.

#include <QLocale>
#include <QString>

namespace kiro {

// The locale of a language folder's name ("Italiano", "English"); *known
// false (and the C locale) when no language has that name.
QLocale LocaleOfLanguage(const QString &language, bool *known);

} // namespace kiro
