#include "core/transfer/nothingheld.h"

#include "core/app/lang.h"

#include <QStringList>

namespace kiro {

QString NothingHeldWarning(SettingsKind kind)
{
    switch (kind) {
    case SettingsKind::VoiceDialer: return LangLine(6300, "the module holds no voice dialer settings yet; the page keeps the values it shows");
    case SettingsKind::OutputConditions: return LangLine(6301, "the module holds no conditions for its outputs yet; the page keeps the values it shows");
    case SettingsKind::Options: return LangLine(6302, "the module holds no general options yet; the pages keep the values they show");
    case SettingsKind::InputSms: return LangLine(6303, "the module holds no SMS settings for its inputs yet; the page keeps the values it shows");
    case SettingsKind::ReservedOutputs: return LangLine(6304, "the module holds no reserved outputs nor outputs code yet; the page keeps the values it shows");
    case SettingsKind::OutputTexts: return LangLine(6305, "the module holds no output command texts yet; the page keeps the values it shows");
    case SettingsKind::SmsTexts: return LangLine(6306, "the module holds no SMS texts yet; the page keeps the values it shows");
    case SettingsKind::Outputs: return LangLine(6307, "the module holds no output settings yet; the page keeps the values it shows");
    case SettingsKind::Inputs: return LangLine(6308, "the module holds no input settings yet; the page keeps the values it shows");
    case SettingsKind::Events: return LangLine(6309, "the module holds no communicator events yet; the page keeps the values it shows");
    case SettingsKind::GprsReceivers: return LangLine(6310, "the module holds no GPRS receivers yet; the page keeps the values it shows");
    case SettingsKind::SimAndAccessPoints: return LangLine(6311, "the module holds no SIM and access point settings yet; the page keeps the values it shows");
    }
    return {};
}

void AddWarningOnce(QStringList &warnings, const QString &warning)
{
    if (!warnings.contains(warning))
        warnings << warning;
}

} // namespace kiro
