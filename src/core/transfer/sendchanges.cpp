#include "core/transfer/sendchanges.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/identify.h"
#include "core/link/pin.h"
#include "core/model/configdiff.h"
#include "core/model/fields.h"
#include "core/transfer/kirog_records.h"
#include "core/transfer/kiroi_records.h"
#include "core/transfer/kiroa_transfer.h"

#include <algorithm>
#include <set>

namespace kiro {

namespace {

// texts: 236 237 601
constexpr int TextChangesMaker = 236;
constexpr int TextChangesNotReady = 237;
constexpr int TextChangesLocked = 601;

// How a full Send puts things right, said after every failure.
const char *const FullSendAdvice = "a full Send (without \"changes only\") writes the whole configuration again";

QString shownText(const QByteArray &text)
{
    return QuotedForMessage(text);
}

QString shownEntry(const QByteArray &number, const QByteArray &label)
{
    return QStringLiteral("%1 %2").arg(number.isEmpty() ? LangLine(6073, "no number") : QuotedForMessage(number),
                                       QuotedForMessage(label));
}

// "3, 4 and 7".
QString numberList(std::vector<int> numbers)
{
    std::sort(numbers.begin(), numbers.end());
    QStringList parts;
    for (int n : numbers)
        parts << QString::number(n);
    if (parts.size() <= 1)
        return parts.join(QString());
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QByteArray deleteCommand(StoreLayout layout, int index)
{
    const QByteArray n = QByteArray::number(index);
    return layout == StoreLayout::KiroA ? "at+cmgd=" + n : "AT+CMGD=" + n + '\r';
}

QByteArray storeCommand(StoreLayout layout)
{
    switch (layout) {
    case StoreLayout::KiroA:
        return QByteArrayLiteral("at+cmgw=,,\"STO UNSENT\"");
    case StoreLayout::Motorola:
        return QByteArrayLiteral("AT+CMGW=\r");
    case StoreLayout::Ericsson:
        break;
    }
    return QByteArrayLiteral("AT+CMGW=2\r");
}

QByteArray writeCommand(StoreLayout layout, const PhonebookWrite &w)
{
    if (layout == StoreLayout::KiroA)
        return PhoneBookWriteCommandKiroA({w.entry, w.number, w.label});
    return PhonebookWriteCommand(w);
}

QByteArray clearCommand(StoreLayout layout, int entry)
{
    if (layout == StoreLayout::KiroA)
        return "at+cpbw=" + QByteArray::number(entry);
    return PhonebookClearCommand(entry);
}

// Holds a cancel request off for one step (AtChannel::holdCancel).
class CancelHold
{
public:
    explicit CancelHold(AtChannel &channel) : m_channel(channel) { channel.holdCancel(true); }
    ~CancelHold() { m_channel.holdCancel(false); }
    CancelHold(const CancelHold &) = delete;
    CancelHold &operator=(const CancelHold &) = delete;

private:
    AtChannel &m_channel;
};

} // namespace

// ---- What a full Send leaves ---------------------------------------------------------------

bool ModuleTarget::clearsEntry(int entry) const
{
    for (const auto &[first, last] : clearedEntries) {
        if (entry >= first && entry <= last)
            return true;
    }
    return false;
}

QString ModuleTarget::messageName(int index) const
{
    const auto it = messageNames.find(index);
    if (it == messageNames.end())
        return QStringLiteral("message %1").arg(index);
    if (layout == StoreLayout::KiroA)
        return it->second;   // "AV record (message 2)"
    return QStringLiteral("message %1 (%2)").arg(index).arg(it->second);
}

ModuleTarget TargetKiroA(const Tag_GlobalBuffer &image, KiroAFamily family)
{
    ModuleTarget t;
    t.layout = StoreLayout::KiroA;
    t.clearFirst = 2;
    t.clearLast = KiroALastMessage;
    t.rewriteFromFirstChange = true;
    const KiroARecordSet set = EncodeRecordsKiroA(image, family);
    for (const KiroARecord &r : set.records) {
        t.messages[r.messageIndex] = r.body();
        t.messageNames[r.messageIndex] = KiroARecordName(r.record);
    }
    t.clearedEntries = {{1, KiroAPhoneEntries}};
    for (const KiroAPhoneEntry &e : set.phoneBook) {
        if (!e.number.isEmpty())
            t.entries[e.index] = PhonebookWrite{e.index, e.number, e.label, -1};
    }
    return t;
}

ModuleTarget TargetMotorola(const SlotArray &slotArray, const std::vector<PhonebookWrite> &writes, int directoryEntries,
                            QString (*slotName)(int))
{
    ModuleTarget t;
    t.layout = StoreLayout::Motorola;
    // The whole store is deleted and the non-empty slots stored in slot
    // order: they take messages 1, 2, ...
    SlotArray placed = slotArray;
    int index = 0;
    for (int i = 0; i < SlotCount; ++i) {
        if (TrimBlanksBytes(slotArray[size_t(i)].Testo).isEmpty())
            continue;
        t.messages[++index] = slotArray[size_t(i)].Testo;
        t.messageNames[index] = slotName(i);
        placed[size_t(i)].Indice = index;
    }
    for (const PhonebookWrite &w : DirectoryWrites(placed)) {
        t.entries[w.entry] = w;
        t.directoryEntryOf[placed[size_t(w.entry - 1)].Indice] = w.entry;
    }
    for (const PhonebookWrite &w : writes)
        t.entries[w.entry] = w;
    t.clearedEntries = {{1, directoryEntries}, {101, 199}};
    return t;
}

ModuleTarget TargetEricsson(const SlotArray &slotArray, const std::vector<PhonebookWrite> &writes,
                            QString (*slotName)(int))
{
    ModuleTarget t;
    t.layout = StoreLayout::Ericsson;
    t.clearFirst = 1;
    t.clearLast = SlotCount;
    for (int n = 1; n <= SlotCount; ++n) {
        t.messages[n] = slotArray[size_t(n - 1)].Testo;
        if (!TrimBlanksBytes(slotArray[size_t(n - 1)].Testo).isEmpty())
            t.messageNames[n] = slotName(n - 1);
    }
    for (const PhonebookWrite &w : writes)
        t.entries[w.entry] = w;
    t.clearedEntries = {{1, 99}};
    return t;
}

// ---- What the module holds -------------------------------------------------------------------

bool ListModule(DeviceSession &session, StoreLayout layout, HeldStore *held, QString *why)
{
    const bool kiroA = layout == StoreLayout::KiroA;
    const QByteArray phones = layout == StoreLayout::Motorola ? QByteArrayLiteral("AT+CPBR=1,200\r")
                              : kiroA                         ? QByteArrayLiteral("AT+CPBR=1,100")
                                                              : QByteArrayLiteral("AT+CPBR=1,100\r");
    const QByteArray messages = kiroA ? QByteArrayLiteral("AT+CMGL=ALL") : QByteArrayLiteral("AT+CMGL=ALL\r");
    QString reason;
    session.setStep(StepListPhone, {1});
    if (!ReadPhonebookListing(session, phones, held->listedEntries, &reason))
        return TransferRefuse(why, LangLine(6650, "listing the phone book: %1").arg(reason));
    session.setStep(StepListMessage, {1});
    if (!ReadMessageListing(session, messages, held->listedMessages, &reason))
        return TransferRefuse(why, LangLine(6651, "listing the stored messages: %1").arg(reason));
    held->entries.clear();
    for (const stRecAgenda &e : held->listedEntries) {
        if (e.Indice > 0 && !held->entries.count(e.Indice))
            held->entries[e.Indice] = e;
    }
    held->messages.clear();
    for (const auto &[index, message] : ListedMessagesByIndex(held->listedMessages))
        held->messages[index] = message->Testo;
    return true;
}

// ---- What to write -----------------------------------------------------------------------------

ChangePlan PlanChanges(const ModuleTarget &target, const HeldStore &held)
{
    ChangePlan plan;
    for (const auto &[index, text] : target.messages) {
        const auto it = held.messages.find(index);
        if (it == held.messages.end() || it->second != text)
            plan.rewrite.push_back(index);
    }
    if (target.rewriteFromFirstChange && !plan.rewrite.empty()) {
        const int first = plan.rewrite.front();
        plan.rewrite.clear();
        for (const auto &[index, text] : target.messages) {
            if (index >= first)
                plan.rewrite.push_back(index);
        }
    }
    for (int index : plan.rewrite) {
        if (held.messages.count(index))
            plan.deleteFirst.insert(index);
    }
    for (const auto &[index, text] : held.messages) {
        if (!target.messages.count(index) && target.clearsMessage(index))
            plan.remove.push_back(index);
    }
    for (const auto &[entry, w] : target.entries) {
        const auto it = held.entries.find(entry);
        if (it == held.entries.end() || it->second.Numero != w.number || it->second.Nome != w.label)
            plan.writes.push_back(w);
    }
    for (const auto &[entry, e] : held.entries) {
        if (!target.entries.count(entry) && target.clearsEntry(entry))
            plan.clears.push_back(entry);
    }
    return plan;
}

QStringList TargetDifferences(const ModuleTarget &target, const HeldStore &held, const ChangePlan *plan)
{
    std::set<int> messages, entries;   // the places compared (plan given)
    if (plan) {
        messages.insert(plan->rewrite.begin(), plan->rewrite.end());
        messages.insert(plan->remove.begin(), plan->remove.end());
        for (const PhonebookWrite &w : plan->writes)
            entries.insert(w.entry);
        entries.insert(plan->clears.begin(), plan->clears.end());
    }
    const auto compared = [plan](const std::set<int> &places, int place) { return !plan || places.count(place); };
    QStringList out;
    for (const auto &[index, text] : target.messages) {
        if (!compared(messages, index))
            continue;
        const auto it = held.messages.find(index);
        if (it == held.messages.end())
            out << LangLine(6652, "%1: missing on the module; a full Send stores %2")
                       .arg(target.messageName(index), shownText(text));
        else if (it->second != text)
            out << LangLine(6653, "%1: the module holds %2; a full Send stores %3")
                       .arg(target.messageName(index), shownText(it->second), shownText(text));
    }
    for (const auto &[index, text] : held.messages) {
        if (compared(messages, index) && !target.messages.count(index) && target.clearsMessage(index))
            out << LangLine(6654, "message %1: the module holds %2; a full Send deletes it").arg(index).arg(shownText(text));
    }
    for (const auto &[entry, w] : target.entries) {
        if (!compared(entries, entry))
            continue;
        const auto it = held.entries.find(entry);
        if (it == held.entries.end())
            out << LangLine(6655, "phone-book entry %1: empty on the module; a full Send writes %2")
                       .arg(entry)
                       .arg(shownEntry(w.number, w.label));
        else if (it->second.Numero != w.number || it->second.Nome != w.label)
            out << LangLine(6656, "phone-book entry %1: the module holds %2; a full Send writes %3")
                       .arg(entry)
                       .arg(shownEntry(it->second.Numero, it->second.Nome), shownEntry(w.number, w.label));
    }
    for (const auto &[entry, e] : held.entries) {
        if (compared(entries, entry) && !target.entries.count(entry) && target.clearsEntry(entry))
            out << LangLine(6657, "phone-book entry %1: the module holds %2; a full Send clears it")
                       .arg(entry)
                       .arg(shownEntry(e.Numero, e.Nome));
    }
    return out;
}

bool CheckWrittenPlaces(DeviceSession &session, const ModuleTarget &target, const ChangePlan &plan,
                        QStringList *differences, QString *why)
{
    const bool kiroA = target.layout == StoreLayout::KiroA;
    const QByteArray end = kiroA ? QByteArray() : QByteArrayLiteral("\r");
    HeldStore held;
    // The entries in runs: neighbours a few entries apart are read in one listing.
    std::set<int> entries(plan.clears.begin(), plan.clears.end());
    for (const PhonebookWrite &w : plan.writes)
        entries.insert(w.entry);
    constexpr int Gap = 4;
    for (auto it = entries.begin(); it != entries.end();) {
        const int first = *it;
        int last = first;
        for (++it; it != entries.end() && *it - last <= Gap; ++it)
            last = *it;
        session.setStep(StepListPhone, {first});
        std::vector<stRecAgenda> listed;
        QString reason;
        const QByteArray command = "AT+CPBR=" + QByteArray::number(first) + ',' + QByteArray::number(last) + end;
        if (!ReadPhonebookListing(session, command, listed, &reason)) {
            // An error answer for a range that holds nothing is an empty range.
            if (!reason.contains(QLatin1String("ERROR")) || TransferPortGone(session.channel()) || session.cancelled())
                return TransferRefuse(why, LangLine(6658, "reading phone entries %1 to %2 back: %3").arg(first).arg(last).arg(reason));
            session.channel().clearStatus();
        }
        for (const stRecAgenda &e : listed) {
            if (e.Indice > 0 && !held.entries.count(e.Indice))
                held.entries[e.Indice] = e;
        }
    }
    std::set<int> messages(plan.rewrite.begin(), plan.rewrite.end());
    messages.insert(plan.remove.begin(), plan.remove.end());
    for (int index : messages) {
        session.setStep(StepReadMessage, {index});
        ModemAnswer a;
        QString reason;
        const QByteArray command = (kiroA ? "at+cmgr=" : "AT+CMGR=") + QByteArray::number(index) + end;
        if (!FastCommand(session, command, &a, &reason,
                         [](const ModemAnswer &e) { return IsNoSuchRecordAnswer(e.finalLine); }))
            return TransferRefuse(why, LangLine(6659, "reading message %1 back: %2").arg(index).arg(reason));
        for (qsizetype i = 0; i + 1 < a.lines.size(); ++i) {
            if (a.lines[i].contains("+CMGR:")) {
                held.messages[index] = a.lines[i + 1];
                break;
            }
        }
    }
    *differences = TargetDifferences(target, held, &plan);
    if (!differences->isEmpty())
        return TransferRefuse(why, DifferencesSummary(*differences));
    return true;
}

// ---- Writing -------------------------------------------------------------------------------------

bool ApplyChanges(DeviceSession &session, const ModuleTarget &target, const ChangePlan &plan, ChangesDone *done,
                  QString *step, QString *why)
{
    AtChannel &ch = session.channel();
    const StoreLayout layout = target.layout;
    done->messagesTotal = plan.messageCount();
    done->entriesTotal = plan.entryCount();
    const int total = plan.messageCount() + plan.entryCount();
    int n = 0;
    auto cancelled = [&] {
        if (!session.cancelled())
            return false;
        ch.clearStatus();
        TransferRefuse(why, QStringLiteral("cancelled"));
        return true;
    };
    std::vector<PhonebookWrite> pending = plan.writes;
    auto writeEntry = [&](const PhonebookWrite &w) {
        QString reason;
        session.setStep(StepWritePhone, {w.entry});
        if (!FastCommand(session, writeCommand(layout, w), nullptr, &reason))
            return TransferRefuse(why, LangLine(6153, "writing phone entry %1: %2").arg(w.entry).arg(reason));
        done->entries.push_back(w.entry);
        return true;
    };

    // Each message that differs: deleted, stored again (it takes the
    // lowest free index, which is its own, every lower one being in place)
    // and, where the directory names it otherwise, its directory entry.
    for (int index : plan.rewrite) {
        if (cancelled())
            return false;
        *step = QStringLiteral("storing %1 again").arg(target.messageName(index));
        session.setStep(StepStoreMessage, {++n, total});
        const CancelHold hold(ch);
        QString reason;
        if (plan.deleteFirst.count(index)) {
            if (!FastCommand(session, deleteCommand(layout, index), nullptr, &reason, IsEmptySlotError))
                return TransferRefuse(why, LangLine(6660, "deleting message %1: %2").arg(index).arg(reason));
            done->deletedNotStored = index;
        }
        qint32 stored = -1;
        if (!StoreMessageFast(session, storeCommand(layout), target.messages.at(index), &stored, why))
            return false;
        done->deletedNotStored = 0;
        if (stored != index) {
            done->strayIndex = stored;
            done->deletedNotStored = index;
            return TransferRefuse(why, stored < 0 ? LangLine(6000, "the modem did not say where it stored message %1")
                                                        .arg(index)
                                                  : LangLine(6001, "the modem stored it in message %1 instead of %2")
                                                        .arg(stored)
                                                        .arg(index));
        }
        done->rewritten.push_back(index);
        const auto dir = target.directoryEntryOf.find(index);
        if (dir == target.directoryEntryOf.end())
            continue;
        const auto w = std::find_if(pending.begin(), pending.end(),
                                    [&](const PhonebookWrite &p) { return p.entry == dir->second; });
        if (w == pending.end())
            continue;
        *step = LangLine(6661, "writing directory entry %1").arg(dir->second);
        const PhonebookWrite entry = *w;
        pending.erase(w);
        if (!writeEntry(entry))
            return false;
    }
    for (const PhonebookWrite &w : pending) {
        if (cancelled())
            return false;
        *step = LangLine(6662, "writing phone entry %1").arg(w.entry);
        ++n;
        if (!writeEntry(w))
            return false;
    }
    for (int entry : plan.clears) {
        if (cancelled())
            return false;
        *step = LangLine(6663, "clearing phone entry %1").arg(entry);
        session.setStep(StepClearPhone, {entry});
        ++n;
        QString reason;
        if (!FastCommand(session, clearCommand(layout, entry), nullptr, &reason, IsEmptySlotError))
            return TransferRefuse(why, LangLine(6152, "clearing phone entry %1: %2").arg(entry).arg(reason));
        done->entries.push_back(entry);
    }
    for (int index : plan.remove) {
        if (cancelled())
            return false;
        *step = LangLine(6019, "deleting message %1").arg(index);
        session.setStep(StepDeleteMessage, {++n, total});
        QString reason;
        if (!FastCommand(session, deleteCommand(layout, index), nullptr, &reason, IsEmptySlotError))
            return TransferRefuse(why, LangLine(6660, "deleting message %1: %2").arg(index).arg(reason));
        done->removed.push_back(index);
    }
    return true;
}

QString DescribeHeld(const ModuleTarget &target, const ChangePlan &plan, const ChangesDone &done)
{
    QStringList parts;
    if (!done.rewritten.empty())
        parts << LangLine(6664, "message(s) %1 hold their new texts").arg(numberList(done.rewritten));
    if (done.deletedNotStored > 0) {
        if (done.strayIndex > 0)
            parts << LangLine(6665, "the new text of %1 went to message %2 instead")
                         .arg(target.messageName(done.deletedNotStored))
                         .arg(done.strayIndex);
        else
            parts << LangLine(6666, "%1 was deleted and its new text not stored: the module holds nothing there")
                         .arg(target.messageName(done.deletedNotStored));
    }
    std::vector<int> oldMessages;
    for (int index : plan.rewrite) {
        if (std::find(done.rewritten.begin(), done.rewritten.end(), index) == done.rewritten.end()
            && index != done.deletedNotStored)
            oldMessages.push_back(index);
    }
    for (int index : plan.remove) {
        if (std::find(done.removed.begin(), done.removed.end(), index) == done.removed.end())
            oldMessages.push_back(index);
    }
    if (!done.removed.empty())
        parts << QStringLiteral("message(s) %1 deleted").arg(numberList(done.removed));
    if (!oldMessages.empty())
        parts << LangLine(6667, "message(s) %1 still hold their old texts").arg(numberList(oldMessages));
    if (!done.entries.empty())
        parts << LangLine(6668, "phone-book entr(ies) %1 written").arg(numberList(done.entries));
    std::vector<int> oldEntries;
    for (const PhonebookWrite &w : plan.writes) {
        if (std::find(done.entries.begin(), done.entries.end(), w.entry) == done.entries.end())
            oldEntries.push_back(w.entry);
    }
    for (int entry : plan.clears) {
        if (std::find(done.entries.begin(), done.entries.end(), entry) == done.entries.end())
            oldEntries.push_back(entry);
    }
    if (!oldEntries.empty())
        parts << LangLine(6669, "phone-book entr(ies) %1 still hold their old values").arg(numberList(oldEntries));
    if (parts.isEmpty())
        parts << LangLine(6670, "nothing was written, it holds what it held before");
    return LangLine(6671, "the module now holds: %1; everything else as a full Send leaves it; %2")
        .arg(parts.join(QStringLiteral("; ")), QLatin1String(FullSendAdvice));
}

QStringList ChangedSinceLoad(const Tag_GlobalBuffer &reference, const Tag_GlobalBuffer &held, int tipoCentrale)
{
    Tag_Cliente customer;
    customer.TipoCentrale = quint8(tipoCentrale);
    // Both in the one form a Load gives (a reference written by hand may hold another).
    Tag_GlobalBuffer loaded = reference;
    CanonicalLoadedImage(loaded, tipoCentrale);
    QStringList out;
    for (const FieldDifference &d : DiffConfigurations(customer, loaded, customer, held)) {
        const FieldInfo *field = FindField(d.path, tipoCentrale);
        if (field && field->kind == FieldKind::DateTime)
            continue;
        out << LangLine(6672, "%1: loaded %2, the module holds %3").arg(d.path, d.a.isEmpty() ? QStringLiteral("nothing") : d.a, d.b.isEmpty() ? QStringLiteral("nothing") : d.b);
    }
    return out;
}

// ---- The sessions -----------------------------------------------------------------------------------

namespace {

// The question before writing over a module that holds another
// configuration than the one loaded.
QString overwriteQuestion(const QStringList &changed)
{
    QStringList shown = changed.mid(0, 12);
    if (changed.size() > shown.size())
        shown << LangLine(6690, "... and %1 more").arg(changed.size() - shown.size());
    return LangLine(6691, "The module holds another configuration than the one loaded:") + QLatin1Char('\n')
           + shown.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + LangLine(6692, "Write the changes over it?");
}

// The part every model shares once the module's line is open and the
// target known: listing, the check against the reference (heldImage parses
// a listing over the reference), the plan and the writes, the check by
// listing again (verify). Fills out; false when it failed (out then holds
// the failure but for its box text and status, given by the caller through
// failure()).
struct ChangesRun {
    DeviceSession &session;
    const ModuleTarget &target;
    const LoadSendRequest &request;
    LoadSendUi &ui;
    std::function<Tag_GlobalBuffer(const HeldStore &)> heldImage;
    std::function<std::optional<OtherModel>(const HeldStore &)> otherModel;
    std::function<bool()> beforeWriting;   // model commands before the first write (may be empty)
    std::function<void(TransferOutcome &)> afterWriting;

    HeldStore held;
    ChangePlan plan;
    ChangesDone done;
};

TransferOutcome changesFailure(DeviceSession &session, int text, const QString &step, const QString &detail,
                               const QString &progress)
{
    TransferOutcome o = TransferFailure(session.channel(), session, text, step, detail);
    o.progress = progress;
    return o;
}

// Lists, plans and writes. The outcome is the failure (nothing verified)
// or a success to be verified (alreadyHeld when nothing differed).
TransferOutcome listAndWrite(ChangesRun &run)
{
    DeviceSession &s = run.session;
    AtChannel &ch = s.channel();
    QString why;
    if (!ListModule(s, run.target.layout, &run.held, &why))
        return changesFailure(s, TextModuleSendFailed, LangLine(6673, "reading what the module holds"), why,
                              LangLine(6087, "nothing was written"));
    if (run.otherModel) {
        if (const auto other = run.otherModel(run.held)) {
            TransferOutcome o = OtherModelFailure(other->type, other->why);
            o.detail = other->why + LangLine(6139, "; nothing was written");
            return o;
        }
    }
    TransferOutcome out;
    if (run.request.reference) {
        out.moduleChanged = ChangedSinceLoad(*run.request.reference, run.heldImage(run.held), run.request.tipoCentrale);
        if (!out.moduleChanged.isEmpty() && !run.ui.confirmOverwrite(overwriteQuestion(out.moduleChanged))) {
            TransferOutcome o;
            o.ok = false;
            o.status = LinkStatus::Unexpected;
            o.step = LangLine(6674, "comparing the module with the configuration loaded");
            o.detail = LangLine(6675, "the module holds another configuration than the one loaded (%1); nothing was "
                                      "written")
                           .arg(out.moduleChanged.join(QStringLiteral("; ")));
            o.moduleChanged = out.moduleChanged;
            return o;
        }
    }
    run.plan = PlanChanges(run.target, run.held);
    if (run.plan.empty()) {
        out.alreadyHeld = true;
        return out;
    }
    s.setProgressMaximum(int(run.plan.messageCount() * 8 + run.plan.entryCount() * 2
                             + (run.held.listedEntries.size() + 2 * run.held.listedMessages.size()) * 2 + 16));
    QString step = LangLine(6676, "preparing the module for writing");
    bool written = !run.beforeWriting || run.beforeWriting();
    if (!written)
        why = TransferReason(ch);
    else
        written = ApplyChanges(s, run.target, run.plan, &run.done, &step, &why);
    out.recordsDone = int(run.done.rewritten.size());
    out.recordsTotal = int(run.plan.rewrite.size());
    out.phoneEntries = int(run.done.entries.size());
    if (run.afterWriting)
        run.afterWriting(out);
    if (!written) {
        TransferOutcome o = changesFailure(s, TextModuleSendFailed, step, why,
                                           DescribeHeld(run.target, run.plan, run.done));
        o.recordsDone = out.recordsDone;
        o.recordsTotal = out.recordsTotal;
        o.phoneEntries = out.phoneEntries;
        o.moduleChanged = out.moduleChanged;
        o.warnings = out.warnings;
        return o;
    }
    return out;
}

// A failed check: what the module holds otherwise, and the full Send.
void describeFailedCheck(TransferOutcome &o)
{
    o.progress = o.differences.isEmpty()
                     ? LangLine(6677, "everything was written; reading it back failed; %1").arg(QLatin1String(FullSendAdvice))
                     : LangLine(6678, "the module now holds otherwise than a full Send leaves it (each difference "
                                      "above); %1")
                           .arg(QLatin1String(FullSendAdvice));
}

} // namespace

TransferOutcome WriteChangesKiroA(DeviceSession &session, KiroAFamily family, const Tag_GlobalBuffer &image,
                                  const LoadSendRequest &request, LoadSendUi &ui)
{
    AtChannel &ch = session.channel();
    const ScopedFastMode fast(ch);
    auto notReady = [&](const QString &step) {
        TransferOutcome o = changesFailure(session, 0, step, TransferReason(ch, LangLine(6679, "the line is busy")),
                                           LangLine(6087, "nothing was written"));
        o.lineNotReady = o.status != LinkStatus::Cancelled;
        ch.ClosePort();
        return o;
    };
    if (!ch.EnsurePortOpen()) {
        TransferOutcome o = changesFailure(session, 0, LangLine(6039, "opening the port"), TransferReason(ch),
                                           LangLine(6087, "nothing was written"));
        o.lineNotReady = true;
        return o;
    }
    session.setStep(StepLineIdle);
    QString why;
    if (!KiroALineIdle(ch))
        return notReady(LangLine(6040, "checking that the line is idle"));
    if (!FastCommand(session, QByteArrayLiteral("ATH"), nullptr, &why) || !KiroALineIdle(ch))
        return notReady(QStringLiteral("hanging up (ATH)"));
    if (!FastCommand(session, QByteArrayLiteral("ATE0"), nullptr, &why)) {
        TransferOutcome o = changesFailure(session, 0, LangLine(6680, "switching the echo off (ATE0)"), why,
                                           LangLine(6087, "nothing was written"));
        EndModuleSession(ch);
        return o;
    }

    const ModuleTarget target = TargetKiroA(image, family);
    ChangesRun run{session, target, request, ui, {}, {}, {}, {}, {}, {}, {}};
    run.heldImage = [&](const HeldStore &held) {
        Tag_GlobalBuffer parsed = *request.reference;
        int count = CountConditions(parsed);
        for (int r = 0; r < KiroARecordCount(family); ++r) {
            const auto it = held.messages.find(KiroAMessageIndex(r));
            if (it == held.messages.end())
                continue;
            QString problem;
            ParseRecordKiroA(r, QByteArray(1, '\n') + it->second, parsed, family, &problem, &count);
        }
        for (int k = 1; k <= KiroAPhoneEntries; ++k) {
            const auto it = held.entries.find(k);
            QString problem;
            ParsePhoneEntryKiroA(k, it == held.entries.end() ? QByteArrayLiteral("OK") : it->second.Riga, parsed,
                                 &problem);
        }
        CanonicalLoadedImage(parsed, DeviceKiroA);
        return parsed;
    };
    run.beforeWriting = [&] {
        QString reason;
        return FastCommand(session, QByteArrayLiteral("at+cpbs=\"SM\""), nullptr, &reason)
               && FastCommand(session, QByteArrayLiteral("at+cmgf=1"), nullptr, &reason);
    };
    TransferOutcome out = listAndWrite(run);
    if (out.ok && !out.alreadyHeld) {
        session.setStep(StepReadBack);
        QStringList differences;
        if (CheckWrittenPlaces(session, target, run.plan, &differences, &why)) {
            out.verified = true;
        } else {
            TransferOutcome o = changesFailure(session, 0, LangLine(6075, "checking what the module holds"), why, {});
            o.differences = differences;
            o.recordsDone = out.recordsDone;
            o.recordsTotal = out.recordsTotal;
            o.phoneEntries = out.phoneEntries;
            o.moduleChanged = out.moduleChanged;
            describeFailedCheck(o);
            out = o;
        }
    }
    if (out.alreadyHeld)
        out.verified = true;
    if (!TransferPortGone(ch))
        KiroAWakeLines(ch);
    EndModuleSession(ch);
    return out;
}

namespace {

SlotTexts ericssonTexts(const HeldStore &held)
{
    SlotTexts texts;
    for (int n = 1; n <= SlotCount; ++n) {
        const auto it = held.messages.find(n);
        if (it != held.messages.end())
            texts[size_t(n - 1)] = it->second;
    }
    return texts;
}

TransferOutcome writeChangesController(DeviceSession &session, Tag_GlobalBuffer &image, TDatiModulo &data,
                                       const LoadSendRequest &request, LoadSendUi &ui)
{
    AtChannel &ch = session.channel();
    const ModelInfo &model = ModelOf(request.tipoCentrale);
    const bool kiroG = model.model == Model::KiroG;
    auto stop = [&](int text, const QString &step, const QString &detail) {
        TransferOutcome o = changesFailure(session, text, step, detail, LangLine(6087, "nothing was written"));
        EndModuleSession(ch);
        return o;
    };
    if (!ch.EnsurePortOpen())
        return stop(TextModuleSendFailed, LangLine(6039, "opening the port"), TransferReason(ch));
    session.setStep(StepModuleStatus);
    if (kiroG) {
        if (auto refused = RefuseUnlessKiroGWritable(session, TextModuleSendFailed, TextChangesLocked, stop))
            return *refused;
    } else if (!CheckModuleReady(ch)) {
        return stop(TextChangesNotReady, LangLine(6102, "checking that the module is ready"),
                    TransferReason(ch, LangLine(6103, "no status from the module")));
    }
    session.setStep(StepIdentify);
    if (!IdentifyModem(ch, data, false, true, IdentifyFormOf(model)))
        return stop(TextChangesNotReady, LangLine(6080, "pass-through handshake"), TransferReason(ch));
    if (ModemSilentAtIdentification(ch, data))
        return stop(TextChangesNotReady, LangLine(6081, "identifying the modem"), TransferReason(ch));
    const std::optional<ModemLayout> maker = ModemLayoutOf(data.Costruttore);
    if (!maker || !model.knowsLayout(*maker))
        return stop(kiroG ? TextModuleSendFailed : TextChangesMaker, LangLine(6082, "checking the modem"),
                    LangLine(6681, "unsupported modem: the maker is \"%1\"; nothing was written")
                        .arg(data.Costruttore.isEmpty() ? LangLine(6077, "(none given)") : data.Costruttore));
    const bool motorola = *maker == ModemLayout::Motorola;
    LoadSendRequest checked = request;
    QStringList warnings;
    if (request.reference && !request.referenceModule.isEmpty() && data.Seriale != request.referenceModule) {
        checked.reference.reset();
        warnings << LangLine(6682, "the module (IMEI %1) is not the one the configuration was loaded from (IMEI %2): "
                                   "what it held was written over without comparing it with that Load")
                        .arg(data.Seriale, request.referenceModule);
    }
    session.setProgressMaximum(120);

    // What a full Send would leave, with the values it works out as it sends.
    const TDateTime now = NowDateTime();
    const int textLength = motorola ? ReadPhonebookTextLength(session) : 0;
    SlotArray slotArray;
    std::vector<PhonebookWrite> writes;
    if (kiroG) {
        session.setStep(StepSimIdentity);
        ModemAnswer a;
        const bool replyOk = FastCommand(session, QByteArrayLiteral("AT+CRSM=176,242\r"), &a, nullptr);
        QByteArray reply;
        for (const QByteArray &line : a.lines) {
            if (line.contains("+CRSM"))
                reply = line;
        }
        if (session.cancelled() || TransferPortGone(ch))
            return stop(TextModuleSendFailed, LangLine(6093, "reading the SIM identity"), TransferReason(ch));
        ch.clearStatus();
        const QByteArray identity = IdSimGprs(replyOk && !reply.isEmpty(), reply, image);
        data.IdSimGprs = QString::fromLatin1(identity);
        slotArray = EncodeRecordsKiroG(image, identity, true, now);
        writes = PhonebookWritesKiroG(image, textLength);
    } else {
        slotArray = EncodeRecordsKiroI(image);
        writes = PhonebookWritesKiroI(image, *maker, textLength, now);
    }
    // The labels the module keeps, as a full Send stores them back.
    for (const PhonebookWrite &w : writes) {
        if (w.numeriIndex >= 0 && w.numeriIndex < int(image.Numeri.size()))
            image.Numeri[size_t(w.numeriIndex)].Descrizione = w.label;
    }
    const auto slotName = kiroG ? KiroGSlotName : KiroISlotName;
    const ModuleTarget target = motorola ? TargetMotorola(slotArray, writes, model.messageSlots, slotName)
                                         : TargetEricsson(slotArray, writes, slotName);

    auto textsOf = [&](const HeldStore &held) {
        if (!motorola)
            return ericssonTexts(held);
        return kiroG ? CollectSlotTextsKiroG(held.listedEntries, held.listedMessages)
                     : CollectSlotTextsKiroIMotorola(held.listedEntries, held.listedMessages);
    };
    ChangesRun run{session, target, checked, ui, {}, {}, {}, {}, {}, {}, {}};
    run.otherModel = [&](const HeldStore &held) {
        return OtherModelOfStore(request.tipoCentrale, textsOf(held), FirstMessageText(held.listedMessages));
    };
    run.heldImage = [&](const HeldStore &held) {
        Tag_GlobalBuffer parsed = *request.reference;
        const SlotTexts texts = textsOf(held);
        if (kiroG) {
            ApplyPhonebookKiroG(held.listedEntries, parsed);
            ParseSlotsKiroG(texts, parsed);
            if (texts[KiroGSlotIP])
                UndoEmptyApnShiftKiroG(parsed, NowDateTime());
        } else {
            ApplyPhonebookKiroI(held.listedEntries, *maker, parsed);
            ParseSlotsKiroI(texts, parsed);
        }
        CanonicalLoadedImage(parsed, request.tipoCentrale);
        return parsed;
    };
    bool messagesTouched = false;
    if (kiroG) {
        run.beforeWriting = [&] {
            messagesTouched = !run.plan.rewrite.empty() || !run.plan.remove.empty();
            QString reason;
            return !messagesTouched || FastCommand(session, QByteArrayLiteral("AT+CPMS=\"ME\"\r"), nullptr, &reason);
        };
        // As after a full Send: memory back to "MT" and the module clock set.
        run.afterWriting = [&](TransferOutcome &o) {
            if (session.cancelled() || TransferPortGone(ch))
                return;
            ch.clearStatus();
            session.setStep(StepClock);
            QString reason;
            if (!FastCommand(session, ClockCommand(NowDateTime()), nullptr, &reason))
                o.warnings << LangLine(6683, "the module clock was not set (%1)").arg(reason);
            if (messagesTouched && !FastCommand(session, QByteArrayLiteral("AT+CPMS=\"MT\"\r"), nullptr, &reason))
                o.warnings << LangLine(6095, "the message memory was not set back to \"MT\" (%1)").arg(reason);
            ch.clearStatus();
        };
    }
    TransferOutcome out = listAndWrite(run);
    out.warnings = warnings + out.warnings;
    EndModuleSession(ch);
    if (!out.ok || out.alreadyHeld) {
        out.verified = out.alreadyHeld;
        return out;
    }
    // The check: listed again in a session of its own, once the module was let go.
    const QStringList changed = out.moduleChanged;
    ReadBackAfterSend(
        session,
        [&](DeviceSession &s, QStringList *differences, QString *why) {
            return CheckWrittenPlaces(s, target, run.plan, differences, why);
        },
        out);
    if (!out.ok) {
        out.moduleChanged = changed;
        describeFailedCheck(out);
    }
    return out;
}

} // namespace

void SendChangesWithController(DeviceSession &session, const LoadSendRequest &request, LoadSendResult &r,
                               Tag_GlobalBuffer &image, LoadSendUi &ui)
{
    AtChannel &ch = session.channel();
    ch.setDeviceType(request.tipoCentrale);
    ch.setFastMode(true);
    TDatiModulo data;
    const TransferOutcome o = writeChangesController(session, image, data, request, ui);
    SetLastTransferModuleData(data);
    ApplyOutcome(r, o);
    r.changesOnly = true;
    r.alreadyHeld = o.alreadyHeld;
    r.moduleChanged = o.moduleChanged;
    if (o.otherModel) {
        r.otherModel = o.otherModel;
        r.errorMessage = OtherModelMessage(o.otherModel, request.tipoCentrale);
    }
    r.image = image;
    r.imageChanged = !(image == request.image);
}

} // namespace kiro
