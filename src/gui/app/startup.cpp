#include "gui/app/startup.h"

#include "gui/toolkit/messagebox.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/app/settingsfile.h"
#include "gui/app/languagedialog.h"
#include "core/model/image.h"
#include "core/model/models.h"

namespace kiro::gui {

void InitialiseShell(const QString &programFolder)
{
    SetEditionTitle(OemEdition);
    Flags.DeviceBusy = false;
    LoadSettings(programFolder);
    if (!SettingsFileProblem().isEmpty())
        ShowMessageBox(SettingsFileProblem(), MessageKind::Warning, MessageButton::Ok);
    LoadLanguageTexts(Settings.Language, ModelOf(Settings.TipoCentrale).ownLanguageTexts);
    Flags.reset();
    ClienteCorrente = Tag_Cliente{};
    ClienteCorrente.TipoCentrale = quint8(Settings.TipoCentrale);
    ClienteCorrente.Rel_firmware.setText(Settings.Firmware);
    ImmagineCorrente = Tag_GlobalBuffer{};
    ImmagineRiferimento = Tag_GlobalBuffer{};
    ImmagineRipristino = Tag_GlobalBuffer{};
}

bool RunStartupCheck()
{
    QString message;
    if (StartupCheck(Settings.Language, &message))
        return true;
    ShowMessageBox(message, MessageKind::Information, MessageButton::Ok);
    return false;
}

} // namespace kiro::gui
