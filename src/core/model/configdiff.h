#pragma once
// Field-by-field comparison of two configurations. Both are walked through
// the field description (fields.h): every value is named by its path in the
// configuration file ("customer.Nome", "image.Numeri[3].Numero") and shown
// as the file writes it, and a difference carries the caption that names
// the field for the installer.

#include "core/model/image.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace kiro {

struct FieldDifference {
    QString path;      // JSON path
    QString caption;   // FieldDisplayName(path)
    QString a, b;      // the two values as the file writes them; empty when absent
};

// How a field is named for the installer: the caption the pages show for it
// (from the field table, in the current language) followed by its path, so
// that rows of a grid stay told apart; the path alone for a field with no
// caption of its own.
QString FieldDisplayName(const QString &path);
// How a window names a field: its caption alone, with the row of a list
// ("Description, row 96" for "image.Numeri[95].Descrizione"); the path only
// for a field with no caption of its own.
QString FieldCaptionForWindow(const QString &path);

// Differences between two configurations, in the order of the field
// description. The bookkeeping of the customer row (customer.SerialCli,
// customer.DataUltModifica) is not compared, nor, when both are of one
// device type, a value its configuration does not hold (the form of the
// first-report times it does not use, the GPRS settings of KIRO-A and
// KIRO-I). DiffConfigurationJson reads both as configuration files (texts
// longer than their field cut as the reader cuts them); false with *error
// when either is not one.
bool DiffConfigurationJson(const QByteArray &a, const QByteArray &b, std::vector<FieldDifference> *out, QString *error);

std::vector<FieldDifference> DiffConfigurations(const Tag_Cliente &customerA, const Tag_GlobalBuffer &imageA,
                                                const Tag_Cliente &customerB, const Tag_GlobalBuffer &imageB);

} // namespace kiro
