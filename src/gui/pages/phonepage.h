#pragma once
// PhonePage (form TfrmTelefono): the phone book (label and number of each
// entry in use), which entries may command each of the first four outputs
// (KIRO-I, KIRO-G), which receive input SMS, the dialling prefix and the
// digits removed from a caller's number.

#include "gui/pages/delegates.h"

class QSpinBox;

namespace kiro::gui {

class PhonePage : public GridPage
{
    Q_OBJECT
public:
    explicit PhonePage(int tipoCentrale, QWidget *host = nullptr);
    void loadPage() override;
    bool closePage() override;

    PageGrid *grid() const { return m_grid; }
    QSpinBox *digitsBox() const { return m_digits; }
    FieldLineEdit *prefixEdit() const { return m_prefix; }
    QGroupBox *legend() const { return m_legend; }

private:
    int m_type;
    RuleGridModel *m_model;
    PageGrid *m_grid;
    QSpinBox *m_digits;
    FieldLineEdit *m_prefix;
    QGroupBox *m_legend;
};

} // namespace kiro::gui
