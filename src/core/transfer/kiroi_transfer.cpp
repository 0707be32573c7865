#include "core/transfer/kiroi_transfer.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/pin.h"
#include "core/transfer/ericsson_layout.h"
#include "core/transfer/motorola_layout.h"
#include "core/transfer/recordtexts.h"
#include "core/transfer/sendchanges.h"

namespace kiro {

namespace {

// texts: 236 237 506
constexpr int TextMaker = 236;
constexpr int TextNotReady = 237;
constexpr int TextPeriodicPast = 506;

QString unsupportedMaker(const QString &maker)
{
    return LangLine(6099, "unsupported modem: the maker is \"%1\"; KIRO-I transfers need a MOTOROLA or ERICSSON "
                          "modem; nothing was read or written")
        .arg(maker.isEmpty() ? LangLine(6077, "(none given)") : maker);
}

} // namespace

TransferOutcome ReadConfigKiroI(DeviceSession &session, Tag_GlobalBuffer &image, TDatiModulo &data,
                                const TransferOptions &options)
{
    AtChannel &ch = session.channel();
    if (!ch.EnsurePortOpen())
        return TransferFailure(ch, session, TextNotReady, LangLine(6039, "opening the port"), TransferReason(ch));
    auto stop = [&](TransferOutcome o) {
        EndModuleSession(ch);
        return o;
    };

    // The controller's counters, before any handshake.
    qint32 smsMinutes = 0, testMinutes = 0;
    AtChannel::CountersKnown known;
    session.setStep(StepCounters);
    ch.ReadMinuteCounters(smsMinutes, testMinutes, &known);
    const TDateTime countersRead = NowDateTime();
    if (TransferPortGone(ch) || session.cancelled())
        return stop(TransferFailure(ch, session, TextNotReady, LangLine(6100, "reading the minute counters"),
                                    TransferReason(ch)));
    ch.clearStatus();

    session.setStep(StepIdentify);
    if (!IdentifyModem(ch, data, false, false, IdentifyFormOf(ModelOf(Model::KiroI))))
        return stop(
            TransferFailure(ch, session, TextNotReady, LangLine(6080, "pass-through handshake"), TransferReason(ch)));
    if (ModemSilentAtIdentification(ch, data))
        return stop(TransferFailure(ch, session, TextNotReady, LangLine(6081, "identifying the modem"),
                                    TransferReason(ch)));
    const std::optional<ModemLayout> maker = ModemLayoutOf(data.Costruttore);
    if (!maker || !ModelOf(Model::KiroI).knowsLayout(*maker))
        return stop(TransferFailure(ch, session, TextMaker, LangLine(6082, "checking the modem"),
                                    unsupportedMaker(data.Costruttore)));

    TransferOutcome o;
    std::vector<stRecAgenda> entries;
    SlotTexts texts;
    QByteArray message1;
    if (*maker == ModemLayout::Motorola) {
        session.setProgressMaximum(KiroILoadGaugeMotorola);
        std::vector<stSms> messages;
        if (!ReadMotorolaPhonebook(session, entries, TextModuleLoadFailed, &o)
            || !ReadMotorolaMessages(session, messages, TextModuleLoadFailed, &o))
            return stop(o);
        texts = CollectSlotTextsKiroIMotorola(entries, messages);
        message1 = FirstMessageText(messages);
    } else {
        session.setProgressMaximum(KiroILoadGaugeEricsson);
        if (!ReadEricssonStore(session, entries, texts, TextModuleLoadFailed, &o))
            return stop(o);
    }
    if (const auto other = OtherModelOfStore(DeviceKiroI, texts, message1))
        return stop(OtherModelFailure(other->type, other->why));
    ApplyPhonebookKiroI(entries, *maker, image);

    // A record the parser refuses may have met a changed or lost byte on
    // the line: its message is read once more (MOTOROLA: the whole listing).
    // Read so twice, the record fails the Load.
    Tag_GlobalBuffer parsed = image;
    SlotsParseReport report = ParseSlotsKiroI(texts, parsed);
    if (report.suspect()) {
        QString why;
        if (*maker == ModemLayout::Motorola) {
            std::vector<stSms> messages;
            if (!ReadMotorolaMessages(session, messages, TextModuleLoadFailed, &o))
                return stop(o);
            texts = CollectSlotTextsKiroIMotorola(entries, messages);
        } else {
            for (int slot : report.refused) {
                if (!ReadFixedMessage(session, slot + 1, &texts[size_t(slot)], &why))
                    return stop(TransferFailure(ch, session, TextModuleLoadFailed,
                                                LangLine(6101, "reading message %1 again").arg(slot + 1), why));
            }
        }
        parsed = image;
        report = ParseSlotsKiroI(texts, parsed);
        if (report.suspect())
            return stop(TransferFailure(ch, session, TextModuleLoadFailed, LangLine(6086, "reading the records"),
                                        UnreadRecords(report)));
    }
    // A Load that reads the whole module twice compares the phone books
    // itself; otherwise the phone book is listed once more here.
    if (!options.readTwice && !ConfirmLayoutPhonebook(session, *maker, entries, TextModuleLoadFailed, &o))
        return stop(o);
    image = parsed;
    FinishRead(o, texts, report, int(entries.size()), KiroISlotEvents, [](int slot) {
        switch (slot) {
        case KiroISlotOutputs: return SettingsKind::Outputs;
        case KiroISlotInputs: return SettingsKind::Inputs;
        case KiroISlotIP: return SettingsKind::Options;
        default: return SettingsKind::Events;
        }
    });
    // The counters give the first dates once the intervals are known.
    ApplyMinuteCountersKiroI(image, known.sms ? smsMinutes : -1, known.test ? testMinutes : -1, countersRead);
    EndModuleSession(ch);
    return o;
}

TransferOutcome WriteConfigKiroI(DeviceSession &session, Tag_GlobalBuffer &image, TDatiModulo &data,
                                 const TransferOptions &options)
{
    AtChannel &ch = session.channel();
    const ModelInfo &model = ModelOf(Model::KiroI);
    auto stop = [&](int text, const QString &step, const QString &detail) {
        TransferOutcome o = TransferFailure(ch, session, text, step, detail);
        o.progress = LangLine(6087, "nothing was written");
        EndModuleSession(ch);
        return o;
    };
    if (!ch.EnsurePortOpen())
        return stop(TextModuleSendFailed, LangLine(6039, "opening the port"), TransferReason(ch));
    session.setStep(StepModuleStatus);
    if (!CheckModuleReady(ch))
        return stop(TextNotReady, LangLine(6102, "checking that the module is ready"),
                    TransferReason(ch, LangLine(6103, "no status from the module")));
    session.setStep(StepIdentify);
    if (!IdentifyModem(ch, data, false, true, IdentifyFormOf(model)))
        return stop(TextNotReady, LangLine(6080, "pass-through handshake"), TransferReason(ch));
    if (ModemSilentAtIdentification(ch, data))
        return stop(TextNotReady, LangLine(6081, "identifying the modem"), TransferReason(ch));
    const std::optional<ModemLayout> maker = ModemLayoutOf(data.Costruttore);
    if (!maker || !ModelOf(Model::KiroI).knowsLayout(*maker))
        return stop(TextMaker, LangLine(6082, "checking the modem"), unsupportedMaker(data.Costruttore));

    const TDateTime now = NowDateTime();
    SlotArray slotArray = EncodeRecordsKiroI(image);
    TransferOutcome failure;
    bool written = false;
    TransferOutcome out;
    std::vector<PhonebookWrite> phonebook;   // as written, for the read-back
    if (*maker == ModemLayout::Motorola) {
        session.setProgressMaximum(KiroISendGaugeMotorola);
        WriteState state;
        int textLength = 0;
        const PhonebookWritesFor writes = [&image, now](int length) {
            return PhonebookWritesKiroI(image, ModemLayout::Motorola, length, now);
        };
        written = WriteMotorolaPhonebook(session, model, image, writes, state, &textLength, &failure)
                  && StoreMotorolaRecords(session, slotArray, 5, state, &failure);
        out = state.out;
        if (written)
            phonebook = writes(textLength);
    } else {
        session.setProgressMaximum(KiroISendGaugeEricsson);
        for (const TSMS &s : slotArray)
            out.recordsTotal += TrimBlanksBytes(s.Testo).isEmpty() ? 0 : 1;
        phonebook = PhonebookWritesKiroI(image, ModemLayout::Ericsson, 0, now);
        written = WriteEricssonStore(session, image, phonebook, slotArray, out, &failure);
    }
    if (!written) {
        EndModuleSession(ch);
        return failure;
    }
    if (session.cancelled()) {
        TransferOutcome o = TransferFailure(ch, session, 0, QStringLiteral("finishing"), QString());
        o.progress = LangLine(6018, "phone book written (%1 entries); no record stored yet").arg(out.phoneEntries);
        EndModuleSession(ch);
        return o;
    }
    EndModuleSession(ch);
    if (options.verifies()) {
        const bool motorola = *maker == ModemLayout::Motorola;
        ReadBackAfterSend(
            session,
            [&](DeviceSession &s, QStringList *differences, QString *why) {
                return motorola ? VerifyMotorolaLayout(s, phonebook, slotArray, differences, why)
                                : VerifyEricssonLayout(s, phonebook, slotArray, differences, why);
            },
            out);
    }
    return out;
}

// ---- Dispatch rows ----------------------------------------------------------------------------

LoadSendResult LoadKiroI(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &)
{
    return LoadWithController(session, request, ReadConfigKiroI);
}

LoadSendResult SendKiroI(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &ui)
{
    LoadSendResult r = StartRowResult(request);
    if (r.skipped)
        return r;
    Tag_GlobalBuffer image = request.image;
    const std::vector<DateAdvance> advances = DatesToAdvance(image, DeviceKiroI, NowDateTime());
    if (!advances.empty() && request.advanceDates) {
        ApplyDateAdvances(image, advances);
        r.advanced = advances;
    } else if (!advances.empty()) {
        r.status = LinkStatus::Unexpected;
        r.errorText = TextPeriodicPast;
        r.errorMessage = LangText(TextPeriodicPast);
        r.step = LangLine(6096, "checking the periodic times");
        r.detail = advances.front().line() + LangLine(6097, "; nothing was sent");
        r.beforeLine = true;
        return r;
    }
    if (RefuseFieldProblem(r, CheckFieldsKiroI(image)))
        return r;
    if (request.changesOnly)
        SendChangesWithController(session, request, r, image, ui);
    else
        FinishSendWithController(session, request, r, image, WriteConfigKiroI);
    return r;
}

} // namespace kiro
