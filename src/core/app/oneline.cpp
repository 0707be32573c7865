#include "core/app/oneline.h"

namespace kiro {

namespace {

bool isBreak(QChar c)
{
    return c == u'\r' || c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x0085)
           || c == u'\v' || c == u'\f';
}

} // namespace

QString OneLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool pendingBreak = false;
    for (const QChar c : text) {
        if (isBreak(c)) {
            pendingBreak = true;
            // Blanks before the break go with it.
            while (!out.isEmpty() && (out.back() == u' ' || out.back() == u'\t'))
                out.chop(1);
            continue;
        }
        if (pendingBreak) {
            if (c == u' ' || c == u'\t')
                continue;   // blanks after the break go with it too
            if (!out.isEmpty())
                out += u' ';
            pendingBreak = false;
        }
        out += c;
    }
    return out;
}

} // namespace kiro
