#pragma once
// What kiro-cli load and send share: the device options (--model, --port,
// --timeout, --firmware) and the device job that runs a Load or a Send.
// For KIRO-A the job first makes one LCD monitor reading, which stands in
// for the window's ModuleOnline flag; progress goes to stderr only when
// stderr is a terminal.

#include "core/link/deviceworker.h"
#include "core/transfer/loadsend.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kiro::cli {

struct DeviceCommandArgs {
    QString model;         // kiro-a, kiro-i, kiro-g
    QString port;
    int timeoutMs = 0;     // 0: the TimeOut setting
    QString firmware;      // empty: not given
    int deviceType = 0;    // set by check()

    // Takes the option at args[i] (and its value) when it is one of these;
    // false otherwise (*error set when the option lacks its value).
    bool take(const QStringList &args, qsizetype &i, QString *error);
    // Empty when the options are complete; sets deviceType.
    QString check();
};

// Reads the arguments of the command `name`: the device options go into
// *a, any other argument to `extra`, which takes it (and its value, moving
// i on) or returns false. Returns 0 when every argument was taken and the
// device options are complete; otherwise prints "<name>: <problem>" (with
// the usage where it helps) and returns the exit code 2. Use:
//   if (const int rc = ParseDeviceCommand(args, QStringLiteral("load"), usage, &a, takeOwnOption))
//       return rc;
int ParseDeviceCommand(const QStringList &args, const QString &name, const QString &usage, DeviceCommandArgs *a,
                       const std::function<bool(const QStringList &args, qsizetype &i)> &extra);

// Runs LoadModule (load) or SendModule on the port; *result gets the command's result.
// SIGINT and SIGTERM during the job stop it at the next exchange (see interrupt.h).
DeviceResult RunLoadSendJob(const DeviceCommandArgs &args, const LoadSendRequest &request, LoadSendUi &ui,
                            const QString &name, LoadSendResult *result, bool load);

// After RunLoadSendJob: when a signal stopped the job, prints what was and
// was not written and returns 130 (SIGINT) or 143 (SIGTERM); else 0.
int InterruptedExit(const QString &name, const LoadSendResult &result, bool load);

} // namespace kiro::cli
