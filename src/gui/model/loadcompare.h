#pragma once
// After a Load from the module: when the current customer is in the archive,
// a window that does not block lists what the module holds otherwise than
// the archived configuration (has someone changed the module on site?),
// field by field with the captions the pages show. Nothing is shown when
// both are the same, for a customer not in the archive, or when the setting
// Settings.CompareAfterLoad is off.

#include <QString>

class QDialog;
class QWidget;

namespace kiro {
class Archive;
}

namespace kiro::gui {

// The window's object name, for finding it (one at a time per parent).
inline constexpr const char *LoadComparisonName = "loadComparison";

// Compares ImmagineCorrente (just loaded, with the firmware the Load
// reported) with ClienteCorrente as archived and shows the result beside the
// window: the dialog, or nullptr when there is nothing to show. A dialog of
// an earlier Load is closed first.
QDialog *CompareLoadWithArchive(QWidget *parent, Archive &archive, const QString &moduleFirmware);

} // namespace kiro::gui
