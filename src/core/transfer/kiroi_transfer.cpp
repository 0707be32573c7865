#include "core/transfer/kiroi_transfer.h"
#include "core/transfer/recordtexts.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/pin.h"

#include <QElapsedTimer>

namespace kiro {

namespace {

// texts: 122 123 236 237 506
constexpr int TextLoadFailed = 122;
constexpr int TextSendFailed = 123;
constexpr int TextMaker = 236;
constexpr int TextNotReady = 237;
constexpr int TextPeriodicPast = 506;
constexpr int WaitSeconds = 20;
constexpr int TextNotAsSent = 4500;   // texts: 4500

// Step texts. texts: 4822 4824 4826 4827 4835 4836
constexpr int StepReadMessage = 4822;
constexpr int StepDeleteMessage = 4824;
constexpr int StepStoreMessage = 4826;
constexpr int StepIdentify = 4827;
constexpr int StepCounters = 4835;
constexpr int StepModuleStatus = 4836;

QString unsupportedMaker(const QString &maker)
{
    return QStringLiteral("unsupported modem: the maker is \"%1\"; KIRO-I transfers need a MOTOROLA or ERICSSON "
                          "modem; nothing was read or written")
        .arg(maker.isEmpty() ? QStringLiteral("(none given)") : maker);
}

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
            return TransferRefuse(why, index < 0 ? QStringLiteral("the modem did not say where it stored message %1")
                                                       .arg(expected)
                                                 : QStringLiteral("the modem stored it in message %1 instead of %2")
                                                       .arg(index)
                                                       .arg(expected));
        return true;
    }
    if (!ch.SendLine(QByteArrayLiteral("AT+CMGW=2\r")))
        return TransferRefuse(why, TransferReason(ch, QStringLiteral("sending failed")));
    QByteArray chunk;
    ch.ReadChunk(chunk);
    if (!chunk.contains('>')) {
        if (TransferPortGone(ch))
            return TransferRefuse(why, TransferReason(ch, QStringLiteral("the port stopped working")));
        return TransferRefuse(why,
                              QStringLiteral("no prompt \">\" after \"AT+CMGW=2\"; every later record would land one "
                                             "message too low"));
    }
    QByteArray reply;
    if (!ch.SendAndGetReply(MessageBody(text), reply))
        return TransferRefuse(why, TransferReason(ch, QStringLiteral("no answer to the message text")));
    const qint32 index = ParseStoredIndex(reply);
    if (index != expected)
        return TransferRefuse(
            why, index < 0
                     ? QStringLiteral("the modem answered \"%1\" instead of \"+CMGW: %2\"")
                           .arg(QString::fromLatin1(reply.left(40)))
                           .arg(expected)
                     : QStringLiteral("the modem stored it in message %1 instead of %2").arg(index).arg(expected));
    return true;
}

// The read-back check of the ERICSSON layout: the phone book
// ("AT+CPBR=1,100\r") against the writes, message n against slot n - 1.
// In fast mode the messages come back in one listing ("AT+CMGL=ALL\r",
// which the modem answers with each message's index and text) rather than
// one "AT+CMGR=n" per message: the same texts in one exchange. (The
// compatible listing reader takes the "OK" after an empty last message for
// its text, so compatible mode reads message by message.)
bool verifyEricsson(DeviceSession &session, const std::vector<PhonebookWrite> &writes, const SlotArray &slotArray,
                    QStringList *differences, QString *why)
{
    session.setStep(4832);   // reading the configuration back
    std::vector<stRecAgenda> entries;
    QString reason;
    if (!ReadPhonebookListing(session, QByteArrayLiteral("AT+CPBR=1,100\r"), entries, &reason))
        return TransferRefuse(why, QStringLiteral("reading the phone book back: %1").arg(reason));
    ComparePhonebookWrites(writes, entries, differences);
    const bool listed = session.channel().fastMode();
    std::vector<stSms> messages;
    if (listed && !ReadMessageListing(session, messages, &reason))
        return TransferRefuse(why, QStringLiteral("reading the messages back: %1").arg(reason));
    const std::map<int, const stSms *> byIndex = ListedMessagesByIndex(messages);
    for (int n = 1; n <= SlotCount; ++n) {
        std::optional<QByteArray> held;
        if (listed) {
            const auto it = byIndex.find(n);
            if (it != byIndex.end())
                held = it->second->Testo;
        } else {
            if (!ReadFixedMessageKiroI(session, n, &held, &reason))
                return TransferRefuse(why, QStringLiteral("reading message %1 back: %2").arg(n).arg(reason));
            session.channel().Pause(3);
        }
        const QByteArray &sent = slotArray[size_t(n - 1)].Testo;
        const QByteArray got = held ? *held : QByteArray();
        if (TrimBlanksBytes(sent).isEmpty() && TrimBlanksBytes(got).isEmpty())
            continue;
        if (!held)
            *differences << QStringLiteral("message %1 (slot %2): missing on the module; sent %3")
                                .arg(n)
                                .arg(n - 1)
                                .arg(QuotedForMessage(sent));
        else if (got != sent)
            *differences << QStringLiteral("message %1 (slot %2): the module holds %3; sent %4")
                                .arg(n)
                                .arg(n - 1)
                                .arg(QuotedForMessage(got), QuotedForMessage(sent));
    }
    if (!differences->isEmpty())
        return TransferRefuse(why, DifferencesSummary(*differences));
    return true;
}

} // namespace

bool ReadFixedMessageKiroI(DeviceSession &session, int n, std::optional<QByteArray> *text, QString *why)
{
    AtChannel &ch = session.channel();
    text->reset();
    const QByteArray command = QByteArrayLiteral("AT+CMGR=") + QByteArray::number(n) + '\r';
    if (ch.fastMode()) {
        // An error answer ("+CMS ERROR: 321") is the answer for an empty message.
        ModemAnswer a;
        QString reason;
        if (!FastCommand(session, command, &a, &reason, [](const ModemAnswer &e) {
                return e.finalLine.toUpper().startsWith("+CMS ERROR");
            }))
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
        return TransferRefuse(why, TransferReason(ch, QStringLiteral("sending failed")));
    QByteArray line;
    bool got = false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() / 1000 <= WaitSeconds && !TransferPortGone(ch) && !session.cancelled()) {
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
            return TransferRefuse(why, QStringLiteral("cancelled"));
        return TransferRefuse(why, TransferReason(ch, QStringLiteral("no answer to \"AT+CMGR=%1\"").arg(n)));
    }
    if (line.contains("+CMGR:")) {
        QByteArray body;
        if (ch.ReadLongLine(body) && body != "OK")
            *text = body;
    }
    ch.clearStatus();
    return true;
}

KiroGIOutcome ReadConfigKiroI(DeviceSession &session, Tag_GlobalBuffer &image, TDatiModulo &data,
                              const TransferOptions &)
{
    AtChannel &ch = session.channel();
    if (!ch.EnsurePortOpen())
        return TransferFailure(ch, session, TextNotReady, QStringLiteral("opening the port"), TransferReason(ch));
    auto stop = [&](KiroGIOutcome o) {
        EndModuleSession(ch);
        return o;
    };

    // The controller's counters, before any handshake.
    qint32 smsMinutes = 0, testMinutes = 0;
    session.setStep(StepCounters);
    ch.ReadMinuteCounters(smsMinutes, testMinutes);
    if (TransferPortGone(ch) || session.cancelled())
        return stop(TransferFailure(ch, session, TextNotReady, QStringLiteral("reading the minute counters"),
                                    TransferReason(ch)));
    ch.clearStatus();
    ApplyMinuteCountersKiroI(image, smsMinutes, testMinutes, NowDateTime());

    session.setStep(StepIdentify);
    if (!IdentifyModem(ch, data, false, false, IdentifyForm::KiroI))
        return stop(
            TransferFailure(ch, session, TextNotReady, QStringLiteral("pass-through handshake"), TransferReason(ch)));
    const std::optional<KiroIMaker> maker = KiroIMakerOf(data.Costruttore);
    if (!maker)
        return stop(TransferFailure(ch, session, TextMaker, QStringLiteral("checking the modem"),
                                    unsupportedMaker(data.Costruttore)));

    KiroGIOutcome o;
    QString why;
    std::vector<stRecAgenda> entries;
    SlotTexts texts;
    if (*maker == KiroIMaker::Motorola) {
        session.setProgressMaximum(KiroILoadGaugeMotorola);
        if (!ReadPhonebookListing(session, QByteArrayLiteral("AT+CPBR=1,200\r"), entries, &why))
            return stop(TransferFailure(ch, session, TextLoadFailed, QStringLiteral("reading the phone book"), why));
        ApplyPhonebookKiroI(entries, KiroIMaker::Motorola, image);
        std::vector<stSms> messages;
        if (!ReadMessageListing(session, messages, &why))
            return stop(
                TransferFailure(ch, session, TextLoadFailed, QStringLiteral("reading the stored messages"), why));
        texts = CollectSlotTextsKiroIMotorola(entries, messages);
    } else {
        session.setProgressMaximum(KiroILoadGaugeEricsson);
        if (!ch.fastMode())
            session.expectPauseUnits(3 + 3 + SlotCount * 3);
        PauseUnlessFast(ch, 3);
        if (!ch.SendAndWaitOk(QByteArrayLiteral("AT+CMGF=1\r")))
            return stop(TransferFailure(ch, session, TextLoadFailed, QStringLiteral("selecting text mode (AT+CMGF=1)"),
                                        TransferReason(ch)));
        PauseUnlessFast(ch, 3);
        if (!ReadPhonebookListing(session, QByteArrayLiteral("AT+CPBR=1,100\r"), entries, &why))
            return stop(TransferFailure(ch, session, TextLoadFailed, QStringLiteral("reading the phone book"), why));
        ApplyPhonebookKiroI(entries, KiroIMaker::Ericsson, image);
        for (int n = 1; n <= SlotCount; ++n) {
            session.setStep(StepReadMessage, {n, SlotCount});
            if (!ch.fastMode())
                session.expectPauseUnits((SlotCount - n + 1) * 3);
            if (!ReadFixedMessageKiroI(session, n, &texts[size_t(n - 1)], &why))
                return stop(TransferFailure(ch, session, TextLoadFailed,
                                            QStringLiteral("reading message %1 of %2").arg(n).arg(SlotCount), why));
            PauseUnlessFast(ch, 3);
        }
    }

    const SlotsParseReport report = ParseSlotsKiroI(texts, image);
    for (int slot = KiroISlotOutputs; slot <= KiroISlotEvents; ++slot) {
        if (!texts[size_t(slot)])
            o.warnings << RecordText(4862, "%1: not found in the module; the image keeps its values")
                              .arg(KiroISlotName(slot));
    }
    o.warnings << report.problems;
    CountReadRecords(o, texts, report, int(entries.size()));
    EndModuleSession(ch);
    return o;
}

KiroGIOutcome WriteConfigKiroI(DeviceSession &session, Tag_GlobalBuffer &image, TDatiModulo &data,
                               const TransferOptions &options)
{
    AtChannel &ch = session.channel();
    QString where = QStringLiteral("nothing was written");
    auto stop = [&](int text, const QString &step, const QString &detail) {
        KiroGIOutcome o = TransferFailure(ch, session, text, step, detail);
        o.progress = where;
        EndModuleSession(ch);
        return o;
    };
    if (!ch.EnsurePortOpen())
        return stop(TextSendFailed, QStringLiteral("opening the port"), TransferReason(ch));
    auto verifyFailed = [&](const KiroGIOutcome &done, const QString &reason) {
        where = QStringLiteral("everything was written; reading it back found the module otherwise");
        KiroGIOutcome o = stop(done.differences.isEmpty() ? TextSendFailed : TextNotAsSent,
                               QStringLiteral("checking what the module holds"), reason);
        o.differences = done.differences;
        o.phoneEntries = done.phoneEntries;
        o.recordsDone = done.recordsDone;
        o.recordsTotal = done.recordsTotal;
        return o;
    };
    session.setStep(StepModuleStatus);
    if (!CheckModuleReady(ch))
        return stop(TextNotReady, QStringLiteral("checking that the module is ready"),
                    TransferReason(ch, QStringLiteral("no status from the module")));
    session.setStep(StepIdentify);
    if (!IdentifyModem(ch, data, false, true, IdentifyForm::KiroI))
        return stop(TextNotReady, QStringLiteral("pass-through handshake"), TransferReason(ch));
    const std::optional<KiroIMaker> maker = KiroIMakerOf(data.Costruttore);
    if (!maker)
        return stop(TextMaker, QStringLiteral("checking the modem"), unsupportedMaker(data.Costruttore));

    KiroGIOutcome out;
    QString why;
    const QString phoneStep = QStringLiteral("writing the phone book");
    const TDateTime now = NowDateTime();
    SlotArray slotArray = EncodeRecordsKiroI(image);
    for (const TSMS &s : slotArray)
        out.recordsTotal += TrimBlanksBytes(s.Testo).isEmpty() ? 0 : 1;

    if (*maker == KiroIMaker::Motorola) {
        session.setProgressMaximum(KiroISendGaugeMotorola);
        PauseUnlessFast(ch, 3);
        if (!ch.SendAndWaitOk(QByteArrayLiteral("AT+CPBS=\"MT\"\r")))
            return stop(TextSendFailed, QStringLiteral("selecting the phone book (AT+CPBS=\"MT\")"),
                        TransferReason(ch));
        where = QStringLiteral("the phone book is being cleared; the records are as they were");
        PauseUnlessFast(ch, 3);
        if (!ClearPhoneEntries(session, 1, 17, &why) || !ClearPhoneEntries(session, 101, 199, &why))
            return stop(TextSendFailed, phoneStep, why);
        PauseUnlessFast(ch, 3);
        const int textLength = ReadPhonebookTextLength(session);
        PauseUnlessFast(ch, 2);
        where = QStringLiteral("the phone book is partly written; the records are as they were");
        if (!WritePhoneEntries(session, PhonebookWritesKiroI(image, KiroIMaker::Motorola, textLength, now), image,
                               &out.phoneEntries, &why)) {
            KiroGIOutcome o = stop(TextSendFailed, phoneStep, why);
            o.phoneEntries = out.phoneEntries;
            return o;
        }
        where = QStringLiteral("phone book written (%1 entries); no record stored yet").arg(out.phoneEntries);
        if (!ch.SendAndWaitOk(QByteArrayLiteral("AT+CMGD=1,4\r")))
            return stop(TextSendFailed, QStringLiteral("deleting the stored messages (AT+CMGD=1,4)"),
                        TransferReason(ch));
        int stored = 0;
        QString step;
        if (!StoreSlotsWithDirectory(session, slotArray, 5, &stored, &step, &why)) {
            where = StoredRecordsProgress(stored, out.recordsTotal);
            KiroGIOutcome o = stop(TextSendFailed, step, why);
            o.phoneEntries = out.phoneEntries;
            o.recordsDone = stored;
            o.recordsTotal = out.recordsTotal;
            return o;
        }
        out.recordsDone = stored;
        if (options.verifies()) {
            const std::vector<PhonebookWrite> directory = DirectoryWrites(slotArray);
            std::vector<PhonebookWrite> writes = PhonebookWritesKiroI(image, KiroIMaker::Motorola, textLength, now);
            writes.insert(writes.end(), directory.begin(), directory.end());
            if (!VerifyMotorolaKiroGI(session, writes, slotArray, &out.differences, &why))
                return verifyFailed(out, why);
            out.verified = true;
        }
    } else {
        session.setProgressMaximum(KiroISendGaugeEricsson);
        if (!ch.fastMode())
            session.expectPauseUnits(3 + 3 + 5 + SlotCount);
        PauseUnlessFast(ch, 3);
        where = QStringLiteral("the phone book is being cleared; the records are as they were");
        if (!ClearPhoneEntries(session, 1, 99, &why))
            return stop(TextSendFailed, phoneStep, why);
        PauseUnlessFast(ch, 3);
        where = QStringLiteral("the phone book is partly written; the records are as they were");
        if (!WritePhoneEntries(session, PhonebookWritesKiroI(image, KiroIMaker::Ericsson, 0, now), image,
                               &out.phoneEntries, &why)) {
            KiroGIOutcome o = stop(TextSendFailed, phoneStep, why);
            o.phoneEntries = out.phoneEntries;
            return o;
        }
        where = QStringLiteral("phone book written (%1 entries); no record stored yet").arg(out.phoneEntries);
        // Before the deletions: every phone-book write has been answered
        // with OK, so the pause only lets late answers pass (which a fast
        // exchange reads as they come); it protects nothing.
        PauseUnlessFast(ch, 5);
        // Messages 1..25 go; a message the modem cannot delete shows up as
        // a wrong index when the slotArray are stored.
        for (int n = 1; n <= SlotCount; ++n) {
            session.setStep(StepDeleteMessage, {n, SlotCount});
            ch.SendAndWaitOk(QByteArrayLiteral("AT+CMGD=") + QByteArray::number(n) + '\r');
            if (TransferPortGone(ch) || session.cancelled())
                return stop(TextSendFailed, QStringLiteral("deleting message %1").arg(n), TransferReason(ch));
        }
        ch.clearStatus();
        int stored = 0;
        for (int i = 0; i < SlotCount; ++i) {
            session.setStep(StepStoreMessage, {i + 1, SlotCount});
            PauseUnlessFast(ch, 1);
            if (!storeFixedSlot(session, slotArray[size_t(i)].Testo, i + 1, &why)) {
                where = i == 0 ? QStringLiteral("phone book written; no record stored")
                               : QStringLiteral("phone book written; messages 1 to %1 of 25 stored").arg(i);
                KiroGIOutcome o = stop(TextSendFailed, QStringLiteral("storing message %1 of 25").arg(i + 1), why);
                o.phoneEntries = out.phoneEntries;
                o.recordsDone = stored;
                o.recordsTotal = out.recordsTotal;
                return o;
            }
            slotArray[size_t(i)].Indice = i + 1;
            stored += TrimBlanksBytes(slotArray[size_t(i)].Testo).isEmpty() ? 0 : 1;
        }
        out.recordsDone = stored;
        if (options.verifies()) {
            if (!verifyEricsson(session, PhonebookWritesKiroI(image, KiroIMaker::Ericsson, 0, now), slotArray,
                                &out.differences, &why))
                return verifyFailed(out, why);
            out.verified = true;
        }
    }
    if (session.cancelled())
        return stop(0, QStringLiteral("finishing"), QString());
    EndModuleSession(ch);
    return out;
}

// ---- Dispatch rows ----------------------------------------------------------------------------

LoadSendResult LoadKiroI(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &)
{
    return LoadKiroGI(session, request, DeviceKiroI, ReadConfigKiroI);
}

LoadSendResult SendKiroI(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &)
{
    LoadSendResult r = StartKiroGIResult(request);
    if (r.skipped)
        return r;
    if (!SendTimeCheckKiroI(request.image, NowDateTime())) {
        r.status = LinkStatus::Unexpected;
        r.errorText = TextPeriodicPast;
        r.errorMessage = LangText(TextPeriodicPast);
        r.step = QStringLiteral("checking the periodic times");
        r.detail = QStringLiteral("the first periodic message is not in the future; nothing was sent");
        return r;
    }
    if (RefuseFieldProblem(r, CheckFieldsKiroI(request.image)))
        return r;
    Tag_GlobalBuffer image = request.image;
    FinishSendKiroGI(session, request, r, image, DeviceKiroI, WriteConfigKiroI);
    return r;
}

} // namespace kiro
