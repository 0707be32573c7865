#include "gui/status/statusicons.h"

#include "core/app/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace kiro::gui {

namespace {

QPixmap canvas(int w = 16, int h = 16)
{
    QPixmap p(w, h);
    p.fill(Qt::transparent);
    return p;
}

} // namespace

QPixmap StateIconPixmap(int state)
{
    QPixmap p = canvas(20, 20);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    static const QColor colours[4] = {QColor(40, 170, 60), QColor(210, 40, 40), QColor(230, 170, 0), QColor(230, 110, 0)};
    g.setBrush(colours[qBound(0, state, 3)]);
    g.setPen(QPen(Qt::black, 1));
    g.drawEllipse(QRectF(1.5, 1.5, 17, 17));
    g.setPen(QPen(Qt::white, 2.2));
    switch (state) {
    case 0: g.drawPolyline(QPolygonF({QPointF(5.5, 10), QPointF(9, 13.5), QPointF(14.5, 6.5)})); break;
    case 1:
        g.drawLine(QPointF(6.5, 6.5), QPointF(13.5, 13.5));
        g.drawLine(QPointF(13.5, 6.5), QPointF(6.5, 13.5));
        break;
    case 2:
        g.drawLine(QPointF(7, 6), QPointF(13, 6));
        g.drawLine(QPointF(7, 14), QPointF(13, 14));
        g.drawLine(QPointF(7.5, 6.5), QPointF(12.5, 13.5));
        g.drawLine(QPointF(12.5, 6.5), QPointF(7.5, 13.5));
        break;
    default:
        g.drawLine(QPointF(10, 5), QPointF(10, 11.5));
        g.drawPoint(QPointF(10, 14.5));
        break;
    }
    return p;
}

QPixmap ActivityPixmap(int frame)
{
    QPixmap p = canvas(20, 20);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 8; ++i) {
        const double a = (i * 45.0 - 90.0) * M_PI / 180.0;
        const bool lit = i == (frame & 7);
        g.setBrush(lit ? QColor(20, 110, 200) : QColor(200, 200, 200));
        g.setPen(Qt::NoPen);
        g.drawEllipse(QPointF(10 + 7 * std::cos(a), 10 + 7 * std::sin(a)), lit ? 2.6 : 1.8, lit ? 2.6 : 1.8);
    }
    return p;
}

QPixmap SupplyPixmap(int icon)
{
    QPixmap p = canvas(30, 16);
    QPainter g(&p);
    g.setPen(QPen(Qt::black, 1));
    g.setBrush(Qt::white);
    g.drawRect(1, 2, 25, 12);
    g.setBrush(Qt::black);
    g.drawRect(26, 5, 2, 6);
    const int bars = qBound(1, icon - 3, 4);
    const QColor c = bars <= 1 ? QColor(210, 40, 40) : bars == 2 ? QColor(230, 170, 0) : QColor(40, 170, 60);
    for (int i = 0; i < bars; ++i)
        g.fillRect(3 + i * 6, 4, 5, 9, c);
    return p;
}

QPixmap OnOffPixmap(bool on)
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(on ? QColor(150, 0, 0) : QColor(110, 110, 110), 1));
    g.setBrush(on ? QColor(240, 40, 40) : QColor(215, 215, 215));
    g.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return p;
}

QPixmap TimerPixmap()
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(Qt::black, 1.2));
    g.setBrush(Qt::white);
    g.drawEllipse(QRectF(2, 2, 12, 12));
    g.drawLine(QPointF(8, 8), QPointF(8, 4));
    g.drawLine(QPointF(8, 8), QPointF(11, 9.5));
    return p;
}

QPixmap PolarityPixmap(bool set)
{
    // The contact symbol: closed at rest (set) or open at rest.
    QPixmap p = canvas(22, 16);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(Qt::black, 1.4));
    g.drawLine(QPointF(1, 11), QPointF(7, 11));
    g.drawLine(QPointF(15, 11), QPointF(21, 11));
    if (set)
        g.drawLine(QPointF(7, 11), QPointF(15, 11));
    else
        g.drawLine(QPointF(7, 11), QPointF(15, 4));
    g.setBrush(Qt::black);
    g.drawEllipse(QPointF(7, 11), 1.5, 1.5);
    g.drawEllipse(QPointF(15, 11), 1.5, 1.5);
    return p;
}

QImage SignalBarsImage(int n)
{
    QImage img(44, 32, QImage::Format_ARGB32);
    img.fill(QColor(0xC0, 0xDC, 0xC0));   // the LCD's light green, 12639424
    QPainter g(&img);
    if (n <= 0) {
        g.setPen(QPen(QColor(40, 60, 40), 2));
        g.drawLine(8, 6, 36, 26);
        g.drawLine(36, 6, 8, 26);
        return img;
    }
    for (int i = 0; i < 10; ++i) {
        const int h = 3 + i * 27 / 9;
        const QRect r(2 + i * 4, 30 - h, 3, h);
        g.fillRect(r, i < n ? QColor(20, 40, 20) : QColor(160, 185, 160));
    }
    return img;
}

CellHoneycomb::CellHoneycomb(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(240, 210);
}

void CellHoneycomb::setCellPicture(int cell, const QString &bitmapName)
{
    if (cell < 0 || cell > 6)
        return;
    m_names[size_t(cell)] = bitmapName;
    QImage img;
    if (!bitmapName.isEmpty()) {
        const QString path = Folder.Bitmap + QStringLiteral("lcd") + QDir::separator() + bitmapName;
        if (QFileInfo::exists(path))
            img.load(path);
    }
    m_images[size_t(cell)] = img;
    update();
}

void CellHoneycomb::paintEvent(QPaintEvent *)
{
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    const double r = std::min(width() / 5.6, height() / 5.2);
    const QPointF c(width() / 2.0, height() / 2.0);
    const double dx = 1.5 * r, dy = std::sqrt(3.0) * r / 2.0;
    // Centre, then top, upper right, upper left, lower left, bottom, lower right.
    const QPointF centres[7] = {c, c + QPointF(0, -2 * dy), c + QPointF(dx, -dy), c + QPointF(-dx, -dy),
                                c + QPointF(-dx, dy), c + QPointF(0, 2 * dy), c + QPointF(dx, dy)};
    for (int i = 0; i < 7; ++i) {
        QPainterPath hex;
        for (int k = 0; k < 6; ++k) {
            const double a = k * M_PI / 3.0;
            const QPointF p = centres[i] + QPointF((r - 2) * std::cos(a), (r - 2) * std::sin(a));
            if (k == 0)
                hex.moveTo(p);
            else
                hex.lineTo(p);
        }
        hex.closeSubpath();
        g.setPen(QPen(i == 0 ? QColor(20, 90, 160) : QColor(120, 120, 120), i == 0 ? 2 : 1));
        g.setBrush(m_names[size_t(i)].isEmpty() ? QColor(235, 235, 235) : QColor(0xC0, 0xDC, 0xC0));
        g.drawPath(hex);
        const QImage &img = m_images[size_t(i)];
        if (!img.isNull()) {
            const QSizeF s = img.size().scaled(QSize(int(r), int(r * 0.8)), Qt::KeepAspectRatio);
            g.drawImage(QRectF(centres[i] - QPointF(s.width() / 2, s.height() / 2), s), img);
        } else if (!m_names[size_t(i)].isEmpty()) {
            // "none.bmp" and other pictures that are not installed: no usable level.
            g.setPen(QColor(90, 90, 90));
            g.drawText(QRectF(centres[i] - QPointF(r / 2, r / 2), QSizeF(r, r)), Qt::AlignCenter, QStringLiteral("\u2014"));
        }
    }
}

} // namespace kiro::gui
