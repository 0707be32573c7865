#pragma once
// KIRO-I transfer: reading and writing a KIRO-I configuration through the
// module's pass-through, in the storage layout of the modem's maker
// (kiroi_records.h): MOTOROLA keeps a directory in phone memory "MT" as
// KIRO-G does (motorola_layout.h); ERICSSON keeps slot n - 1 in message n
// (ericsson_layout.h). Any other maker is refused with text 236 naming it,
// before anything is read or written.
//
// Read (ReadConfigKiroI): port; the controller's minute counters ";" and
// "<" (before the handshake); handshake 0xC3 and identification;
//   MOTOROLA  "AT+CPBR=1,200", "AT+CMGL=ALL", records through the directory;
//   ERICSSON  "AT+CMGF=1", "AT+CPBR=1,100", "AT+CMGR=n" for n = 1..25;
// no checksums; 0xFF; port closed. The image is the caller's copy.
//
// Write (WriteConfigKiroI): send-time check (text 506) and field checks
// before the port; "8" readiness (text 237); handshake 0xCC and
// identification;
//   MOTOROLA  "AT+CPBS=\"MT\"", entries 1..17 and 101..199 cleared, text
//             length, numbers, centres, entry 100; "AT+CMGD=1,4" (must be
//             acknowledged), the non-empty slots stored, the directory;
//   ERICSSON  entries 1..99 cleared, numbers at 1..95, centres, entry 100;
//             "AT+CMGD=n" for n = 1..25; every slot stored with "AT+CMGW=2",
//             empty ones too, and each must land in message slot + 1 (a
//             missing prompt or another index stops the write, since every
//             later slot would be read as the wrong record);
// 0xFF; port closed.

#include "core/link/identify.h"
#include "core/transfer/kiroi_records.h"
#include "core/transfer/loadsendrow.h"
#include "core/transfer/sequence.h"

namespace kiro {

constexpr int KiroILoadGaugeMotorola = 70;
constexpr int KiroILoadGaugeEricsson = 90;
constexpr int KiroISendGaugeMotorola = 360;
constexpr int KiroISendGaugeEricsson = 300;

TransferOutcome ReadConfigKiroI(DeviceSession &session, Tag_GlobalBuffer &image, TDatiModulo &data,
                                const TransferOptions &options = {});
// image: a copy already checked (the caller's); gets the labels stored.
// options.verifies(): the phone book and the messages are read back before
// pass-through ends and compared entry by entry and record by record.
TransferOutcome WriteConfigKiroI(DeviceSession &session, Tag_GlobalBuffer &image, TDatiModulo &data,
                                 const TransferOptions &options = {});

// The dispatch rows.
LoadSendResult LoadKiroI(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &ui);
LoadSendResult SendKiroI(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &ui);

} // namespace kiro
