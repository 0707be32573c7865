#pragma once
// The installer's manual of the current model, shown in a maximised viewer
// (HelpViewer, form TfrmHelp).

#include <QDialog>
#include <QList>
#include <QPointF>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace kiro::gui {

// The manual's file name for a device type ("KIRO-A.PDF", "KIRO-I.PDF",
// "KIRO-G.PDF"; "MW4260.PDF" in the OEM edition).
QString ManualFileName(int tipoCentrale);
QString ManualPath(int tipoCentrale);

// Shows the manual of the current device type. A missing manual is named
// in a warning box (text 5240); when the built-in viewer cannot show it,
// the desktop's PDF viewer is asked; when neither can, text 1124 is shown.
// Returns the viewer window when one was opened (tests close it).
void ShowManual(QWidget *parent, int page);
// The same for the manual of another model (the device-type dialog's Help).
void ShowManualOf(QWidget *parent, int tipoCentrale, int page);

class HelpViewer : public QDialog
{
    Q_OBJECT
public:
    explicit HelpViewer(const QString &path, QWidget *parent = nullptr);
    bool isLoaded() const { return m_loaded; }
    void goToPage(int page);
    int currentPage() const;        // 0-based
    // Zoom steps (the buttons and Ctrl++ / Ctrl+-); the fit to the window's width.
    void zoomIn();
    void zoomOut();
    void fitWidth();
    double zoomFactor() const;
    // The next and previous match of the find field's text (Enter, F3,
    // Shift+F3 and the buttons); the line beside them says which match is
    // shown or that there is none.
    void findNext();
    void findPrevious();
    QString findStatus() const;
    // Whether the size and place came from an earlier start.
    bool isRemembered() const { return m_remembered; }

protected:
    void done(int result) override;

private:
    struct HitPlace {
        int page = 0;
        QPointF location;
    };
    void search();
    void showHit(int hit);

    bool m_loaded = false;
    bool m_remembered = false;
    QObject *m_document = nullptr;
    QObject *m_search = nullptr;
    QWidget *m_view = nullptr;
    QSpinBox *m_page = nullptr;
    QLineEdit *m_find = nullptr;
    QLabel *m_findStatus = nullptr;
    QListWidget *m_hits = nullptr;
    QString m_searched;
    QList<HitPlace> m_hitPlaces;
    int m_hit = -1;
    bool m_searchStale = true;
};

} // namespace kiro::gui
