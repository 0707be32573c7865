#include "core/app/oneline.h"

namespace kiro {

namespace {

bool isBreak(QChar c)
{
    return c == u'\r' || c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x0085)
           || c == u'\v' || c == u'\f';
}

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

void appendEscaped(QString &out, QChar c)
{
    switch (c.unicode()) {
    case u'\t': out += QLatin1String("\\t"); return;
    case u'\r': out += QLatin1String("\\r"); return;
    case u'\n': out += QLatin1String("\\n"); return;
    default:
        out += QLatin1String("\\x") + QStringLiteral("%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0')).toUpper();
    }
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
        if (isControl(c) && c != u'\t')
            appendEscaped(out, c);
        else
            out += c;
    }
    return out;
}

QString EscapeControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isControl(c))
            appendEscaped(out, c);
        else
            out += c;
    }
    return out;
}

} // namespace kiro
