#pragma once
// Transfer options, and the one way every sequence (KIRO-A, KIRO-I,
// KIRO-G) says how a command is exchanged in each of the two modes.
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
//
// A sequence writes each command once, as what compatible mode does with it:
//     AwaitOk(session, "AT+CMGD=1,4\r", &why)          // waits for OK (fast: the final answer)
//     SendBlind(session, "at+cmgd=5", {5, 1}, &why)    // 5 times, 1 unit after each (fast: once, checked)
//     PauseUnlessFast(channel, 3)                      // a pause that waits for an answer
//     channel.Pause(10)                                // a pause kept in both modes
// The readers of listings and stored messages keep their two forms inside
// one function each (the compatible one reads up to a silence).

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

// Whether an error answer counts as done ("+CMS ERROR" for an empty slot).
using AcceptError = std::function<bool(const ModemAnswer &)>;

// Sends command and reads up to its final answer, trying again (at most
// FastCommandTries in all) while the answer is missing or an error that
// acceptError (may be empty) does not accept. True with *answer on an OK
// (or an accepted error); false with *why naming the command and the last
// answer. Never retries after a cancel or a port failure.
bool FastCommand(DeviceSession &session, const QByteArray &command, ModemAnswer *answer, QString *why,
                 const AcceptError &acceptError = {});

// "+CMS ERROR" or "+CME ERROR": what a modem answers for a slot or entry
// that holds nothing.
bool IsEmptySlotError(const ModemAnswer &answer);

// A command whose answer is awaited. Compatible: SendAndWaitOk (an "OK"
// line, at most 20 s). Fast: FastCommand, acceptError taking the error
// answers that count. False with *why (the command and the answer).
bool AwaitOk(DeviceSession &session, const QByteArray &command, QString *why, const AcceptError &acceptError = {});

// A command compatible mode sends without reading the answer: `times`
// sends, each followed by `unitsAfter` delay units. Fast: FastCommand once.
// False with *why when sending failed (compatible) or the answer was no OK
// nor an accepted error (fast).
struct BlindSend {
    int times = 1;
    int unitsAfter = 0;
};
bool SendBlind(DeviceSession &session, const QByteArray &command, BlindSend blind, QString *why,
               const AcceptError &acceptError = {});

// The plain-words reason for a fast exchange that did not end on OK.
QString FastFailure(AtChannel &channel, const QByteArray &command, const ModemAnswer &answer, int tries);

// Quoted for messages: "text" (CR, LF and controls shown as <hex>), at most 60 characters.
QString QuotedForMessage(const QByteArray &text);

} // namespace kiro
