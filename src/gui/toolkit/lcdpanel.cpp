#include "gui/toolkit/lcdpanel.h"

#include <QFontDatabase>
#include <QPainter>

namespace kiro::gui {

LcdPanel::LcdPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("lcd"));
    setMinimumHeight(84);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LcdPanel::setLine(int line, const QString &text)
{
    if (line < 1 || line > 4 || m_lines[size_t(line - 1)] == text)
        return;
    m_lines[size_t(line - 1)] = text;
    update();
}

QString LcdPanel::line(int line) const
{
    return (line >= 1 && line <= 4) ? m_lines[size_t(line - 1)] : QString();
}

bool LcdPanel::setBitmap(const QString &path)
{
    QImage img;
    if (path.isEmpty() || !img.load(path)) {
        clearBitmap();
        return false;
    }
    m_bitmap = img;
    m_bitmapPath = path;
    update();
    return true;
}

void LcdPanel::setImage(const QImage &image, const QString &name)
{
    m_bitmap = image;
    m_bitmapPath = name;
    update();
}

void LcdPanel::clearBitmap()
{
    if (m_bitmap.isNull() && m_bitmapPath.isEmpty())
        return;
    m_bitmap = QImage();
    m_bitmapPath.clear();
    update();
}

QSize LcdPanel::sizeHint() const
{
    return {214, 84};
}

void LcdPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 2));
    p.setBrush(QColor(0x9c, 0xbc, 0x54));
    p.drawRoundedRect(frame, 6, 6);

    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(std::max(10, int(frame.height() - 12) / 4 - 3));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x20, 0x30, 0x10));
    const double lineHeight = (frame.height() - 8) / 4.0;
    double left = frame.left() + 8;
    if (!m_bitmap.isNull()) {
        const QRectF target(frame.right() - m_bitmap.width() - 8, frame.top() + 4,
                            m_bitmap.width(), m_bitmap.height());
        p.drawImage(target, m_bitmap);
    }
    for (int i = 0; i < 4; ++i) {
        const QRectF r(left, frame.top() + 4 + i * lineHeight, frame.width() - 16, lineHeight);
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, m_lines[size_t(i)]);
    }
}

} // namespace kiro::gui
