// KIRO-A fast transfers and the read-back check after a Send.

#include "core/transfer/kiroa_transfer.h"
#include "core/transfer/recordtexts.h"

#include <QElapsedTimer>

namespace kiro {

namespace {

constexpr char LF = 10;
// How long the line must stay silent to count as idle in fast mode: the
// module and its LCD polling answer well within it.
constexpr int QuietMs = 300;

// Step texts. texts: 4820 4822-4826 4830 4832
constexpr int StepLineIdle = 4820;
constexpr int StepReadMessage = 4822;
constexpr int StepReadPhone = 4823;
constexpr int StepDeleteMessage = 4824;
constexpr int StepWritePhone = 4825;
constexpr int StepStoreMessage = 4826;
constexpr int StepClearPhone = 4830;
constexpr int StepReadBack = 4832;

bool gone(AtChannel &ch)
{
    return ch.port().Failed || !ch.port().isOpen();
}

KiroAOutcome failure(DeviceSession &session, const QString &step, const QString &detail)
{
    AtChannel &ch = session.channel();
    KiroAOutcome o;
    o.ok = false;
    o.step = step;
    o.detail = detail;
    if (session.cancelled()) {
        o.status = LinkStatus::Cancelled;
        o.detail = QStringLiteral("cancelled");
    } else if (gone(ch)) {
        o.status = LinkStatus::PortError;
    } else {
        o.status = ch.status() != LinkStatus::Ok ? ch.status() : LinkStatus::Unexpected;
    }
    return o;
}

// The idle test of fast mode: the same two bare carriage returns, then a
// short listen instead of the 2-s silences.
bool lineQuietFast(AtChannel &ch)
{
    ch.SendLine(QByteArray());
    ch.SendLine(QByteArray());
    if (ch.status() == LinkStatus::Cancelled)
        return false;
    return ch.WaitQuiet(QuietMs);
}

// The text of a stored message from a fast "at+cmgr=M" answer, with the
// leading LF the record parsers expect; an error answer ("+CMS ERROR: 321"
// for an empty slot) comes back as it is, as the compatible reader gives it.
QByteArray recordTextOf(const ModemAnswer &a)
{
    if (a.kind == FinalAnswer::Error)
        return a.finalLine;
    for (qsizetype i = 0; i + 1 < a.lines.size(); ++i) {
        if (a.lines[i].startsWith("+CMGR:"))
            return LF + a.lines[i + 1];
    }
    return {};
}

bool acceptCmsError(const ModemAnswer &a)
{
    return a.finalLine.toUpper().startsWith("+CMS ERROR") || a.finalLine.toUpper().startsWith("+CME ERROR");
}

// The reply line to "at+cpbr=K" as the compatible reader takes it: the
// "+CPBR:" line, or the final answer when the entry is empty.
QByteArray phoneLineOf(const ModemAnswer &a)
{
    for (const QByteArray &l : a.lines) {
        if (l.toUpper().startsWith("+CPBR:"))
            return l;
    }
    return a.finalLine;
}

// One stored message, read with the channel's mode; false when no answer came.
bool readRecord(DeviceSession &session, int m, QByteArray *text, QString *why)
{
    AtChannel &ch = session.channel();
    if (ch.fastMode()) {
        ModemAnswer a;
        if (!FastCommand(session, QByteArrayLiteral("ATE0"), nullptr, why))
            return false;
        if (!FastCommand(session, QByteArrayLiteral("at+cmgr=") + QByteArray::number(m), &a, why, acceptCmsError))
            return false;
        *text = recordTextOf(a);
        return true;
    }
    ch.SendLine(QByteArrayLiteral("ATE0"));
    ch.Pause(3);
    bool heard = false;
    *text = ReadStoredRecordKiroA(session, m, &heard);
    if (!heard && why)
        *why = QStringLiteral("no answer to \"at+cmgr=%1\"").arg(m);
    return heard;
}

// One phone-book entry's reply line, read with the channel's mode.
bool readPhoneLine(DeviceSession &session, int k, QByteArray *line, QString *why)
{
    AtChannel &ch = session.channel();
    const QByteArray command = QByteArrayLiteral("at+cpbr=") + QByteArray::number(k);
    if (ch.fastMode()) {
        ModemAnswer a;
        if (!FastCommand(session, command, &a, why, acceptCmsError))
            return false;
        *line = phoneLineOf(a);
        return true;
    }
    ch.Pause(1);
    if (!ch.SendLine(command))
        return false;
    ch.Pause(4);
    const int limit = CurrentKiroAWaitLimits().phoneSeconds;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() / 1000 <= limit && !gone(ch) && !session.cancelled()) {
        QByteArray candidate;
        if (ch.ReadLongLine(candidate) && candidate != command) {
            *line = candidate;
            return true;
        }
    }
    if (why)
        *why = QStringLiteral("no answer to \"%1\"").arg(QString::fromLatin1(command));
    return false;
}

} // namespace

KiroAOutcome ReadConfigKiroAFast(DeviceSession &session, KiroAFamily family, Tag_GlobalBuffer &image,
                                 int *conditionCount)
{
    AtChannel &ch = session.channel();
    const int total = KiroARecordCount(family);
    QString why;
    if (!ch.EnsurePortOpen()) {
        KiroAOutcome o = failure(session, QStringLiteral("opening the port"), ch.statusText());
        o.status = LinkStatus::PortError;
        o.lineNotReady = true;
        return o;
    }
    auto notReady = [&](const QString &step, const QString &detail) {
        KiroAOutcome o = failure(session, step, detail);
        o.lineNotReady = o.status != LinkStatus::Cancelled;
        ch.ClosePort();
        return o;
    };
    session.setStep(StepLineIdle);
    if (!lineQuietFast(ch))
        return notReady(QStringLiteral("checking that the line is idle"), ch.statusText());
    if (!FastCommand(session, QByteArrayLiteral("ATH"), nullptr, &why))
        return notReady(QStringLiteral("hanging up (ATH)"), why);
    if (!lineQuietFast(ch))
        return notReady(QStringLiteral("checking that the line is idle after ATH"), ch.statusText());

    KiroAOutcome out;
    out.recordsTotal = total;
    int count = conditionCount ? *conditionCount : CountConditions(image);
    for (int r = 0; r < total; ++r) {
        const int m = KiroAMessageIndex(r);
        const QString step = QStringLiteral("reading record %1 of %2 (message %3)").arg(r + 1).arg(total).arg(m);
        session.setStep(StepReadMessage, {r + 1, total});
        if (!FastCommand(session, QByteArrayLiteral("ATE0"), nullptr, &why))
            return failure(session, step, why);
        ModemAnswer a;
        if (!FastCommand(session, QByteArrayLiteral("at+cmgr=") + QByteArray::number(m), &a, &why, acceptCmsError))
            return failure(session, step, why);
        const QByteArray text = recordTextOf(a);
        QString problem;
        if (!ParseRecordKiroA(r, text, image, family, &problem, &count))
            out.warnings << RecordText(4858, "%1; the image keeps its values")
                                .arg(problem.isEmpty() ? RecordText(4857, "%1: unreadable").arg(KiroARecordName(r)) : problem);
        else if (IsIgnoredRecordText(r, text))
            out.warnings << RecordText(4859, "%1: nothing stored; the image keeps its values").arg(KiroARecordName(r));
        ++out.recordsDone;
    }
    for (int k = 1; k <= KiroAPhoneEntries; ++k) {
        const QString step = QStringLiteral("reading phone-book entry %1 of %2").arg(k).arg(KiroAPhoneEntries);
        session.setStep(StepReadPhone, {k, KiroAPhoneEntries});
        QByteArray line;
        if (!readPhoneLine(session, k, &line, &why))
            return failure(session, step, why);
        QString problem;
        if (!ParsePhoneEntryKiroA(k, line, image, &problem))
            out.warnings << RecordText(4861, "%1 (the number was not read)").arg(problem);
        ++out.phoneEntriesDone;
    }
    ch.ClosePort();
    if (conditionCount)
        *conditionCount = count;
    return out;
}

KiroAOutcome WriteConfigKiroAFast(DeviceSession &session, KiroAFamily family, const Tag_GlobalBuffer &image)
{
    AtChannel &ch = session.channel();
    const KiroARecordSet set = EncodeRecordsKiroA(image, family);
    const int total = int(set.records.size());
    QString where = QStringLiteral("before anything was written");
    QString why;
    auto stop = [&](const QString &step, const QString &detail) {
        KiroAOutcome o = failure(session, step, detail);
        o.recordsTotal = total;
        o.progress = where;
        return o;
    };
    auto notReady = [&](const QString &step, const QString &detail) {
        KiroAOutcome o = stop(step, detail);
        o.lineNotReady = o.status != LinkStatus::Cancelled;
        ch.SendLine(QByteArray());
        ch.SendLine(QByteArray());
        ch.ClosePort();
        return o;
    };
    if (!ch.EnsurePortOpen()) {
        KiroAOutcome o = stop(QStringLiteral("opening the port"), ch.statusText());
        o.status = LinkStatus::PortError;
        o.lineNotReady = true;
        return o;
    }
    session.setStep(StepLineIdle);
    if (!lineQuietFast(ch))
        return notReady(QStringLiteral("checking that the line is idle"), ch.statusText());
    if (!FastCommand(session, QByteArrayLiteral("ATH"), nullptr, &why))
        return stop(QStringLiteral("hanging up (ATH)"), why);
    if (!lineQuietFast(ch))
        return notReady(QStringLiteral("checking that the line is idle after ATH"), ch.statusText());

    where = QStringLiteral("while deleting messages 2 to 40; no record stored yet");
    for (int n = 2; n <= KiroALastMessage; ++n) {
        session.setStep(StepDeleteMessage, {n - 1, KiroALastMessage - 1});
        if (!FastCommand(session, QByteArrayLiteral("at+cmgd=") + QByteArray::number(n), nullptr, &why,
                         acceptCmsError))
            return stop(QStringLiteral("deleting message %1").arg(n), why);
    }
    where = QStringLiteral("messages 2 to 40 deleted, phone book not yet written, no record stored yet");
    if (!FastCommand(session, QByteArrayLiteral("at+cpbs=\"SM\""), nullptr, &why))
        return stop(QStringLiteral("selecting the SIM phone book"), why);

    where = QStringLiteral("while writing the phone book; no record stored yet");
    int written = 0;
    for (const KiroAPhoneEntry &e : set.phoneBook) {
        if (e.index > KiroAPhoneEntries)
            break;
        session.setStep(StepClearPhone, {e.index});
        if (!FastCommand(session, QByteArrayLiteral("at+cpbw=") + QByteArray::number(e.index), nullptr, &why,
                         acceptCmsError))
            return stop(QStringLiteral("clearing phone-book entry %1").arg(e.index), why);
    }
    for (const KiroAPhoneEntry &e : set.phoneBook) {
        if (e.number.isEmpty())
            continue;
        session.setStep(StepWritePhone, {e.index});
        if (!FastCommand(session, PhoneBookWriteCommandKiroA(e), nullptr, &why))
            return stop(QStringLiteral("writing phone-book entry %1").arg(e.index), why);
        ++written;
    }
    where = QStringLiteral("phone book written, no record stored yet");
    if (!FastCommand(session, QByteArrayLiteral("at+cmgf=1"), nullptr, &why))
        return stop(QStringLiteral("selecting text mode (at+cmgf=1)"), why);

    int stored = 0;
    for (const KiroARecord &record : set.records) {
        const QString step = QStringLiteral("storing record %1 of %2 (message %3)")
                                 .arg(record.record + 1)
                                 .arg(total)
                                 .arg(record.messageIndex);
        session.setStep(StepStoreMessage, {record.record + 1, total});
        where = QStringLiteral("stopped at record %1 of %2 (message %3); %4")
                    .arg(record.record + 1)
                    .arg(total)
                    .arg(record.messageIndex)
                    .arg(stored == 0 ? QStringLiteral("no record stored")
                                     : QStringLiteral("records 1 to %1 stored").arg(stored));
        // The store is tried again only on an error answer (nothing was
        // stored then); a missing answer may mean a stored message, so it
        // ends the write and the index check of a new Send sorts it out.
        bool done = false;
        for (int tries = 1; !done; ++tries) {
            const QByteArray command = QByteArrayLiteral("at+cmgw=,,\"STO UNSENT\"");
            ModemAnswer prompt = ch.Exchange(command, true);
            if (prompt.kind == FinalAnswer::Error && tries < FastCommandTries)
                continue;
            if (prompt.kind != FinalAnswer::Prompt)
                return stop(step, prompt.kind == FinalAnswer::Error ? FastFailure(ch, command, prompt, tries)
                                                                    : QStringLiteral("no prompt \">\" after %1 (%2)")
                                                                          .arg(QuotedForMessage(command),
                                                                               FastFailure(ch, command, prompt, 1)));
            if (!ch.SendMessageBody(record.body()))
                return stop(step, ch.statusText());
            const ModemAnswer a = ch.ReadModemAnswer(false);
            if (a.kind == FinalAnswer::Error && tries < FastCommandTries)
                continue;
            if (!a.ok())
                return stop(step, a.kind == FinalAnswer::Error
                                      ? QStringLiteral("the modem answered %1 to the message text (%2 tries)")
                                            .arg(QuotedForMessage(a.finalLine))
                                            .arg(tries)
                                      : QStringLiteral("no answer after the message text (%1)").arg(ch.statusText()));
            int index = -1;
            for (const QByteArray &l : a.lines) {
                if (l.toLower().startsWith("+cmgw:")) {
                    bool ok = false;
                    const int n = l.mid(6).trimmed().toInt(&ok);
                    index = ok ? n : -1;
                }
            }
            if (index != record.messageIndex)
                return stop(step, index < 0 ? QStringLiteral("the modem did not say where it stored the message")
                                            : QStringLiteral("the module stored it in message %1 instead of %2 "
                                                             "(messages 2 to 40 were not all deleted)")
                                                  .arg(index)
                                                  .arg(record.messageIndex));
            done = true;
        }
        ++stored;
    }
    // The two wake lines end the session as in compatible mode; nothing answers them.
    ch.SendLine(QByteArray());
    ch.SendLine(QByteArray());
    ch.ClosePort();
    KiroAOutcome out;
    out.recordsDone = stored;
    out.recordsTotal = total;
    out.phoneEntriesDone = written;
    return out;
}

KiroAOutcome VerifyConfigKiroA(DeviceSession &session, KiroAFamily family, const Tag_GlobalBuffer &image)
{
    AtChannel &ch = session.channel();
    const KiroARecordSet set = EncodeRecordsKiroA(image, family);
    const QString step = QStringLiteral("reading the configuration back");
    session.setStep(StepReadBack);
    QString why;
    if (!ch.EnsurePortOpen())
        return failure(session, step, ch.statusText());
    KiroAOutcome out;
    out.recordsTotal = int(set.records.size());
    for (const KiroARecord &record : set.records) {
        QByteArray text;
        if (!readRecord(session, record.messageIndex, &text, &why)) {
            KiroAOutcome o = failure(session, step + QStringLiteral(" (message %1)").arg(record.messageIndex), why);
            ch.ClosePort();
            return o;
        }
        const QByteArray held = text.startsWith(LF) ? text.mid(1) : text;
        const QString name = KiroARecordName(record.record);
        if (FinalAnswerOf(held) == FinalAnswer::Error || held.isEmpty())
            out.differences << QStringLiteral("%1: missing on the module (it answered %2); sent %3")
                                   .arg(name, QuotedForMessage(held), QuotedForMessage(record.body()));
        else if (held != record.body())
            out.differences << QStringLiteral("%1: the module holds %2; sent %3")
                                   .arg(name, QuotedForMessage(held), QuotedForMessage(record.body()));
        else
            ++out.recordsDone;
    }
    for (const KiroAPhoneEntry &e : set.phoneBook) {
        if (e.index > KiroAPhoneEntries && e.number.isEmpty())
            continue;   // not written: whatever the entry holds was not part of the Send
        QByteArray line;
        if (!readPhoneLine(session, e.index, &line, &why)) {
            KiroAOutcome o = failure(session, step + QStringLiteral(" (phone-book entry %1)").arg(e.index), why);
            ch.ClosePort();
            return o;
        }
        Tag_GlobalBuffer probe;
        probe.Numeri[size_t(e.index - 1)].Numero = "\x01";
        QString problem;
        const bool parsed = ParsePhoneEntryKiroA(e.index, line, probe, &problem);
        const QByteArray held = parsed ? probe.Numeri[size_t(e.index - 1)].Numero.bytes() : QByteArray();
        if (!parsed)
            out.differences << QStringLiteral("phone-book entry %1: unreadable (%2); sent %3")
                                   .arg(e.index)
                                   .arg(problem, e.number.isEmpty() ? QStringLiteral("no number")
                                                                    : QuotedForMessage(e.number));
        else if (held != e.number)
            out.differences << QStringLiteral("phone-book entry %1: the module holds %2; sent %3")
                                   .arg(e.index)
                                   .arg(held.isEmpty() ? QStringLiteral("no number") : QuotedForMessage(held),
                                        e.number.isEmpty() ? QStringLiteral("no number") : QuotedForMessage(e.number));
        else if (!e.number.isEmpty())
            ++out.phoneEntriesDone;
    }
    ch.ClosePort();
    if (!out.differences.isEmpty()) {
        out.ok = false;
        out.status = LinkStatus::Unexpected;
        out.step = QStringLiteral("checking what the module holds");
        out.detail = QStringLiteral("%1 difference(s): %2").arg(out.differences.size()).arg(out.differences.join(QStringLiteral("; ")));
    }
    return out;
}

} // namespace kiro
