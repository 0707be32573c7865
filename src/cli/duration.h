#pragma once
// Durations on the command line: "90" or "90s" seconds, "500ms", "10m",
// "2h", "1d"; a decimal part is allowed ("1.5h").

#include <QString>

#include <optional>

namespace kiro::cli {

// The duration in milliseconds; nothing for a text that is no duration or
// not above zero.
std::optional<qint64> ParseDuration(const QString &text);

} // namespace kiro::cli
