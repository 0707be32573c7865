#pragma once
// Start-up of the desktop program: settings, language texts, branding and the
// three images, then the start-up check, before any window exists.

#include <QString>

namespace kiro::gui {

// Runs the module-initialisation steps (settings, language, images).
void InitialiseShell(const QString &programFolder);

// Runs the start-up check; shows its message box and returns false when the
// program must end.
bool RunStartupCheck();

} // namespace kiro::gui
