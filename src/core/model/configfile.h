#pragma once
// The configuration file: one customer header and one configuration image as
// a UTF-8 JSON object {"format": "kiro-configuration", "version": 1,
// "customer": {...}, "image": {...}}, keys spelled as the field names.
//
// Reading is strict about shape and lenient about order: an unknown or
// missing key, a wrong JSON type, a number out of its field's range or an
// array of the wrong length is refused with a message naming the path
// ("image.Numeri[3].Uscite: 300 is out of range 0..255"); nothing is
// returned then. Texts longer than their field are cut to capacity; a
// character Windows-1252 cannot hold is refused. Nothing is cut silently:
// each cut is noted by its path ("image.Opzioni.Prefisso: a text of 6
// characters, cut to the 4 the field holds"). The values read as they are
// but beyond the limits the pages of the file's device type hold them to
// are listed too when asked ("image.Opzioni.Prefisso: \"01x\": holds only
// digits"): the pages would change them. The fields and their order are those
// of the field description (VisitFields in fields.h).

#include "core/model/image.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kiro {

QByteArray WriteConfigurationJson(const Tag_Cliente &customer, const Tag_GlobalBuffer &image);

// On failure returns false, leaves customer and image untouched and sets *error.
// On success *notes (when given) lists the texts that were cut, *faults the
// values beyond their limits (FieldFaultLines), one line each.
bool ReadConfigurationJson(const QByteArray &json, Tag_Cliente &customer, Tag_GlobalBuffer &image,
                           QString *error, QStringList *notes = nullptr, QStringList *faults = nullptr);

// Date-time texts of the file: local "YYYY-MM-DDTHH:MM:SS", seconds rounded.
QString DateTimeToText(TDateTime t);
bool TextToDateTime(const QString &text, TDateTime *t);

// Writes data to path through a temporary file and a rename, so a failure
// never leaves a partial file. The file is readable and writable by the
// user only, whatever an older file of that name allowed: a configuration
// file holds the GPRS password.
bool WriteFileAtomically(const QString &path, const QByteArray &data, QString *error);

// Reads a configuration file (at most MaxConfigurationFileSize). False with
// *error ("<path>: <field>: <why>") when it cannot be read; customer and
// image are then untouched. *notes and *faults as ReadConfigurationJson.
bool ReadConfigurationFile(const QString &path, Tag_Cliente *customer, Tag_GlobalBuffer *image, QString *error,
                           QStringList *notes = nullptr, QStringList *faults = nullptr);
// Writes the customer and image to path through a temporary file.
bool WriteConfigurationFile(const QString &path, const Tag_Cliente &customer, const Tag_GlobalBuffer &image,
                            QString *error);

} // namespace kiro
