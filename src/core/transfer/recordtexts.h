#pragma once
// The words of what Load reports about records and phone-book entries it
// could not read: language texts, so the report reads in the installer's
// language. Each call names its English original, used when no language
// file carries the number (kiro-cli without a LANGUAGE folder, unit tests):
//
//     RecordText(4871, "item %1 is missing").arg(QStringLiteral("V:"))
//
// One line each: kiro-cli prints one message a line.

#include "core/app/lang.h"

#include <QString>

namespace kiro {

// texts: 4700-4721 4725-4754 4757-4763 4857-4879
inline QString RecordText(int number, const char *english)
{
    return LangLine(number, english);
}

} // namespace kiro
