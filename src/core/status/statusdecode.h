#pragma once
// The live status of a module as one plain value (StatusSnapshot), and the
// pure functions that fill it from the controller's frames and the modem's
// replies, and that say what the status pages and kiro-cli show of it.
//
// No I/O here: a table of captured frames and replies tests every decoder.
// The poller (statuspoller.h) reads the frames and hands out snapshots.

#include "core/link/atchannel.h"
#include "core/link/identify.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <array>
#include <optional>

namespace kiro {

// The state icon of the page.
enum class StateIcon {
    Ok = 0,         // the last pass read everything
    ReadFailed = 1, // a frame or the line was missing
    Busy = 2,       // the module is in a state that suspends polling (warning bits 4 to 6)
    NotReady = 3,   // the module is not ready
};

struct StatusSnapshot {
    int deviceType = 22;          // TipoCentrale of the module polled
    quint64 pass = 0;             // poll passes so far
    QDateTime time;               // when the pass ended

    // Tag_StatoDispositivo
    quint8 Segnale = 0;           // "7" byte 0
    quint8 Allarmi = 0;           // warning bits: "7" byte 1, on KIRO-G then "=" byte 0
    quint8 Alimentazione = 255;   // "7" byte 2; 255 = unknown
    QString Versione;             // controller firmware ("1.05"; KIRO-G "1.00.01.210")
    qint64 MinutiSms = 0;         // minutes to the next periodic SMS (KIRO-G: its Unix time)
    qint64 MinutiTest = 0;        // minutes to the next test report (KIRO-G: its Unix time)
    quint8 StatoModulo = 0;       // KIRO-G "=" byte 1: bit 1 busy, bits 0, 1, 3 warnings
    // StatoIngressi ("8" frame)
    quint8 Attivi = 0;            // low nibble of byte 0
    quint8 Polarita = 0;          // high nibble of byte 0
    quint8 Opzioni = 0;           // byte 1: bit 0 PIN wanted, bit 1 not ready, bits 2-7 input options
    // StatoUscite: 0 polarity, 1 state, 2..5 times left of outputs 1..4, 6 unused, 7 timed
    std::array<quint8, 8> StatoUscite{};

    // What the poller knows of itself.
    StateIcon icon = StateIcon::Ok;
    int activityFrame = 0;        // 0..7, advanced on every pass
    bool firstPassDone = false;   // version, identification and counters read
    bool versionIncompatible = false;
    bool identified = false;      // module holds the modem identification
    TDatiModulo module;
    bool countersRead = false;    // MinutiSms and MinutiTest hold a reading
    bool pollOk = false;          // the last pass had no failure
    bool moduleBusy = false;      // KIRO-G: the module refuses commands for now
    QString failure;              // what failed in the last pass, plain words; empty when nothing did
    // What the last pass read afresh (the other values are those of an earlier pass).
    bool signalRead = false;      // "7" frame; KIRO-A +CSQ
    bool inputsRead = false;      // "8" frame
    bool outputsRead = false;     // ":" frame

    // KIRO-A radio cells.
    int csqLevel = -1;                        // +CSQ level of the serving cell; -1 not read
    std::array<int, 6> neighbours{-1, -1, -1, -1, -1, -1};   // ^MONP levels; -1 no line
};

// ---- controller frames -----------------------------------------------------------
// "7": signal, warnings, supply. True when one of them changed.
bool ApplySignalFrame(StatusSnapshot &s, const Frame &frame);
// "8": inputs (active, polarity), options, time left of output 1 (StatoUscite byte 2).
// True when the inputs (active or polarity) changed.
bool ApplyInputsFrame(StatusSnapshot &s, const Frame &frame);
// ":": output state, polarity, timed bits. True when one of them changed.
bool ApplyOutputsFrame(StatusSnapshot &s, const Frame &frame);
// "9": time left of outputs 2 to 4. True when one changed.
bool ApplyOutputTimesFrame(StatusSnapshot &s, const Frame &frame);
// "=" (KIRO-G): warnings (byte 0) and module state (byte 1).
void ApplyModuleStatusFrame(StatusSnapshot &s, const Frame &frame);
// Bit 1 of the "=" state byte: the module is busy and refuses commands.
constexpr bool ModuleBusy(quint8 statoModulo) { return (statoModulo & 0x02) != 0; }
// Warning bits 4 to 6: the module is in a state that suspends polling.
constexpr bool PollingSuspended(quint8 allarmi) { return (allarmi & 0x70) != 0; }

struct ControllerVersion {
    QString text;             // "1.05"; KIRO-G "c0.c1c2.01.b0b1b2"
    bool readable = false;    // the digits spell a number
    bool compatible = false;  // KIRO-I up to 1.09, KIRO-G controller up to 2.10
};
// "6" frame of KIRO-A/KIRO-I: byte 0 "." byte 1 byte 2.
ControllerVersion DecodeControllerVersion(const Frame &frame6);
// KIRO-G: "6" (controller) and "5" frames.
ControllerVersion DecodeControllerVersionsKiroG(const Frame &frame6, const Frame &frame5);

// ";" or "<": "ERR" gives 0, otherwise the first four bytes, little-endian.
qint32 DecodeCounterFrame(const Frame &frame);

// ---- modem replies -----------------------------------------------------------------
// ^MONP cell list (the modem's echo of the command passed over): the first line is a heading; each following line (at most
// six) gives a neighbour, whose level is its second blank-separated field
// (0 when that is not a number). Neighbours without a line are -1.
std::array<int, 6> DecodeMonp(const QByteArray &reply);
// +CSQ: the number in the two characters before the first ","; 0 when none.
int DecodeCsq(const QByteArray &line);

struct CallEntry {
    QByteArray number;
    QByteArray name;          // empty when the call has no stored name
    bool operator==(const CallEntry &) const = default;
};
// Phone-book reply lines of a call list ("+CPBR: 1,"0212345678",129,"Office"):
// the number is the first quoted text, the name the third; a line whose
// number is empty gives no entry.
QList<CallEntry> DecodeCallList(const QList<QByteArray> &lines);

struct CallLists {
    QList<CallEntry> received;   // "RC"
    QList<CallEntry> missed;     // "MC"
    QList<CallEntry> dialled;    // "DC" (not on KIRO-A)
};

// ---- what the pages show ---------------------------------------------------------------
// Supply in volts: KIRO-A/KIRO-I value x 0.061 + 0.7, KIRO-G value x 0.064443;
// nothing for 255 (unknown).
std::optional<double> SupplyVolts(int deviceType, quint8 alimentazione);
// The hint of the supply icon: volts, two decimals, width 6, then " Volt"; empty when unknown.
QString SupplyHint(int deviceType, quint8 alimentazione);
// Supply icon 4..7 (four steps between 130 and 215).
int SupplyIcon(quint8 alimentazione);
// The LCD signal picture: 0 for no network (24 or less), else (Segnale + 1) / 25, at least 1.
int LcdSignalImage(quint8 segnale);
// The radio-cell picture of a level: "lcd-sign1.bmp" .. "lcd-sign10.bmp" for
// 0..31, "none.bmp" for 32..99; empty for anything else.
QString CellBitmapName(int level);
// The GSM module reset is offered from controller version 1.05 on (texts compared).
bool ResetAllowed(const QString &versione);

struct WarningRow {
    int text;     // language text of the row
    bool on;
};
// The warnings grid: 8 rows (KIRO-A/KIRO-I), 11 rows on KIRO-G.
QList<WarningRow> WarningRows(const StatusSnapshot &s);

struct InputRow {
    bool polarity;              // polarity bit
    bool on;                    // active differs from polarity
    bool hasOptions;            // rows 1 to 3 have options
    bool optionOn;              // either option bit set
    QList<int> optionTexts;     // language texts of the set options, in order
};
QList<InputRow> InputRows(const StatusSnapshot &s);   // inputs 1 to 4

struct OutputRow {
    bool polarity;
    bool on;
    bool timed;
    std::optional<int> timeLeft;   // timed and the byte is not 255
};
QList<OutputRow> OutputRows(const StatusSnapshot &s);  // outputs 1 to 5

// When the next periodic SMS / test report is due: KIRO-A/KIRO-I now + the
// minutes, KIRO-G the Unix time; an invalid date-time when the value is 0.
QDateTime NextEventTime(int deviceType, qint64 value, const QDateTime &now);
// "dd/mm/yy hh:nn" with the system's separators; empty for an invalid time.
QString NextEventText(const QDateTime &when);

// Every field of the snapshot, volts computed and warnings named, for kiro-cli.
QJsonObject StatusSnapshotJson(const StatusSnapshot &s);
QJsonObject CallListsJson(const CallLists &lists, int deviceType);

} // namespace kiro

Q_DECLARE_METATYPE(kiro::StatusSnapshot)
Q_DECLARE_METATYPE(kiro::CallLists)
