#pragma once
// SIGINT and SIGTERM to the desktop program: the running device job stops
// at its next exchange, the session ends as always (0xFF to the controller,
// port closed) and the program quits with 128 + the signal's number,
// instead of dying with the module left in pass-through.

namespace kiro::gui {

// Call once, after the QApplication exists. Does nothing outside Unix.
void CatchQuitSignals();

} // namespace kiro::gui
