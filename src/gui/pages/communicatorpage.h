#pragma once
// CommunicatorPage (form TfrmComDig): the digital communicator of KIRO-I: the
// receiving-centre numbers, the Contact ID codes and send flag of the
// fourteen events, and the schedule of the periodic test report. The page
// refuses to be left while events are to be reported and no number is given.

#include "gui/pages/delegates.h"

class QDateEdit;
class QGroupBox;
class QPushButton;
class QTimeEdit;

namespace kiro::gui {

class CommunicatorPage : public GridPage
{
    Q_OBJECT
public:
    explicit CommunicatorPage(QWidget *host = nullptr);
    void loadPage() override;
    bool closePage() override;

    PageGrid *grid() const { return m_grid; }
    FieldLineEdit *numberEdit(int i) const { return m_numbers[i]; }
    QGroupBox *periodicGroup() const { return m_periodic; }
    QPushButton *defaultsButton() const { return m_defaults; }

private:
    void store();

    RuleGridModel *m_model;
    PageGrid *m_grid;
    FieldLineEdit *m_numbers[4];
    QGroupBox *m_periodic;
    QDateEdit *m_date;
    QTimeEdit *m_time;
    QLineEdit *m_days, *m_hours, *m_minutes;
    QPushButton *m_defaults;
    QDate m_loadedDate;
    QTime m_loadedTime;
};

} // namespace kiro::gui
