#include "core/link/modemerrors.h"

#include "core/app/lang.h"

#include <QRegularExpression>
#include <QStringList>

namespace kiro {

namespace {

// The standard meanings of the codes a module's modem gives in practice.
QString meaning(bool sms, int code)
{
    if (sms) {
        switch (code) {
        case 310: return LangLine(6571, "there is no SIM");
        case 311: return LangLine(6227, "the SIM asks for its PIN");
        case 316: return LangLine(6573, "the SIM asks for its PUK");
        case 321: return LangLine(6574, "no message is stored at that place");
        case 322: return LangLine(6575, "the message memory is full");
        case 330: return LangLine(6576, "the SIM holds no message centre number");
        case 331: return LangLine(6577, "the modem is not on the network");
        default: return {};
        }
    }
    switch (code) {
    case 10: return LangLine(6571, "there is no SIM");
    case 11: return LangLine(6227, "the SIM asks for its PIN");
    case 12: return LangLine(6573, "the SIM asks for its PUK");
    case 20: return LangLine(6578, "the memory is full");
    case 21: return LangLine(6579, "no entry is stored at that place");
    case 22: return LangLine(6580, "not found");
    case 30: return LangLine(6577, "the modem is not on the network");
    default: return {};
    }
}

} // namespace

QString ModemErrorsInWords(const QString &text)
{
    static const QRegularExpression answer(QStringLiteral("\\+CM([SE]) ERROR: ?(\\d+)"));
    QStringList said;
    for (auto it = answer.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString words = meaning(m.captured(1) == QLatin1String("S"), m.captured(2).toInt());
        const QString line = LangLine(6570, "%1 means: %2").arg(m.captured(0), words);
        if (!words.isEmpty() && !said.contains(line))
            said << line;
    }
    return said.join(QStringLiteral("; "));
}

} // namespace kiro
