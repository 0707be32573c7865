// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What kiro-cli's device commands share: the device options (--model,
// --port, --timeout, --firmware); and what load and send share: the device
// job that runs a Load or a Send.
// For KIRO-A the job first makes one LCD monitor reading, which stands in
// for the window's ModuleOnline flag; progress goes to stderr only when
// stderr is a terminal.

#include "cli/commandline.h"

#include "core/link/deviceworker.h"
#include "core/transfer/loadsend.h"

#include <QString>

namespace kiro::cli {

struct DeviceCommandArgs {
    QString model;         // kiro-a, kiro-i, kiro-g
    QString port;          // --port, else the saved port
    int timeoutMs = 0;     // 0: the TimeOut setting
    QString firmware;      // empty: not given
    int deviceType = 0;    // TipoCentrale of the model

    // The model's row (what differs between the models).
    const ModelInfo &modelRow() const { return ModelOf(deviceType); }
    // The delay unit in ms: --timeout, else the TimeOut setting, else 100.
    int delayUnit() const;
};

// Reads the device options (DeviceOptions()) of a command's arguments.
// Returns 0, or the usage exit code (2) with the message printed.
int ReadDeviceOptions(const Arguments &args, DeviceCommandArgs *a);

// Runs LoadModule (load) or SendModule on the port; *result gets the command's result.
// SIGINT and SIGTERM during the job stop it at the next exchange (see interrupt.h).
DeviceResult RunLoadSendJob(const DeviceCommandArgs &args, const LoadSendRequest &request, LoadSendUi &ui,
                            const QString &name, LoadSendResult *result, bool load);

// After RunLoadSendJob: when a signal stopped the job, prints what was and
// was not written and returns 130 (SIGINT) or 143 (SIGTERM); else 0.
int InterruptedExit(const QString &name, const LoadSendResult &result, bool load);

} // namespace kiro::cli
