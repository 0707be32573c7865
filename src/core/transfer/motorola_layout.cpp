#include "core/transfer/motorola_layout.h"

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
    *failure = TransferFailure(session.channel(), session, text, QStringLiteral("reading the phone book"), why);
    return false;
}

bool ReadMotorolaMessages(DeviceSession &session, std::vector<stSms> &messages, int text, TransferOutcome *failure)
{
    QString why;
    if (ReadMessageListing(session, messages, &why))
        return true;
    *failure = TransferFailure(session.channel(), session, text, QStringLiteral("reading the stored messages"), why);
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
    const QString phoneStep = QStringLiteral("writing the phone book");
    const QByteArray memory = QByteArrayLiteral("AT+CPBS=\"") + model.phoneMemory + "\"";
    QString why;
    PauseUnlessFast(ch, 3);
    if (!ch.SendAndWaitOk(memory + '\r'))
        return fail(TextModuleSendFailed, QStringLiteral("selecting the phone book (%1)").arg(QLatin1String(memory)),
                    TransferReason(ch));
    state.where = QStringLiteral("the phone book is being cleared; the records are as they were");
    PauseUnlessFast(ch, 3);
    if (!ClearPhoneEntries(session, 1, model.messageSlots, &why) || !ClearPhoneEntries(session, 101, 199, &why))
        return fail(TextModuleSendFailed, phoneStep, why);
    PauseUnlessFast(ch, 3);
    *textLength = ReadPhonebookTextLength(session);
    state.out.phonebookLabel = *textLength;
    PauseUnlessFast(ch, 2);
    state.where = QStringLiteral("the phone book is partly written; the records are as they were");
    if (!WritePhoneEntries(session, writes(*textLength), image, &state.out.phoneEntries, &why)) {
        fail(TextModuleSendFailed, phoneStep, why);
        failure->phoneEntries = state.out.phoneEntries;
        return false;
    }
    if (session.cancelled())
        return fail(0, phoneStep, QString());
    state.where = QStringLiteral("phone book written (%1 entries); no record stored yet").arg(state.out.phoneEntries);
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
            QStringLiteral("the modem answered \"%1\" to the message text instead of \"+CMGW: n\"").arg(ShownLine(reply)));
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
            return TransferRefuse(why, TransferReason(ch, QStringLiteral("the port stopped working")));
        if (session.cancelled())
            return TransferRefuse(why, QStringLiteral("cancelled"));
        return TransferRefuse(why, line.isEmpty()
                                       ? QStringLiteral("no \"OK\" after \"+CMGW:\"")
                                       : QStringLiteral("the modem answered \"%1\" after \"+CMGW:\"").arg(ShownLine(line)));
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
            *step = QStringLiteral("storing record %1 of %2 (slot %3)").arg(*stored + 1).arg(total).arg(i);
        session.setStep(StepStoreMessage, {*stored + 1, total});
        qint32 index = 0;
        if (!StoreMessage(session, s.Testo, &index, why))
            return false;
        if (index <= 0)
            return TransferRefuse(why, QStringLiteral("the modem did not say where it stored the message"));
        if (!used.insert(index).second)
            return TransferRefuse(why,
                                  QStringLiteral("the modem stored it in message %1, which already holds an earlier "
                                                 "record")
                                      .arg(index));
        s.Indice = index;
        ++*stored;
    }

    if (step)
        *step = QStringLiteral("writing the directory (phone entries 1 to 25)");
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
                return TransferRefuse(why, QStringLiteral("writing directory entry %1: %2").arg(w.entry).arg(reason));
            continue;
        }
        bool ok = ch.SendAndWaitOk(command);
        if (!ok && !anyDone && !session.cancelled() && !TransferPortGone(ch)) {
            ch.Pause(10);
            ok = ch.SendAndWaitOk(command);
        }
        if (!ok)
            return TransferRefuse(
                why, QStringLiteral("writing directory entry %1: %2").arg(w.entry).arg(TransferReason(ch)));
        anyDone = true;
    }
    return true;
}

bool StoreMotorolaRecords(DeviceSession &session, SlotArray &slotArray, int pauseUnits,
                          const std::vector<PhonebookWrite> *phonebookWrites, WriteState &state,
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
        return fail(TextModuleSendFailed, QStringLiteral("deleting the stored messages (AT+CMGD=1,4)"), TransferReason(ch),
                    state.where);
    int stored = 0;
    QString step;
    QString why;
    const bool allStored = StoreSlotsWithDirectory(session, slotArray, pauseUnits, &stored, &step, &why);
    out.recordsDone = stored;
    if (!allStored)
        return fail(TextModuleSendFailed, step, why, StoredRecordsProgress(stored, out.recordsTotal));
    if (!phonebookWrites)
        return true;
    std::vector<PhonebookWrite> writes = *phonebookWrites;
    const std::vector<PhonebookWrite> directory = DirectoryWrites(slotArray);
    writes.insert(writes.end(), directory.begin(), directory.end());
    if (!VerifyMotorolaLayout(session, writes, slotArray, &out.differences, &why))
        return fail(out.differences.isEmpty() ? TextModuleSendFailed : TextNotAsSent,
                    QStringLiteral("checking what the module holds"), why,
                    QStringLiteral("everything was written; reading it back found the module otherwise"));
    out.verified = true;
    return true;
}

bool VerifyMotorolaLayout(DeviceSession &session, const std::vector<PhonebookWrite> &writes,
                          const SlotArray &slotArray, QStringList *differences, QString *why)
{
    session.setStep(StepReadBack);
    std::vector<stRecAgenda> entries;
    QString reason;
    if (!ReadPhonebookListing(session, QByteArrayLiteral("AT+CPBR=1,200\r"), entries, &reason))
        return TransferRefuse(why, QStringLiteral("reading the phone book back: %1").arg(reason));
    std::vector<stSms> messages;
    if (!ReadMessageListing(session, messages, &reason))
        return TransferRefuse(why, QStringLiteral("reading the messages back: %1").arg(reason));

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
            *differences << QStringLiteral("record %1 (slot %2, message %3): missing on the module; sent %4")
                                .arg(record)
                                .arg(slot)
                                .arg(s.Indice)
                                .arg(QuotedForMessage(s.Testo));
        else if (it->second->Testo != s.Testo)
            *differences << QStringLiteral("record %1 (slot %2, message %3): the module holds %4; sent %5")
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
