#pragma once
// Fits a page designed for a given screen size onto the screen in use. The
// pages lay themselves out with Qt layouts, so only the font needs adapting:
// the family is Arial (or a metric-compatible stand-in) and, on a screen
// narrower than the design, the point size shrinks by screen height / design
// height (rounded to the nearest size, halves to even).

#include <QSize>

class QWidget;

namespace kiro::gui {

void AdaptFormToScreen(QWidget *form, int designWidth, int designHeight);
// The same for a given screen size (the form's own screen is used above).
void AdaptFormToScreen(QWidget *form, int designWidth, int designHeight, QSize screen);

} // namespace kiro::gui
