#include "gui/toolkit/pageform.h"

namespace kiro::gui {

namespace {
// Only the window thread switches pages.
int g_pageSwitches = 0;
} // namespace

bool PageSwitching()
{
    return g_pageSwitches > 0;
}

PageSwitchScope::PageSwitchScope()
{
    ++g_pageSwitches;
}

PageSwitchScope::~PageSwitchScope()
{
    --g_pageSwitches;
}

PageForm::PageForm(QWidget *host)
    : QWidget(host)
{
}

void PageForm::showEvent(QShowEvent *event)
{
    if (!m_loaded) {
        m_loaded = true;
        loadPage();
    }
    QWidget::showEvent(event);
}

} // namespace kiro::gui
