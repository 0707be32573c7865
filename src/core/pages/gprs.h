#pragma once
// The GPRS settings of KIRO-G: access point, primary and secondary receiver
// (address and port), login of the access point, supervision time, the two
// numbers to decode, account and DNIS codes.
//
// The page keeps what its controls hold as texts (GprsForm); loading and
// storing are plain functions between that form and the image, so the
// page, kiro-cli check and --fix apply one set of rules.
//
// The password (Pwd) passes through here like any text; no function of this
// file ever writes it anywhere but the image and the form.

#include "core/model/fields.h"
#include "core/model/image.h"

#include <QString>

#include <array>

namespace kiro {

// The limits of the page's fields, as the field description gives them.
constexpr int GprsLoginLength = DescribedField("APN").capacity;   // APN, APN 2, user name, password
constexpr int OctetMax = int(DescribedField("IP[]").max);
constexpr int PortMax = int(DescribedField("Port").max);
constexpr int CidLength = DescribedField("CID1").capacity;
constexpr int AccountLength = DescribedField("Account").capacity;
constexpr int DnisLength = DescribedField("DNIS").capacity;
constexpr int SupervisionMin = 30;      // minutes, what checking the box proposes
constexpr int SupervisionMax = 999;     // three digits
constexpr int DnisShown = 5;            // the page edits the last five characters

struct GprsForm {
    QString apn;
    QString apn2;
    std::array<QString, 4> ip;
    std::array<QString, 4> ip2;
    QString port;
    QString port2;
    bool supervision = false;
    QString supervisionMinutes;   // "-" while supervision is off
    QString cid1;
    QString cid2;
    QString account;
    QString dnis;                 // the last five characters of DNIS
    QString sim;
    QString user;
    QString password;
};

// The controls as loading the page fills them.
GprsForm LoadGprsForm(const Tag_GlobalBuffer &image);
// Stores the controls into the image, in the page's order: APN 2 and the
// secondary address only while the secondary receiver is usable, the
// primary address only with an APN, the numbers to decode with their
// presence flag, supervision in minutes x 100, the codes left-padded with "0".
void StoreGprsForm(Tag_GlobalBuffer &image, const GprsForm &form);

// The secondary receiver is usable with an APN and a primary address that
// is not 0.0.0.0.
bool SecondaryReceiverEnabled(const QString &apn, const std::array<QString, 4> &ip);

// Keys: what may be typed into the login fields (the Login characters of
// the field description: no space, "!", "$", ",", ";", the pound sign, nor
// control characters or characters outside Windows-1252), into a number to decode
// ("+" only as the first character, then digits), into the account and
// DNIS codes (hexadecimal digits; lower case is turned to upper case by
// GprsCodeKey), into octets, ports and the supervision time (digits).
bool GprsLoginCharAllowed(QChar ch);
bool CidCharAllowed(const QString &current, int position, QChar ch);
// The character a key gives in a code field, or a null QChar when refused.
QChar GprsCodeKey(QChar ch);

// An octet above 255 becomes "255"; a port above 65535 becomes "65535".
// The text is returned unchanged otherwise.
QString ClampOctetText(const QString &text);
QString ClampPortText(const QString &text);

// Supervision stored from the page: minutes (held to 999) x 100 while on, 0 off.
qint32 StoredSupervision(bool on, const QString &minutes);
// The codes as stored: left-padded with "0" to their length.
QString StoredAccount(const QString &typed);
// DNIS: the five characters typed, left-padded with "0", after the first
// seven characters of the previous code (zeros unless the module gave more).
QString StoredDnis(const QString &typed, const QString &previous = {});
// The part of a stored DNIS the page shows (characters 8 to 12).
QString ShownDnis(const QString &stored);

// What opening and closing the page does to an image.
void NormaliseGprsPage(Tag_GlobalBuffer &image);

} // namespace kiro
