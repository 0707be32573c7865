#include "core/pages/kirog_check.h"

#include "core/model/fields.h"
#include "core/pages/gprs.h"
#include "core/pages/kirog.h"
#include "core/pages/sms.h"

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

// Every text of the KIRO-G pages with its path.
template <class Image, class Fn> void forKiroGTexts(Image &g, Fn fn)
{
    ForCommunicatorTexts(g, KiroGMessageRows, KiroGEvents, fn);
    fn(QStringLiteral("image.APN"), g.APN);
    fn(QStringLiteral("image.APN2"), g.APN2);
    fn(QStringLiteral("image.CID1"), g.CID1);
    fn(QStringLiteral("image.CID2"), g.CID2);
    fn(QStringLiteral("image.Account"), g.Account);
    fn(QStringLiteral("image.DNIS"), g.DNIS);
    fn(QStringLiteral("image.UserName"), g.UserName);
    fn(QStringLiteral("image.Pwd"), g.Pwd);
}

const QString kPwdPath = QStringLiteral("image.Pwd");

} // namespace

void CheckKiroG(const Tag_GlobalBuffer &g, QList<ImageProblem> &out)
{
    const auto add = [&](const QString &path, const QString &value, const QString &rule) {
        out.append({path, value, rule});
    };

    forKiroGTexts(g, [&](const QString &path, const auto &text) {
        const FieldInfo *f = FindField(path, DeviceKiroG);
        if (!f)
            return;
        const QString s = text.text();
        int dropped = 0, cut = 0;
        CleanFieldText(*f, s, &dropped, &cut);
        const QString shown = path == kPwdPath ? QStringLiteral("(hidden)") : QLatin1Char('"') + s + QLatin1Char('"');
        if (dropped)
            add(path, shown, f->chars == FieldChars::HexUpper ? QStringLiteral("holds only hexadecimal digits 0-9 and A-F")
                                                              : QStringLiteral("holds a character the module cannot use here"));
        else if (cut)
            add(path, shown, QStringLiteral("holds at most %1 characters").arg(f->capacity));
    });
    for (int e = 0; e < KiroGEvents; ++e) {
        const Tag_Evento &ev = g.ComDig.Eventi[size_t(e)];
        if (ev.CodiceEvento1.text().contains(QLatin1Char('0')) || ev.CodiceEvento2.text().contains(QLatin1Char('0')))
            add(ImageFieldPath("ComDig.Eventi", e), ev.CodiceEvento1.text() + ev.CodiceEvento2.text(),
                QStringLiteral("an event code writes the digit 0 as \"A\""));
        if (ev.Invia > 1)
            add(ImageFieldPath("ComDig.Eventi", e, "Invia"), QString::number(ev.Invia), QStringLiteral("must be 0 or 1"));
    }

    // Ports and the supervision time.
    for (auto [path, port] : {std::pair{QStringLiteral("image.Port"), g.Port}, std::pair{QStringLiteral("image.Port2"), g.Port2}}) {
        if (port < 0 || port > PortMax)
            add(path, QString::number(port), QStringLiteral("a port is 0 to 65535"));
    }
    if (g.SuperAttiva && (g.Super < SupervisionMin * 100 || g.Super > SupervisionMax * 100 || g.Super % 100 != 0))
        add(QStringLiteral("image.Super"), QString::number(g.Super),
            QStringLiteral("supervision is 30 to 999 minutes, stored as minutes x 100"));

    // Receiver addresses.
    if (g.APN.isEmpty() && !zero(g.IP))
        add(QStringLiteral("image.IP"), ipText(g.IP), QStringLiteral("without an APN the receiver address is 0.0.0.0"));
    const bool secondary = !g.APN.isEmpty() && !zero(g.IP);
    if (!secondary && !zero(g.IP2))
        add(QStringLiteral("image.IP2"), ipText(g.IP2),
            QStringLiteral("without an APN and a primary address the secondary address is 0.0.0.0"));
    if (g.CIDPresenti != (!g.CID1.isEmpty() || !g.CID2.isEmpty()))
        add(QStringLiteral("image.CIDPresenti"), g.CIDPresenti ? QStringLiteral("true") : QStringLiteral("false"),
            QStringLiteral("is set exactly when a number to decode is given"));

    // Intervals and the options of the inputs.
    const auto interval = [&](const QString &path, quint32 minutes) {
        if (!IntervalValid(minutes))
            add(path, QString::number(minutes), QStringLiteral("an interval is a multiple of 5 minutes, at least 30"));
    };
    // Only an interval in use is a fault; closing the page rounds the other too.
    if (KiroGPeriodicGroupEnabled(g))
        interval(QStringLiteral("image.Opzioni.SMSIntervallo"), g.Opzioni.SMSIntervallo);
    if (KiroGPeriodicTestEnabled(g))
        interval(QStringLiteral("image.ComDig.SegIntervallo"), g.ComDig.SegIntervallo);
    if (g.Ingressi[0].ServKIRO_I_2)
        add(ImageFieldPath("Ingressi", 0, "ServKIRO_I_2"), QStringLiteral("true"), QStringLiteral("input 1 has no option B"));
    for (int r = 0; r < KiroIOptionRows; ++r) {
        const Tag_Ingresso &in = g.Ingressi[size_t(r)];
        if (!(in.ServKIRO_I_1 || in.ServKIRO_I_2))
            continue;
        if (in.MaskSms || !in.SMSAttiv.isEmpty() || !in.SMSRipr.isEmpty()
            || g.ComDig.Eventi[size_t(2 * r)].Invia || g.ComDig.Eventi[size_t(2 * r + 1)].Invia)
            add(ImageFieldPath("Ingressi", r), QStringLiteral("option %1").arg(in.ServKIRO_I_2 ? QStringLiteral("B") : QStringLiteral("A")),
                QStringLiteral("an input with option A or B sends no SMS and reports no event"));
    }
    if (KiroGReportsToNowhere(g))
        add(QStringLiteral("image.ComDig.Numero1"), QStringLiteral("\"\""),
            QStringLiteral("events are to be reported, not over GPRS, and no receiving-centre number is given"));
}

void NormaliseKiroG(Tag_GlobalBuffer &g)
{
    forKiroGTexts(g, [&](const QString &path, auto &text) {
        if (const FieldInfo *f = FindField(path, DeviceKiroG))
            text.setText(CleanFieldText(*f, text.text()));
    });
    for (Tag_Evento &ev : g.ComDig.Eventi) {
        ev.CodiceEvento1.setText(ev.CodiceEvento1.text().replace(QLatin1Char('0'), QLatin1Char('A')));
        ev.CodiceEvento2.setText(ev.CodiceEvento2.text().replace(QLatin1Char('0'), QLatin1Char('A')));
        ev.Invia = ev.Invia ? 1 : 0;
    }
    g.Port = std::clamp(g.Port, 0, PortMax);
    g.Port2 = std::clamp(g.Port2, 0, PortMax);
    if (g.SuperAttiva)
        g.Super = std::clamp((g.Super + 50) / 100, SupervisionMin, SupervisionMax) * 100;
    g.Ingressi[0].ServKIRO_I_2 = false;
    for (int r = 0; r < KiroIOptionRows; ++r) {
        Tag_Ingresso &in = g.Ingressi[size_t(r)];
        if (in.ServKIRO_I_1 || in.ServKIRO_I_2) {
            in.MaskSms = 0;
            in.SMSAttiv.clear();
            in.SMSRipr.clear();
            g.ComDig.Eventi[size_t(2 * r)].Invia = 0;
            g.ComDig.Eventi[size_t(2 * r + 1)].Invia = 0;
        }
    }
    // What opening and closing each KIRO-G page does.
    NormaliseGprsPage(g);
    NormaliseKiroGSmsPage(g);
    NormaliseKiroGCommunicatorPage(g);
}

} // namespace kiro
