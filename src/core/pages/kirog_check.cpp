#include "core/pages/kirog_check.h"

#include "core/pages/gprs.h"
#include "core/pages/kirog.h"
#include "core/pages/sms.h"
#include "core/app/lang.h"

namespace kiro {

namespace {

QString ipText(const std::array<quint8, 4> &ip)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]);
}

bool zero(const std::array<quint8, 4> &ip)
{
    return ip == std::array<quint8, 4>{};
}

} // namespace

void CheckKiroG(const Tag_GlobalBuffer &g, QList<ImageProblem> &out)
{
    const auto add = [&](const QString &path, const QString &value, const QString &rule) {
        out.append({path, value, rule});
    };

    // The texts, ports and event flags are held to their limits with every
    // other value of the field description (CheckImage).
    for (int e = 0; e < KiroGEvents; ++e) {
        const Tag_Evento &ev = g.ComDig.Eventi[size_t(e)];
        if (ev.CodiceEvento1.text().contains(QLatin1Char('0')) || ev.CodiceEvento2.text().contains(QLatin1Char('0')))
            add(ImageFieldPath("ComDig.Eventi", e), ev.CodiceEvento1.text() + ev.CodiceEvento2.text(),
                LangLine(6283, "an event code writes the digit 0 as \"A\""));
    }

    // The supervision time.
    if (g.SuperAttiva && (g.Super < SupervisionMin * 100 || g.Super > SupervisionMax * 100 || g.Super % 100 != 0))
        add(QStringLiteral("image.Super"), QString::number(g.Super),
            LangLine(6284, "supervision is 30 to 999 minutes, stored as minutes x 100"));

    // Receiver addresses.
    if (g.APN.isEmpty() && !zero(g.IP))
        add(QStringLiteral("image.IP"), ipText(g.IP), LangLine(6285, "without an APN the receiver address is 0.0.0.0"));
    const bool secondary = !g.APN.isEmpty() && !zero(g.IP);
    if (!secondary && !zero(g.IP2))
        add(QStringLiteral("image.IP2"), ipText(g.IP2),
            LangLine(6286, "without an APN and a primary address the secondary address is 0.0.0.0"));
    if (g.CIDPresenti != (!g.CID1.isEmpty() || !g.CID2.isEmpty()))
        add(QStringLiteral("image.CIDPresenti"), g.CIDPresenti ? QStringLiteral("true") : QStringLiteral("false"),
            LangLine(6287, "is set exactly when a number to decode is given"));

    // Intervals and the options of the inputs.
    const auto interval = [&](const QString &path, quint32 minutes) {
        if (!IntervalValid(minutes))
            add(path, QString::number(minutes), LangLine(6288, "an interval is a multiple of 5 minutes, at least 30"));
    };
    // Only an interval in use is a fault; closing the page rounds the other too.
    if (KiroGPeriodicGroupEnabled(g))
        interval(QStringLiteral("image.Opzioni.SMSIntervallo"), g.Opzioni.SMSIntervallo);
    if (KiroGPeriodicTestEnabled(g))
        interval(QStringLiteral("image.ComDig.SegIntervallo"), g.ComDig.SegIntervallo);
    if (g.Ingressi[0].ServKIRO_I_2)
        add(ImageFieldPath("Ingressi", 0, "ServKIRO_I_2"), QStringLiteral("true"), LangLine(6289, "input 1 has no option B"));
    CheckOptionInputs(g, out);
    if (KiroGReportsToNowhere(g))
        add(QStringLiteral("image.ComDig.Numero1"), QStringLiteral("\"\""),
            LangLine(6290, "events are to be reported, not over GPRS, and no receiving-centre number is given"));
}

void NormaliseKiroG(Tag_GlobalBuffer &g)
{
    for (Tag_Evento &ev : g.ComDig.Eventi) {
        ev.CodiceEvento1.setText(ev.CodiceEvento1.text().replace(QLatin1Char('0'), QLatin1Char('A')));
        ev.CodiceEvento2.setText(ev.CodiceEvento2.text().replace(QLatin1Char('0'), QLatin1Char('A')));
    }
    if (g.SuperAttiva)
        g.Super = std::clamp((g.Super + 50) / 100, SupervisionMin, SupervisionMax) * 100;
    g.Ingressi[0].ServKIRO_I_2 = false;
    ClearOptionInputs(g);
    // What opening and closing each KIRO-G page does.
    NormaliseGprsPage(g);
    NormaliseKiroGSmsPage(g);
    NormaliseKiroGCommunicatorPage(g);
}

} // namespace kiro
