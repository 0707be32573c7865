// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What kiro-cli doctor advises, as text the tests can read without a port.

#include <QString>

namespace kiro::cli {

// The advice when this user may not read and write device, owned by group
// (empty: unknown) with the access mode "0660": join the group when it is
// one meant for serial ports (dialout, uucp; log in again when listed
// already), else give the port to dialout with a udev rule, or chmod it
// until it is plugged in again.
QString PermissionAdvice(const QString &device, const QString &group, const QString &mode, bool listed);

} // namespace kiro::cli
