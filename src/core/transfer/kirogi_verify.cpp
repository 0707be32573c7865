// The read-back check after a KIRO-G or KIRO-I Send: what the module holds
// against what was written, entry by entry and record by record.

#include "core/transfer/kirog_transfer.h"

#include <map>

namespace kiro {

namespace {

QString shownNumber(const QByteArray &number)
{
    return number.isEmpty() ? QStringLiteral("no number") : QuotedForMessage(number);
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
            *differences << QStringLiteral("phone-book entry %1: missing on the module; sent %2 %3")
                                .arg(w.entry)
                                .arg(shownNumber(w.number), QuotedForMessage(w.label));
            continue;
        }
        const stRecAgenda &e = *it->second;
        if (e.Numero != w.number)
            *differences << QStringLiteral("phone-book entry %1: the module holds the number %2; sent %3")
                                .arg(w.entry)
                                .arg(shownNumber(e.Numero), shownNumber(w.number));
        if (e.Nome != w.label)
            *differences << QStringLiteral("phone-book entry %1: the module holds the text %2; sent %3")
                                .arg(w.entry)
                                .arg(QuotedForMessage(e.Nome), QuotedForMessage(w.label));
    }
}

QString DifferencesSummary(const QStringList &differences)
{
    return QStringLiteral("%1 difference(s): %2").arg(differences.size()).arg(differences.join(QStringLiteral("; ")));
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

bool VerifyMotorolaKiroGI(DeviceSession &session, const std::vector<PhonebookWrite> &writes,
                          const SlotArray &slotArray, QStringList *differences, QString *why)
{
    session.setStep(4832);   // reading the configuration back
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
