#pragma once
// CommunicatorPage (forms TfrmComDig and TfrmComDigKIROG): the digital
// communicator: the receiving-centre numbers, the Contact ID codes and send
// flag of each event, and the schedule of the periodic test report. The
// page refuses to be left while events would be reported to nowhere.
// The model's row gives the events (fourteen on KIRO-I, eighteen on
// KIRO-G), sending over GPRS, and how the first report is kept; the table
// of the model in communicatorpage.cpp the rest (row names, the keys the
// module takes, the interval rule, the rules of core/pages).

#include "gui/pages/delegates.h"

#include <memory>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QPushButton;
class QTimeEdit;

namespace kiro {
struct ModelInfo;
}

namespace kiro::gui {

class PeriodicSchedule;
struct EventGridRules;

class CommunicatorPage : public GridPage
{
    Q_OBJECT
public:
    explicit CommunicatorPage(int tipoCentrale, QWidget *host = nullptr);
    ~CommunicatorPage() override;
    void loadPage() override;
    bool closePage() override;

    PageGrid *grid() const { return m_grid; }
    FieldLineEdit *numberEdit(int i) const { return m_numbers[i]; }
    QCheckBox *gprsCheck() const { return m_gprs; }   // null without GPRS
    QGroupBox *periodicGroup() const { return m_periodic; }
    QDateEdit *firstDate() const;
    QTimeEdit *firstTime() const;
    QLineEdit *daysEdit() const;
    QLineEdit *hoursEdit() const;
    QLineEdit *minutesEdit() const;
    QPushButton *defaultsButton() const { return m_defaults; }

private:
    void store();

    const ModelInfo &m_row;
    const EventGridRules &m_rules;
    RuleGridModel *m_model;
    PageGrid *m_grid;
    FieldLineEdit *m_numbers[4];
    QCheckBox *m_gprs = nullptr;
    QGroupBox *m_periodic;
    std::unique_ptr<PeriodicSchedule> m_schedule;
    QPushButton *m_defaults;
};

} // namespace kiro::gui
