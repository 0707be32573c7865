#pragma once
// Transfer options and the command helper of the fast transfers.
//
// Compatible mode (the default) keeps the module's historical timing:
// fixed pauses in delay units, silences waited out, each KIRO-A delete and
// phone-book command sent five times without reading the answer. Fast mode
// sends the same commands for the same stored result, but ends each
// exchange on the modem's final answer, sends each command once and checks
// its answer. A command whose answer is missing or an error is sent again,
// at most three tries in all; then the transfer fails naming the command.
// Verify reads the configuration back after a Send and compares it with
// what was sent (always in fast mode, on request in compatible mode).

#include "core/link/deviceworker.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace kiro {

struct TransferOptions {
    bool fast = false;     // end exchanges on the final answer
    bool verify = false;   // read back after a Send (fast mode always does)
    bool verifies() const { return fast || verify; }
};

constexpr int FastCommandTries = 3;

// Sends command and reads up to its final answer, trying again (at most
// FastCommandTries in all) while the answer is missing or an error that
// acceptError (may be empty) does not accept. True with *answer on an OK
// (or an accepted error); false with *why naming the command and the last
// answer. Never retries after a cancel or a port failure.
bool FastCommand(DeviceSession &session, const QByteArray &command, ModemAnswer *answer, QString *why,
                 const std::function<bool(const ModemAnswer &)> &acceptError = {});

// The plain-words reason for a fast exchange that did not end on OK.
QString FastFailure(AtChannel &channel, const QByteArray &command, const ModemAnswer &answer, int tries);

// Quoted for messages: "text" (CR, LF and controls shown as <hex>), at most 60 characters.
QString QuotedForMessage(const QByteArray &text);

} // namespace kiro
