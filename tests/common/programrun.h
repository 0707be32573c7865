#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later
// Running the build's programs (kiro-cli) as child processes from a test.
// Header-only, QtCore only: any test may include it.

#include "testpaths.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace kiro::test {

// How a child program ended: code is its exit code, -1 when it did not end
// in time (it is then killed), -2 when it crashed; out and err are what it
// printed.
struct ProgramRun {
    int code = -1;
    QByteArray out, err;
};

// What a run may add: an environment in place of the test's own, the
// bytes written to the program's standard input (then closed), a working
// folder other than the build's program folder.
struct RunOptions {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QByteArray input;
    QString folder;
};

// Runs program with args in the build's program folder and waits for it.
inline ProgramRun RunProgram(const QString &program, const QStringList &args, const RunOptions &options,
                             int timeoutMs = 90000)
{
    QProcess p;
    p.setWorkingDirectory(options.folder.isEmpty() ? runtimeDir() : options.folder);
    p.setProcessEnvironment(options.environment);
    p.start(program, args);
    p.write(options.input);
    p.closeWriteChannel();
    ProgramRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Runs kiro-cli with args in the build's program folder (or in folder, with
// the environment env) and waits for it. Use:
//   const ProgramRun r = RunCli({QStringLiteral("identify"), QStringLiteral("--port"), pty});
//   QCOMPARE(r.code, 0);
inline ProgramRun RunCli(const QStringList &args, int timeoutMs = 90000, const QString &folder = QString(),
                         const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    RunOptions options;
    options.environment = env;
    options.folder = folder;
    return RunProgram(cliProgram(), args, options, timeoutMs);
}

} // namespace kiro::test
