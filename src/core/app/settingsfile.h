#pragma once
// The settings file, checked before QSettings opens it: QSettings reads a
// file whole and without a limit, so a wrong file (a device, a pipe, a huge
// one) would hang the start or fill the memory. It must be a regular file of
// at most 64 KiB. A file that is not is neither read nor written: the
// values keep their defaults, and SettingsFileProblem() says why (the
// window and kiro-cli show it).

#include <QString>

namespace kiro {

// The INI file OpenSettingsStore uses; empty on Windows without
// SetSettingsFile (the registry).
QString SettingsFilePath();
// Why the last OpenSettingsStore refused the file (it then returned null);
// empty when it did not.
QString SettingsFileProblem();

} // namespace kiro
