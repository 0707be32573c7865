#pragma once
// The small pictures of the status pages, drawn rather than loaded: state
// icons 0 to 3, activity frames 0 to 7, supply icons 4 to 7, on/off/timer
// marks, the polarity pictures, the LCD signal bars of KIRO-G and the
// radio-cell honeycomb of KIRO-A.

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>

namespace kiro::gui {

QPixmap StateIconPixmap(int state);          // 0 ok, 1 read failed, 2 busy, 3 not ready
QPixmap ActivityPixmap(int frame);           // 0..7
QPixmap SupplyPixmap(int icon);              // 4..7
QPixmap OnOffPixmap(bool on);                // status images 13 (on) and 11 (off)
QPixmap TimerPixmap();                       // timer image 14
QPixmap PolarityPixmap(bool set);            // polarity images 1 (set) and 0
QImage SignalBarsImage(int n);               // KIRO-G LCD image n (0 no network, 1..10 bars)

// Seven hexagons: the serving cell in the middle and six neighbours around
// (top, upper right, upper left, lower left, bottom, lower right), each
// showing its signal picture.
class CellHoneycomb : public QWidget
{
    Q_OBJECT
public:
    explicit CellHoneycomb(QWidget *parent = nullptr);
    // Cell 0 is the serving cell, 1..6 the neighbours; an empty name clears the picture.
    void setCellPicture(int cell, const QString &bitmapName);
    QString cellPicture(int cell) const { return m_names[size_t(cell)]; }
    QSize sizeHint() const override { return {300, 260}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::array<QString, 7> m_names;
    std::array<QImage, 7> m_images;
};

} // namespace kiro::gui
