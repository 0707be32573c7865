// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What kiro-cli reads and prints. Results go to stdout: text in the
// locale's encoding (UTF-8 on Linux; the Windows-1252 form of the module's
// texts is the serial line's only), JSON as UTF-8. Failures, notices and
// progress go to stderr; --quiet keeps notices and progress off it.
//
// "-" as a file name is standard input (ReadInput) or standard output
// (WriteOutput); "/dev/stdout" and other devices and pipes are written
// straight, never through a temporary file beside them.

#include <QByteArray>
#include <QString>

namespace kiro::cli {

// Reads at most limit bytes of the file at path ("-": standard input).
bool ReadInput(const QString &path, qint64 limit, const QString &what, QByteArray *data, QString *error);
// A configuration file (JSON), within the configuration-file limit.
bool ReadConfigurationInput(const QString &path, QByteArray *json, QString *error);

// Writes data to path: standard output for "-" or a name of it, straight
// into a device or pipe, otherwise atomically (temporary file, then rename).
bool WriteOutput(const QString &path, const QByteArray &data, QString *error);

// The result on stdout: text in the locale's encoding; bytes as they are (JSON, UTF-8).
void PrintText(const QString &text);
void PrintBytes(const QByteArray &bytes);

// --quiet: no notices and no progress on stderr.
void SetQuiet(bool quiet);
bool Quiet();
// True when stderr is a terminal (progress is drawn only there).
bool StderrIsTerminal();
// True when progress may be drawn on stderr: a terminal, and not --quiet.
bool ShowProgress();
// A summary or notice on stderr ("kiro-cli: ..."), one line, unless --quiet.
void Note(const QString &message);

} // namespace kiro::cli
