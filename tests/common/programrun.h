#pragma once
// Running the build's programs (kiro-cli) as child processes from a test.
// Header-only, QtCore only: any test may include it.

#include "testpaths.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace kiro::test {

// How a child program ended: code is its exit code, -1 when it did not end
// in time (it is then killed), -2 when it crashed; out and err are what it
// printed.
struct ProgramRun {
    int code = -1;
    QByteArray out, err;
};

// Runs kiro-cli with args in the build's program folder (or in folder, with
// the environment env) and waits for it. Use:
//   const ProgramRun r = RunCli({QStringLiteral("identify"), QStringLiteral("--port"), pty});
//   QCOMPARE(r.code, 0);
inline ProgramRun RunCli(const QStringList &args, int timeoutMs = 90000, const QString &folder = QString(),
                         const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setWorkingDirectory(folder.isEmpty() ? runtimeDir() : folder);
    p.setProcessEnvironment(env);
    p.start(cliProgram(), args);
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

} // namespace kiro::test
