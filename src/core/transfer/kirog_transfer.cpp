#include "core/transfer/kirog_transfer.h"
#include "core/transfer/recordtexts.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/pin.h"
#include "core/transfer/kirog_records.h"

#include <QElapsedTimer>

#include <mutex>
#include <set>

namespace kiro {

namespace {

// texts: 122 123 237 601 611 612
constexpr int TextLoadFailed = 122;
constexpr int TextSendFailed = 123;
constexpr int TextNotReady = 237;
constexpr int TextLocked = 601;
constexpr int TextNoAnswer = 611;
constexpr int TextUnlockFirst = 612;
constexpr int TextNotAsSent = 4500;   // texts: 4500
constexpr int WaitSeconds = 20;

// Step texts. texts: 4825-4831 4833 4836 4837 4839
constexpr int StepWritePhone = 4825;
constexpr int StepStoreMessage = 4826;
constexpr int StepIdentify = 4827;
constexpr int StepListPhone = 4828;
constexpr int StepListMessage = 4829;
constexpr int StepClearPhone = 4830;
constexpr int StepDirectory = 4831;
constexpr int StepClock = 4833;
constexpr int StepModuleStatus = 4836;
constexpr int StepDeleteAll = 4837;
constexpr int StepSimIdentity = 4839;

std::mutex dataMutex;
TDatiModulo lastData;

QString shown(const QByteArray &bytes)
{
    QString out;
    for (char c : bytes.left(60)) {
        const auto b = quint8(c);
        if (b >= 32 && b < 127)
            out += QChar(b);
        else if (b == '\r')
            out += QStringLiteral("<CR>");
        else if (b != '\n')
            out += QStringLiteral("<%1>").arg(b, 2, 16, QChar(u'0')).toUpper();
    }
    return out;
}

QString unsupportedMaker(const QString &maker, const QString &wanted)
{
    return QStringLiteral("unsupported modem: the maker is \"%1\"; %2")
        .arg(maker.isEmpty() ? QStringLiteral("(none given)") : maker, wanted);
}

// The "AT" probe of the KIRO-G reader: 1 (no reply) is "does not answer",
// any reply other than OK "not ready".
bool probe(DeviceSession &session, KiroGIOutcome &o, const QString &step)
{
    AtChannel &ch = session.channel();
    const int p = ch.ProbeModem();
    if (p == 0) {
        ch.clearStatus();
        return true;
    }
    o = TransferFailure(ch, session, p == 1 ? TextNoAnswer : TextNotReady, step,
                        p == 1 ? QStringLiteral("the modem did not answer \"AT\"")
                               : QStringLiteral("the modem did not answer \"AT\" with OK"));
    return false;
}

// A listing read up to a silence holds whatever came before the line went
// quiet; only the modem's final "OK" tells a short or empty listing from a
// modem that stopped answering (which would otherwise read as an empty module).
QString ListingNotEnded(const QByteArray &command, int count, const char *what)
{
    return count == 0 ? QStringLiteral("no answer to \"%1\": the line went quiet, nothing was read")
                            .arg(shown(StripLineEnds(command)))
                      : QStringLiteral("the answer to \"%1\" stopped after %2 %3 without the modem's \"OK\": "
                                       "the line went quiet")
                            .arg(shown(StripLineEnds(command)))
                            .arg(count)
                            .arg(QLatin1String(what));
}

} // namespace

// ---- Shared pieces ---------------------------------------------------------------

TDatiModulo LastTransferModuleData()
{
    std::lock_guard lock(dataMutex);
    return lastData;
}

void SetLastTransferModuleData(const TDatiModulo &data)
{
    std::lock_guard lock(dataMutex);
    lastData = data;
}

bool TransferPortGone(AtChannel &channel)
{
    return channel.port().Failed || !channel.port().isOpen();
}

QString TransferReason(AtChannel &channel, const QString &fallback)
{
    return channel.statusText().isEmpty() ? fallback : channel.statusText();
}

bool TransferRefuse(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

KiroGIOutcome TransferFailure(AtChannel &channel, DeviceSession &session, int text, const QString &step,
                              const QString &detail)
{
    KiroGIOutcome o;
    o.ok = false;
    o.step = step;
    o.detail = detail;
    if (session.cancelled()) {
        o.status = LinkStatus::Cancelled;
        o.errorText = 0;
        o.detail = QStringLiteral("cancelled");
    } else {
        o.status = channel.status() != LinkStatus::Ok ? channel.status() : LinkStatus::Unexpected;
        if (TransferPortGone(channel))
            o.status = LinkStatus::PortError;
        o.errorText = text;
    }
    return o;
}

QString StoredRecordsProgress(int stored, int total)
{
    return stored == 0 ? QStringLiteral("phone book written; the old records are deleted and no record was stored")
                       : QStringLiteral("phone book written; records 1 to %1 of %2 stored, the directory is not "
                                        "complete")
                             .arg(stored)
                             .arg(total);
}

void CountReadRecords(KiroGIOutcome &o, const SlotTexts &texts, const SlotsParseReport &report, int phoneEntries)
{
    for (const auto &t : texts)
        o.recordsTotal += t ? 1 : 0;
    o.recordsDone = report.parsed;
    o.phoneEntries = phoneEntries;
}

void EndModuleSession(AtChannel &channel)
{
    if (channel.passThroughMayBeOn()) {
        if (TransferPortGone(channel))
            channel.ReleaseLine();
        else
            channel.LeavePassThrough();
    }
    channel.ClosePort();
}

bool ReadPhonebookListing(DeviceSession &session, const QByteArray &command, std::vector<stRecAgenda> &entries,
                          QString *why)
{
    AtChannel &ch = session.channel();
    entries.clear();
    if (ch.fastMode()) {
        ModemAnswer a;
        QString reason;
        if (!FastCommand(session, command, &a, &reason))
            return TransferRefuse(why, reason);
        for (const QByteArray &line : a.lines) {
            if (line.contains("+CPBR:") && entries.size() < size_t(PhonebookListMax))
                entries.push_back(ParsePhonebookLine(line));
        }
        return true;
    }
    if (!ch.SendLine(command))
        return TransferRefuse(why, TransferReason(ch, QStringLiteral("sending failed")));
    bool ended = false;   // the modem's "OK" after the last entry
    for (;;) {
        QByteArray line;
        if (!ch.ReadLongLine(line))
            break;   // the listing ends with a silence
        if (FinalAnswerOf(line) == FinalAnswer::Ok)
            ended = true;
        if (line.contains("+CPBR:")) {
            if (entries.size() < size_t(PhonebookListMax))
                entries.push_back(ParsePhonebookLine(line));
            const int shown = entries.back().Indice > 0 ? int(entries.back().Indice) : int(entries.size());
            session.setStep(StepListPhone, {shown});
        } else if (line.toLower().contains("error")) {
            return TransferRefuse(
                why,
                QStringLiteral("the modem answered \"%1\" to \"%2\"").arg(shown(line), shown(StripLineEnds(command))));
        }
    }
    if (TransferPortGone(ch))
        return TransferRefuse(why, TransferReason(ch, QStringLiteral("the port stopped working")));
    if (session.cancelled())
        return TransferRefuse(why, QStringLiteral("cancelled"));
    if (!ended)
        return TransferRefuse(why, ListingNotEnded(command, int(entries.size()), "entries"));
    ch.clearStatus();
    return true;
}

bool ReadMessageListing(DeviceSession &session, std::vector<stSms> &messages, QString *why)
{
    AtChannel &ch = session.channel();
    messages.clear();
    if (ch.fastMode()) {
        ModemAnswer a;
        QString reason;
        if (!FastCommand(session, QByteArrayLiteral("AT+CMGL=ALL\r"), &a, &reason))
            return TransferRefuse(why, reason);
        // Each header is followed by its text (empty for an empty message).
        for (qsizetype i = 0; i < a.lines.size(); ++i) {
            if (!a.lines[i].contains("+CMGL:"))
                continue;
            stSms m;
            m.Intestazione = a.lines[i];
            if (i + 1 < a.lines.size())
                m.Testo = a.lines[++i];
            if (messages.size() < size_t(MessageListMax))
                messages.push_back(m);
        }
        return true;
    }
    if (!ch.SendLine(QByteArrayLiteral("AT+CMGL=ALL\r")))
        return TransferRefuse(why, TransferReason(ch, QStringLiteral("sending failed")));
    session.setStep(StepListMessage, {1});
    QByteArray line;
    bool ended = false;   // the modem's "OK" after the last message
    bool have = ch.ReadLongLine(line);
    while (have) {
        if (FinalAnswerOf(line) == FinalAnswer::Ok)
            ended = true;
        if (line.contains("+CMGL:")) {
            stSms m;
            m.Intestazione = line;
            QByteArray text;
            have = ch.ReadLongLine(text);
            // An empty last message takes the "OK" for its text (the line
            // reader skips the empty line): the listing ended all the same.
            if (have && FinalAnswerOf(text) == FinalAnswer::Ok)
                ended = true;
            // An empty message has no text line: the next header follows at once.
            const bool nextHeader = have && text.contains("+CMGL:");
            if (have && !nextHeader)
                m.Testo = text;
            if (messages.size() < size_t(MessageListMax))
                messages.push_back(m);
            session.setStep(StepListMessage, {int(messages.size()) + 1});
            if (nextHeader) {
                line = text;
                continue;
            }
            if (!have)
                break;
        } else if (line.toLower().contains("error")) {
            return TransferRefuse(why, QStringLiteral("the modem answered \"%1\" to \"AT+CMGL=ALL\"").arg(shown(line)));
        }
        have = ch.ReadLongLine(line);
    }
    if (TransferPortGone(ch))
        return TransferRefuse(why, TransferReason(ch, QStringLiteral("the port stopped working")));
    if (session.cancelled())
        return TransferRefuse(why, QStringLiteral("cancelled"));
    if (!ended)
        return TransferRefuse(why, ListingNotEnded(QByteArrayLiteral("AT+CMGL=ALL\r"), int(messages.size()), "messages"));
    ch.clearStatus();
    return true;
}

bool ClearPhoneEntries(DeviceSession &session, int first, int last, QString *why)
{
    AtChannel &ch = session.channel();
    for (int n = first; n <= last; ++n) {
        session.setStep(StepClearPhone, {n});
        if (ch.fastMode()) {
            QString reason;
            if (!FastCommand(session, PhonebookClearCommand(n), nullptr, &reason))
                return TransferRefuse(why, QStringLiteral("clearing phone entry %1: %2").arg(n).arg(reason));
            continue;
        }
        if (!ch.SendAndWaitOk(PhonebookClearCommand(n)))
            return TransferRefuse(why, QStringLiteral("clearing phone entry %1: %2").arg(n).arg(TransferReason(ch)));
    }
    return true;
}

int ReadPhonebookTextLength(DeviceSession &session)
{
    AtChannel &ch = session.channel();
    const QByteArray command = QByteArrayLiteral("at+cpbw=?\r");
    if (ch.fastMode()) {
        ModemAnswer a;
        FastCommand(session, command, &a, nullptr);
        ch.clearStatus();
        for (const QByteArray &line : a.lines) {
            if (line != StripLineEnds(command))
                return ParsePhonebookTextLength(line);
        }
        return ParsePhonebookTextLength({});
    }
    if (!ch.SendLine(command))
        return ParsePhonebookTextLength({});
    // One line; the echo of a modem that echoes is passed over.
    QByteArray line;
    if (ch.ReadLine(line) && line == StripLineEnds(command))
        ch.ReadLine(line);
    ch.clearStatus();
    return ParsePhonebookTextLength(line);
}

bool WritePhoneEntries(DeviceSession &session, const std::vector<PhonebookWrite> &writes, Tag_GlobalBuffer &image,
                       int *done, QString *why)
{
    AtChannel &ch = session.channel();
    for (const PhonebookWrite &w : writes) {
        session.setStep(StepWritePhone, {w.entry});
        if (ch.fastMode()) {
            QString reason;
            if (!FastCommand(session, PhonebookWriteCommand(w), nullptr, &reason))
                return TransferRefuse(why, QStringLiteral("writing phone entry %1: %2").arg(w.entry).arg(reason));
        } else if (!ch.SendAndWaitOk(PhonebookWriteCommand(w)))
            return TransferRefuse(why,
                                  QStringLiteral("writing phone entry %1: %2").arg(w.entry).arg(TransferReason(ch)));
        if (w.numeriIndex >= 0 && w.numeriIndex < int(image.Numeri.size()))
            image.Numeri[size_t(w.numeriIndex)].Descrizione = w.label;
        if (done)
            ++*done;
    }
    return true;
}

bool StoreMessageFast(DeviceSession &session, const QByteArray &command, const QByteArray &text, qint32 *index,
                      QString *why)
{
    AtChannel &ch = session.channel();
    // Tried again only on an error answer (nothing was stored then); a
    // missing answer may hide a stored message and ends the step.
    for (int tries = 1;; ++tries) {
        const ModemAnswer prompt = ch.Exchange(command, true);
        if (prompt.kind == FinalAnswer::Error && tries < FastCommandTries)
            continue;
        if (prompt.kind != FinalAnswer::Prompt)
            return TransferRefuse(why, prompt.kind == FinalAnswer::Error
                                           ? FastFailure(ch, command, prompt, tries)
                                           : QStringLiteral("no prompt \">\" after %1 (%2)")
                                                 .arg(QuotedForMessage(StripLineEnds(command)),
                                                      FastFailure(ch, command, prompt, 1)));
        if (!ch.SendLine(MessageBody(text)))
            return TransferRefuse(why, TransferReason(ch, QStringLiteral("sending failed")));
        const ModemAnswer a = ch.ReadModemAnswer(false);
        if (a.kind == FinalAnswer::Error && tries < FastCommandTries)
            continue;
        if (!a.ok())
            return TransferRefuse(why, a.kind == FinalAnswer::Error
                                           ? QStringLiteral("the modem answered %1 to the message text (%2 tries)")
                                                 .arg(QuotedForMessage(a.finalLine))
                                                 .arg(tries)
                                           : QStringLiteral("no answer after the message text (%1)")
                                                 .arg(TransferReason(ch)));
        *index = -1;
        for (const QByteArray &l : a.lines) {
            if (l.contains("+CMGW:"))
                *index = ParseStoredIndex(l);
        }
        ch.clearStatus();
        return true;
    }
}

bool StoreMessage(DeviceSession &session, const QByteArray &text, qint32 *index, QString *why)
{
    AtChannel &ch = session.channel();
    FlushInput(ch.port());
    if (ch.fastMode())
        return StoreMessageFast(session, QByteArrayLiteral("AT+CMGW=\r"), text, index, why);
    if (!ch.SendLine(QByteArrayLiteral("AT+CMGW=\r")))
        return TransferRefuse(why, TransferReason(ch, QStringLiteral("sending failed")));
    QByteArray chunk;
    ch.ReadChunk(chunk);
    if (!chunk.contains('>')) {
        if (TransferPortGone(ch))
            return TransferRefuse(why, TransferReason(ch, QStringLiteral("the port stopped working")));
        return TransferRefuse(
            why,
            chunk.isEmpty()
                ? QStringLiteral("no prompt \">\" after \"AT+CMGW=\"")
                : QStringLiteral("no prompt \">\" after \"AT+CMGW=\"; the modem answered \"%1\"").arg(shown(chunk)));
    }
    QByteArray reply;
    if (!ch.SendAndGetReply(MessageBody(text), reply))
        return TransferRefuse(why, TransferReason(ch, QStringLiteral("no answer to the message text")));
    AtChannel::SleepMs(ch.delayUnit() / 10);
    if (!reply.contains("+CMGW:"))
        return TransferRefuse(
            why,
            QStringLiteral("the modem answered \"%1\" to the message text instead of \"+CMGW: n\"").arg(shown(reply)));
    *index = ParseStoredIndex(reply);
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() / 1000 <= WaitSeconds && !TransferPortGone(ch) && !session.cancelled()) {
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
                                       : QStringLiteral("the modem answered \"%1\" after \"+CMGW:\"").arg(shown(line)));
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

void ApplyOutcome(LoadSendResult &r, const KiroGIOutcome &o)
{
    r.ok = o.ok;
    r.status = o.status;
    r.errorText = o.errorText;
    r.errorMessage = o.errorText ? LangText(o.errorText) : QString();
    if (o.errorText == TextLocked)   // texts: 601 612
        r.errorMessage = LangText(TextLocked) + QStringLiteral("!\r") + LangText(TextUnlockFirst);
    r.step = o.step;
    r.detail = o.detail;
    if (!o.progress.isEmpty())
        r.detail += (r.detail.isEmpty() ? QString() : QStringLiteral("; ")) + o.progress;
    r.warnings = o.warnings;
    r.differences = o.differences;
    r.verified = o.verified;
    r.recordsDone = o.recordsDone;
    r.recordsTotal = o.recordsTotal;
    r.phoneEntries = o.phoneEntries;
}

// ---- KIRO-G read ------------------------------------------------------------------------

KiroGIOutcome ReadConfigKiroG(DeviceSession &session, Tag_GlobalBuffer &image, TDatiModulo &data,
                              const TransferOptions &)
{
    AtChannel &ch = session.channel();
    if (!ch.EnsurePortOpen())
        return TransferFailure(ch, session, TextNoAnswer, QStringLiteral("opening the port"), TransferReason(ch));
    auto stop = [&](KiroGIOutcome o) {
        EndModuleSession(ch);
        return o;
    };
    session.setStep(StepIdentify);
    if (!IdentifyModem(ch, data, false, false, IdentifyForm::KiroG))
        return stop(
            TransferFailure(ch, session, TextNoAnswer, QStringLiteral("pass-through handshake"), TransferReason(ch)));
    if (!IsMotorola(data.Costruttore.toUpper()))
        return stop(
            TransferFailure(ch, session, TextLoadFailed, QStringLiteral("checking the modem"),
                            unsupportedMaker(data.Costruttore, QStringLiteral("a KIRO-G module needs a MOTOROLA modem; "
                                                                              "nothing was read"))));
    session.setProgressMaximum(KiroGLoadGauge);

    KiroGIOutcome o;
    if (!probe(session, o, QStringLiteral("checking the modem (AT)")))
        return stop(o);
    std::vector<stRecAgenda> entries;
    QString why;
    if (!ReadPhonebookListing(session, QByteArrayLiteral("AT+CPBR=1,200\r"), entries, &why))
        return stop(TransferFailure(ch, session, TextLoadFailed, QStringLiteral("reading the phone book"), why));
    ApplyPhonebookKiroG(entries, image);

    if (!probe(session, o, QStringLiteral("checking the modem before the messages (AT)")))
        return stop(o);
    std::vector<stSms> messages;
    if (!ReadMessageListing(session, messages, &why))
        return stop(TransferFailure(ch, session, TextLoadFailed, QStringLiteral("reading the stored messages"), why));

    const SlotTexts texts = CollectSlotTextsKiroG(entries, messages);
    const SlotsParseReport report = ParseSlotsKiroG(texts, image);
    for (int slot = KiroGSlotOutputs; slot <= KiroGSlotS; ++slot) {
        if (!texts[size_t(slot)])
            o.warnings << RecordText(4863, "%1: not found in the module (no directory entry or no message); "
                                             "the image keeps its values")
                              .arg(KiroGSlotName(slot));
    }
    o.warnings << report.problems;
    CountReadRecords(o, texts, report, int(entries.size()));
    EndModuleSession(ch);
    return o;
}

// ---- KIRO-G write --------------------------------------------------------------------------

KiroGIOutcome WriteConfigKiroG(DeviceSession &session, Tag_GlobalBuffer &image, TDatiModulo &data,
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

    // The controller's status: bit 1 of byte 1 locks programming. A missing
    // frame counts as status 0.
    Frame frame;
    quint8 status = 0;
    session.setStep(StepModuleStatus);
    if (!ch.fastMode())
        session.expectPauseUnits(3 + 3 + 3 + 2 + 3 + 10 + 3 + 4 * 4);
    if (ch.SendLine(QByteArrayLiteral("=")) && ch.ReadFrame(frame, 3, true))
        status = frame[1];
    if (session.cancelled() || TransferPortGone(ch))
        return stop(TextSendFailed, QStringLiteral("reading the module status"), TransferReason(ch));
    ch.clearStatus();
    if (TestBit(status, 1)) {
        KiroGIOutcome o = stop(TextLocked, QStringLiteral("reading the module status"),
                               QStringLiteral("the module refuses programming"));
        o.status = LinkStatus::Unexpected;
        return o;
    }
    // Readiness as the status byte of "8" tells it; a KIRO-G module
    // programs anyway, so only the exchange itself counts.
    CheckModuleReady(ch);
    if (session.cancelled() || TransferPortGone(ch))
        return stop(TextSendFailed, QStringLiteral("reading the module readiness"), TransferReason(ch));
    ch.clearStatus();

    session.setStep(StepIdentify);
    if (!IdentifyModem(ch, data, false, true, IdentifyForm::KiroG))
        return stop(TextNotReady, QStringLiteral("pass-through handshake"), TransferReason(ch));
    if (!IsMotorola(data.Costruttore.toUpper()))
        return stop(TextSendFailed, QStringLiteral("checking the modem"),
                    unsupportedMaker(data.Costruttore, QStringLiteral("a KIRO-G module needs a MOTOROLA modem")));
    session.setProgressMaximum(KiroGSendGauge);

    // Phone book.
    KiroGIOutcome out;
    QString why;
    const QString phoneStep = QStringLiteral("writing the phone book");
    PauseUnlessFast(ch, 3);
    if (!ch.SendAndWaitOk(QByteArrayLiteral("AT+CPBS=\"ME\"\r")))
        return stop(TextSendFailed, QStringLiteral("selecting the phone book (AT+CPBS=\"ME\")"), TransferReason(ch));
    where = QStringLiteral("the phone book is being cleared; the records are as they were");
    PauseUnlessFast(ch, 3);
    if (!ClearPhoneEntries(session, 1, 21, &why) || !ClearPhoneEntries(session, 101, 199, &why))
        return stop(TextSendFailed, phoneStep, why);
    PauseUnlessFast(ch, 3);
    const int textLength = ReadPhonebookTextLength(session);
    PauseUnlessFast(ch, 2);
    where = QStringLiteral("the phone book is partly written; the records are as they were");
    if (!WritePhoneEntries(session, PhonebookWritesKiroG(image, textLength), image, &out.phoneEntries, &why)) {
        KiroGIOutcome o = stop(TextSendFailed, phoneStep, why);
        o.phoneEntries = out.phoneEntries;
        return o;
    }
    if (session.cancelled())
        return stop(0, phoneStep, QString());

    // Records.
    where = QStringLiteral("phone book written (%1 entries); no record stored yet").arg(out.phoneEntries);
    PauseUnlessFast(ch, 3);
    if (!ch.SendAndWaitOk(QByteArrayLiteral("AT+CPMS=\"ME\"\r")))
        return stop(TextSendFailed, QStringLiteral("selecting the message memory (AT+CPMS=\"ME\")"),
                    TransferReason(ch));
    QByteArray reply;
    session.setStep(StepSimIdentity);
    const bool replyOk = ch.SendAndGetReply(QByteArrayLiteral("AT+CRSM=176,242\r"), reply);
    if (replyOk)
        FinishPendingAnswer(ch);
    if (session.cancelled() || TransferPortGone(ch))
        return stop(TextSendFailed, QStringLiteral("reading the SIM identity"), TransferReason(ch));
    ch.clearStatus();
    const QByteArray identity = IdSimGprs(replyOk, reply, image);
    data.IdSimGprs = QString::fromLatin1(identity);
    SlotArray slotArray = EncodeRecordsKiroG(image, identity, true, NowDateTime());
    FlushInput(ch.port());

    bool failed = false;
    KiroGIOutcome o;
    int stored = 0;
    for (const TSMS &s : slotArray)
        out.recordsTotal += TrimBlanksBytes(s.Testo).isEmpty() ? 0 : 1;
    session.setStep(StepDeleteAll);
    if (!ch.SendAndWaitOk(QByteArrayLiteral("AT+CMGD=1,4\r"))) {
        // Without the old messages deleted the new ones would land anywhere.
        failed = true;
        o = TransferFailure(ch, session, TextSendFailed, QStringLiteral("deleting the stored messages (AT+CMGD=1,4)"),
                            TransferReason(ch));
        o.progress = where;
    } else {
        QString step;
        if (!StoreSlotsWithDirectory(session, slotArray, 10, &stored, &step, &why)) {
            failed = true;
            o = TransferFailure(ch, session, TextSendFailed, step, why);
            o.progress = StoredRecordsProgress(stored, out.recordsTotal);
        } else if (options.verifies()) {
            const std::vector<PhonebookWrite> directory = DirectoryWrites(slotArray);
            std::vector<PhonebookWrite> writes = PhonebookWritesKiroG(image, textLength);
            writes.insert(writes.end(), directory.begin(), directory.end());
            if (!VerifyMotorolaKiroGI(session, writes, slotArray, &out.differences, &why)) {
                failed = true;
                o = TransferFailure(ch, session, out.differences.isEmpty() ? TextSendFailed : TextNotAsSent,
                                    QStringLiteral("checking what the module holds"), why);
                o.differences = out.differences;
            } else {
                out.verified = true;
            }
        }
    }
    // Whatever happened: GPRS session closed, clock set, memory back to "MT".
    // Fast mode waits for each answer instead of the fixed pauses.
    session.setStep(StepClock);
    for (const QByteArray &command : {QByteArrayLiteral("AT+MIPCLOSE=1\r"), QByteArrayLiteral("AT+MIPCALL=0\r"),
                                      ClockCommand(NowDateTime()), QByteArrayLiteral("AT+CPMS=\"MT\"\r")}) {
        if (ch.fastMode()) {
            ch.Exchange(command);
        } else {
            ch.SendLine(command);
            ch.Pause(4);
        }
    }
    ch.clearStatus();
    EndModuleSession(ch);
    if (failed) {
        o.phoneEntries = out.phoneEntries;
        o.recordsDone = stored;
        o.recordsTotal = out.recordsTotal;
        return o;
    }
    out.recordsDone = stored;
    return out;
}

// ---- Dispatch rows ----------------------------------------------------------------------------

LoadSendResult StartKiroGIResult(const LoadSendRequest &request)
{
    LoadSendResult r;
    r.firmware = request.customer.Rel_firmware.text();
    r.image = request.image;
    r.conditionCount = request.conditionCount;
    r.skipped = Flags.DeviceBusy.load();
    return r;
}

LoadSendResult LoadKiroGI(DeviceSession &session, const LoadSendRequest &request, int deviceType, KiroGISequence read)
{
    LoadSendResult r = StartKiroGIResult(request);
    if (r.skipped)
        return r;
    AtChannel &ch = session.channel();
    ch.setDeviceType(deviceType);
    ch.setFastMode(request.options.fast);
    Tag_GlobalBuffer copy = request.image;
    TDatiModulo data;
    const KiroGIOutcome o = read(session, copy, data, request.options);
    SetLastTransferModuleData(data);
    ApplyOutcome(r, o);
    if (o.ok) {
        r.image = copy;
        r.conditionCount = CountConditions(copy);
    }
    return r;
}

bool RefuseFieldProblem(LoadSendResult &r, const std::optional<RecordFieldProblem> &problem)
{
    if (!problem)
        return false;
    r.status = LinkStatus::Unexpected;
    r.step = QStringLiteral("checking the configuration");
    r.detail = QStringLiteral("image.%1; nothing was sent").arg(problem->message());
    r.errorMessage = QStringLiteral("The configuration cannot be sent: image.%1").arg(problem->message());
    return true;
}

void FinishSendKiroGI(DeviceSession &session, const LoadSendRequest &request, LoadSendResult &r,
                      Tag_GlobalBuffer &image, int deviceType, KiroGISequence write)
{
    AtChannel &ch = session.channel();
    ch.setDeviceType(deviceType);
    ch.setFastMode(request.options.fast);
    TDatiModulo data;
    const KiroGIOutcome o = write(session, image, data, request.options);
    SetLastTransferModuleData(data);
    ApplyOutcome(r, o);
    r.image = image;
    r.imageChanged = !(image == request.image);
}

LoadSendResult LoadKiroG(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &)
{
    return LoadKiroGI(session, request, DeviceKiroG, ReadConfigKiroG);
}

LoadSendResult SendKiroG(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &)
{
    LoadSendResult r = StartKiroGIResult(request);
    if (r.skipped)
        return r;
    // Nothing goes to the module before the image is known to be sendable.
    if (RefuseFieldProblem(r, CheckFieldsKiroG(request.image)))
        return r;
    Tag_GlobalBuffer image = request.image;
    QString problem;
    if (!SendTimeCheckKiroG(image, NowDateTime(), &problem)) {
        r.status = LinkStatus::Unexpected;
        r.step = QStringLiteral("checking the periodic times");
        r.detail = problem + QStringLiteral("; nothing was sent");
        r.errorMessage = QStringLiteral("The configuration cannot be sent: %1").arg(problem);
        return r;
    }
    FinishSendKiroGI(session, request, r, image, DeviceKiroG, WriteConfigKiroG);
    return r;
}

} // namespace kiro
