#include "core/remote/remotecompose.h"

#include "core/base/cp1252.h"
#include "core/model/fields.h"
#include "core/transfer/kirog_records.h"
#include "core/transfer/kiroi_records.h"
#include "core/app/lang.h"

#include <algorithm>
#include <memory>

namespace kiro {

namespace {

constexpr char Quote = '"';

QByteArray EntryNumber(int entry)
{
    return PadNumber(entry, 2);
}

// NN,"number",,"label" or NN alone when the number is empty.
QByteArray PhoneEntryText(int entry, QByteArrayView number, QByteArrayView label)
{
    if (TrimBlanksBytes(number).isEmpty())
        return EntryNumber(entry);
    return EntryNumber(entry) + ',' + Quote + number.toByteArray() + Quote + ",," + Quote + label.toByteArray()
        + Quote;
}

// KIRO-G first periodic times (Unix seconds) cut to the minute.
void WholeMinutes(Tag_GlobalBuffer &image)
{
    image.Opzioni.SMSDataOraPrimo -= image.Opzioni.SMSDataOraPrimo % 60;
    image.Opzioni.SegDataOraPrimo -= image.Opzioni.SegDataOraPrimo % 60;
}

} // namespace

bool RemoteProgrammingAvailable(int tipoCentrale)
{
    const ModelInfo *m = FindModel(tipoCentrale);
    return m && m->remoteProgramming;
}

std::array<QByteArray, RemoteRecordCount> RemoteRecordTexts(const Tag_GlobalBuffer &image, int tipoCentrale,
                                                             TDateTime now)
{
    // The record set of a model with GPRS carries its settings and the SIM identity.
    const SlotArray encoded = ModelOf(tipoCentrale).gprs
        ? EncodeRecordsKiroG(image, PadSimIdentity(image.SIM.view()), false, now)
        : EncodeRecordsKiroI(image);
    std::array<QByteArray, RemoteRecordCount> texts;
    for (int i = 0; i < RemoteRecordCount; ++i)
        texts[size_t(i)] = encoded[size_t(i)].Testo;
    return texts;
}

std::array<QByteArray, RemotePhoneLineCount> PhoneBookLines(const Tag_GlobalBuffer &image, int tipoCentrale)
{
    std::array<QByteArray, RemotePhoneLineCount> lines;
    const int n = PhoneEntriesInUse(tipoCentrale);
    for (int i = 0; i < n && i < 94; ++i) {
        const Tag_Numero &entry = image.Numeri[size_t(i)];
        lines[size_t(i)] = PhoneEntryText(i + 1, entry.Numero.view(), entry.Descrizione.view());
    }
    lines[94] = PhoneEntryText(95, image.Opzioni.NtelChiamataADT.view(), "ADT");
    const FixedText<20> *centres[4] = {&image.ComDig.Numero1, &image.ComDig.Numero2, &image.ComDig.Numero3,
                                       &image.ComDig.Numero4};
    for (int k = 0; k < 4; ++k)
        lines[size_t(95 + k)] = PhoneEntryText(96 + k, centres[k]->view(), "CONTACT ID " + QByteArray::number(k + 1));
    return lines;
}

QList<QByteArray> ComposeRemoteCommands(const Tag_GlobalBuffer &image, const Tag_GlobalBuffer *reference,
                                        int tipoCentrale, TDateTime now)
{
    const auto records = RemoteRecordTexts(image, tipoCentrale, now);
    const auto phone = PhoneBookLines(image, tipoCentrale);
    std::array<QByteArray, RemoteRecordCount> compared;
    std::array<QByteArray, RemoteRecordCount> refRecords;
    std::array<QByteArray, RemotePhoneLineCount> refPhone;
    if (reference) {
        // The archive keeps the first periodic times to the minute: compare
        // at that resolution, send the record as it is.
        auto current = std::make_unique<Tag_GlobalBuffer>(image);
        auto saved = std::make_unique<Tag_GlobalBuffer>(*reference);
        WholeMinutes(*current);
        WholeMinutes(*saved);
        compared = RemoteRecordTexts(*current, tipoCentrale, now);
        refRecords = RemoteRecordTexts(*saved, tipoCentrale, now);
        refPhone = PhoneBookLines(*reference, tipoCentrale);
    }
    QList<QByteArray> lines;
    for (int i = 0; i < RemoteRecordCount; ++i) {
        const QByteArray &text = records[size_t(i)];
        if (text.isEmpty() || (reference && compared[size_t(i)] == refRecords[size_t(i)]))
            continue;
        lines << "#*" + QByteArray(1, char('a' + i)) + '*' + text + '*';
    }
    for (int j = 0; j < RemotePhoneLineCount; ++j) {
        const QByteArray &line = phone[size_t(j)];
        // Lines 8..93 of KIRO-A stay empty: no entry to send.
        if (line.isEmpty() || (reference && line == refPhone[size_t(j)]))
            continue;
        lines << "#*r*" + line + '*';
    }
    return lines;
}

std::optional<RecordFieldProblem> CheckRemoteFields(const Tag_GlobalBuffer &image, int tipoCentrale,
                                                    const ModuleCapacities &module)
{
    if (auto p = CheckTextField(QStringLiteral("Opzioni.NtelChiamataADT"), image.Opzioni.NtelChiamataADT.view()))
        return p;
    if (auto p = ModelOf(tipoCentrale).gprs ? CheckFieldsKiroG(image) : CheckFieldsKiroI(image))
        return p;
    // A label the module's phone book cannot hold is refused, never cut.
    const FieldInfo label = WithModuleCapacities(*FindField(u"Numeri[].Descrizione", tipoCentrale), module);
    const int n = std::min(PhoneEntriesInUse(tipoCentrale), 94);
    for (int i = 0; i < n; ++i) {
        const QString text = image.Numeri[size_t(i)].Descrizione.text();
        if (text.size() > label.capacity)
            return RecordFieldProblem{QStringLiteral("Numeri[%1].Descrizione").arg(i), 0,
                                      LangLine(6291, "holds at most %1 characters").arg(label.capacity)};
    }
    return std::nullopt;
}

QString RemoteCommandForView(QByteArrayView line)
{
    QByteArray text = line.toByteArray();
    // "#*e*R:...;U:user;P:password;S:nnnnn;!ccc*" or "...;P:password;!ccc*"
    if (text.startsWith("#*e*R:")) {
        const qsizetype user = text.indexOf(";U:");
        const qsizetype pwd = user < 0 ? -1 : text.indexOf(";P:", user);
        if (pwd >= 0) {
            const qsizetype from = pwd + 3;
            qsizetype to = text.lastIndexOf(";S:");
            if (to < from)
                to = text.lastIndexOf(';');
            if (to < from)
                to = text.size();
            text.replace(from, to - from, "********");
        }
    }
    return DecodeCp1252(text);
}

} // namespace kiro
