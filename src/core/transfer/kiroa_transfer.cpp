#include "core/transfer/kiroa_transfer.h"
#include "core/transfer/modemstore.h"
#include "core/transfer/recordtexts.h"
#include "core/app/lang.h"
#include "core/transfer/nothingheld.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace kiro {

namespace {

constexpr char CR = 13;
constexpr char LF = 10;

// The pauses of the compatible sequences, in delay units, for the time left.
// A stored message answers in about three lines, each followed by 5 units.
constexpr int RecordReadUnits = 3 + 10 + 3 * 5;
constexpr int PhoneReadUnits = 1 + 4;
// How long the line must stay silent to count as idle in fast mode: the
// module and its LCD polling answer well within it.
constexpr int QuietMs = 300;

std::mutex limitsMutex;
KiroAWaitLimits limitsForTests;
std::atomic<bool> limitsOverridden{false};

KiroAWaitLimits limits()
{
    if (!limitsOverridden.load())
        return KiroAWaitLimits();
    std::lock_guard lock(limitsMutex);
    return limitsForTests;
}

int wholeSeconds(const QElapsedTimer &clock)
{
    return int(clock.elapsed() / 1000);
}

QByteArray withoutLeadingLf(const QByteArray &text)
{
    return text.startsWith(LF) ? text.mid(1) : text;
}

// A failed step: the channel's status, or fallback when it holds none;
// detail: the one given, or the channel's status text. A cancelled
// session ends as Cancelled.
TransferOutcome failed(DeviceSession &session, const QString &step, LinkStatus fallback = LinkStatus::Unexpected,
                       const QString &detail = QString())
{
    AtChannel &ch = session.channel();
    TransferOutcome o;
    o.ok = false;
    o.step = step;
    o.status = ch.status() != LinkStatus::Ok ? ch.status() : fallback;
    o.detail = !detail.isEmpty() ? detail : ch.statusText();
    if (session.cancelled())
        o.status = LinkStatus::Cancelled;
    if (o.status == LinkStatus::Cancelled && o.detail.isEmpty())
        o.detail = LangLine(6009, "cancelled");
    return o;
}

// ---- The line, in either mode ------------------------------------------------------

// Compatible: two bare carriage returns, then up to 2 s of silence
// (LineQuiet). Fast: the same carriage returns and a short listen.
bool lineIdle(AtChannel &ch)
{
    if (!ch.fastMode())
        return ch.LineQuiet();
    ch.SendLine(QByteArray());
    ch.SendLine(QByteArray());
    if (ch.status() == LinkStatus::Cancelled)
        return false;
    return ch.WaitQuiet(QuietMs);
}

// The two carriage returns that end a session (compatible mode reads the
// line they may bring).
void wakeLines(AtChannel &ch)
{
    if (!ch.fastMode()) {
        ch.SendWakeLines();
        return;
    }
    ch.SendLine(QByteArray());
    ch.SendLine(QByteArray());
}

} // namespace

bool KiroALineIdle(AtChannel &channel)
{
    return lineIdle(channel);
}

void KiroAWakeLines(AtChannel &channel)
{
    wakeLines(channel);
}

namespace {

// ---- Reading a record and a phone entry, in either mode ---------------------------

struct RecordRead {
    QByteArray text;
    bool heard = false;      // any line came
    bool complete = false;   // the text after the header, or an error line
};

RecordRead readStoredRecord(DeviceSession &session, int messageIndex)
{
    AtChannel &ch = session.channel();
    RecordRead r;
    const QByteArray command = QByteArrayLiteral("at+cmgr=") + QByteArray::number(messageIndex);
    if (!ch.SendLine(command))
        return r;
    ch.Pause(10);
    const int limit = limits().recordSeconds;
    bool header = false;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QByteArray line;
        if (ch.ReadRawLine(line)) {
            r.heard = true;
            const QByteArray body = withoutLeadingLf(line);
            if (header) {
                // The message text: the line after the header, leading LF kept.
                r.text = line;
                r.complete = true;
            } else if (body.startsWith("+CMGR:")) {
                header = true;
            } else if (body.toUpper().contains("ERROR")) {
                r.text = line;
                r.complete = true;
            }
            // Anything else before the header (the command's echo, an empty
            // line, a late "OK" of the command before) is passed over.
        }
        if (TransferPortGone(ch) || session.cancelled())
            break;
        ch.Pause(5);
        if (r.complete || wholeSeconds(clock) > limit)
            break;
    }
    return r;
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

// What reading one record or phone entry gave: the text, or why not
// (the status to fall back on and the detail).
struct Reply {
    bool ok = false;
    QByteArray text;
    bool complete = true;   // compatible record: the text after the header came
    LinkStatus fallback = LinkStatus::Unexpected;
    QString detail;
};

// "ATE0", then message m: compatible, 3 units and the raw lines up to the
// text after the "+CMGR:" header; fast, both up to their final answers
// (an error for an empty message counts).
Reply readRecord(DeviceSession &session, int m)
{
    AtChannel &ch = session.channel();
    Reply r;
    if (ch.fastMode()) {
        ModemAnswer a;
        if (!FastCommand(session, QByteArrayLiteral("ATE0"), nullptr, &r.detail)
            || !FastCommand(session, QByteArrayLiteral("at+cmgr=") + QByteArray::number(m), &a, &r.detail,
                            IsEmptySlotError))
            return r;
        r.ok = true;
        r.text = recordTextOf(a);
        return r;
    }
    if (!ch.SendLine(QByteArrayLiteral("ATE0")))
        return r;
    ch.Pause(3);
    const RecordRead read = readStoredRecord(session, m);
    if (TransferPortGone(ch) || session.cancelled() || !read.heard) {
        if (!read.heard) {
            r.fallback = LinkStatus::Silent;
            r.detail = LangLine(6030, "no answer to \"at+cmgr=%1\"").arg(m);
        }
        return r;
    }
    r.ok = true;
    r.text = read.text;
    r.complete = read.complete;
    return r;
}

// Phone entry k: compatible, 1 unit, "at+cpbr=K", 4 units and the first
// line that is not empty nor the echo; fast, up to the final answer.
Reply readPhoneLine(DeviceSession &session, int k)
{
    AtChannel &ch = session.channel();
    Reply r;
    const QByteArray command = QByteArrayLiteral("at+cpbr=") + QByteArray::number(k);
    if (ch.fastMode()) {
        ModemAnswer a;
        if (!FastCommand(session, command, &a, &r.detail, IsEmptySlotError))
            return r;
        r.ok = true;
        r.text = phoneLineOf(a);
        return r;
    }
    ch.Pause(1);
    if (!ch.SendLine(command))
        return r;
    ch.Pause(4);
    const int limit = limits().phoneSeconds;
    QElapsedTimer clock;
    clock.start();
    while (wholeSeconds(clock) <= limit && !TransferPortGone(ch) && !session.cancelled()) {
        QByteArray candidate;
        // ReadLongLine never returns an empty line; the echo of the
        // command (a modem with echo on) is passed over.
        if (ch.ReadLongLine(candidate) && candidate != command) {
            r.ok = true;
            r.text = candidate;
            return r;
        }
    }
    if (session.cancelled()) {
        r.fallback = LinkStatus::Cancelled;
        r.detail = LangLine(6009, "cancelled");
    } else {
        r.fallback = LinkStatus::Silent;
        r.detail = LangLine(6031, "no answer to \"%1\"").arg(QString::fromLatin1(command));
    }
    return r;
}

// What a record or phone entry read back says.
enum class RecordVerdict {
    Read,         // parsed into the image
    NotHeld,      // the module holds nothing there: a warning (*problem), the image keeps its values
    Unreadable,   // an error answer, no text, or a text the parser refuses (*problem)
};

SettingsKind kiroARecordKind(int r)
{
    switch (r) {
    case 0: return SettingsKind::VoiceDialer;
    case 1: return SettingsKind::OutputConditions;
    case 2: return SettingsKind::Options;
    case 3: return SettingsKind::InputSms;
    case 4: return SettingsKind::ReservedOutputs;
    case KiroARecordDescriptions: return SettingsKind::OutputTexts;
    default: return SettingsKind::SmsTexts;
    }
}

RecordVerdict judgeRecord(int r, int m, const Reply &read, KiroAFamily family, Tag_GlobalBuffer &image, int *count,
                          QString *problem)
{
    const QString name = KiroARecordName(r);
    if (!read.complete) {
        *problem = LangLine(6032, "%1: no message text came after the \"+CMGR:\" header of message %2").arg(name).arg(m);
        return RecordVerdict::Unreadable;
    }
    const QByteArray body = withoutLeadingLf(read.text).trimmed();
    if (FinalAnswerOf(body) == FinalAnswer::Error && !IsNoSuchRecordAnswer(body)) {
        *problem = LangLine(6033, "%1: the modem answered \"%2\" to \"at+cmgr=%3\"").arg(name, ShownLine(body)).arg(m);
        return RecordVerdict::Unreadable;
    }
    QString why;
    if (!ParseRecordKiroA(r, read.text, image, family, &why, count)) {
        // The modem's "no such message" answer (+CMS ERROR: 321): the
        // module holds nothing there yet.
        if (FinalAnswerOf(body) == FinalAnswer::Error) {
            *problem = NothingHeldWarning(kiroARecordKind(r));
            return RecordVerdict::NotHeld;
        }
        *problem = why.isEmpty() ? RecordText(4857, "%1: unreadable").arg(name) : why;
        return RecordVerdict::Unreadable;
    }
    if (IsIgnoredRecordText(r, read.text)) {
        *problem = NothingHeldWarning(kiroARecordKind(r));
        return RecordVerdict::NotHeld;
    }
    return RecordVerdict::Read;
}

RecordVerdict judgePhoneEntry(int k, const QByteArray &line, Tag_GlobalBuffer &image, QString *problem)
{
    const QByteArray t = line.trimmed();
    if (FinalAnswerOf(t) == FinalAnswer::Error && !IsNoSuchRecordAnswer(t)) {
        *problem = LangLine(6034, "phone-book entry %1: the modem answered \"%2\" to \"at+cpbr=%1\"").arg(k).arg(ShownLine(t));
        return RecordVerdict::Unreadable;
    }
    QString why;
    if (ParsePhoneEntryKiroA(k, line, image, &why))
        return RecordVerdict::Read;
    if (FinalAnswerOf(t) == FinalAnswer::Error) {
        *problem = why;
        return RecordVerdict::NotHeld;
    }
    *problem = why.isEmpty() ? RecordText(4867, "phone-book entry %1").arg(k) + QStringLiteral(": ")
                                   + RecordText(4879, "unreadable reply \"%1\"").arg(ShownLine(line))
                             : why;
    return RecordVerdict::Unreadable;
}

// The store of fast mode (StoreMessageFast), with the index check.
bool storeRecordFast(DeviceSession &session, const QByteArray &text, int expectedIndex, QString *why)
{
    qint32 index = -1;
    if (!StoreMessageFast(session, QByteArrayLiteral("at+cmgw=,,\"STO UNSENT\""), text, &index, why))
        return false;
    if (expectedIndex > 0 && index != expectedIndex)
        return TransferRefuse(why, index < 0 ? LangLine(6035, "the modem did not say where it stored the message")
                                             : LangLine(6036, "the module stored it in message %1 instead of %2 "
                                                              "(messages 2 to 40 were not all deleted)")
                                                   .arg(index)
                                                   .arg(expectedIndex));
    return true;
}

} // namespace

int KiroALoadGaugeMaximum(KiroAFamily family)
{
    switch (family) {
    case KiroAFamily::F10: return 36;
    case KiroAFamily::F11: return 95;
    default: return 0;
    }
}

int KiroASendGaugeMaximum(KiroAFamily family)
{
    switch (family) {
    case KiroAFamily::F10: return 119;
    case KiroAFamily::F11: return 328;
    default: return 0;
    }
}

void SetKiroAWaitLimitsForTests(const KiroAWaitLimits *l)
{
    std::lock_guard lock(limitsMutex);
    limitsForTests = l ? *l : KiroAWaitLimits();
    limitsOverridden = l != nullptr;
}

KiroAWaitLimits CurrentKiroAWaitLimits()
{
    return limits();
}

// ---- Reading ----------------------------------------------------------------

QByteArray ReadStoredRecordKiroA(DeviceSession &session, int messageIndex, bool *heard)
{
    const RecordRead r = readStoredRecord(session, messageIndex);
    if (heard)
        *heard = r.heard;
    return r.text;
}

TransferOutcome ReadPhoneNumbersKiroA(DeviceSession &session, Tag_GlobalBuffer &image, QByteArrayList *lines)
{
    AtChannel &ch = session.channel();
    TransferOutcome out;
    for (int k = 1; k <= KiroAPhoneEntries; ++k) {
        const QString step = LangLine(6037, "reading phone-book entry %1 of %2").arg(k).arg(KiroAPhoneEntries);
        session.setStep(StepReadPhone, {k, KiroAPhoneEntries});
        if (!ch.fastMode())
            session.expectPauseUnits((KiroAPhoneEntries - k + 1) * PhoneReadUnits);
        // An entry that could not be read is read once more; read so
        // twice, it fails the Load. An entry the modem says it does not hold
        // is a warning.
        QString problem;
        RecordVerdict verdict = RecordVerdict::Unreadable;
        QByteArray taken;
        for (int attempt = 0; attempt < 2 && verdict == RecordVerdict::Unreadable; ++attempt) {
            const Reply line = readPhoneLine(session, k);
            if (!line.ok)
                return failed(session, step, line.fallback, line.detail);
            verdict = judgePhoneEntry(k, line.text, image, &problem);
            taken = line.text;
        }
        if (lines)
            lines->append(taken);
        if (verdict == RecordVerdict::Unreadable)
            return failed(session, step, LinkStatus::Unexpected,
                          problem + LangLine(6038, " (read twice; nothing was loaded)"));
        if (verdict == RecordVerdict::NotHeld)
            out.warnings << RecordText(4861, "%1 (the number was not read)").arg(problem);
        ++out.phoneEntries;
    }
    return out;
}

TransferOutcome ReadConfigKiroA(DeviceSession &session, KiroAFamily family, Tag_GlobalBuffer &image,
                                int *conditionCount, bool confirmPhoneBook)
{
    AtChannel &ch = session.channel();
    const int total = KiroARecordCount(family);

    if (!ch.EnsurePortOpen()) {
        TransferOutcome o = failed(session, LangLine(6039, "opening the port"), LinkStatus::PortError);
        o.lineNotReady = true;
        return o;
    }
    auto notReady = [&](const QString &step, const QString &detail = QString()) {
        TransferOutcome o = failed(session, step, LinkStatus::Unexpected, detail);
        o.lineNotReady = o.status != LinkStatus::Cancelled;
        ch.ClosePort();
        return o;
    };
    if (!ch.fastMode())
        session.expectPauseUnits(30 + total * RecordReadUnits + KiroAPhoneEntries * PhoneReadUnits);
    QString why;
    session.setStep(StepLineIdle);
    if (!lineIdle(ch))
        return notReady(LangLine(6040, "checking that the line is idle"));
    if (!SendBlind(session, QByteArrayLiteral("ATH"), {}, &why))
        return notReady(LangLine(6041, "hanging up (ATH)"), why);
    session.setStep(StepWaiting);
    PauseUnlessFast(ch, 30);
    session.setStep(StepLineIdle);
    if (!lineIdle(ch))
        return notReady(LangLine(6042, "checking that the line is idle after ATH"));

    TransferOutcome out;
    out.recordsTotal = total;
    int count = conditionCount ? *conditionCount : CountConditions(image);
    for (int r = 0; r < total; ++r) {
        const int m = KiroAMessageIndex(r);
        const QString step = LangLine(6043, "reading record %1 of %2 (message %3)").arg(r + 1).arg(total).arg(m);
        session.setStep(StepReadMessage, {r + 1, total});
        if (!ch.fastMode())
            session.expectPauseUnits((total - r) * RecordReadUnits + KiroAPhoneEntries * PhoneReadUnits);
        // A record that could not be read is read once more; read so twice,
        // it fails the Load. A message the module does not hold is a warning.
        QString problem;
        RecordVerdict verdict = RecordVerdict::Unreadable;
        for (int attempt = 0; attempt < 2 && verdict == RecordVerdict::Unreadable; ++attempt) {
            const Reply read = readRecord(session, m);
            if (!read.ok)
                return failed(session, step, read.fallback, read.detail);
            verdict = judgeRecord(r, m, read, family, image, &count, &problem);
        }
        if (verdict == RecordVerdict::Unreadable)
            return failed(session, step, LinkStatus::Unexpected,
                          problem + LangLine(6038, " (read twice; nothing was loaded)"));
        if (verdict == RecordVerdict::NotHeld)
            AddWarningOnce(out.warnings, problem);
        ++out.recordsDone;
    }

    QByteArrayList lines;
    TransferOutcome phones = ReadPhoneNumbersKiroA(session, image, &lines);
    if (!phones.ok)
        return phones;
    if (confirmPhoneBook) {
        // The second reading is the program's own: each entry up to the
        // modem's final answer, without the fixed pauses.
        ScopedFastMode fast(ch);
        Tag_GlobalBuffer again = image;
        QByteArrayList linesAgain;
        const TransferOutcome second = ReadPhoneNumbersKiroA(session, again, &linesAgain);
        if (!second.ok)
            return second;
        for (qsizetype i = 0; i < std::min(lines.size(), linesAgain.size()); ++i) {
            if (lines[i].trimmed() != linesAgain[i].trimmed())
                return failed(session, LangLine(6623, "reading the phone book a second time"), LinkStatus::Unexpected,
                              PhonebookReadsDiffer(lines[i], linesAgain[i]));
        }
    }
    out.warnings << phones.warnings;
    out.phoneEntries = phones.phoneEntries;
    EndModuleSession(ch);
    if (conditionCount)
        *conditionCount = count;
    return out;
}

// ---- Writing ----------------------------------------------------------------

bool DeleteMessagesKiroA(DeviceSession &session, QString *step, QString *why)
{
    for (int n = 2; n <= KiroALastMessage; ++n) {
        session.setStep(StepDeleteMessage, {n - 1, KiroALastMessage - 1});
        if (!SendBlind(session, QByteArrayLiteral("at+cmgd=") + QByteArray::number(n), {5, 1}, why,
                       IsEmptySlotError)) {
            *step = LangLine(6044, "deleting messages 2 to %1 (message %2)").arg(KiroALastMessage).arg(n);
            return false;
        }
    }
    return true;
}

bool WritePhoneNumbersKiroA(DeviceSession &session, const KiroARecordSet &set, QString *step, QString *why,
                            QStringList *notWritten)
{
    // Each command is sent five times; its answers are kept from the pauses
    // in between, and at least one OK must have come for each entry.
    auto judge = [&](const BlindAnswers &a, int times, const QString &what, bool clearing) {
        const bool alreadyEmpty = clearing && a.error > 0 && IsNoSuchRecordAnswer(a.lastError);
        if (notWritten && !session.channel().fastMode() && !a.written() && !alreadyEmpty)
            *notWritten << QStringLiteral("%1 (%2)").arg(what, a.why(times));
    };
    for (const KiroAPhoneEntry &e : set.phoneBook) {
        if (e.index > KiroAPhoneEntries)
            break;
        session.setStep(StepClearPhone, {e.index});
        BlindAnswers answers;
        if (!SendBlind(session, QByteArrayLiteral("at+cpbw=") + QByteArray::number(e.index), {5, 1}, why,
                       IsEmptySlotError, notWritten ? &answers : nullptr)) {
            *step = LangLine(6045, "writing the phone book (clearing entry %1)").arg(e.index);
            return false;
        }
        judge(answers, 5, LangLine(6046, "phone-book entry %1 not cleared").arg(e.index), true);
    }
    for (const KiroAPhoneEntry &e : set.phoneBook) {
        if (e.number.isEmpty())
            continue;
        session.setStep(StepWritePhone, {e.index});
        BlindAnswers answers;
        if (!SendBlind(session, PhoneBookWriteCommandKiroA(e), {5, 3}, why, {}, notWritten ? &answers : nullptr)) {
            *step = LangLine(6047, "writing the phone book (entry %1)").arg(e.index);
            return false;
        }
        judge(answers, 5, LangLine(6048, "phone-book entry %1 not written").arg(e.index), false);
    }
    return true;
}

bool StoreRecordKiroA(DeviceSession &session, const QByteArray &text, int expectedIndex, QString *why)
{
    AtChannel &ch = session.channel();
    if (ch.fastMode())
        return storeRecordFast(session, text, expectedIndex, why);
    auto refuse = [&](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!ch.SendLine(QByteArrayLiteral("at+cmgw=,,\"STO UNSENT\"")))
        return refuse(ch.statusText());
    ch.Pause(1);

    // The prompt "> " ends without a line end: it is taken as soon as its
    // ">" arrives. An error line ends the store; a silence goes on.
    const KiroAWaitLimits l = limits();
    QElapsedTimer clock;
    clock.start();
    QByteArray line;
    for (;;) {
        const QByteArray c = ch.ReadCharTimed();
        if (c.isEmpty())
            break;
        const char b = c.at(0);
        if (b == '>')
            break;
        if (b == CR || b == LF) {
            if (line.toLower().contains("error"))
                return refuse(LangLine(6049, "the modem answered \"%1\" to \"at+cmgw\"").arg(ShownLine(line)));
            line.clear();
        } else {
            line += b;
        }
        if (wholeSeconds(clock) > l.promptSeconds)
            break;
    }
    if (TransferPortGone(ch))
        return refuse(LangLine(6050, "the port %1 stopped working").arg(ch.port().deviceName()));

    if (!ch.SendMessageBody(text.isEmpty() ? QByteArray(" ") : text))
        return refuse(ch.statusText());

    int index = -1;
    bool done = false;
    bool stored = false;
    QByteArray last;
    clock.restart();
    while (!done && wholeSeconds(clock) <= l.storeSeconds && !TransferPortGone(ch) && !session.cancelled()) {
        QByteArray reply;
        if (!ch.ReadLine(reply))
            continue;
        last = reply;
        const QByteArray lower = reply.toLower();
        if (lower.startsWith("+cmgw:")) {
            bool ok = false;
            const int n = reply.mid(6).trimmed().toInt(&ok);
            index = ok ? n : -1;
        }
        if (lower.contains("error")) {
            done = true;
            stored = false;
        } else if (lower.contains("ok")) {
            done = true;
            stored = true;
        }
    }
    if (!done) {
        if (TransferPortGone(ch))
            return refuse(LangLine(6050, "the port %1 stopped working").arg(ch.port().deviceName()));
        if (session.cancelled())
            return refuse(LangLine(6009, "cancelled"));
        return refuse(last.isEmpty() ? LangLine(6051, "no answer after the message text")
                                     : LangLine(6052, "no \"OK\" after the message text; last line \"%1\"")
                                           .arg(ShownLine(last)));
    }
    if (!stored)
        return refuse(LangLine(6053, "the modem answered \"%1\" to the message text").arg(ShownLine(last)));
    if (expectedIndex > 0 && index != expectedIndex) {
        if (index < 0)
            return refuse(LangLine(6035, "the modem did not say where it stored the message"));
        return refuse(LangLine(6036, "the module stored it in message %1 instead of %2 "
                                     "(messages 2 to 40 were not all deleted)")
                          .arg(index)
                          .arg(expectedIndex));
    }
    return true;
}

TransferOutcome WriteConfigKiroA(DeviceSession &session, KiroAFamily family, const Tag_GlobalBuffer &image)
{
    AtChannel &ch = session.channel();
    const KiroARecordSet set = EncodeRecordsKiroA(image, family);
    const int total = int(set.records.size());
    QString where = LangLine(6054, "before anything was written");
    QString step;
    QString why;

    auto stop = [&](const QString &step, LinkStatus fallback = LinkStatus::Unexpected, const QString &detail = {}) {
        TransferOutcome o = failed(session, step, fallback, detail);
        o.recordsTotal = total;
        o.progress = where;
        return o;
    };
    auto cancelStop = [&](const QString &step) {
        TransferOutcome o = stop(step, LinkStatus::Cancelled, LangLine(6009, "cancelled"));
        o.status = LinkStatus::Cancelled;
        o.detail = LangLine(6009, "cancelled");
        return o;
    };
    // A step whose command could not be sent or was not answered.
    auto failedStep = [&](const QString &step, LinkStatus fallback, const QString &detail) {
        return session.cancelled() ? cancelStop(step) : stop(step, fallback, detail);
    };
    auto notReady = [&](const QString &step) {
        TransferOutcome o = stop(step);
        o.lineNotReady = o.status != LinkStatus::Cancelled;
        wakeLines(ch);
        ch.ClosePort();
        return o;
    };

    if (!ch.EnsurePortOpen()) {
        TransferOutcome o = stop(LangLine(6039, "opening the port"), LinkStatus::PortError);
        o.lineNotReady = true;
        return o;
    }
    if (session.cancelled())
        return cancelStop(LangLine(6039, "opening the port"));
    if (!ch.fastMode()) {
        // The pauses ahead: deletions, phone book (clearing and the filled
        // entries), the modes and one store per record.
        int filled = 0;
        int cleared = 0;
        for (const KiroAPhoneEntry &e : set.phoneBook) {
            filled += e.number.isEmpty() ? 0 : 1;
            cleared += e.index <= KiroAPhoneEntries ? 1 : 0;
        }
        const int recordUnits = total * (4 + 1);
        const int phoneUnits = cleared * 5 + filled * 5 * 3;
        const int deleteUnits = (KiroALastMessage - 1) * 5;
        session.expectPauseUnits(10 + deleteUnits + 3 + 5 + phoneUnits + 7 + recordUnits);
    }
    session.setStep(StepLineIdle);
    if (!lineIdle(ch))
        return notReady(LangLine(6040, "checking that the line is idle"));
    if (!SendBlind(session, QByteArrayLiteral("ATH"), {}, &why))
        return stop(LangLine(6041, "hanging up (ATH)"), LinkStatus::Unexpected, why);
    session.setStep(StepWaiting);
    PauseUnlessFast(ch, 10);
    session.setStep(StepLineIdle);
    if (session.cancelled())
        return cancelStop(LangLine(6041, "hanging up (ATH)"));
    if (!lineIdle(ch))
        return notReady(LangLine(6042, "checking that the line is idle after ATH"));
    if (session.cancelled())
        return cancelStop(LangLine(6055, "checking the line"));

    where = LangLine(6056, "while deleting messages 2 to 40; no record stored yet");
    if (!DeleteMessagesKiroA(session, &step, &why))
        return failedStep(step, LinkStatus::PortError, why);

    where = LangLine(6057, "messages 2 to 40 deleted, phone book not yet written, no record stored yet");
    step = LangLine(6058, "selecting the SIM phone book");
    if (!SendBlind(session, QByteArrayLiteral("at+cpbs=\"SM\""), {1, 3}, &why))
        return failedStep(step, LinkStatus::Unexpected, why);
    if (session.cancelled())
        return cancelStop(step);

    PauseUnlessFast(ch, 5);
    where = LangLine(6059, "while writing the phone book; no record stored yet");
    QStringList notWritten;
    if (!WritePhoneNumbersKiroA(session, set, &step, &why, &notWritten))
        return failedStep(step, LinkStatus::PortError, why);
    if (session.cancelled())
        return cancelStop(LangLine(6015, "writing the phone book"));

    where = LangLine(6060, "phone book written, no record stored yet");
    PauseUnlessFast(ch, 2);
    step = LangLine(6061, "selecting text mode (at+cmgf=1)");
    if (!SendBlind(session, QByteArrayLiteral("at+cmgf=1"), {1, 3}, &why))
        return failedStep(step, LinkStatus::Unexpected, why);
    if (session.cancelled())
        return cancelStop(LangLine(6062, "selecting text mode"));
    PauseUnlessFast(ch, 2);

    int stored = 0;
    for (const KiroARecord &record : set.records) {
        step = LangLine(6063, "storing record %1 of %2 (message %3)")
                   .arg(record.record + 1)
                   .arg(total)
                   .arg(record.messageIndex);
        where = LangLine(6064, "stopped at record %1 of %2 (message %3); %4")
                    .arg(record.record + 1)
                    .arg(total)
                    .arg(record.messageIndex)
                    .arg(stored == 0 ? LangLine(6065, "no record stored")
                                     : LangLine(6545, "records 1 to %1 stored").arg(stored));
        session.setStep(StepStoreMessage, {record.record + 1, total});
        if (!ch.fastMode())
            session.expectPauseUnits((total - record.record) * (4 + 1));
        PauseUnlessFast(ch, 4);
        if (session.cancelled())
            return cancelStop(step);
        if (!StoreRecordKiroA(session, record.body(), record.messageIndex, &why)) {
            TransferOutcome o = failedStep(step, LinkStatus::Unexpected, why);
            if (TransferPortGone(ch))
                o.status = LinkStatus::PortError;
            o.recordsDone = stored;
            return o;
        }
        ++stored;
    }
    if (session.cancelled()) {
        TransferOutcome o = cancelStop(LangLine(6293, "finishing"));
        o.recordsDone = stored;
        return o;
    }
    wakeLines(ch);
    EndModuleSession(ch);

    TransferOutcome out;
    out.recordsDone = stored;
    out.recordsTotal = total;
    for (const KiroAPhoneEntry &e : set.phoneBook) {
        if (!e.number.isEmpty())
            ++out.phoneEntries;
    }
    if (!notWritten.isEmpty()) {
        // The records are stored; the phone book is not what was sent.
        out.ok = false;
        out.status = LinkStatus::Unexpected;
        out.step = LangLine(6015, "writing the phone book");
        out.detail = notWritten.join(QStringLiteral("; "));
        out.progress = LangLine(6066, "records 1 to %1 stored; %2 phone-book command(s) not acknowledged")
                           .arg(stored)
                           .arg(notWritten.size());
        out.notWritten = notWritten;
        // An entry that was not written is named by its own line (a cleared
        // one that stayed is not a lost entry).
        for (const KiroAPhoneEntry &e : set.phoneBook) {
            const QString head = LangLine(6048, "phone-book entry %1 not written").arg(e.index) + QStringLiteral(" (");
            if (!e.number.isEmpty() && std::any_of(notWritten.begin(), notWritten.end(),
                                                   [&](const QString &w) { return w.startsWith(head); }))
                --out.phoneEntries;
        }
    }
    return out;
}

// ---- Verification ------------------------------------------------------------

TransferOutcome VerifyConfigKiroA(DeviceSession &session, KiroAFamily family, const Tag_GlobalBuffer &image)
{
    AtChannel &ch = session.channel();
    const ScopedFastMode fast(ch);
    const KiroARecordSet set = EncodeRecordsKiroA(image, family);
    const QString step = LangLine(6068, "reading the configuration back");
    session.setStep(StepReadBack);
    if (!ch.EnsurePortOpen())
        return TransferFailure(ch, session, 0, step, ch.statusText());
    // A read that failed ends the check; the port is closed.
    auto readFailed = [&](const QString &what, const QString &detail) {
        TransferOutcome o = TransferFailure(ch, session, 0, step + QStringLiteral(" (%1)").arg(what), detail);
        ch.ClosePort();
        return o;
    };
    TransferOutcome out;
    out.recordsTotal = int(set.records.size());
    for (const KiroARecord &record : set.records) {
        const Reply read = readRecord(session, record.messageIndex);
        if (!read.ok)
            return readFailed(RecordText(4866, "message %1").arg(record.messageIndex), read.detail);
        const QByteArray held = withoutLeadingLf(read.text);
        const QString name = KiroARecordName(record.record);
        if (FinalAnswerOf(held) == FinalAnswer::Error || held.isEmpty())
            out.differences << LangLine(6069, "%1: missing on the module (it answered %2); sent %3")
                                   .arg(name, QuotedForMessage(held), QuotedForMessage(record.body()));
        else if (held != record.body())
            out.differences << LangLine(6070, "%1: the module holds %2; sent %3")
                                   .arg(name, QuotedForMessage(held), QuotedForMessage(record.body()));
        else
            ++out.recordsDone;
    }
    for (const KiroAPhoneEntry &e : set.phoneBook) {
        if (e.index > KiroAPhoneEntries && e.number.isEmpty())
            continue;   // not written: whatever the entry holds was not part of the Send
        const Reply reply = readPhoneLine(session, e.index);
        if (!reply.ok)
            return readFailed(LangLine(6071, "phone-book entry %1").arg(e.index), reply.detail);
        const QByteArray &line = reply.text;
        Tag_GlobalBuffer probe;
        probe.Numeri[size_t(e.index - 1)].Numero = "\x01";
        QString problem;
        const bool parsed = ParsePhoneEntryKiroA(e.index, line, probe, &problem);
        const QByteArray held = parsed ? probe.Numeri[size_t(e.index - 1)].Numero.bytes() : QByteArray();
        if (!parsed)
            out.differences << LangLine(6072, "phone-book entry %1: unreadable (%2); sent %3")
                                   .arg(e.index)
                                   .arg(problem, e.number.isEmpty() ? LangLine(6073, "no number")
                                                                    : QuotedForMessage(e.number));
        else if (held != e.number)
            out.differences << LangLine(6074, "phone-book entry %1: the module holds %2; sent %3")
                                   .arg(e.index)
                                   .arg(held.isEmpty() ? LangLine(6073, "no number") : QuotedForMessage(held),
                                        e.number.isEmpty() ? LangLine(6073, "no number") : QuotedForMessage(e.number));
        else if (!e.number.isEmpty())
            ++out.phoneEntries;
    }
    EndModuleSession(ch);
    if (!out.differences.isEmpty()) {
        out.ok = false;
        out.status = LinkStatus::Unexpected;
        out.step = LangLine(6075, "checking what the module holds");
        out.detail = DifferencesSummary(out.differences);
    }
    return out;
}

} // namespace kiro
