#pragma once
// TfrmSmsKIROG: the SMS page of KIRO-G. As the KIRO-I layout of the SMS and
// inputs page: per input (and the mains, tamper, battery and periodic
// messages) the polarity, recipients, message texts and options A and B
// with their legend; the periodic message, the balance query and the
// priority. The first periodic message is one date and time (Unix seconds
// of the wall-clock reading) and the interval is kept to whole multiples of
// 5 minutes from 30.

#include "gui/pages/delegates.h"

#include <memory>

class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimeEdit;

namespace kiro {
class DeviceWorker;
}

namespace kiro::gui {

class GuiLinkUi;

class TfrmSmsKIROG : public GridPage
{
    Q_OBJECT
public:
    explicit TfrmSmsKIROG(QWidget *host = nullptr);
    ~TfrmSmsKIROG() override;
    void loadPage() override;
    bool closePage() override;

    PageGrid *grid() const { return m_grid; }
    QGroupBox *periodicGroup() const { return m_periodic; }
    QDateEdit *firstDate() const { return m_date; }
    QTimeEdit *firstTime() const { return m_time; }
    QLineEdit *daysEdit() const { return m_days; }
    QLineEdit *hoursEdit() const { return m_hours; }
    QLineEdit *minutesEdit() const { return m_minutes; }
    QLineEdit *balanceCodeEdit() const { return m_code; }
    // The legend line of an option (row 0..2, option 1 = A, 2 = B), for tests.
    QLabel *legendLine(int row, int option) const { return m_legend[row][option - 1]; }
    bool legendHighlighted(int row, int option) const;

private:
    void applyPeriodicState();
    void normaliseInterval();
    void highlightLegend(int row, int column);
    void queryBalance();

    RuleGridModel *m_model;
    PageGrid *m_grid;
    QLabel *m_legend[3][2] = {};
    QGroupBox *m_periodic;
    QList<QWidget *> m_firstDate;   // the first date and time with their labels
    QDateEdit *m_date;
    QTimeEdit *m_time;
    QLineEdit *m_days, *m_hours, *m_minutes;
    QLineEdit *m_code;
    QPushButton *m_balance;
    QRadioButton *m_priority[2];
    DeviceWorker *m_worker = nullptr;
    std::unique_ptr<GuiLinkUi> m_linkUi;
    bool m_normalising = false;
};

} // namespace kiro::gui
