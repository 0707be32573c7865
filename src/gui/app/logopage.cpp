#include "gui/app/logopage.h"

#include "core/app/lang.h"
#include "core/app/settings.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace kiro::gui {

const char *const DefaultWebAddress = "https://www.velmora-security.example";

bool OpenWebAddress(const QString &address)
{
    const QUrl url = QUrl::fromUserInput(address);
    if (!url.isValid() || (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https")))
        return false;
    return QDesktopServices::openUrl(url);
}

LogoArt::LogoArt(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(289, 120);
}

// The emblem: a hexagon with a radio mast sending three waves, and the
// product's name beside it.
void LogoArt::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor navy(0x1f, 0x3a, 0x6b);
    const QColor red(0xc8, 0x2a, 0x2a);

    const QPointF c(60, height() / 2.0);
    const double r = 46;
    QPainterPath hex;
    for (int i = 0; i < 6; ++i) {
        const double a = M_PI / 180.0 * (60 * i - 30);
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        i ? hex.lineTo(pt) : hex.moveTo(pt);
    }
    hex.closeSubpath();
    QLinearGradient g(0, c.y() - r, 0, c.y() + r);
    g.setColorAt(0, navy.lighter(140));
    g.setColorAt(1, navy);
    p.fillPath(hex, g);

    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x(), c.y() + 26), QPointF(c.x(), c.y() - 8));
    p.drawLine(QPointF(c.x() - 12, c.y() + 26), QPointF(c.x(), c.y() + 4));
    p.drawLine(QPointF(c.x() + 12, c.y() + 26), QPointF(c.x(), c.y() + 4));
    p.setPen(QPen(red, 3, Qt::SolidLine, Qt::RoundCap));
    for (int w = 1; w <= 3; ++w) {
        const double rr = 7.0 * w;
        const QRectF arc(c.x() - rr, c.y() - 14 - rr, 2 * rr, 2 * rr);
        p.drawArc(arc, 30 * 16, 120 * 16);
    }

    QFont f = font();
    f.setBold(true);
    f.setPointSizeF(28);
    p.setFont(f);
    p.setPen(navy);
    p.drawText(QRectF(115, 0, width() - 115, height()), Qt::AlignVCenter | Qt::AlignLeft, ApplicationTitle());
}

LogoPage::LogoPage(QWidget *host)
    : PageForm(host)
{
    setObjectName(QStringLiteral("frmLogo"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto *art = new LogoArt(this);
    layout->addWidget(art, 0, Qt::AlignHCenter);
    layout->addSpacing(10);

    auto *release = new QLabel(LangLine(6533, "Release 5.4 Version 5"), this);
    auto *firm = new QLabel(Branding.Firm, this);
    const QString address = Branding.AddressWeb.isEmpty() ? QString::fromLatin1(DefaultWebAddress) : Branding.AddressWeb;
    m_address = new QLabel(this);
    m_address->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(address.toHtmlEscaped()));
    m_address->setTextFormat(Qt::RichText);
    m_address->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_address->setOpenExternalLinks(false);
    connect(m_address, &QLabel::linkActivated, this, [](const QString &link) { OpenWebAddress(link); });
    for (QLabel *l : {release, firm, m_address}) {
        l->setAlignment(Qt::AlignHCenter);
        layout->addWidget(l, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
}

} // namespace kiro::gui
