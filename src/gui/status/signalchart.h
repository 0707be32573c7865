#pragma once
// The signal survey on a status page, for placing a module or its antenna:
// the signal of the last 10 minutes as a chart (with the supply and the
// moments without a GSM network where the module reports them), the value
// now in digits large enough to read from a ladder, min, mean and max since
// the page opened, and the positions the installer marks (button or the M
// key) with the mean signal of each. "Save survey..." writes the readings
// and marks as CSV.
//
// The rules live in core/status/survey.h; this only draws them.
//
//     auto *panel = new SignalChartPanel(DeviceKiroI, page);
//     panel->installMarkKey(page);
//     connect(poller, &StatusPoller::snapshot, panel, &SignalChartPanel::addSnapshot);

#include "core/status/survey.h"

#include <QChartView>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;
class QDateTimeAxis;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace kiro {
struct LcdReading;
}

namespace kiro::gui {

// The chart, with the marks drawn over it as labelled vertical lines.
class SignalChartView : public QChartView
{
    Q_OBJECT
public:
    explicit SignalChartView(QWidget *parent = nullptr);
    void setMarks(const std::vector<SurveyMark> &marks);
    const std::vector<SurveyMark> &marks() const { return m_marks; }

protected:
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    std::vector<SurveyMark> m_marks;
};

class SignalChartPanel : public QWidget
{
    Q_OBJECT
public:
    // The window the chart shows, in seconds.
    static constexpr int WindowSeconds = 600;

    explicit SignalChartPanel(int deviceType, QWidget *parent = nullptr);

    void applyTexts();
    // The M key marks a position while the focus is anywhere in host.
    void installMarkKey(QWidget *host);

    // Readings: a poll pass, a KIRO-A LCD monitor cycle, or a sample as such.
    void addSnapshot(const kiro::StatusSnapshot &snapshot);
    void addLcdReading(const kiro::LcdReading &reading);
    void addSample(const SurveySample &sample);

    // Puts a mark now (or at time): the readings from then on are that
    // position's. An empty label gives "Position N". Returns the mark's index.
    int markPosition(const QString &label = QString(), const QDateTime &time = QDateTime());
    // "Save survey...": asks for the file, writes it, says when it failed.
    // True when the survey was written.
    bool onSaveSurveyClicked();
    bool saveSurvey(const QString &path, QString *error);
    // Leaving the page: marked positions not saved yet are offered to be
    // saved (Yes, No, Cancel). False when the page should stay.
    bool mayLeave();

    const SignalSurvey &survey() const { return m_survey; }

    // What the panel shows (tests read them).
    SignalChartView *chartView = nullptr;
    QLineSeries *signalSeries = nullptr;
    QLineSeries *supplySeries = nullptr;       // null where the module reports no supply (KIRO-A)
    QScatterSeries *noNetworkSeries = nullptr;
    QLabel *currentValue = nullptr;
    QLabel *networkState = nullptr;
    QLabel *statsLine = nullptr;
    QPushButton *markButton = nullptr;
    QPushButton *saveButton = nullptr;
    QTableWidget *marksTable = nullptr;

private:
    void redraw();
    void fillMarks();

    int m_type;
    SignalSurvey m_survey;
    QDateTimeAxis *m_timeAxis = nullptr;
    QValueAxis *m_signalAxis = nullptr;
    QValueAxis *m_supplyAxis = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_marksTitle = nullptr;
    bool m_filling = false;
    bool m_unsaved = false;   // marks exist and something changed since the last save
};

} // namespace kiro::gui
