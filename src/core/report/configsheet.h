#pragma once
// The configuration sheet: one page (or a few) an installer hands over with
// an installation, saying what the module is set to do: the customer, the
// module and its firmware, the phone book with each number's rights, the
// inputs with their messages and recipients, the outputs, the
// communicator's events and receiving centres, the GPRS settings, and who
// made the sheet from which archived version.
//
// One generator: kiro-cli report writes its HTML as it stands, the window
// prints it and exports it as PDF. The HTML is self-contained (styles
// inline, no script, no picture, no link to any file) and every value of
// the configuration in it is escaped. The GPRS password and the outputs
// code are shown as dots: the sheet leaves the building.
//
// Captions come from the field table (core/model/fields.h) and the language
// texts, so the sheet speaks the pages' words in the current language; the
// caller loads the language file of the configuration's model (KIRO-G has
// its own). What the pages would show is what the sheet shows: the image
// is normalised as opening and closing every page would leave it.

#include "core/link/identify.h"
#include "core/model/image.h"

#include <QDateTime>
#include <QString>

namespace kiro {

// What the sheet says beside the configuration itself.
struct SheetFacts {
    TDatiModulo module;          // identification read from the module; empty texts when none was read
    qint32 archiveVersion = 0;   // the archived version shown; 0 when the configuration is not archived
    QString archiveSavedAt;      // when that version was saved ("yyyy-MM-dd HH:mm:ss", local); may be empty
    bool changedSinceSaved = false;   // the configuration differs from that version
    QString installer;           // the installer's name (the InstallerName setting)
    QDateTime madeAt;            // when the sheet is made
};

QString ConfigurationSheetHtml(const Tag_Cliente &customer, const Tag_GlobalBuffer &image, const SheetFacts &facts);

// What the sheet shows for a secret that is set: dots, always as many.
QString SecretDots();

} // namespace kiro
