#pragma once
// The models: one row per module model (KIRO-A, KIRO-I, KIRO-G) holding
// everything that differs between them - codes and names, the counts the
// pages and records use, the line, the status source, the storage in the
// module, the pages of the tree, firmware and manual. Code asks the row
// instead of comparing device types:
//
//     const ModelInfo &m = ModelOf(ClienteCorrente.TipoCentrale);
//     for (int i = 0; i < m.inputs; ++i) ...
//     if (m.controller) channel.EnterPassThrough(false);
//     if (m.hasPage(ModelPage::Gprs)) ...
//
// To add a model: a code below, a Model, and a row in models.cpp. Every
// entry of a row must be given: a row that lacks one does not compile
// (RowLacksEntry), and the rows stand in the order of Model.

#include <QString>
#include <QtGlobal>

#include <span>

namespace kiro {

// Device-type codes: `TipoCentrale` of the customer, the archive and the
// configuration file.
enum : quint8 {
    DeviceKiroG = 19,
    DeviceKiroA = 21,
    DeviceKiroI = 22,
};

// The models, in the order of their rows (and of the device-type list).
enum class Model : quint8 { KiroA, KiroI, KiroG };
inline constexpr int ModelCount = 3;

// The pages of the main window's tree (the logo page at its root is not one).
enum class ModelPage : quint8 { Telephone, VoiceDialer, Sms, Outputs, Communicator, Gprs, Calls, Status };
inline constexpr int ModelPageCount = 8;

// Where the module keeps its configuration; transfer/loadsend.cpp maps each
// to its Load and Send sequences.
enum class Storage : quint8 {
    SimMessages,   // records in SIM messages 2..15, numbers in SIM phone entries 1..8
    ModemMemory,   // records and free texts in the modem's messages, numbers and a
                   // directory in its phone book, laid out by the modem's maker
};

// The modem makers whose storage layout a model's sequences know.
enum class ModemLayout : quint8 {
    Motorola,   // a directory of phone entries "PX1".. points at the stored messages
    Ericsson,   // slot n - 1 in message n, no directory
};

// What the status page reads.
enum class StatusSource : quint8 {
    ModemQueries,       // AT queries straight to the modem (signal, cells, calls)
    ControllerFrames,   // the controller's 3-byte frames (signal, inputs, outputs, alarms)
};

// How the first periodic message and test report are kept in the image.
enum class PeriodicTimes : quint8 {
    None,          // no periodic message
    DateAndTime,   // Opzioni.SMSDataPrimo/SMSOraPrimo, ComDig.SegDataPrimo/SegOraPrimo
    UnixSeconds,   // Opzioni.SMSDataOraPrimo/SegDataOraPrimo (seconds of local time)
};

struct ModelInfo {
    // ---- who it is
    Model model = RowLacksEntry<Model>();
    quint8 code = RowLacksEntry<quint8>();           // TipoCentrale
    const char *name = RowLacksEntry<const char *>();   // "KIRO-A": messages, logs
    const char *key = RowLacksEntry<const char *>();    // "kiro-a": command line, JSON
    const char *manual = RowLacksEntry<const char *>(); // file in the HELP folder
    // Its texts come from the ".ln6" language file over the common ".ln3".
    bool ownLanguageTexts = RowLacksEntry<bool>();
    // Firmware releases offered for it, the first the default ("1.00").
    std::span<const char *const> releases = RowLacksEntry<std::span<const char *const>>();
    // Releases come in families (1.0: 1.00-1.09, 1.1: 1.10-1.19) whose
    // record sets differ; message 1 of the SIM is checked against the
    // customer's release before every transfer.
    bool firmwareFamilies = RowLacksEntry<bool>();

    // ---- counts in use (the image holds more)
    int phoneEntries = RowLacksEntry<int>();     // Numeri
    int inputs = RowLacksEntry<int>();           // Ingressi
    int outputs = RowLacksEntry<int>();          // Uscite
    int voiceMessages = RowLacksEntry<int>();    // Messaggi
    int smsTexts = RowLacksEntry<int>();         // TestiSms entries 1..n
    int eventRows = RowLacksEntry<int>();        // ComDig.Eventi
    // Phone entries that may receive the SMS of an input (MaskSms bits).
    int smsRecipients = RowLacksEntry<int>();
    // Outputs the installer's phone entries may switch (Numeri[].Uscite bits).
    int commandableOutputs = RowLacksEntry<int>();

    // ---- the line
    // A micro-controller answers the byte protocol ("?", status frames) and
    // switches the line into pass-through to the modem.
    bool controller = RowLacksEntry<bool>();
    // The channel ends every text it sends with CR (commands are written
    // without one); otherwise each command carries its own.
    bool channelAddsCr = RowLacksEntry<bool>();
    // The controller of the second generation: its "=" frame gives the
    // module's state (programming locked, busy, the warnings); it answers a
    // second version frame "5", has factory defaults, turns the GSM module
    // off without an answer, always switches the SIM's PIN request off when
    // it unlocks, wants its input flushed and pauses around pass-through and
    // a pause before the inputs frame. The first generation reads the inputs
    // frame first and unlocks a SIM that asks for its PIN while polling.
    bool moduleStateFrame = RowLacksEntry<bool>();

    // ---- status
    StatusSource status = RowLacksEntry<StatusSource>();
    int statusPeriodMs = RowLacksEntry<int>();   // between two polls
    // The LCD monitor polls the modem while the model is selected.
    bool lcdMonitor = RowLacksEntry<bool>();
    // The supply voltage from the controller's reading (0..254):
    // reading * supplyVoltsPerStep + supplyVoltsOffset.
    double supplyVoltsPerStep = RowLacksEntry<double>();
    double supplyVoltsOffset = RowLacksEntry<double>();

    // ---- configuration
    Storage storage = RowLacksEntry<Storage>();
    // Modem makers whose layout its sequences know (none for the SIM).
    std::span<const ModemLayout> layouts = RowLacksEntry<std::span<const ModemLayout>>();
    // The phone-book memory its numbers go to ("SM" the SIM, "MT", "ME").
    const char *phoneMemory = RowLacksEntry<const char *>();
    int records = RowLacksEntry<int>();   // record messages (KIRO-A: family 1.1)
    int messageSlots = RowLacksEntry<int>();     // stored messages in use: records and free texts
    bool recordChecksums = RowLacksEntry<bool>();   // records end in "!" and a checksum
    bool gprs = RowLacksEntry<bool>();              // receivers, APN, account over GPRS
    PeriodicTimes periodicTimes = RowLacksEntry<PeriodicTimes>();
    bool remoteProgramming = RowLacksEntry<bool>();   // by SMS commands through the module

    // ---- pages of the tree, in order
    std::span<const ModelPage> pages = RowLacksEntry<std::span<const ModelPage>>();

    constexpr bool hasPage(ModelPage page) const
    {
        for (ModelPage p : pages) {
            if (p == page)
                return true;
        }
        return false;
    }
    constexpr bool knowsLayout(ModemLayout layout) const
    {
        for (ModemLayout l : layouts) {
            if (l == layout)
                return true;
        }
        return false;
    }
    const char *defaultRelease() const { return releases.front(); }

private:
    // The default of every entry: evaluating it stops the compiler, so a row
    // (a constant) that leaves an entry out does not build.
    template <typename T>
    static constexpr T RowLacksEntry(bool lacking = true)
    {
        if (lacking)
            throw "a model row lacks an entry";
        return T{};
    }
};

// All rows, in the order of Model.
std::span<const ModelInfo> AllModels();
// The row of a device-type code; nullptr for a code that is no model.
const ModelInfo *FindModel(int code);
// The row of a code; the KIRO-A row for a code that is no model (what the
// Load and Send dispatch always did with one).
const ModelInfo &ModelOf(int code);
const ModelInfo &ModelOf(Model model);
// The row named by its key ("kiro-g") or name ("KIRO-G"), any case; nullptr if none.
const ModelInfo *FindModelByName(const QString &name);

bool IsKnownDeviceType(int code);
// Counts per device type.
int PhoneEntriesInUse(int tipoCentrale);   // 8 / 95 / 95 (95 for any other code)
int InputsInUse(int tipoCentrale);         // 4 / 7 / 8 (8 for any other code)

} // namespace kiro
