#pragma once
// The ERICSSON storage layout, used by KIRO-I on an ERICSSON modem (GM47,
// GM48): every slot at a fixed message, no directory.
//
//   messages     message n holds slot n - 1 (all 25 written, empty ones too,
//                so that the indexes line up)
//   phone book   1..95    Numeri[0..94], labels whole
//                96..99   ComDig.Numero1..4, "CONTACT ID 1".."CONTACT ID 4"
//                100      minutes to the first periodic SMS and test report
//
// Read: "AT+CMGF=1", "AT+CPBR=1,100", "AT+CMGR=n" for n = 1..25.
// Write: entries 1..99 cleared, the numbers, centres and entry 100;
// "AT+CMGD=n" for n = 1..25; every slot stored with "AT+CMGW=2", and each
// must land in message slot + 1 (a missing prompt or another index stops
// the write, since every later slot would be read as the wrong record).

#include "core/model/image.h"
#include "core/transfer/modemstore.h"

#include <optional>

namespace kiro {

constexpr int EricssonPhoneEntries = 99;   // entries cleared before a write

// The text of message n ("AT+CMGR=n\r"); nullopt when it holds none. False
// when no line came at all (*why says so).
bool ReadFixedMessage(DeviceSession &session, int n, std::optional<QByteArray> *text, QString *why);

// "AT+CMGF=1", the phone book ("AT+CPBR=1,100\r") into entries and messages
// 1..25 into texts. False with *failure (box text `text`).
bool ReadEricssonStore(DeviceSession &session, std::vector<stRecAgenda> &entries, SlotTexts &texts, int text,
                       TransferOutcome *failure);

// The whole write after the handshake: phone entries 1..99 cleared, then
// writes (the labels actually stored go back into image), the 25 messages
// deleted and every slot stored in place; with verify the read-back of the
// phone book and the messages. False with *failure (box text 123, or 4500
// when the module holds otherwise); state counts what was done.
bool WriteEricssonStore(DeviceSession &session, Tag_GlobalBuffer &image, const std::vector<PhonebookWrite> &writes,
                        SlotArray &slotArray, bool verify, TransferOutcome &state, TransferOutcome *failure);

} // namespace kiro
