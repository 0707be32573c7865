#pragma once
// OutputsPage (form TfrmUscite): the five outputs. KIRO-A shows which module
// condition drives each output and which are reserved for remote command;
// KIRO-I and KIRO-G show the events that drive each output and, for a
// reserved one, its command text, confirmation, timed mode and on-time. The
// outputs code is shared by all.

#include "gui/pages/delegates.h"

namespace kiro {
struct ModelInfo;
}

namespace kiro::gui {

struct OutputsLook;

class OutputsPage : public GridPage
{
    Q_OBJECT
public:
    explicit OutputsPage(int tipoCentrale, QWidget *host = nullptr);
    void loadPage() override;
    bool closePage() override;

    PageGrid *grid() const { return m_grid; }
    FieldLineEdit *codeEdit() const { return m_code; }

private:
    void buildConditionsLayout();
    void buildEventsLayout();

    const ModelInfo &m_row;
    const OutputsLook &m_look;
    RuleGridModel *m_model;
    PageGrid *m_grid = nullptr;
    FieldLineEdit *m_code = nullptr;
};

} // namespace kiro::gui
