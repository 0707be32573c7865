#pragma once
// Language texts: every text the user reads is fetched by number from the
// current language file ("<L>/<L>.ln3" for KIRO-A and KIRO-I, "<L>/<L>.ln6"
// for KIRO-G), with the English file of the same kind as the fallback.
//
// Every number the code asks for must have an English text (the test
// tst_langcoverage checks it). It finds LangText(<number>) calls by itself;
// numbers passed indirectly (base + offset, tables) are declared beside the
// code with a comment such as
//     // texts: 147 148 149-155

#include <QString>
#include <QStringList>

namespace kiro {

// Fills the text store from LanguageFolder/<language>/<language>.ln6 when
// kiroG is true, from the .ln3 file otherwise, and reads the English file
// used as fallback once. Returns false (with the reason in *error) when the
// file could not be read; the store then stays empty and every text comes
// from English.
bool LoadLanguageFile(const QString &language, bool kiroG, QString *error = nullptr);

// The text of a number in the current language, or the English one, or "".
QString LangText(int number);
// The same as one line (line ends become spaces), or english when no
// language file carries the number (kiro-cli without a language folder,
// unit tests): for messages printed one a line.
QString LangLine(int number, const char *english);

// A count with its noun: the text of number holds the forms "one|other"
// ("%1 phone-book entry|%1 phone-book entries"); the first is used for a
// count of 1, the second for any other. %1 becomes the count in the current
// language's digits (no group separator: "1200"); later placeholders stay
// for the caller.
QString LangCount(int number, qint64 count, const char *english);

// Which language and kind the store holds now.
QString CurrentLanguage();
bool CurrentLanguageIsKiroG();

// The language folders present below LanguageFolder (names only, sorted).
QStringList AvailableLanguages();

// Unpacks every "*.CMP" pack in LanguageFolder into the folder named after
// it. A pack naming a member other than a bare file name is refused whole
// and left in place. Returns false with a message for the first failure.
bool UnpackLanguagePacks(QString *error = nullptr);

// Unpacks language packs when the current language's pack is present and
// checks the data-folder marker; when it fails, *message holds the text to
// show (from the language's message file).
bool StartupCheck(const QString &language, QString *message);

} // namespace kiro
