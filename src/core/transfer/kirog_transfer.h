#pragma once
// KIRO-G transfer: the device sequences that read a configuration out of a
// KIRO-G module (its phone book and the messages of the modem memory "ME")
// and write one into it, all in pass-through to a MOTOROLA modem. The record
// texts, the directory and the phone-book layout are kirog_records.h; the
// Load and Send rows of the command dispatch (LoadKiroG, SendKiroG) wrap
// these sequences into a LoadSendResult.
//
// The storage itself is the MOTOROLA layout (motorola_layout.h), which
// KIRO-I shares.
//
// Images: the reader fills the caller's COPY, which the caller swaps in only
// on success (a failed or cancelled Load leaves the current image as it
// was; there is no separate restore copy to fall back on). The writer works
// on its own copy too: the send-time check advances the periodic times and
// the phone labels become the ones actually stored; both come back in
// LoadSendResult.image with imageChanged.
//
// Read (ReadConfigKiroG): port; handshake 0xC3 and identification; maker
// must be MOTOROLA; "AT" probe; "AT+CPBR=1,200"; "AT" probe; "AT+CMGL=ALL";
// the records found through the directory are parsed (a wrong checksum is
// parsed anyway and reported as a warning); 0xFF; port closed.
//
// Write (WriteConfigKiroG): field checks and send-time check before the
// port; "=" status (programming locked: text 601/612); "8" readiness;
// handshake 0xCC and identification; phone book: "AT+CPBS=\"ME\"", entries
// 1..21 and 101..199 cleared, "at+cpbw=?" text length, numbers and centres;
// records: "AT+CPMS=\"ME\"", SIM identity ("AT+CRSM=176,242"), "AT+CMGD=1,4"
// (must be acknowledged), each non-empty slot stored with "AT+CMGW=" (its
// "+CMGW:" index must be a new positive one), directory entries 1..25;
// always "AT+MIPCLOSE=1", "AT+MIPCALL=0", the clock, "AT+CPMS=\"MT\""; 0xFF.
//
// Every way out of pass-through sends 0xFF (the device worker does it once
// more should a path miss it).

#include "core/link/identify.h"
#include "core/model/image.h"
#include "core/transfer/loadsendrow.h"
#include "core/transfer/sequence.h"

namespace kiro {

// Gauge maxima.
constexpr int KiroGLoadGauge = 168;
constexpr int KiroGSendGauge = 582;

// image: the caller's copy (start from ResetImage for a fresh Load);
// data: the identification found.
TransferOutcome ReadConfigKiroG(DeviceSession &session, Tag_GlobalBuffer &image, TDatiModulo &data,
                                const TransferOptions &options = {});
// image: a copy already checked and advanced (the caller's); gets the labels stored.
// options.verifies(): once the module was let go, the phone book and the
// messages are read back in a session of their own and compared entry by
// entry and record by record.
TransferOutcome WriteConfigKiroG(DeviceSession &session, Tag_GlobalBuffer &image, TDatiModulo &data,
                                 const TransferOptions &options = {});

// The dispatch rows.
LoadSendResult LoadKiroG(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &ui);
LoadSendResult SendKiroG(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &ui);

} // namespace kiro
