#include "core/transfer/modemstore.h"
#include "core/app/lang.h"

#include <QElapsedTimer>

namespace kiro {

namespace {

// A listing read up to a silence holds whatever came before the line went
// quiet; only the modem's final "OK" tells a short or empty listing from a
// modem that stopped answering (which would otherwise read as an empty module).
QString ListingNotEnded(const QByteArray &command, int count, const char *what)
{
    return count == 0 ? LangLine(6148, "no answer to \"%1\": the line went quiet, nothing was read")
                            .arg(ShownLine(StripLineEnds(command)))
                      : LangLine(6149, "the answer to \"%1\" stopped after %2 %3 without the modem's \"OK\": "
                                       "the line went quiet")
                            .arg(ShownLine(StripLineEnds(command)))
                            .arg(count)
                            .arg(QLatin1String(what));
}

QString shownNumber(const QByteArray &number)
{
    return number.isEmpty() ? LangLine(6073, "no number") : QuotedForMessage(number);
}

// The message index of a "+CMGL: n,..." header, -1 when unreadable.
int listedIndex(const QByteArray &header)
{
    const qsizetype colon = header.indexOf(':');
    if (colon < 0)
        return -1;
    const qsizetype comma = header.indexOf(',', colon);
    bool ok = false;
    const int n = header.mid(colon + 1, comma < 0 ? -1 : comma - colon - 1).trimmed().toInt(&ok);
    return ok ? n : -1;
}

} // namespace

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
        return TransferRefuse(why, TransferReason(ch, LangLine(6008, "sending failed")));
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
            const int entry = entries.back().Indice > 0 ? int(entries.back().Indice) : int(entries.size());
            session.setStep(StepListPhone, {entry});
        } else if (line.toLower().contains("error")) {
            return TransferRefuse(
                why,
                LangLine(6150, "the modem answered \"%1\" to \"%2\"").arg(ShownLine(line), ShownLine(StripLineEnds(command))));
        }
    }
    if (TransferPortGone(ch))
        return TransferRefuse(why, TransferReason(ch, LangLine(6024, "the port stopped working")));
    if (session.cancelled())
        return TransferRefuse(why, LangLine(6009, "cancelled"));
    if (!ended)
        return TransferRefuse(why, ListingNotEnded(command, int(entries.size()), "entries"));
    ch.clearStatus();
    return true;
}

QString PhonebookReadsDiffer(const QByteArray &first, const QByteArray &second)
{
    return LangLine(6625, "the phone book read twice differs: \"%1\", then \"%2\" (a line that loses or changes "
                          "bytes; load again)")
        .arg(ShownLine(first), ShownLine(second));
}

bool ConfirmPhonebookListing(DeviceSession &session, const QByteArray &command,
                             const std::vector<stRecAgenda> &entries, QString *why)
{
    // The second listing is the program's own: it ends on the modem's final
    // answer, not on a silence.
    ScopedFastMode fast(session.channel());
    std::vector<stRecAgenda> again;
    QString reason;
    if (!ReadPhonebookListing(session, command, again, &reason))
        return TransferRefuse(why, reason);
    const size_t common = std::min(entries.size(), again.size());
    for (size_t i = 0; i < common; ++i) {
        if (entries[i].Riga.trimmed() == again[i].Riga.trimmed())
            continue;
        return TransferRefuse(why, PhonebookReadsDiffer(entries[i].Riga, again[i].Riga));
    }
    if (entries.size() != again.size())
        return TransferRefuse(why, LangLine(6626, "the phone book read twice differs: %1 entries, then %2 (a line "
                                                  "that loses or changes bytes; load again)")
                                       .arg(entries.size())
                                       .arg(again.size()));
    return true;
}

bool ConfirmLayoutPhonebook(DeviceSession &session, ModemLayout layout, const std::vector<stRecAgenda> &entries,
                            int text, TransferOutcome *failure)
{
    const QByteArray command = layout == ModemLayout::Ericsson ? QByteArrayLiteral("AT+CPBR=1,100\r")
                                                               : QByteArrayLiteral("AT+CPBR=1,200\r");
    QString why;
    if (ConfirmPhonebookListing(session, command, entries, &why))
        return true;
    *failure = TransferFailure(session.channel(), session, text, LangLine(6623, "reading the phone book a second time"),
                               why);
    return false;
}

bool ReadMessageListing(DeviceSession &session, std::vector<stSms> &messages, QString *why)
{
    return ReadMessageListing(session, QByteArrayLiteral("AT+CMGL=ALL\r"), messages, why);
}

bool ReadMessageListing(DeviceSession &session, const QByteArray &command, std::vector<stSms> &messages,
                        QString *why)
{
    AtChannel &ch = session.channel();
    messages.clear();
    if (ch.fastMode()) {
        ModemAnswer a;
        QString reason;
        if (!FastCommand(session, command, &a, &reason))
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
    if (!ch.SendLine(command))
        return TransferRefuse(why, TransferReason(ch, LangLine(6008, "sending failed")));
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
            return TransferRefuse(why, LangLine(6150, "the modem answered \"%1\" to \"%2\"").arg(ShownLine(line), ShownLine(StripLineEnds(command))));
        }
        have = ch.ReadLongLine(line);
    }
    if (TransferPortGone(ch))
        return TransferRefuse(why, TransferReason(ch, LangLine(6024, "the port stopped working")));
    if (session.cancelled())
        return TransferRefuse(why, LangLine(6009, "cancelled"));
    if (!ended)
        return TransferRefuse(why, ListingNotEnded(command, int(messages.size()), "messages"));
    ch.clearStatus();
    return true;
}

bool ClearPhoneEntries(DeviceSession &session, int first, int last, QString *why)
{
    for (int n = first; n <= last; ++n) {
        session.setStep(StepClearPhone, {n});
        QString reason;
        if (!AwaitOk(session, PhonebookClearCommand(n), &reason))
            return TransferRefuse(why, LangLine(6152, "clearing phone entry %1: %2").arg(n).arg(reason));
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
    for (const PhonebookWrite &w : writes) {
        session.setStep(StepWritePhone, {w.entry});
        QString reason;
        if (!AwaitOk(session, PhonebookWriteCommand(w), &reason))
            return TransferRefuse(why, LangLine(6153, "writing phone entry %1: %2").arg(w.entry).arg(reason));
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
                                           : LangLine(6154, "no prompt \">\" after %1 (%2)")
                                                 .arg(QuotedForMessage(StripLineEnds(command)),
                                                      FastFailure(ch, command, prompt, 1)));
        if (!ch.SendMessageBody(text))
            return TransferRefuse(why, TransferReason(ch, LangLine(6008, "sending failed")));
        const ModemAnswer a = ch.ReadModemAnswer(false);
        if (a.kind == FinalAnswer::Error && tries < FastCommandTries)
            continue;
        if (!a.ok())
            return TransferRefuse(why, a.kind == FinalAnswer::Error
                                           ? LangLine(6155, "the modem answered %1 to the message text (%2 tries)")
                                                 .arg(QuotedForMessage(a.finalLine))
                                                 .arg(tries)
                                           : LangLine(6156, "no answer after the message text (%1)")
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

bool SendMessageText(DeviceSession &session, const QByteArray &command, const QByteArray &text, QByteArray *reply,
                     QString *why, const QString &consequence)
{
    AtChannel &ch = session.channel();
    if (!ch.SendLine(command))
        return TransferRefuse(why, TransferReason(ch, LangLine(6008, "sending failed")));
    QByteArray chunk;
    ch.ReadChunk(chunk);
    if (!chunk.contains('>')) {
        if (TransferPortGone(ch))
            return TransferRefuse(why, TransferReason(ch, LangLine(6024, "the port stopped working")));
        QString text = LangLine(6157, "no prompt \">\" after \"%1\"").arg(ShownLine(StripLineEnds(command)));
        if (!consequence.isEmpty())
            text += QStringLiteral("; ") + consequence;
        else if (!chunk.isEmpty())
            text += LangLine(6158, "; the modem answered \"%1\"").arg(ShownLine(chunk));
        return TransferRefuse(why, text);
    }
    if (!ch.SendAndGetReply(MessageBody(text), *reply))
        return TransferRefuse(why, TransferReason(ch, LangLine(6159, "no answer to the message text")));
    return true;
}

void ReadBackAfterSend(DeviceSession &session, const ReadBackCompare &compare, TransferOutcome &out)
{
    AtChannel &ch = session.channel();
    const ScopedFastMode fast(ch);
    session.setStep(StepReadBack);
    QString why;
    QStringList differences;
    bool same = false;
    if (!ch.EnsurePortOpen())
        why = TransferReason(ch, LangLine(6160, "the port could not be opened"));
    else if (!ch.EnterPassThrough(false))
        why = LangLine(6161, "pass-through handshake: %1").arg(TransferReason(ch));
    else
        same = compare(session, &differences, &why);
    TransferOutcome failure;
    if (!same)
        failure = TransferFailure(ch, session, differences.isEmpty() ? TextModuleSendFailed : TextNotAsSent,
                                  LangLine(6075, "checking what the module holds"), why);
    EndModuleSession(ch);
    if (same) {
        out.verified = true;
        return;
    }
    failure.progress = differences.isEmpty()
                           ? LangLine(6162, "everything was written; reading it back failed")
                           : LangLine(6163, "everything was written; reading it back found the module otherwise");
    failure.differences = differences;
    failure.warnings = out.warnings;
    failure.phoneEntries = out.phoneEntries;
    failure.recordsDone = out.recordsDone;
    failure.recordsTotal = out.recordsTotal;
    out = failure;
}

QString UnreadRecords(const SlotsParseReport &report)
{
    return report.problems.join(QStringLiteral("; ")) + LangLine(6038, " (read twice; nothing was loaded)");
}

void FinishRead(TransferOutcome &o, const SlotTexts &texts, const SlotsParseReport &report, int phoneEntries,
                int lastRecord, SettingsKind (*slotKind)(int))
{
    for (int slot = 0; slot <= lastRecord; ++slot) {
        if (!texts[size_t(slot)])
            AddWarningOnce(o.warnings, NothingHeldWarning(slotKind(slot)));
    }
    o.warnings << report.problems;
    // The records counted as a Send counts them: a blank message is no record.
    for (int slot = 0; slot < SlotCount; ++slot) {
        const auto &t = texts[size_t(slot)];
        if (!t || TrimBlanksBytes(*t).isEmpty())
            continue;
        ++o.recordsTotal;
        o.recordsDone += report.refused.contains(slot) ? 0 : 1;
    }
    o.phoneEntries = phoneEntries;
}

void ComparePhonebookWrites(const std::vector<PhonebookWrite> &writes, const std::vector<stRecAgenda> &entries,
                            QStringList *differences)
{
    std::map<int, const stRecAgenda *> byIndex;
    for (const stRecAgenda &e : entries) {
        if (e.Indice >= 0 && !byIndex.count(e.Indice))
            byIndex[e.Indice] = &e;
    }
    for (const PhonebookWrite &w : writes) {
        const auto it = byIndex.find(w.entry);
        if (it == byIndex.end()) {
            *differences << LangLine(6164, "phone-book entry %1: missing on the module; sent %2 %3")
                                .arg(w.entry)
                                .arg(shownNumber(w.number), QuotedForMessage(w.label));
            continue;
        }
        const stRecAgenda &e = *it->second;
        if (e.Numero != w.number)
            *differences << LangLine(6165, "phone-book entry %1: the module holds the number %2; sent %3")
                                .arg(w.entry)
                                .arg(shownNumber(e.Numero), shownNumber(w.number));
        if (e.Nome != w.label)
            *differences << LangLine(6166, "phone-book entry %1: the module holds the text %2; sent %3")
                                .arg(w.entry)
                                .arg(QuotedForMessage(e.Nome), QuotedForMessage(w.label));
    }
}

std::map<int, const stSms *> ListedMessagesByIndex(const std::vector<stSms> &messages)
{
    std::map<int, const stSms *> byIndex;
    for (const stSms &m : messages) {
        const int n = listedIndex(m.Intestazione);
        if (n >= 0 && !byIndex.count(n))
            byIndex[n] = &m;
    }
    return byIndex;
}

} // namespace kiro
