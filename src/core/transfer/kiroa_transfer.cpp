#include "core/transfer/kiroa_transfer.h"
#include "core/transfer/recordtexts.h"

#include <QElapsedTimer>

#include <atomic>
#include <mutex>

namespace kiro {

namespace {

constexpr char CR = 13;
constexpr char LF = 10;

// The step texts the sequences show (progress dialog, kiro-cli on a terminal).
// texts: 4820-4826 4830
constexpr int StepLineIdle = 4820;
constexpr int StepWaiting = 4821;
constexpr int StepReadMessage = 4822;
constexpr int StepReadPhone = 4823;
constexpr int StepDeleteMessage = 4824;
constexpr int StepWritePhone = 4825;
constexpr int StepStoreMessage = 4826;
constexpr int StepClearPhone = 4830;

// The pauses of the compatible sequences, in delay units, for the time left.
// A stored message answers in about three lines, each followed by 5 units.
constexpr int RecordReadUnits = 3 + 10 + 3 * 5;
constexpr int PhoneReadUnits = 1 + 4;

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

// A short printable form of a modem line for messages.
QString shown(const QByteArray &bytes)
{
    QString out;
    for (char c : bytes.left(60)) {
        const auto b = quint8(c);
        if (b >= 32 && b < 127)
            out += QChar(b);
        else if (b == CR)
            out += QStringLiteral("<CR>");
        else if (b == LF)
            continue;
        else
            out += QStringLiteral("<%1>").arg(b, 2, 16, QChar(u'0')).toUpper();
    }
    return out;
}

bool portGone(AtChannel &ch)
{
    return ch.port().Failed || !ch.port().isOpen();
}

KiroAOutcome failed(AtChannel &ch, const QString &step, LinkStatus fallback = LinkStatus::Unexpected,
                    const QString &detail = QString())
{
    KiroAOutcome o;
    o.ok = false;
    o.step = step;
    o.status = ch.status() != LinkStatus::Ok ? ch.status() : fallback;
    o.detail = !detail.isEmpty() ? detail : ch.statusText();
    if (o.status == LinkStatus::Cancelled && o.detail.isEmpty())
        o.detail = QStringLiteral("cancelled");
    return o;
}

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
        if (portGone(ch) || session.cancelled())
            break;
        ch.Pause(5);
        if (r.complete || wholeSeconds(clock) > limit)
            break;
    }
    return r;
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

KiroAOutcome ReadPhoneNumbersKiroA(DeviceSession &session, Tag_GlobalBuffer &image)
{
    AtChannel &ch = session.channel();
    KiroAOutcome out;
    const int limit = limits().phoneSeconds;
    for (int k = 1; k <= KiroAPhoneEntries; ++k) {
        const QString step = QStringLiteral("reading phone-book entry %1 of %2").arg(k).arg(KiroAPhoneEntries);
        session.setStep(StepReadPhone, {k, KiroAPhoneEntries});
        session.expectPauseUnits((KiroAPhoneEntries - k + 1) * PhoneReadUnits);
        ch.Pause(1);
        const QByteArray command = QByteArrayLiteral("at+cpbr=") + QByteArray::number(k);
        if (!ch.SendLine(command))
            return failed(ch, step);
        ch.Pause(4);
        QByteArray line;
        bool got = false;
        QElapsedTimer clock;
        clock.start();
        while (!got && wholeSeconds(clock) <= limit && !portGone(ch) && !session.cancelled()) {
            QByteArray candidate;
            // ReadLongLine never returns an empty line; the echo of the
            // command (a modem with echo on) is passed over.
            if (ch.ReadLongLine(candidate) && candidate != command) {
                line = candidate;
                got = true;
            }
        }
        if (!got) {
            if (session.cancelled())
                return failed(ch, step, LinkStatus::Cancelled, QStringLiteral("cancelled"));
            return failed(ch, step, LinkStatus::Silent,
                          QStringLiteral("no answer to \"%1\"").arg(QString::fromLatin1(command)));
        }
        QString problem;
        if (!ParsePhoneEntryKiroA(k, line, image, &problem))
            out.warnings << RecordText(4861, "%1 (the number was not read)")
                                .arg(problem.isEmpty() ? RecordText(4867, "phone-book entry %1").arg(k) + QStringLiteral(": ")
                                                             + RecordText(4879, "unreadable reply \"%1\"").arg(shown(line))
                                                       : problem);
        ++out.phoneEntriesDone;
    }
    return out;
}

KiroAOutcome ReadConfigKiroA(DeviceSession &session, KiroAFamily family, Tag_GlobalBuffer &image,
                             int *conditionCount)
{
    AtChannel &ch = session.channel();
    const int total = KiroARecordCount(family);

    if (!ch.EnsurePortOpen()) {
        KiroAOutcome o = failed(ch, QStringLiteral("opening the port"), LinkStatus::PortError);
        o.lineNotReady = true;
        return o;
    }
    auto notReady = [&](const QString &step) {
        KiroAOutcome o = failed(ch, step);
        o.lineNotReady = true;
        ch.ClosePort();
        return o;
    };
    session.expectPauseUnits(30 + total * RecordReadUnits + KiroAPhoneEntries * PhoneReadUnits);
    session.setStep(StepLineIdle);
    if (!ch.LineQuiet())
        return notReady(QStringLiteral("checking that the line is idle"));
    if (!ch.SendLine(QByteArrayLiteral("ATH")))
        return notReady(QStringLiteral("hanging up (ATH)"));
    session.setStep(StepWaiting);
    ch.Pause(30);
    session.setStep(StepLineIdle);
    if (!ch.LineQuiet())
        return notReady(QStringLiteral("checking that the line is idle after ATH"));

    KiroAOutcome out;
    out.recordsTotal = total;
    int count = conditionCount ? *conditionCount : CountConditions(image);
    for (int r = 0; r < total; ++r) {
        const int m = KiroAMessageIndex(r);
        const QString step = QStringLiteral("reading record %1 of %2 (message %3)").arg(r + 1).arg(total).arg(m);
        session.setStep(StepReadMessage, {r + 1, total});
        session.expectPauseUnits((total - r) * RecordReadUnits + KiroAPhoneEntries * PhoneReadUnits);
        if (!ch.SendLine(QByteArrayLiteral("ATE0")))
            return failed(ch, step);
        ch.Pause(3);
        const RecordRead read = readStoredRecord(session, m);
        if (portGone(ch) || session.cancelled() || !read.heard) {
            KiroAOutcome o = failed(ch, step, read.heard ? LinkStatus::Unexpected : LinkStatus::Silent,
                                    read.heard ? QString() : QStringLiteral("no answer to \"at+cmgr=%1\"").arg(m));
            if (session.cancelled())
                o.status = LinkStatus::Cancelled;
            return o;
        }
        if (!read.complete) {
            out.warnings << RecordText(4860, "%1: no message text came; the image keeps its values")
                                .arg(KiroARecordName(r));
            continue;
        }
        QString problem;
        if (!ParseRecordKiroA(r, read.text, image, family, &problem, &count))
            out.warnings << RecordText(4858, "%1; the image keeps its values")
                                .arg(problem.isEmpty() ? RecordText(4857, "%1: unreadable").arg(KiroARecordName(r)) : problem);
        else if (IsIgnoredRecordText(r, read.text))
            out.warnings << RecordText(4859, "%1: nothing stored; the image keeps its values").arg(KiroARecordName(r));
        ++out.recordsDone;
    }

    KiroAOutcome phones = ReadPhoneNumbersKiroA(session, image);
    if (!phones.ok)
        return phones;
    out.warnings << phones.warnings;
    out.phoneEntriesDone = phones.phoneEntriesDone;
    ch.ClosePort();
    if (conditionCount)
        *conditionCount = count;
    return out;
}

// ---- Writing ----------------------------------------------------------------

bool DeleteMessagesKiroA(DeviceSession &session)
{
    AtChannel &ch = session.channel();
    for (int n = 2; n <= KiroALastMessage; ++n) {
        session.setStep(StepDeleteMessage, {n - 1, KiroALastMessage - 1});
        const QByteArray command = QByteArrayLiteral("at+cmgd=") + QByteArray::number(n);
        for (int i = 0; i < 5; ++i) {
            if (!ch.SendLine(command))
                return false;
            ch.Pause(1);
        }
    }
    return true;
}

bool WritePhoneNumbersKiroA(DeviceSession &session, const KiroARecordSet &set)
{
    AtChannel &ch = session.channel();
    for (const KiroAPhoneEntry &e : set.phoneBook) {
        if (e.index > KiroAPhoneEntries)
            break;
        session.setStep(StepClearPhone, {e.index});
        const QByteArray command = QByteArrayLiteral("at+cpbw=") + QByteArray::number(e.index);
        for (int i = 0; i < 5; ++i) {
            if (!ch.SendLine(command))
                return false;
            ch.Pause(1);
        }
    }
    for (const KiroAPhoneEntry &e : set.phoneBook) {
        if (e.number.isEmpty())
            continue;
        session.setStep(StepWritePhone, {e.index});
        const QByteArray command = PhoneBookWriteCommandKiroA(e);
        for (int i = 0; i < 5; ++i) {
            if (!ch.SendLine(command))
                return false;
            ch.Pause(3);
        }
    }
    return true;
}

bool StoreRecordKiroA(DeviceSession &session, const QByteArray &text, int expectedIndex, QString *why)
{
    AtChannel &ch = session.channel();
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
                return refuse(QStringLiteral("the modem answered \"%1\" to \"at+cmgw\"").arg(shown(line)));
            line.clear();
        } else {
            line += b;
        }
        if (wholeSeconds(clock) > l.promptSeconds)
            break;
    }
    if (portGone(ch))
        return refuse(QStringLiteral("the port %1 stopped working").arg(ch.port().deviceName()));

    if (!ch.SendMessageBody(text.isEmpty() ? QByteArray(" ") : text))
        return refuse(ch.statusText());

    int index = -1;
    bool done = false;
    bool stored = false;
    QByteArray last;
    clock.restart();
    while (!done && wholeSeconds(clock) <= l.storeSeconds && !portGone(ch) && !session.cancelled()) {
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
        if (portGone(ch))
            return refuse(QStringLiteral("the port %1 stopped working").arg(ch.port().deviceName()));
        if (session.cancelled())
            return refuse(QStringLiteral("cancelled"));
        return refuse(last.isEmpty() ? QStringLiteral("no answer after the message text")
                                     : QStringLiteral("no \"OK\" after the message text; last line \"%1\"")
                                           .arg(shown(last)));
    }
    if (!stored)
        return refuse(QStringLiteral("the modem answered \"%1\" to the message text").arg(shown(last)));
    if (expectedIndex > 0 && index != expectedIndex) {
        if (index < 0)
            return refuse(QStringLiteral("the modem did not say where it stored the message"));
        return refuse(QStringLiteral("the module stored it in message %1 instead of %2 "
                                     "(messages 2 to 40 were not all deleted)")
                          .arg(index)
                          .arg(expectedIndex));
    }
    return true;
}

KiroAOutcome WriteConfigKiroA(DeviceSession &session, KiroAFamily family, const Tag_GlobalBuffer &image)
{
    AtChannel &ch = session.channel();
    const KiroARecordSet set = EncodeRecordsKiroA(image, family);
    const int total = int(set.records.size());
    QString where = QStringLiteral("before anything was written");

    auto stop = [&](const QString &step, LinkStatus fallback = LinkStatus::Unexpected, const QString &detail = {}) {
        KiroAOutcome o = failed(ch, step, fallback, detail);
        o.recordsTotal = total;
        o.progress = where;
        return o;
    };
    auto cancelStop = [&](const QString &step) {
        KiroAOutcome o = stop(step, LinkStatus::Cancelled, QStringLiteral("cancelled"));
        o.status = LinkStatus::Cancelled;
        o.detail = QStringLiteral("cancelled");
        return o;
    };
    auto notReady = [&](const QString &step) {
        KiroAOutcome o = stop(step);
        o.lineNotReady = true;
        ch.SendWakeLines();
        ch.ClosePort();
        return o;
    };

    if (!ch.EnsurePortOpen()) {
        KiroAOutcome o = stop(QStringLiteral("opening the port"), LinkStatus::PortError);
        o.lineNotReady = true;
        return o;
    }
    if (session.cancelled())
        return cancelStop(QStringLiteral("opening the port"));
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
    session.setStep(StepLineIdle);
    if (!ch.LineQuiet())
        return notReady(QStringLiteral("checking that the line is idle"));
    if (!ch.SendLine(QByteArrayLiteral("ATH")))
        return stop(QStringLiteral("hanging up (ATH)"));
    session.setStep(StepWaiting);
    ch.Pause(10);
    session.setStep(StepLineIdle);
    if (session.cancelled())
        return cancelStop(QStringLiteral("hanging up (ATH)"));
    if (!ch.LineQuiet())
        return notReady(QStringLiteral("checking that the line is idle after ATH"));
    if (session.cancelled())
        return cancelStop(QStringLiteral("checking the line"));

    where = QStringLiteral("while deleting messages 2 to 40; no record stored yet");
    if (!DeleteMessagesKiroA(session))
        return session.cancelled() ? cancelStop(QStringLiteral("deleting messages 2 to 40"))
                                   : stop(QStringLiteral("deleting messages 2 to 40"), LinkStatus::PortError);

    where = QStringLiteral("messages 2 to 40 deleted, phone book not yet written, no record stored yet");
    if (!ch.SendLine(QByteArrayLiteral("at+cpbs=\"SM\"")))
        return session.cancelled() ? cancelStop(QStringLiteral("selecting the SIM phone book"))
                                   : stop(QStringLiteral("selecting the SIM phone book"));
    ch.Pause(3);
    if (session.cancelled())
        return cancelStop(QStringLiteral("selecting the SIM phone book"));

    ch.Pause(5);
    where = QStringLiteral("while writing the phone book; no record stored yet");
    if (!WritePhoneNumbersKiroA(session, set))
        return session.cancelled() ? cancelStop(QStringLiteral("writing the phone book"))
                                   : stop(QStringLiteral("writing the phone book"), LinkStatus::PortError);
    if (session.cancelled())
        return cancelStop(QStringLiteral("writing the phone book"));

    where = QStringLiteral("phone book written, no record stored yet");
    ch.Pause(2);
    if (!ch.SendLine(QByteArrayLiteral("at+cmgf=1")))
        return session.cancelled() ? cancelStop(QStringLiteral("selecting text mode (at+cmgf=1)"))
                                   : stop(QStringLiteral("selecting text mode (at+cmgf=1)"));
    ch.Pause(3);
    if (session.cancelled())
        return cancelStop(QStringLiteral("selecting text mode"));
    ch.Pause(2);

    int stored = 0;
    for (const KiroARecord &record : set.records) {
        const QString step = QStringLiteral("storing record %1 of %2 (message %3)")
                                 .arg(record.record + 1)
                                 .arg(total)
                                 .arg(record.messageIndex);
        where = QStringLiteral("stopped at record %1 of %2 (message %3); %4")
                    .arg(record.record + 1)
                    .arg(total)
                    .arg(record.messageIndex)
                    .arg(stored == 0 ? QStringLiteral("no record stored")
                                     : QStringLiteral("records 1 to %1 stored").arg(stored));
        session.setStep(StepStoreMessage, {record.record + 1, total});
        session.expectPauseUnits((total - record.record) * (4 + 1));
        ch.Pause(4);
        if (session.cancelled())
            return cancelStop(step);
        QString why;
        if (!StoreRecordKiroA(session, record.body(), record.messageIndex, &why)) {
            KiroAOutcome o = session.cancelled() ? cancelStop(step) : stop(step, LinkStatus::Unexpected, why);
            if (portGone(ch))
                o.status = LinkStatus::PortError;
            o.recordsDone = stored;
            return o;
        }
        ++stored;
    }
    if (session.cancelled()) {
        KiroAOutcome o = cancelStop(QStringLiteral("finishing"));
        o.recordsDone = stored;
        return o;
    }
    ch.SendWakeLines();
    ch.ClosePort();

    KiroAOutcome out;
    out.recordsDone = stored;
    out.recordsTotal = total;
    for (const KiroAPhoneEntry &e : set.phoneBook) {
        if (!e.number.isEmpty())
            ++out.phoneEntriesDone;
    }
    return out;
}

} // namespace kiro
