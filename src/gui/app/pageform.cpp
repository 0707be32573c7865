#include "gui/app/pageform.h"

namespace kiro::gui {

TPageForm::TPageForm(QWidget *host)
    : QWidget(host)
{
}

void TPageForm::showEvent(QShowEvent *event)
{
    if (!m_loaded) {
        m_loaded = true;
        loadPage();
    }
    QWidget::showEvent(event);
}

} // namespace kiro::gui
