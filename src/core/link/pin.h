#pragma once
// SIM PIN: the module-ready check of the writers and the unlock of a SIM
// that asks for its PIN. The controller's status command "8" answers a
// frame whose byte 1 holds bit 0 (the SIM asks for its PIN) and bit 1 (the
// module is not ready to be programmed).
//
// The PIN passes through here only on its way to the modem: it is never
// logged, stored or put into a status text.

#include "core/link/atchannel.h"

namespace kiro {

// Status byte of the "8" frame: nothing when no valid frame came.
std::optional<quint8> ReadModuleStatusByte(AtChannel &channel);

// True when the frame came and the module is ready to be programmed.
// Neither opens nor closes the port.
bool CheckModuleReady(AtChannel &channel);

// How one unlock attempt ended.
enum class UnlockOutcome {
    Ok,         // the SIM took the PIN (and switched its request off when asked)
    Abort,      // no answer to "?" or the PIN was refused: the dialog closes
    TryAgain,   // pass-through refused, or the switch-off refused three times: the dialog stays open
};

// One press of an unlock button: handshake, AT+CPIN, optionally AT+CLCK
// (three tries), leaving pass-through, and for the KIRO-A/KIRO-I dialog the
// fixed 10-s settling wait.
UnlockOutcome RunUnlockAttempt(AtChannel &channel, const PinEntry &entry, PinDialogKind kind);

// Opens the port, reads the status byte and, when the SIM asks for its PIN,
// asks the UI for it (LinkUi::askPin) until an attempt ends. True when no
// PIN is needed or the unlock ended OK. Closes the port in every case.
bool UnlockSimIfNeeded(AtChannel &channel, PinDialogKind kind);

// Whether the last PIN sent was refused by the SIM (kept for the run, so
// the next dialog warns before another try); cleared when a PIN is taken.
bool LastPinRefused();
void SetLastPinRefused(bool refused);

// The PIN typed on the status page: result of the exchange.
enum class StatusPinResult { Sent, Refused, NoController };
// Handshake "?" -> "PRG", 0xC3, AT+CPIN; a reply holding "ERR" means the
// PIN was refused ("Wrong PIN!" for the caller to show); then 0xFF.
StatusPinResult SendStatusPagePin(AtChannel &channel, const QString &pin);

// The fixed settling wait of the KIRO-A/KIRO-I dialog (10 s); tests shorten it, 0 restores it.
void SetUnlockSettleMsForTests(int ms);

// What "AT+CPIN?" says of the SIM, asked on a line that talks to the modem
// (KIRO-A, or in pass-through).
enum class SimPinState { Ready, PinWanted, PukWanted, Unknown };
SimPinState QuerySimPinState(AtChannel &channel);
// On a line that talks to the modem: asks for the PIN (LinkUi::askPin, again
// after a refusal while the UI gives one), sends it with "AT+CPIN=" (and
// "AT+CLCK" up to three times when the request is to be switched off), then
// the settling wait the SIM needs before its messages and phone book answer.
// Ok, or Abort with the channel's status saying why (no PIN given: Cancelled
// "no PIN given"; refused: "the SIM refused the PIN").
UnlockOutcome EnterPinOnModemLine(AtChannel &channel, PinDialogKind kind);

} // namespace kiro
