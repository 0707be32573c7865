#include "core/transfer/motorola_layout.h"
#include "core/app/lang.h"

#include <QElapsedTimer>

#include <set>

namespace kiro {

// ---- Reading ----------------------------------------------------------------------------------

bool ReadMotorolaPhonebook(DeviceSession &session, std::vector<stRecAgenda> &entries, int text,
                           TransferOutcome *failure)
{
    QString why;
    if (ReadPhonebookListing(session, QByteArrayLiteral("AT+CPBR=1,200\r"), entries, &why))
        return true;
    *failure = TransferFailure(session.channel(), session, text, LangLine(6013, "reading the phone book"), why);
    return false;
}

bool ReadMotorolaMessages(DeviceSession &session, std::vector<stSms> &messages, int text, TransferOutcome *failure)
{
    QString why;
    if (ReadMessageListing(session, messages, &why))
        return true;
    *failure = TransferFailure(session.channel(), session, text, LangLine(6167, "reading the stored messages"), why);
    return false;
}

// ---- Writing ----------------------------------------------------------------------------------

bool WriteMotorolaPhonebook(DeviceSession &session, const ModelInfo &model, Tag_GlobalBuffer &image,
                            const PhonebookWritesFor &writes, WriteState &state, int *textLength,
                            TransferOutcome *failure)
{
    AtChannel &ch = session.channel();
    auto fail = [&](int text, const QString &step, const QString &detail) {
        *failure = TransferFailure(ch, session, text, step, detail);
        failure->progress = state.where;
        return false;
    };
    const QString phoneStep = LangLine(6015, "writing the phone book");
    const QByteArray memory = QByteArrayLiteral("AT+CPBS=\"") + model.phoneMemory + "\"";
    QString why;
    PauseUnlessFast(ch, 3);
    if (!ch.SendAndWaitOk(memory + '\r'))
        return fail(TextModuleSendFailed, LangLine(6168, "selecting the phone book (%1)").arg(QLatin1String(memory)),
                    TransferReason(ch));
    state.where = LangLine(6016, "the phone book is being cleared; the records are as they were");
    PauseUnlessFast(ch, 3);
    if (!ClearPhoneEntries(session, 1, model.messageSlots, &why) || !ClearPhoneEntries(session, 101, 199, &why))
        return fail(TextModuleSendFailed, phoneStep, why);
    PauseUnlessFast(ch, 3);
    *textLength = ReadPhonebookTextLength(session);
    state.out.phonebookLabel = *textLength;
    PauseUnlessFast(ch, 2);
    state.where = LangLine(6017, "the phone book is partly written; the records are as they were");
    if (!WritePhoneEntries(session, writes(*textLength), image, &state.out.phoneEntries, &why)) {
        fail(TextModuleSendFailed, phoneStep, why);
        failure->phoneEntries = state.out.phoneEntries;
        return false;
    }
    if (session.cancelled())
        return fail(0, phoneStep, QString());
    state.where = LangLine(6018, "phone book written (%1 entries); no record stored yet").arg(state.out.phoneEntries);
    return true;
}

bool StoreMessage(DeviceSession &session, const QByteArray &text, qint32 *index, QString *why)
{
    AtChannel &ch = session.channel();
    FlushInput(ch.port());
    if (ch.fastMode())
        return StoreMessageFast(session, QByteArrayLiteral("AT+CMGW=\r"), text, index, why);
    QByteArray reply;
    if (!SendMessageText(session, QByteArrayLiteral("AT+CMGW=\r"), text, &reply, why))
        return false;
    AtChannel::SleepMs(ch.delayUnit() / 10);
    if (!reply.contains("+CMGW:"))
        return TransferRefuse(
            why,
            LangLine(6169, "the modem answered \"%1\" to the message text instead of \"+CMGW: n\"").arg(ShownLine(reply)));
    *index = ParseStoredIndex(reply);
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() / 1000 <= ReplyWaitSeconds && !TransferPortGone(ch) && !session.cancelled()) {
        QByteArray l;
        if (ch.ReadLine(l)) {
            line = l;
            if (line.size() > 4 || line.toUpper().contains("OK"))
                break;
        }
    }
    if (!line.toUpper().contains("OK")) {
        if (TransferPortGone(ch))
            return TransferRefuse(why, TransferReason(ch, LangLine(6024, "the port stopped working")));
        if (session.cancelled())
            return TransferRefuse(why, LangLine(6009, "cancelled"));
        return TransferRefuse(why, line.isEmpty()
                                       ? QStringLiteral("no \"OK\" after \"+CMGW:\"")
                                       : LangLine(6170, "the modem answered \"%1\" after \"+CMGW:\"").arg(ShownLine(line)));
    }
    ch.clearStatus();
    return true;
}

bool StoreSlotsWithDirectory(DeviceSession &session, SlotArray &slotArray, int pauseUnits, int *stored, QString *step,
                             QString *why)
{
    AtChannel &ch = session.channel();
    int total = 0;
    for (const TSMS &s : slotArray)
        total += TrimBlanksBytes(s.Testo).isEmpty() ? 0 : 1;
    // Kept in fast mode too: after the whole store was deleted the modem
    // is still tidying its memory, and the pause protects the first store.
    ch.Pause(pauseUnits);
    std::set<qint32> used;
    for (int i = 0; i < SlotCount; ++i) {
        TSMS &s = slotArray[size_t(i)];
        if (TrimBlanksBytes(s.Testo).isEmpty())
            continue;
        if (step)
            *step = LangLine(6171, "storing record %1 of %2 (slot %3)").arg(*stored + 1).arg(total).arg(i);
        session.setStep(StepStoreMessage, {*stored + 1, total});
        qint32 index = 0;
        if (!StoreMessage(session, s.Testo, &index, why))
            return false;
        if (index <= 0)
            return TransferRefuse(why, LangLine(6035, "the modem did not say where it stored the message"));
        if (!used.insert(index).second)
            return TransferRefuse(why,
                                  LangLine(6172, "the modem stored it in message %1, which already holds an earlier "
                                                 "record")
                                      .arg(index));
        s.Indice = index;
        ++*stored;
    }

    if (step)
        *step = LangLine(6173, "writing the directory (phone entries 1 to 25)");
    PauseUnlessFast(ch, 3);
    bool anyDone = false;
    const std::vector<PhonebookWrite> directory = DirectoryWrites(slotArray);
    int entry = 0;
    for (const PhonebookWrite &w : directory) {
        session.setStep(StepDirectory, {++entry, int(directory.size())});
        const QByteArray command = PhonebookWriteCommand(w);
        if (ch.fastMode()) {
            QString reason;
            if (!FastCommand(session, command, nullptr, &reason))
                return TransferRefuse(why, LangLine(6174, "writing directory entry %1: %2").arg(w.entry).arg(reason));
            continue;
        }
        bool ok = ch.SendAndWaitOk(command);
        if (!ok && !anyDone && !session.cancelled() && !TransferPortGone(ch)) {
            ch.Pause(10);
            ok = ch.SendAndWaitOk(command);
        }
        if (!ok)
            return TransferRefuse(
                why, LangLine(6174, "writing directory entry %1: %2").arg(w.entry).arg(TransferReason(ch)));
        anyDone = true;
    }
    return true;
}

bool StoreMotorolaRecords(DeviceSession &session, SlotArray &slotArray, int pauseUnits, WriteState &state,
                          TransferOutcome *failure)
{
    AtChannel &ch = session.channel();
    TransferOutcome &out = state.out;
    auto fail = [&](int text, const QString &step, const QString &detail, const QString &progress) {
        *failure = TransferFailure(ch, session, text, step, detail);
        failure->progress = progress;
        failure->phoneEntries = out.phoneEntries;
        failure->recordsDone = out.recordsDone;
        failure->recordsTotal = out.recordsTotal;
        failure->differences = out.differences;
        return false;
    };
    out.recordsTotal = 0;
    for (const TSMS &s : slotArray)
        out.recordsTotal += TrimBlanksBytes(s.Testo).isEmpty() ? 0 : 1;
    session.setStep(StepDeleteAll);
    // Without the old messages deleted the new ones would land anywhere.
    if (!ch.SendAndWaitOk(QByteArrayLiteral("AT+CMGD=1,4\r")))
        return fail(TextModuleSendFailed, LangLine(6175, "deleting the stored messages (AT+CMGD=1,4)"), TransferReason(ch),
                    state.where);
    int stored = 0;
    QString step;
    QString why;
    const bool allStored = StoreSlotsWithDirectory(session, slotArray, pauseUnits, &stored, &step, &why);
    out.recordsDone = stored;
    if (!allStored)
        return fail(TextModuleSendFailed, step, why, StoredRecordsProgress(stored, out.recordsTotal));
    return true;
}

bool VerifyMotorolaLayout(DeviceSession &session, const std::vector<PhonebookWrite> &phonebook,
                          const SlotArray &slotArray, QStringList *differences, QString *why)
{
    session.setStep(StepReadBack);
    std::vector<PhonebookWrite> writes = phonebook;
    const std::vector<PhonebookWrite> directory = DirectoryWrites(slotArray);
    writes.insert(writes.end(), directory.begin(), directory.end());
    std::vector<stRecAgenda> entries;
    QString reason;
    if (!ReadPhonebookListing(session, QByteArrayLiteral("AT+CPBR=1,200\r"), entries, &reason))
        return TransferRefuse(why, LangLine(6004, "reading the phone book back: %1").arg(reason));
    std::vector<stSms> messages;
    if (!ReadMessageListing(session, messages, &reason))
        return TransferRefuse(why, LangLine(6005, "reading the messages back: %1").arg(reason));

    ComparePhonebookWrites(writes, entries, differences);
    const std::map<int, const stSms *> byIndex = ListedMessagesByIndex(messages);
    int record = 0;
    for (int slot = 0; slot < SlotCount; ++slot) {
        const TSMS &s = slotArray[size_t(slot)];
        if (TrimBlanksBytes(s.Testo).isEmpty())
            continue;
        ++record;
        const auto it = byIndex.find(s.Indice);
        if (it == byIndex.end())
            *differences << LangLine(6176, "record %1 (slot %2, message %3): missing on the module; sent %4")
                                .arg(record)
                                .arg(slot)
                                .arg(s.Indice)
                                .arg(QuotedForMessage(s.Testo));
        else if (it->second->Testo != s.Testo)
            *differences << LangLine(6177, "record %1 (slot %2, message %3): the module holds %4; sent %5")
                                .arg(record)
                                .arg(slot)
                                .arg(s.Indice)
                                .arg(QuotedForMessage(it->second->Testo), QuotedForMessage(s.Testo));
    }
    if (!differences->isEmpty())
        return TransferRefuse(why, DifferencesSummary(*differences));
    return true;
}

} // namespace kiro
