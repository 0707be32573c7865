#include "core/model/models.h"

#include <QString>

namespace kiro {

namespace {

using P = ModelPage;

constexpr const char *KiroAReleases[] = {"1.00", "1.10"};
constexpr const char *KiroIReleases[] = {"1.00"};
constexpr const char *KiroGReleases[] = {"2.10"};

constexpr ModemLayout KiroILayouts[] = {ModemLayout::Motorola, ModemLayout::Ericsson};
constexpr ModemLayout KiroGLayouts[] = {ModemLayout::Motorola};

constexpr ModelPage KiroAPages[] = {P::Telephone, P::VoiceDialer, P::Sms, P::Outputs, P::Calls, P::Status};
constexpr ModelPage KiroIPages[] = {P::Telephone, P::Sms, P::Outputs, P::Communicator, P::Calls, P::Status};
constexpr ModelPage KiroGPages[] = {P::Telephone, P::Sms,  P::Outputs, P::Communicator,
                                    P::Gprs,      P::Calls, P::Status};

constexpr ModelInfo Rows[] = {
    {
        .model = Model::KiroA,
        .code = DeviceKiroA,
        .name = "KIRO-A",
        .key = "kiro-a",
        .manual = "KIRO-A.PDF",
        .ownLanguageTexts = false,
        .releases = KiroAReleases,
        .firmwareFamilies = true,
        .phoneEntries = 8,
        .inputs = 4,
        .outputs = 5,
        .voiceMessages = 8,
        .smsTexts = 8,
        .eventRows = 0,
        .smsRecipients = 0,
        .commandableOutputs = 0,
        .controller = false,
        .channelAddsCr = true,
        .moduleStateFrame = false,
        .status = StatusSource::ModemQueries,
        .statusPeriodMs = 1000,
        .lcdMonitor = true,
        .supplyVoltsPerStep = 0.061,
        .supplyVoltsOffset = 0.7,
        .storage = Storage::SimMessages,
        .layouts = {},
        .phoneMemory = "SM",
        .records = 14,
        .messageSlots = 14,
        .recordChecksums = false,
        .gprs = false,
        .periodicTimes = PeriodicTimes::None,
        .remoteProgramming = false,
        .pages = KiroAPages,
    },
    {
        .model = Model::KiroI,
        .code = DeviceKiroI,
        .name = "KIRO-I",
        .key = "kiro-i",
        .manual = "KIRO-I.PDF",
        .ownLanguageTexts = false,
        .releases = KiroIReleases,
        .firmwareFamilies = false,
        .phoneEntries = 95,
        .inputs = 7,
        .outputs = 4,
        .voiceMessages = 0,
        .smsTexts = 0,
        .eventRows = 14,
        .smsRecipients = 8,
        .commandableOutputs = 4,
        .controller = true,
        .channelAddsCr = false,
        .moduleStateFrame = false,
        .status = StatusSource::ControllerFrames,
        .statusPeriodMs = 5000,
        .lcdMonitor = false,
        .supplyVoltsPerStep = 0.061,
        .supplyVoltsOffset = 0.7,
        .storage = Storage::ModemMemory,
        .layouts = KiroILayouts,
        .phoneMemory = "MT",
        .records = 4,
        .messageSlots = 17,
        .recordChecksums = false,
        .gprs = false,
        .periodicTimes = PeriodicTimes::DateAndTime,
        .remoteProgramming = true,
        .pages = KiroIPages,
    },
    {
        .model = Model::KiroG,
        .code = DeviceKiroG,
        .name = "KIRO-G",
        .key = "kiro-g",
        .manual = "KIRO-G.PDF",
        .ownLanguageTexts = true,
        .releases = KiroGReleases,
        .firmwareFamilies = false,
        .phoneEntries = 95,
        .inputs = 8,
        .outputs = 4,
        .voiceMessages = 0,
        .smsTexts = 0,
        .eventRows = 18,
        .smsRecipients = 8,
        .commandableOutputs = 4,
        .controller = true,
        .channelAddsCr = false,
        .moduleStateFrame = true,
        .status = StatusSource::ControllerFrames,
        .statusPeriodMs = 2000,
        .lcdMonitor = false,
        .supplyVoltsPerStep = 0.064443,
        .supplyVoltsOffset = 0.0,
        .storage = Storage::ModemMemory,
        .layouts = KiroGLayouts,
        .phoneMemory = "ME",
        .records = 6,
        .messageSlots = 21,
        .recordChecksums = true,
        .gprs = true,
        .periodicTimes = PeriodicTimes::UnixSeconds,
        .remoteProgramming = true,
        .pages = KiroGPages,
    },
};

constexpr bool RowsInModelOrder()
{
    if (std::size(Rows) != size_t(ModelCount))
        return false;
    for (int i = 0; i < ModelCount; ++i) {
        if (Rows[i].model != Model(i) || Rows[i].releases.empty() || Rows[i].pages.empty())
            return false;
        for (int k = 0; k < i; ++k) {
            if (Rows[k].code == Rows[i].code)
                return false;
        }
    }
    return true;
}
static_assert(RowsInModelOrder(), "one row per Model, in its order, each with a release, a page and its own code");

} // namespace

std::span<const ModelInfo> AllModels()
{
    return Rows;
}

const ModelInfo *FindModel(int code)
{
    for (const ModelInfo &m : Rows) {
        if (m.code == code)
            return &m;
    }
    return nullptr;
}

const ModelInfo &ModelOf(int code)
{
    const ModelInfo *m = FindModel(code);
    return m ? *m : Rows[int(Model::KiroA)];
}

const ModelInfo &ModelOf(Model model)
{
    return Rows[int(model)];
}

const ModelInfo *FindModelByName(const QString &name)
{
    for (const ModelInfo &m : Rows) {
        if (name.compare(QLatin1String(m.key), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0)
            return &m;
    }
    return nullptr;
}

bool IsKnownDeviceType(int code)
{
    return FindModel(code) != nullptr;
}

int PhoneEntriesInUse(int tipoCentrale)
{
    const ModelInfo *m = FindModel(tipoCentrale);
    return m ? m->phoneEntries : 95;
}

int InputsInUse(int tipoCentrale)
{
    const ModelInfo *m = FindModel(tipoCentrale);
    return m ? m->inputs : 8;
}

} // namespace kiro
