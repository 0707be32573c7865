#pragma once
// SmsPage (form TfrmSms): what a KIRO-A or KIRO-I module does when an input
// changes state. KIRO-A: the eight SMS texts and, per input, polarity, the
// SMS sent on activation and restore, the recipients, the disabled mark and
// input 4's line functions. KIRO-I: per input (and the three further
// messages) the polarity, recipients, message texts and options A and B; the
// periodic message, the credit check with the balance query, and the
// priority.

#include "gui/pages/delegates.h"

#include <QDate>
#include <QTime>

#include <memory>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTimeEdit;

namespace kiro {
class DeviceWorker;
}

namespace kiro::gui {

class GuiLinkUi;

class SmsPage : public GridPage
{
    Q_OBJECT
public:
    explicit SmsPage(int tipoCentrale, QWidget *host = nullptr);
    ~SmsPage() override;
    void loadPage() override;
    bool closePage() override;

    PageGrid *inputsGrid() const { return m_grid; }
    PageGrid *textsGrid() const { return m_textsGrid; }   // KIRO-A only
    QGroupBox *periodicGroup() const { return m_periodic; }
    QDateEdit *firstDate() const { return m_date; }
    QLineEdit *daysEdit() const { return m_days; }
    QLineEdit *hoursEdit() const { return m_hours; }
    QLineEdit *minutesEdit() const { return m_minutes; }
    QCheckBox *creditCheck() const { return m_credit; }
    QLineEdit *creditEdit() const { return m_creditDays; }
    QPushButton *balanceButton() const { return m_balance; }
    DeviceWorker *worker() const { return m_worker; }

private:
    void buildKiroA(QWidget *panel);
    void buildKiroI(QWidget *panel);
    void applyPeriodicRule();
    void queryBalance();

    int m_type;
    RuleGridModel *m_model;
    PageGrid *m_grid = nullptr;
    RuleGridModel *m_texts = nullptr;
    PageGrid *m_textsGrid = nullptr;
    QGroupBox *m_periodic = nullptr;
    QDateEdit *m_date = nullptr;
    QTimeEdit *m_time = nullptr;
    QLineEdit *m_days = nullptr, *m_hours = nullptr, *m_minutes = nullptr;
    QWidget *m_dateLabel = nullptr, *m_timeLabel = nullptr;
    QCheckBox *m_credit = nullptr;
    QLineEdit *m_creditDays = nullptr;
    QPushButton *m_balance = nullptr;
    QRadioButton *m_priority[2] = {nullptr, nullptr};
    DeviceWorker *m_worker = nullptr;
    std::unique_ptr<GuiLinkUi> m_linkUi;
    QDate m_loadedDate;
    QTime m_loadedTime;
};

} // namespace kiro::gui
