#include "core/pages/gprs.h"

#include "core/pages/common.h"

#include <algorithm>

namespace kiro {

namespace {

int readNumber(const QString &s)
{
    return std::max(0, ReadEditNumber(s, 0));
}

QString padLeft(const QString &typed, int length)
{
    const QString t = typed.trimmed().right(length);
    return QString(length - t.size(), QLatin1Char('0')) + t;
}

std::array<quint8, 4> octets(const std::array<QString, 4> &texts)
{
    std::array<quint8, 4> out{};
    for (size_t i = 0; i < 4; ++i)
        out[i] = quint8(std::min(readNumber(texts[i]), OctetMax));
    return out;
}

std::array<QString, 4> octetTexts(const std::array<quint8, 4> &ip)
{
    std::array<QString, 4> out;
    for (size_t i = 0; i < 4; ++i)
        out[i] = QString::number(ip[i]);
    return out;
}

} // namespace

GprsForm LoadGprsForm(const Tag_GlobalBuffer &g)
{
    GprsForm f;
    f.apn = g.APN.text();
    f.apn2 = g.APN2.text();
    f.ip = octetTexts(g.IP);
    f.ip2 = octetTexts(g.IP2);
    f.port = QString::number(g.Port);
    f.port2 = QString::number(g.Port2);
    f.supervision = g.SuperAttiva;
    f.supervisionMinutes = g.SuperAttiva ? QString::number(g.Super / 100) : QStringLiteral("-");
    f.cid1 = g.CID1.text();
    f.cid2 = g.CID2.text();
    f.account = g.Account.text();
    f.dnis = ShownDnis(g.DNIS.text());
    f.sim = g.SIM.text();
    f.user = g.UserName.text();
    f.password = g.Pwd.text();
    return f;
}

void StoreGprsForm(Tag_GlobalBuffer &g, const GprsForm &f)
{
    const bool secondary = SecondaryReceiverEnabled(f.apn, f.ip);
    g.APN.setText(f.apn);
    if (secondary)
        g.APN2.setText(f.apn2);
    if (!f.cid1.isEmpty() || !f.cid2.isEmpty()) {
        g.CIDPresenti = true;
        g.CID1.setText(f.cid1);
        g.CID2.setText(f.cid2);
    } else {
        g.CIDPresenti = false;
        g.CID1.clear();
        g.CID2.clear();
    }
    g.IP = f.apn.isEmpty() ? std::array<quint8, 4>{} : octets(f.ip);
    g.IP2 = secondary ? octets(f.ip2) : std::array<quint8, 4>{};
    g.SuperAttiva = f.supervision;
    g.Super = StoredSupervision(f.supervision, f.supervisionMinutes);
    g.Port = std::min(readNumber(f.port), PortMax);
    g.Port2 = std::min(readNumber(f.port2), PortMax);
    g.DNIS.setText(StoredDnis(f.dnis, g.DNIS.text()));
    g.SIM.setText(f.sim);
    g.Account.setText(StoredAccount(f.account));
    g.UserName.setText(f.user);
    g.Pwd.setText(f.password);
}

bool SecondaryReceiverEnabled(const QString &apn, const std::array<QString, 4> &ip)
{
    if (apn.isEmpty())
        return false;
    return std::any_of(ip.begin(), ip.end(), [](const QString &o) { return ReadEditNumber(o, 0) != 0; });
}

bool GprsLoginCharAllowed(QChar ch)
{
    return FieldCharAllowed(FieldChars::Login, ch);
}

bool CidCharAllowed(const QString &current, int position, QChar ch)
{
    if (ch.isDigit() && ch.unicode() < 128)
        return true;
    return ch == QLatin1Char('+') && position == 0 && !current.startsWith(QLatin1Char('+'));
}

QChar GprsCodeKey(QChar ch)
{
    const QChar up = ch.toUpper();
    const char16_t c = up.unicode();
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))
        return up;
    return {};
}

QString ClampOctetText(const QString &text)
{
    return ReadEditNumber(text, 0) > OctetMax ? QString::number(OctetMax) : text;
}

QString ClampPortText(const QString &text)
{
    return ReadEditNumber(text, 0) > PortMax ? QString::number(PortMax) : text;
}

qint32 StoredSupervision(bool on, const QString &minutes)
{
    if (!on)
        return 0;
    return std::min(readNumber(minutes), SupervisionMax) * 100;
}

QString StoredAccount(const QString &typed)
{
    return padLeft(typed, AccountLength);
}

QString StoredDnis(const QString &typed, const QString &previous)
{
    // The page edits the last five characters; a longer code the module
    // gave keeps its first seven.
    const QString head = padLeft(previous, DnisLength).left(DnisLength - DnisShown);
    return head + padLeft(typed, DnisShown);
}

QString ShownDnis(const QString &stored)
{
    return padLeft(stored, DnisLength).mid(DnisLength - DnisShown);
}

void NormaliseGprsPage(Tag_GlobalBuffer &image)
{
    StoreGprsForm(image, LoadGprsForm(image));
}

} // namespace kiro
