#pragma once
// TfrmComDigKIROG: the digital communicator of KIRO-G. As the KIRO-I page:
// receiving-centre numbers, the Contact ID codes and send flag of each
// event, the periodic test report; here with eighteen events, sending over
// GPRS, and the interval kept to whole multiples of 5 minutes from 30. The
// page refuses to be left while events would be sent to nowhere.

#include "gui/pages/delegates.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QPushButton;
class QTimeEdit;

namespace kiro::gui {

class TfrmComDigKIROG : public GridPage
{
    Q_OBJECT
public:
    explicit TfrmComDigKIROG(QWidget *host = nullptr);
    ~TfrmComDigKIROG() override;
    void loadPage() override;
    bool closePage() override;

    PageGrid *grid() const { return m_grid; }
    FieldLineEdit *numberEdit(int i) const { return m_numbers[i]; }
    QCheckBox *gprsCheck() const { return m_gprs; }
    QGroupBox *periodicGroup() const { return m_periodic; }
    QDateEdit *firstDate() const { return m_date; }
    QTimeEdit *firstTime() const { return m_time; }
    QLineEdit *daysEdit() const { return m_days; }
    QLineEdit *hoursEdit() const { return m_hours; }
    QLineEdit *minutesEdit() const { return m_minutes; }
    QPushButton *defaultsButton() const { return m_defaults; }

private:
    void store();
    void normaliseInterval();

    RuleGridModel *m_model;
    PageGrid *m_grid;
    FieldLineEdit *m_numbers[4];
    QCheckBox *m_gprs;
    QGroupBox *m_periodic;
    QDateEdit *m_date;
    QTimeEdit *m_time;
    QLineEdit *m_days, *m_hours, *m_minutes;
    QPushButton *m_defaults;
    bool m_normalising = false;
};

} // namespace kiro::gui
