#pragma once
// A Send of the changes only: what "Send changes" in the window and
// `kiro-cli send --changes` run. The module is listed (its phone book and
// its messages, each in one fast listing), what a full Send of the image
// would leave there is worked out with the full Send's own encoders and
// phone-book layout (the values computed at send time included: KIRO-I
// entry 100, the KIRO-G SIM identity and first-report times), and only the
// messages and entries that differ are written; then, in a session of its
// own (KIRO-A: the same one), the places written are read back: with the
// listing before, the module is known to hold exactly what a full Send
// leaves, at a cost that grows with the changes and not with the store.
//
//   ModuleTarget target = TargetMotorola(slotArray, writes, model, KiroGSlotName);
//   HeldStore held;  ListModule(session, target.layout, &held, &why);
//   ChangePlan plan = PlanChanges(target, held);      // empty: nothing to write
//   ApplyChanges(session, target, plan, &done, &step, &why);
//   CheckWrittenPlaces(session, target, plan, &differences, &why)   // true: verified
//
// How each store keeps its order: a message stored takes the lowest free
// index, so a message that differs is deleted and stored again in index
// order and lands where a full Send puts it (MOTOROLA: its directory entry
// is written right after it when it changes; KIRO-A: the Load reads the
// records by position, so every record from the first that differs on is
// stored again). Deleting a message and storing its replacement (and its
// directory entry) is one step: a cancel waits for its end. On a failure
// DescribeHeld says what the module holds now.
//
// The rows: SendKiroA, SendKiroI and SendKiroG run the changes when
// request.changesOnly is set, after the same checks as a full Send.

#include "core/transfer/kiroa_records.h"
#include "core/transfer/loadsendrow.h"
#include "core/transfer/modemstore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <limits>
#include <map>
#include <set>
#include <vector>

namespace kiro {

enum class StoreLayout { KiroA, Motorola, Ericsson };

// What a full Send leaves: the text of each message index it stores and the
// number and text of each phone entry it writes; the messages and entries
// it clears hold nothing afterwards. Places it neither writes nor clears
// are no part of it.
struct ModuleTarget {
    StoreLayout layout = StoreLayout::Motorola;
    std::map<int, QByteArray> messages;   // index -> text
    int clearFirst = 1;                   // a full Send deletes messages clearFirst..clearLast
    int clearLast = std::numeric_limits<int>::max();
    bool rewriteFromFirstChange = false;  // the Load reads the records by position (KIRO-A)
    std::map<int, PhonebookWrite> entries;                // entry -> what it holds
    std::vector<std::pair<int, int>> clearedEntries;     // first..last, cleared by a full Send
    std::map<int, int> directoryEntryOf;  // MOTOROLA: message index -> the directory entry naming it
    std::map<int, QString> messageNames;  // index -> "IP record (slot 2)"

    bool clearsMessage(int index) const { return index >= clearFirst && index <= clearLast; }
    bool clearsEntry(int entry) const;
    // "message 4 (IP record (slot 2))", "message 7".
    QString messageName(int index) const;
};

// KIRO-A: record r in message r + 2 (messages 2..40 cleared), entries 1..8
// cleared and every filled one of 1..100 written with "TELNUM" + k.
ModuleTarget TargetKiroA(const Tag_GlobalBuffer &image, KiroAFamily family);
// MOTOROLA: the non-empty slots in messages 1, 2, ... in slot order (the
// whole store cleared), the directory entries 1..model.messageSlots
// pointing at them, writes (the numbers, centres and KIRO-I entry 100) and
// entries 101..199 cleared.
ModuleTarget TargetMotorola(const SlotArray &slotArray, const std::vector<PhonebookWrite> &writes, int directoryEntries,
                            QString (*slotName)(int));
// ERICSSON: slot n - 1 in message n for n = 1..25, empty ones too
// (messages 1..25 cleared), writes and entries 1..99 cleared.
ModuleTarget TargetEricsson(const SlotArray &slotArray, const std::vector<PhonebookWrite> &writes,
                            QString (*slotName)(int));

// What the module holds, as its listings gave it.
struct HeldStore {
    std::vector<stSms> listedMessages;
    std::vector<stRecAgenda> listedEntries;
    std::map<int, QByteArray> messages;     // index -> text
    std::map<int, stRecAgenda> entries;     // entry -> as listed
};
// The phone book and the messages, each in one listing up to the modem's
// final answer (the channel should be in fast mode). False with *why.
bool ListModule(DeviceSession &session, StoreLayout layout, HeldStore *held, QString *why);

// What to write so that the module holds the target.
struct ChangePlan {
    std::vector<int> rewrite;              // message indexes stored again, ascending
    std::set<int> deleteFirst;             // those of them the module holds: deleted first
    std::vector<int> remove;               // message indexes only deleted
    std::vector<PhonebookWrite> writes;    // entries written
    std::vector<int> clears;               // entries cleared
    bool empty() const { return rewrite.empty() && remove.empty() && writes.empty() && clears.empty(); }
    int messageCount() const { return int(rewrite.size() + remove.size()); }
    int entryCount() const { return int(writes.size() + clears.size()); }
};
ChangePlan PlanChanges(const ModuleTarget &target, const HeldStore &held);

// Each place where the module holds otherwise than the target, in plain
// words ("phone-book entry 103: the module holds "0345"; a full Send leaves "0346"").
// With plan, only the places the plan writes are compared (held then need
// hold only those).
QStringList TargetDifferences(const ModuleTarget &target, const HeldStore &held, const ChangePlan *plan = nullptr);

// The check after the writes: the places the plan wrote read back (the
// phone entries in runs, "AT+CPBR=first,last", each message with
// "AT+CMGR=n"; everything else was found as a full Send leaves it by the
// listing before), compared with the target. False with *why (a read that
// failed, or the differences summed up) and *differences.
bool CheckWrittenPlaces(DeviceSession &session, const ModuleTarget &target, const ChangePlan &plan,
                        QStringList *differences, QString *why);

// How far ApplyChanges got.
struct ChangesDone {
    std::vector<int> rewritten;        // messages stored again
    int deletedNotStored = 0;          // a message deleted whose replacement was not stored (0: none)
    int strayIndex = 0;                // where that replacement went instead (0: nowhere)
    std::vector<int> removed;
    std::vector<int> entries;          // entries written or cleared
    int messagesTotal = 0;
    int entriesTotal = 0;
};
// Writes the plan (each exchange fast and checked). False with *step and
// *why; done says how far it got.
bool ApplyChanges(DeviceSession &session, const ModuleTarget &target, const ChangePlan &plan, ChangesDone *done,
                  QString *step, QString *why);
// What the module holds after a Send of the changes that stopped: what was
// written, what was deleted and not stored again, what still holds the old
// values; and that a full Send puts it right.
QString DescribeHeld(const ModuleTarget &target, const ChangePlan &plan, const ChangesDone &done);

// The fields where the configuration a module holds (held, parsed the way
// a Load parses it over reference) differs from reference, the image of the
// Load the edit started from: "Numeri[3].Numero: loaded "0345", the module
// holds "0399"". Times are left out (they move with the clock).
QStringList ChangedSinceLoad(const Tag_GlobalBuffer &reference, const Tag_GlobalBuffer &held, int tipoCentrale);

// The KIRO-A part once the firmware probe and the output questions have
// passed: the session from the port on.
TransferOutcome WriteChangesKiroA(DeviceSession &session, KiroAFamily family, const Tag_GlobalBuffer &image,
                                  const LoadSendRequest &request, LoadSendUi &ui);
// The KIRO-I and KIRO-G part once the image is checked (and its dates
// moved): fills r as FinishSendWithController does; image gets the labels
// the module keeps.
void SendChangesWithController(DeviceSession &session, const LoadSendRequest &request, LoadSendResult &r,
                               Tag_GlobalBuffer &image, LoadSendUi &ui);

} // namespace kiro
