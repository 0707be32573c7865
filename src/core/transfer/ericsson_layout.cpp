#include "core/transfer/ericsson_layout.h"
#include "core/app/lang.h"

#include <QElapsedTimer>

namespace kiro {

namespace {

// Stores one ERICSSON slot with "AT+CMGW=2": the prompt must come and the
// message must land in message `expected`.
bool storeFixedSlot(DeviceSession &session, const QByteArray &text, int expected, QString *why)
{
    AtChannel &ch = session.channel();
    if (ch.fastMode()) {
        qint32 index = -1;
        if (!StoreMessageFast(session, QByteArrayLiteral("AT+CMGW=2\r"), text, &index, why))
            return false;
        if (index != expected)
            return TransferRefuse(why, index < 0 ? LangLine(6000, "the modem did not say where it stored message %1")
                                                       .arg(expected)
                                                 : LangLine(6001, "the modem stored it in message %1 instead of %2")
                                                       .arg(index)
                                                       .arg(expected));
        return true;
    }
    QByteArray reply;
    if (!SendMessageText(session, QByteArrayLiteral("AT+CMGW=2\r"), text, &reply, why,
                         LangLine(6002, "every later record would land one message too low")))
        return false;
    const qint32 index = ParseStoredIndex(reply);
    if (index != expected)
        return TransferRefuse(
            why, index < 0
                     ? LangLine(6003, "the modem answered \"%1\" instead of \"+CMGW: %2\"")
                           .arg(QString::fromLatin1(reply.left(40)))
                           .arg(expected)
                     : LangLine(6001, "the modem stored it in message %1 instead of %2").arg(index).arg(expected));
    return true;
}

} // namespace

// The messages come back in one listing ("AT+CMGL=ALL\r", which the modem
// answers with each message's index and text, read up to its final answer)
// rather than one "AT+CMGR=n" per message: the same texts in one exchange.
bool VerifyEricssonLayout(DeviceSession &session, const std::vector<PhonebookWrite> &writes,
                          const SlotArray &slotArray, QStringList *differences, QString *why)
{
    session.setStep(StepReadBack);
    std::vector<stRecAgenda> entries;
    QString reason;
    if (!ReadPhonebookListing(session, QByteArrayLiteral("AT+CPBR=1,100\r"), entries, &reason))
        return TransferRefuse(why, LangLine(6004, "reading the phone book back: %1").arg(reason));
    ComparePhonebookWrites(writes, entries, differences);
    std::vector<stSms> messages;
    if (!ReadMessageListing(session, messages, &reason))
        return TransferRefuse(why, LangLine(6005, "reading the messages back: %1").arg(reason));
    const std::map<int, const stSms *> byIndex = ListedMessagesByIndex(messages);
    for (int n = 1; n <= SlotCount; ++n) {
        const auto it = byIndex.find(n);
        const std::optional<QByteArray> held =
            it != byIndex.end() ? std::optional<QByteArray>(it->second->Testo) : std::nullopt;
        const QByteArray &sent = slotArray[size_t(n - 1)].Testo;
        const QByteArray got = held ? *held : QByteArray();
        if (TrimBlanksBytes(sent).isEmpty() && TrimBlanksBytes(got).isEmpty())
            continue;
        if (!held)
            *differences << LangLine(6006, "message %1 (slot %2): missing on the module; sent %3")
                                .arg(n)
                                .arg(n - 1)
                                .arg(QuotedForMessage(sent));
        else if (got != sent)
            *differences << LangLine(6007, "message %1 (slot %2): the module holds %3; sent %4")
                                .arg(n)
                                .arg(n - 1)
                                .arg(QuotedForMessage(got), QuotedForMessage(sent));
    }
    if (!differences->isEmpty())
        return TransferRefuse(why, DifferencesSummary(*differences));
    return true;
}

bool ReadFixedMessage(DeviceSession &session, int n, std::optional<QByteArray> *text, QString *why)
{
    AtChannel &ch = session.channel();
    text->reset();
    const QByteArray command = QByteArrayLiteral("AT+CMGR=") + QByteArray::number(n) + '\r';
    if (ch.fastMode()) {
        // "+CMS ERROR: 321" is the answer for an empty message; any other
        // error is a read that failed.
        ModemAnswer a;
        QString reason;
        if (!FastCommand(session, command, &a, &reason,
                         [](const ModemAnswer &e) { return IsNoSuchRecordAnswer(e.finalLine); }))
            return TransferRefuse(why, reason);
        for (qsizetype i = 0; i + 1 < a.lines.size(); ++i) {
            if (a.lines[i].contains("+CMGR:")) {
                *text = a.lines[i + 1];
                break;
            }
        }
        return true;
    }
    if (!ch.SendLine(command))
        return TransferRefuse(why, TransferReason(ch, LangLine(6008, "sending failed")));
    QByteArray line;
    bool got = false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() / 1000 <= ReplyWaitSeconds && !TransferPortGone(ch) && !session.cancelled()) {
        QByteArray l;
        if (!ch.ReadLongLine(l))
            break;   // silence: nothing more comes
        if (l.size() > 4 && l != StripLineEnds(command)) {
            line = l;
            got = true;
            break;
        }
    }
    if (!got) {
        if (session.cancelled())
            return TransferRefuse(why, LangLine(6009, "cancelled"));
        return TransferRefuse(why, TransferReason(ch, LangLine(6010, "no answer to \"AT+CMGR=%1\"").arg(n)));
    }
    if (FinalAnswerOf(line) == FinalAnswer::Error && !IsNoSuchRecordAnswer(line))
        return TransferRefuse(why, LangLine(6011, "the modem answered \"%1\" to \"AT+CMGR=%2\"").arg(ShownLine(line)).arg(n));
    if (line.contains("+CMGR:")) {
        QByteArray body;
        if (ch.ReadLongLine(body) && body != "OK")
            *text = body;
    }
    ch.clearStatus();
    return true;
}

bool ReadEricssonStore(DeviceSession &session, std::vector<stRecAgenda> &entries, SlotTexts &texts, int text,
                       TransferOutcome *failure)
{
    AtChannel &ch = session.channel();
    QString why;
    auto fail = [&](const QString &step, const QString &detail) {
        *failure = TransferFailure(ch, session, text, step, detail);
        return false;
    };
    if (!ch.fastMode())
        session.expectPauseUnits(3 + 3 + SlotCount * 3);
    PauseUnlessFast(ch, 3);
    if (!ch.SendAndWaitOk(QByteArrayLiteral("AT+CMGF=1\r")))
        return fail(LangLine(6012, "selecting text mode (AT+CMGF=1)"), TransferReason(ch));
    PauseUnlessFast(ch, 3);
    if (!ReadPhonebookListing(session, QByteArrayLiteral("AT+CPBR=1,100\r"), entries, &why))
        return fail(LangLine(6013, "reading the phone book"), why);
    for (int n = 1; n <= SlotCount; ++n) {
        session.setStep(StepReadMessage, {n, SlotCount});
        if (!ch.fastMode())
            session.expectPauseUnits((SlotCount - n + 1) * 3);
        if (!ReadFixedMessage(session, n, &texts[size_t(n - 1)], &why))
            return fail(LangLine(6014, "reading message %1 of %2").arg(n).arg(SlotCount), why);
        PauseUnlessFast(ch, 3);
    }
    return true;
}

bool WriteEricssonStore(DeviceSession &session, Tag_GlobalBuffer &image, const std::vector<PhonebookWrite> &writes,
                        SlotArray &slotArray, TransferOutcome &out, TransferOutcome *failure)
{
    AtChannel &ch = session.channel();
    QString where;
    QString why;
    const QString phoneStep = LangLine(6015, "writing the phone book");
    auto fail = [&](int text, const QString &step, const QString &detail) {
        *failure = TransferFailure(ch, session, text, step, detail);
        failure->progress = where;
        return false;
    };
    if (!ch.fastMode())
        session.expectPauseUnits(3 + 3 + 5 + SlotCount);
    PauseUnlessFast(ch, 3);
    where = LangLine(6016, "the phone book is being cleared; the records are as they were");
    if (!ClearPhoneEntries(session, 1, EricssonPhoneEntries, &why))
        return fail(TextModuleSendFailed, phoneStep, why);
    PauseUnlessFast(ch, 3);
    where = LangLine(6017, "the phone book is partly written; the records are as they were");
    if (!WritePhoneEntries(session, writes, image, &out.phoneEntries, &why)) {
        fail(TextModuleSendFailed, phoneStep, why);
        failure->phoneEntries = out.phoneEntries;
        return false;
    }
    where = LangLine(6018, "phone book written (%1 entries); no record stored yet").arg(out.phoneEntries);
    // Before the deletions: every phone-book write has been answered
    // with OK, so the pause only lets late answers pass (which a fast
    // exchange reads as they come); it protects nothing.
    PauseUnlessFast(ch, 5);
    // Messages 1..25 go; a message the modem cannot delete shows up as
    // a wrong index when the slots are stored.
    for (int n = 1; n <= SlotCount; ++n) {
        session.setStep(StepDeleteMessage, {n, SlotCount});
        ch.SendAndWaitOk(QByteArrayLiteral("AT+CMGD=") + QByteArray::number(n) + '\r');
        if (TransferPortGone(ch) || session.cancelled())
            return fail(TextModuleSendFailed, LangLine(6019, "deleting message %1").arg(n), TransferReason(ch));
    }
    ch.clearStatus();
    int stored = 0;
    for (int i = 0; i < SlotCount; ++i) {
        session.setStep(StepStoreMessage, {i + 1, SlotCount});
        PauseUnlessFast(ch, 1);
        if (!storeFixedSlot(session, slotArray[size_t(i)].Testo, i + 1, &why)) {
            where = i == 0 ? LangLine(6020, "phone book written; no record stored")
                           : LangLine(6021, "phone book written; messages 1 to %1 of 25 stored").arg(i);
            fail(TextModuleSendFailed, LangLine(6022, "storing message %1 of 25").arg(i + 1), why);
            failure->phoneEntries = out.phoneEntries;
            failure->recordsDone = stored;
            failure->recordsTotal = out.recordsTotal;
            return false;
        }
        slotArray[size_t(i)].Indice = i + 1;
        stored += TrimBlanksBytes(slotArray[size_t(i)].Testo).isEmpty() ? 0 : 1;
    }
    out.recordsDone = stored;
    return true;
}

} // namespace kiro
