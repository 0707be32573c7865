#include "gui/toolkit/pagehost.h"

#include <QWidget>

namespace kiro::gui {

PageHost *HostOf(const QWidget *page)
{
    return page ? dynamic_cast<PageHost *>(page->window()) : nullptr;
}

} // namespace kiro::gui
