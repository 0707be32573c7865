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

// Runs LoadModule (load) or SendModule on the port; *result gets the command's result.
DeviceResult RunLoadSendJob(const DeviceCommandArgs &args, const LoadSendRequest &request, LoadSendUi &ui,
                            const QString &name, LoadSendResult *result, bool load);

} // namespace kiro::cli
