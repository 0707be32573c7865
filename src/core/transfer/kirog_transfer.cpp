#include "core/transfer/kirog_transfer.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/pin.h"
#include "core/transfer/kirog_records.h"
#include "core/transfer/motorola_layout.h"
#include "core/transfer/recordtexts.h"
#include "core/transfer/sendchanges.h"

namespace kiro {

namespace {

// texts: 237 601 611
constexpr int TextNotReady = 237;
constexpr int TextLocked = 601;
constexpr int TextNoAnswer = 611;

QString unsupportedMaker(const QString &maker, const QString &wanted)
{
    return LangLine(6076, "unsupported modem: the maker is \"%1\"; %2")
        .arg(maker.isEmpty() ? LangLine(6077, "(none given)") : maker, wanted);
}

// The "AT" probe of the KIRO-G reader: 1 (no reply) is "does not answer",
// any reply other than OK "not ready".
bool probe(DeviceSession &session, TransferOutcome &o, const QString &step)
{
    AtChannel &ch = session.channel();
    const int p = ch.ProbeModem();
    if (p == 0) {
        ch.clearStatus();
        return true;
    }
    o = TransferFailure(ch, session, p == 1 ? TextNoAnswer : TextNotReady, step,
                        p == 1 ? LangLine(6078, "the modem did not answer \"AT\"")
                               : LangLine(6079, "the modem did not answer \"AT\" with OK"));
    return false;
}

// KIRO-G serves the makers of its row (MOTOROLA).
bool servesMaker(const TDatiModulo &data)
{
    const std::optional<ModemLayout> layout = ModemLayoutOf(data.Costruttore);
    return layout && ModelOf(Model::KiroG).knowsLayout(*layout);
}

} // namespace

// ---- Read ---------------------------------------------------------------------------------------

TransferOutcome ReadConfigKiroG(DeviceSession &session, Tag_GlobalBuffer &image, TDatiModulo &data,
                                const TransferOptions &options)
{
    AtChannel &ch = session.channel();
    if (!ch.EnsurePortOpen())
        return TransferFailure(ch, session, TextNoAnswer, LangLine(6039, "opening the port"), TransferReason(ch));
    auto stop = [&](TransferOutcome o) {
        EndModuleSession(ch);
        return o;
    };
    session.setStep(StepIdentify);
    if (!IdentifyModem(ch, data, false, false, IdentifyFormOf(ModelOf(Model::KiroG))))
        return stop(
            TransferFailure(ch, session, TextNoAnswer, LangLine(6080, "pass-through handshake"), TransferReason(ch)));
    if (ModemSilentAtIdentification(ch, data))
        return stop(TransferFailure(ch, session, TextNoAnswer, LangLine(6081, "identifying the modem"),
                                    TransferReason(ch)));
    if (!servesMaker(data))
        return stop(
            TransferFailure(ch, session, TextModuleLoadFailed, LangLine(6082, "checking the modem"),
                            unsupportedMaker(data.Costruttore, LangLine(6083, "a KIRO-G module needs a MOTOROLA modem; "
                                                                              "nothing was read"))));
    session.setProgressMaximum(KiroGLoadGauge);

    TransferOutcome o;
    std::vector<stRecAgenda> entries;
    std::vector<stSms> messages;
    if (!probe(session, o, LangLine(6084, "checking the modem (AT)"))
        || !ReadMotorolaPhonebook(session, entries, TextModuleLoadFailed, &o)
        || !probe(session, o, LangLine(6085, "checking the modem before the messages (AT)"))
        || !ReadMotorolaMessages(session, messages, TextModuleLoadFailed, &o))
        return stop(o);

    // A record whose checksum does not match, or that the parser refuses,
    // may have met a changed or lost byte on the line: the messages are
    // listed once more. Read so twice, the record fails the Load.
    SlotTexts texts = CollectSlotTextsKiroG(entries, messages);
    if (const auto other = OtherModelOfStore(DeviceKiroG, texts, FirstMessageText(messages)))
        return stop(OtherModelFailure(other->type, other->why));
    ApplyPhonebookKiroG(entries, image);
    Tag_GlobalBuffer parsed = image;
    SlotsParseReport report = ParseSlotsKiroG(texts, parsed);
    if (report.suspect()) {
        if (!ReadMotorolaMessages(session, messages, TextModuleLoadFailed, &o))
            return stop(o);
        texts = CollectSlotTextsKiroG(entries, messages);
        parsed = image;
        report = ParseSlotsKiroG(texts, parsed);
        if (report.suspect())
            return stop(TransferFailure(ch, session, TextModuleLoadFailed, LangLine(6086, "reading the records"),
                                        UnreadRecords(report)));
    }
    // A Load that reads the whole module twice compares the phone books
    // itself; otherwise the phone book is listed once more here.
    if (!options.readTwice
        && !ConfirmLayoutPhonebook(session, ModemLayout::Motorola, entries, TextModuleLoadFailed, &o))
        return stop(o);
    image = parsed;
    if (texts[KiroGSlotIP] && !report.refused.contains(int(KiroGSlotIP)))
        UndoEmptyApnShiftKiroG(image, NowDateTime());
    FinishRead(o, texts, report, int(entries.size()), KiroGSlotS, [](int slot) {
        switch (slot) {
        case KiroGSlotOutputs: return SettingsKind::Outputs;
        case KiroGSlotInputs: return SettingsKind::Inputs;
        case KiroGSlotIP: return SettingsKind::Options;
        case KiroGSlotEvents: return SettingsKind::Events;
        case KiroGSlotR: return SettingsKind::GprsReceivers;
        default: return SettingsKind::SimAndAccessPoints;
        }
    });
    EndModuleSession(ch);
    return o;
}

// ---- Write --------------------------------------------------------------------------------------

TransferOutcome WriteConfigKiroG(DeviceSession &session, Tag_GlobalBuffer &image, TDatiModulo &data,
                                 const TransferOptions &options)
{
    AtChannel &ch = session.channel();
    const ModelInfo &model = ModelOf(Model::KiroG);
    QString where = LangLine(6087, "nothing was written");
    auto stop = [&](int text, const QString &step, const QString &detail) {
        TransferOutcome o = TransferFailure(ch, session, text, step, detail);
        o.progress = where;
        EndModuleSession(ch);
        return o;
    };
    if (!ch.EnsurePortOpen())
        return stop(TextModuleSendFailed, LangLine(6039, "opening the port"), TransferReason(ch));

    session.setStep(StepModuleStatus);
    if (!ch.fastMode())
        session.expectPauseUnits(3 + 3 + 3 + 2 + 3 + 10 + 3 + 4 * 4);
    if (auto refused = RefuseUnlessKiroGWritable(session, TextModuleSendFailed, TextLocked, stop))
        return *refused;

    session.setStep(StepIdentify);
    if (!IdentifyModem(ch, data, false, true, IdentifyFormOf(model)))
        return stop(TextNotReady, LangLine(6080, "pass-through handshake"), TransferReason(ch));
    if (ModemSilentAtIdentification(ch, data))
        return stop(TextNotReady, LangLine(6081, "identifying the modem"), TransferReason(ch));
    if (!servesMaker(data))
        return stop(TextModuleSendFailed, LangLine(6082, "checking the modem"),
                    unsupportedMaker(data.Costruttore, LangLine(6091, "a KIRO-G module needs a MOTOROLA modem")));
    session.setProgressMaximum(KiroGSendGauge);

    // Phone book.
    WriteState state;
    state.where = where;
    int textLength = 0;
    TransferOutcome failure;
    const PhonebookWritesFor writes = [&image](int length) { return PhonebookWritesKiroG(image, length); };
    if (!WriteMotorolaPhonebook(session, model, image, writes, state, &textLength, &failure)) {
        EndModuleSession(ch);
        return failure;
    }
    where = state.where;

    // Records.
    PauseUnlessFast(ch, 3);
    if (!ch.SendAndWaitOk(QByteArrayLiteral("AT+CPMS=\"ME\"\r")))
        return stop(TextModuleSendFailed, LangLine(6092, "selecting the message memory (AT+CPMS=\"ME\")"),
                    TransferReason(ch));
    QByteArray reply;
    session.setStep(StepSimIdentity);
    const bool replyOk = ch.SendAndGetReply(QByteArrayLiteral("AT+CRSM=176,242\r"), reply);
    if (replyOk)
        FinishPendingAnswer(ch);
    if (session.cancelled() || TransferPortGone(ch))
        return stop(TextModuleSendFailed, LangLine(6093, "reading the SIM identity"), TransferReason(ch));
    ch.clearStatus();
    const QByteArray identity = IdSimGprs(replyOk, reply, image);
    data.IdSimGprs = QString::fromLatin1(identity);
    SlotArray slotArray = EncodeRecordsKiroG(image, identity, true, NowDateTime());
    FlushInput(ch.port());

    const bool stored = StoreMotorolaRecords(session, slotArray, 10, state, &failure);
    // Whatever happened: GPRS session closed, clock set, memory back to
    // "MT". Compatible mode keeps its 4 units after each and reads the
    // answer afterwards; fast mode waits for each answer instead. A clock
    // or memory the modem did not set is a warning.
    session.setStep(StepClock);
    QStringList closing;
    const QByteArray clock = ClockCommand(NowDateTime());
    for (const QByteArray &command : {QByteArrayLiteral("AT+MIPCLOSE=1\r"), QByteArrayLiteral("AT+MIPCALL=0\r"), clock,
                                      QByteArrayLiteral("AT+CPMS=\"MT\"\r")}) {
        BlindAnswers answers;
        if (!SendBlind(session, command, {1, 4, false}, nullptr, {}, &answers) && session.cancelled())
            break;
        if (answers.written())
            continue;
        if (command == clock)
            closing << LangLine(6094, "the module clock was not set (%1 to AT+CCLK)").arg(answers.why(1));
        else if (command.startsWith("AT+CPMS"))
            closing << LangLine(6095, "the message memory was not set back to \"MT\" (%1)").arg(answers.why(1));
    }
    ch.clearStatus();
    EndModuleSession(ch);
    if (!stored) {
        failure.warnings << closing;
        return failure;
    }
    TransferOutcome out = state.out;
    out.warnings << closing;
    if (options.verifies() && !session.cancelled()) {
        const std::vector<PhonebookWrite> written = PhonebookWritesKiroG(image, textLength);
        ReadBackAfterSend(
            session,
            [&](DeviceSession &s, QStringList *differences, QString *why) {
                return VerifyMotorolaLayout(s, written, slotArray, differences, why);
            },
            out);
    }
    return out;
}

// ---- Dispatch rows ------------------------------------------------------------------------------

LoadSendResult LoadKiroG(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &)
{
    return LoadWithController(session, request, ReadConfigKiroG);
}

LoadSendResult SendKiroG(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &ui)
{
    LoadSendResult r = StartRowResult(request);
    if (r.skipped)
        return r;
    // Nothing goes to the module before the image is known to be sendable.
    if (RefuseFieldProblem(r, CheckFieldsKiroG(request.image)))
        return r;
    Tag_GlobalBuffer image = request.image;
    QString problem;
    if (!SendTimeCheckKiroG(image, NowDateTime(), &problem)) {
        r.status = LinkStatus::Unexpected;
        r.step = LangLine(6096, "checking the periodic times");
        r.detail = problem + LangLine(6097, "; nothing was sent");
        r.errorMessage = LangLine(6098, "The configuration cannot be sent: %1").arg(problem);
        return r;
    }
    if (request.changesOnly)
        SendChangesWithController(session, request, r, image, ui);
    else
        FinishSendWithController(session, request, r, image, WriteConfigKiroG);
    return r;
}

} // namespace kiro
