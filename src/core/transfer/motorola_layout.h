#pragma once
// The MOTOROLA storage layout, used by KIRO-G and by KIRO-I on a MOTOROLA
// modem: the records and free texts are stored anywhere in the message
// store, and a directory in the phone book tells where each one went.
//
//   phone book   1..N      directory: entry n, number = index of the message
//                          holding slot n - 1, text "PX" + n (N: the model's
//                          message slots, KIRO-G 21, KIRO-I 17)
//                101..195  Numeri[0..94]: Numero, Descrizione cut to the
//                          modem's text length
//                196..199  ComDig.Numero1..4, "CONTACT ID 1".."CONTACT ID 4"
//                100       KIRO-I only: minutes to the first periodic SMS and test
//   messages     the non-empty slots, each at the index "+CMGW: n" gave
//
// Write: "AT+CPBS=\"<memory>\"" (the model's phone memory), directory
// entries 1..N and 101..199 cleared, "at+cpbw=?" (text length), the numbers
// and centres; "AT+CMGD=1,4" (must be acknowledged), each non-empty slot
// stored ("AT+CMGW=", its index must be a new positive one), the directory.
// Read: "AT+CPBR=1,200" and "AT+CMGL=ALL"; the model's records parser
// finds its slots through the directory.

#include "core/model/models.h"
#include "core/transfer/modemstore.h"
#include "core/app/lang.h"

#include <functional>

namespace kiro {

// ---- Reading -----------------------------------------------------------------------------

// "AT+CPBR=1,200\r" into entries; a failure is the outcome with box text `text`.
bool ReadMotorolaPhonebook(DeviceSession &session, std::vector<stRecAgenda> &entries, int text,
                           TransferOutcome *failure);
// "AT+CMGL=ALL\r" into messages; the same.
bool ReadMotorolaMessages(DeviceSession &session, std::vector<stSms> &messages, int text, TransferOutcome *failure);

// ---- Writing -----------------------------------------------------------------------------

// The phone-book writes of a model for the modem's text length.
using PhonebookWritesFor = std::function<std::vector<PhonebookWrite>(int textLength)>;

// How far a write got, for a failure's progress (where), and its counts.
struct WriteState {
    QString where = LangLine(6087, "nothing was written");
    TransferOutcome out;   // phoneEntries, recordsDone, recordsTotal, differences, verified
};

// The phone book of a Send (the model's memory and directory size); the
// labels actually stored go back into image. *textLength gets the modem's
// text length. False with *failure (box text 123, progress = state.where);
// a cancel after the last entry fails as well (no box).
bool WriteMotorolaPhonebook(DeviceSession &session, const ModelInfo &model, Tag_GlobalBuffer &image,
                            const PhonebookWritesFor &writes, WriteState &state, int *textLength,
                            TransferOutcome *failure);

// Stores one text as a message: "AT+CMGW=\r", the prompt ">", the text and
// Ctrl-Z, the "+CMGW: n" reply and then "OK". *index gets n (-1 when the
// reply holds no number).
bool StoreMessage(DeviceSession &session, const QByteArray &text, qint32 *index, QString *why);
// Stores every non-empty slot (pauseUnits before the first) and, when all
// were stored, writes the directory. Each index must be positive and not
// given before (the directory points at it). *stored counts the slots stored.
bool StoreSlotsWithDirectory(DeviceSession &session, SlotArray &slotArray, int pauseUnits, int *stored, QString *step,
                             QString *why);

// The records of a Send after its phone book: "AT+CMGD=1,4" (every message
// deleted; it must be acknowledged), the slots and the directory
// (pauseUnits after the deletion). False with *failure (text 123).
bool StoreMotorolaRecords(DeviceSession &session, SlotArray &slotArray, int pauseUnits, WriteState &state,
                          TransferOutcome *failure);

// The read-back check (ReadBackAfterSend runs it): lists the phone book
// ("AT+CPBR=1,200\r") and the messages, and compares every write (numbers,
// labels, and the directory of slotArray) and every stored slot (found by
// its Indice). False when the read failed (*why) or anything differs
// (*differences, one plain-words line each, and *why summing them up).
bool VerifyMotorolaLayout(DeviceSession &session, const std::vector<PhonebookWrite> &writes,
                          const SlotArray &slotArray, QStringList *differences, QString *why);

} // namespace kiro
