#pragma once
// What a Load says when the module holds nothing yet for a kind of
// settings (a fresh module, a record never sent): one plain sentence per
// kind, whichever record or slot of the model keeps it, so a Load of a new
// module lists each kind once instead of a line per record.

#include <QString>

namespace kiro {

enum class SettingsKind {
    VoiceDialer,        // KIRO-A AV
    OutputConditions,   // KIRO-A OS
    Options,            // IP record: polarities, answer mode, prefix, periods
    InputSms,           // KIRO-A AS
    ReservedOutputs,    // KIRO-A OR
    OutputTexts,        // output command texts
    SmsTexts,           // the free SMS texts of the inputs
    Outputs,            // KIRO-I/G O record
    Inputs,             // KIRO-I/G input record
    Events,             // communicator events
    GprsReceivers,      // KIRO-G R record
    SimAndAccessPoints, // KIRO-G S record
};

// "the module holds no output settings yet; the page keeps the values it shows"
QString NothingHeldWarning(SettingsKind kind);

// Adds warning to warnings unless it is there already.
void AddWarningOnce(QStringList &warnings, const QString &warning);

} // namespace kiro
