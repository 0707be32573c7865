#pragma once
// The LCD-look panel of the main window and the status pages: four text
// lines and one picture (the signal bars).

#include <QImage>
#include <QString>
#include <QWidget>

#include <array>

namespace kiro::gui {

class LcdPanel : public QWidget
{
    Q_OBJECT
public:
    explicit LcdPanel(QWidget *parent = nullptr);

    // Lines are counted from 1 to 4.
    void setLine(int line, const QString &text);
    QString line(int line) const;
    // Loads a picture file; an empty path or a file that cannot be loaded clears it.
    bool setBitmap(const QString &path);
    void clearBitmap();
    // A picture drawn by the program (KIRO-G signal bars); bitmapPath() then names it.
    void setImage(const QImage &image, const QString &name);
    bool hasBitmap() const { return !m_bitmap.isNull(); }
    QString bitmapPath() const { return m_bitmapPath; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::array<QString, 4> m_lines;
    QImage m_bitmap;
    QString m_bitmapPath;
};

} // namespace kiro::gui
