#pragma once
// Remote programming: the SMS command texts that reprogram a distant KIRO-I
// or KIRO-G module. Pure functions: images in, command lines out; no port,
// no archive, no globals ("now" is passed in).
//
// Commands (one SMS each)
//   "#*" + letter + "*" + record text + "*"   configuration record i,
//                                             letter "a" + i ("a".."y")
//   "#*r*" + entry + "*"                       phone-book entry, entry being
//        NN,"number",,"label"   (NN "01".."99") writes it, NN alone clears it
//
// Phone-book lines (99, index 0..98)
//   0 .. n-1    Numeri[index]: entry index + 1 (n = 8 KIRO-A, 95 KIRO-I/KIRO-G)
//   94          entry 95: Opzioni.NtelChiamataADT, label "ADT"
//   95 .. 98    entries 96..99: ComDig.Numero1..4, labels "CONTACT ID 1".."4"
//   n .. 93     empty (KIRO-A only)
// A line whose number is empty (blanks only) is NN alone.
//
// Use:
//   if (auto p = CheckRemoteFields(image, type)) <refuse with p->message()>
//   QList<QByteArray> lines = ComposeRemoteCommands(image, &reference, type, now);  // differences
//   QList<QByteArray> all   = ComposeRemoteCommands(image, nullptr, type, now);     // everything

#include "core/model/image.h"
#include "core/transfer/transfer_records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace kiro {

constexpr int RemoteRecordCount = 25;
constexpr int RemotePhoneLineCount = 99;

// KIRO-I and KIRO-G take remote commands; KIRO-A does not.
bool RemoteProgrammingAvailable(int tipoCentrale);

// The 25 record texts of the record encoder of the device type (KIRO-G for
// 19, KIRO-I otherwise); an empty text is a record not in use. KIRO-G
// records carry the image's SIM identity padded to 21 characters and no
// free texts.
std::array<QByteArray, RemoteRecordCount> RemoteRecordTexts(const Tag_GlobalBuffer &image, int tipoCentrale,
                                                             TDateTime now);

// The 99 phone-book entry texts (see above), without the "#*r*" frame.
std::array<QByteArray, RemotePhoneLineCount> PhoneBookLines(const Tag_GlobalBuffer &image, int tipoCentrale);

// The command lines for image. reference null: every non-empty record and
// every phone-book line; otherwise the records that are not empty and
// differ from the reference's, and the phone-book lines that differ. A
// record used in the reference and empty now gives no command. Encode both
// images with the same now (some KIRO-G record items depend on it). The
// KIRO-G first periodic times are compared to the minute, as the archive
// keeps them; a record that differs is sent as the image gives it.
QList<QByteArray> ComposeRemoteCommands(const Tag_GlobalBuffer &image, const Tag_GlobalBuffer *reference,
                                        int tipoCentrale, TDateTime now);

// The first value of image that cannot travel in a remote command (a
// character that would end the AT command or the message body, or split
// the command's "*" or quote framing, or a phone-book label longer than
// the field description allows with the module's capacities); nullopt when
// all can be sent.
std::optional<RecordFieldProblem> CheckRemoteFields(const Tag_GlobalBuffer &image, int tipoCentrale,
                                                    const ModuleCapacities &module = {});

// A command line as the window shows it: the GPRS password of the KIRO-G R
// record replaced by "********". The line sent is never changed.
QString RemoteCommandForView(QByteArrayView line);

} // namespace kiro
