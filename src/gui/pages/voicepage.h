#pragma once
// VoicePage (form TfrmAvvTel): the voice dialer of KIRO-A: per input its
// polarity, voice message, the phone-book entries called, the disabled mark
// and input 4's two line functions; the descriptions of the eight messages;
// the answer mode and the call-back option.

#include "gui/pages/delegates.h"

class QCheckBox;
class QRadioButton;

namespace kiro::gui {

class VoicePage : public GridPage
{
    Q_OBJECT
public:
    explicit VoicePage(QWidget *host = nullptr);
    void loadPage() override;
    bool closePage() override;

    PageGrid *grid() const { return m_grid; }
    PageGrid *messagesGrid() const { return m_messagesGrid; }
    QRadioButton *answerButton(int mode) const { return m_answer[mode]; }
    QCheckBox *callBack() const { return m_callBack; }

private:
    RuleGridModel *m_model;
    RuleGridModel *m_messages;
    PageGrid *m_grid;
    PageGrid *m_messagesGrid;
    QRadioButton *m_answer[3];
    QCheckBox *m_callBack;
};

} // namespace kiro::gui
