#pragma once
// SmsPage (forms TfrmSms and TfrmSmsKIROG): what a module does when an
// input changes state. The model's row picks the layout:
//  - with SMS text slots (KIRO-A): the eight SMS texts and, per input,
//    polarity, the SMS sent on activation and restore, the recipients, the
//    disabled mark and input 4's line functions;
//  - otherwise (KIRO-I, KIRO-G): per input and further message (mains
//    failure, low battery, tamper on KIRO-G, the periodic message last) the
//    polarity, recipients, message texts and options A and B with their
//    legend; the periodic message, the balance query and the priority.
//    What differs between these two models (the rows, the options, the
//    credit check or the balance code, the interval rule, the first time
//    as two day counts or Unix seconds) is the table of the model in
//    smspage.cpp and the model's row.

#include "gui/pages/delegates.h"

#include <memory>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimeEdit;

namespace kiro {
class DeviceWorker;
struct ModelInfo;
}

namespace kiro::gui {

class GuiLinkUi;
class PeriodicSchedule;
struct MessageGridRules;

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
    QDateEdit *firstDate() const;
    QTimeEdit *firstTime() const;
    QLineEdit *daysEdit() const;
    QLineEdit *hoursEdit() const;
    QLineEdit *minutesEdit() const;
    QCheckBox *creditCheck() const { return m_credit; }     // KIRO-I
    QLineEdit *creditEdit() const { return m_creditDays; }  // KIRO-I
    QLineEdit *balanceCodeEdit() const { return m_code; }   // KIRO-G
    QPushButton *balanceButton() const { return m_balance; }
    DeviceWorker *worker() const { return m_worker; }
    // The legend line of an option (row 0..2, option 1 = A, 2 = B).
    QLabel *legendLine(int row, int option) const { return m_legend[row][option - 1]; }
    bool legendHighlighted(int row, int option) const;

private:
    void buildTextsLayout(QWidget *panel);
    void buildMessagesLayout(QWidget *panel);
    void applyPeriodicRule();
    void highlightLegend(int row, int column);
    void queryBalance();

    const ModelInfo &m_row;
    const MessageGridRules *m_rules = nullptr;   // null in the layout with SMS texts
    RuleGridModel *m_model;
    PageGrid *m_grid = nullptr;
    RuleGridModel *m_texts = nullptr;
    PageGrid *m_textsGrid = nullptr;
    QLabel *m_legend[3][2] = {};
    QGroupBox *m_periodic = nullptr;
    std::unique_ptr<PeriodicSchedule> m_schedule;
    QList<QWidget *> m_firstDate;   // the first date and time with their labels
    QCheckBox *m_credit = nullptr;
    QLineEdit *m_creditDays = nullptr;
    QLineEdit *m_code = nullptr;
    QPushButton *m_balance = nullptr;
    QRadioButton *m_priority[2] = {nullptr, nullptr};
    DeviceWorker *m_worker = nullptr;
    std::unique_ptr<GuiLinkUi> m_linkUi;
};

} // namespace kiro::gui
