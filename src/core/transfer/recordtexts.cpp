#include "core/transfer/recordtexts.h"

#include "core/app/lang.h"

namespace kiro {

QString RecordText(int number, const char *english)
{
    QString text = LangText(number);
    if (text.isEmpty())
        text = QString::fromUtf8(english);
    // A report is one line, whatever a language file holds.
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace kiro
