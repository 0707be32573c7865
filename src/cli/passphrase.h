#pragma once
// The office passphrase of kiro-cli's archive key commands: from an
// environment variable when it is set, otherwise typed on the terminal
// without echo. Never from an argument, where other users of the machine
// and the shell's history would see it.

#include <QByteArray>
#include <QString>

namespace kiro::cli {

// Reads a passphrase: the value of environment variable envName when it is
// set, else a line typed on the terminal after prompt (on stderr), not shown;
// with confirm, typed twice and refused when the two differ. False with
// *error when neither is there, or the two typed differ.
bool ReadPassphrase(const char *envName, const QString &prompt, bool confirm, QByteArray *out, QString *error);

} // namespace kiro::cli
