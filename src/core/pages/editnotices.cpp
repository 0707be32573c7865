#include "core/pages/editnotices.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/outputconditions.h"
#include "core/pages/common.h"
#include "core/pages/sms.h"

namespace kiro {

namespace {

// The names of the output events by bit (the event columns of the outputs
// page). texts: 34 35 193 194 39 38 195 196
constexpr int kEventText[8] = {34, 35, 193, 194, 39, 38, 195, 196};
// The names of the KIRO-A output conditions by number 2..8 (its columns).
// texts: 34 35 36 37 56 38 39
constexpr int kConditionText[9] = {0, 0, 34, 35, 36, 37, 56, 38, 39};

QString outputLines(const Tag_GlobalBuffer &before, const Tag_GlobalBuffer &after, int tipoCentrale, int o)
{
    const ModelInfo &model = ModelOf(tipoCentrale);
    const Tag_Uscita &b = before.Uscite[size_t(o)];
    const Tag_Uscita &a = after.Uscite[size_t(o)];
    QList<int> lost, gained;
    if (o < model.commandableOutputs) {
        for (int e = 0; e < model.phoneEntries; ++e) {
            const bool had = TestBit(before.Numeri[size_t(e)].Uscite, o);
            const bool has = TestBit(after.Numeri[size_t(e)].Uscite, o);
            if (had && !has)
                lost << e + 1;
            else if (!had && has)
                gained << e + 1;
        }
    }
    const QString number = QString::number(o + 1);
    if (!b.OUTRESERV && a.OUTRESERV) {
        QStringList removed;
        for (int bit = 0; bit < 8; ++bit) {
            if (TestBit(b.MaskEventiKIRO_I, bit) && !TestBit(a.MaskEventiKIRO_I, bit))
                removed << LangText(kEventText[bit]);
        }
        for (int c = FirstOutputCondition; c <= LastOutputCondition; ++c) {
            if (*ConditionFlag(b, c) && !*ConditionFlag(a, c))
                removed << LangText(kConditionText[c]);
        }
        if (removed.isEmpty())
            return LangLine(5460, "Output %1 is now reserved for phone commands").arg(number);
        return LangLine(5461, "Output %1 is now reserved for phone commands: its events %2 were removed")
            .arg(number, removed.join(QStringLiteral(", ")));
    }
    if (b.OUTRESERV && !a.OUTRESERV) {
        if (!lost.isEmpty())
            return LangLine(5462, "Output %1 is no longer reserved: phone entries %2 lost the right to command it")
                .arg(number, EntryRuns(lost));
        if (!b.Messaggio.isEmpty() || b.Tipo || b.Conferma)
            return LangLine(5463, "Output %1 is no longer reserved: its command text, confirmation and on-time were cleared")
                .arg(number);
        return {};
    }
    // The click names one entry; a block that grows or goes takes others.
    if (lost.size() > 1)
        return LangLine(5464, "Phone entries %2 lost the right to command output %1").arg(number, EntryRuns(lost));
    if (gained.size() > 1)
        return LangLine(5465, "Phone entries %2 may now command output %1").arg(number, EntryRuns(gained));
    return {};
}

bool lockChanged(const Tag_GlobalBuffer &before, const Tag_GlobalBuffer &after, int input)
{
    const Tag_Ingresso &b = before.Ingressi[size_t(input)];
    const Tag_Ingresso &a = after.Ingressi[size_t(input)];
    if (b.Serv != a.Serv || b.ServKIRO_I_1 != a.ServKIRO_I_1 || b.ServKIRO_I_2 != a.ServKIRO_I_2)
        return true;
    // Input 4's two functions (KIRO-A) lock its recipients too.
    return input == 3
        && (before.Opzioni.UsaGsm != after.Opzioni.UsaGsm || before.Opzioni.CommutaChiama != after.Opzioni.CommutaChiama);
}

QString inputLine(const Tag_GlobalBuffer &before, const Tag_GlobalBuffer &after, int tipoCentrale, int input)
{
    if (!lockChanged(before, after, input))
        return {};
    const Tag_Ingresso &b = before.Ingressi[size_t(input)];
    const Tag_Ingresso &a = after.Ingressi[size_t(input)];
    QStringList removed;
    if ((!b.SMSAttiv.isEmpty() && a.SMSAttiv.isEmpty()) || (!b.SMSRipr.isEmpty() && a.SMSRipr.isEmpty()))
        removed << LangLine(5467, "SMS texts");
    if (b.MaskSms && !a.MaskSms)
        removed << LangLine(5468, "SMS numbers");
    if (b.MaskTel && !a.MaskTel)
        removed << LangLine(5469, "numbers to call");
    if (b.Messaggio && !a.Messaggio)
        removed << LangLine(5470, "voice message");
    if ((b.SmsA && !a.SmsA) || (b.SmsR && !a.SmsR))
        removed << LangLine(5471, "SMS choices");
    if (removed.isEmpty())
        return {};
    return LangLine(5466, "%1: its %2 were removed").arg(MessageRowCaption(tipoCentrale, input), removed.join(QStringLiteral(", ")));
}

} // namespace

QString EntryRuns(const QList<int> &entries)
{
    QStringList runs;
    for (int i = 0; i < entries.size();) {
        int j = i;
        while (j + 1 < entries.size() && entries[j + 1] == entries[j] + 1)
            ++j;
        runs << (j == i ? QString::number(entries[i])
                        : QStringLiteral("%1-%2").arg(entries[i]).arg(entries[j]));
        i = j + 1;
    }
    return runs.join(QStringLiteral(", "));
}

QStringList EditSideEffects(const Tag_GlobalBuffer &before, const Tag_GlobalBuffer &after, int tipoCentrale)
{
    QStringList lines;
    const ModelInfo &model = ModelOf(tipoCentrale);
    for (int o = 0; o < model.outputs && o < OutputCount; ++o) {
        const QString line = outputLines(before, after, tipoCentrale, o);
        if (!line.isEmpty())
            lines << line;
    }
    for (int i = 0; i < model.inputs && i < int(before.Ingressi.size()); ++i) {
        const QString line = inputLine(before, after, tipoCentrale, i);
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

} // namespace kiro
