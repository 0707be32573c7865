#pragma once
// The simulated module's persistent state: the modem's message store and
// phone books, its identification, the SIM, the call lists, the radio cells
// and the controller's status values. Loaded from and saved to a JSON file.
//
// Texts are raw bytes (Windows-1252, as the module keeps them). In the JSON
// file every byte is written as the character of the same code (0-255), so
// plain ASCII reads as itself and a byte above 127 is the character
// U+0080..U+00FF (UTF-8 in the file, or a \u00XX escape).

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <map>
#include <vector>

namespace kiro::sim {

enum class Model { KiroA, KiroI, KiroG };
enum class Maker { Motorola, Ericsson };

QString modelName(Model model);           // "kiro-a", "kiro-i", "kiro-g"
bool parseModel(const QString &text, Model *model);
QString makerName(Maker maker);           // "motorola", "ericsson"
bool parseMaker(const QString &text, Maker *maker);

struct StoredMessage
{
    QByteArray status = "STO UNSENT";     // "REC UNREAD", "REC READ", "STO UNSENT", "STO SENT"
    QByteArray address;                   // destination or originator, may be empty
    QByteArray text;
    bool operator==(const StoredMessage &) const = default;
};

struct SentMessage
{
    QByteArray to;
    QByteArray text;
    bool operator==(const SentMessage &) const = default;
};

struct PhoneEntry
{
    QByteArray number;
    int type = 129;
    QByteArray text;
    bool operator==(const PhoneEntry &) const = default;
};

struct Identity
{
    QByteArray manufacturer;              // "MOTOROLA", "ERICSSON", ...
    QByteArray model;                     // "G20", "GM47", ...
    QByteArray revision;
    QByteArray imei;
    QByteArray imsi;
    QByteArray iccid;
    QByteArray operatorName;
    int signal = 17;                      // +CSQ rssi 0..31, 99 unknown
    int ber = 99;
    bool operator==(const Identity &) const = default;
};

struct SimCard
{
    QByteArray pin = "1234";
    QByteArray puk = "12345678";
    bool pinEnabled = false;              // the SIM asks for its PIN at power-up
    bool pinRequired = false;             // it asks now (locked)
    int pinAttempts = 3;                  // left before the PUK is needed
    bool operator==(const SimCard &) const = default;
};

struct Cell
{
    int channel = 0;
    int level = 0;                        // rssi-like level 0..63
    bool operator==(const Cell &) const = default;
};

// Values the micro-controller (KIRO-I, KIRO-G) reports in its frames.
struct Controller
{
    quint8 signal = 200;                  // "7" byte 0
    quint8 alarms = 0;                    // "7" byte 1
    quint8 supply = 200;                  // "7" byte 2
    quint8 statusAlarms = 0;              // "=" byte 0 (KIRO-G)
    quint8 status = 0;                    // "=" byte 1: bit 1 busy, refuses programming
    quint8 inputs = 0;                    // "8" byte 0: low nibble active, high nibble polarity
    quint8 inputOptions = 0;              // "8" byte 1 without the PIN/ready bits: bits 2..7
    bool notReady = false;                // "8" byte 1 bit 1
    quint8 outputState = 0;               // ":" byte 0
    quint8 outputPolarity = 0x1f;         // ":" byte 1
    quint8 outputTimers = 0;              // ":" byte 2
    quint8 outputTimes[5] = {255, 255, 255, 255, 255}; // "8" byte 2, "9" bytes 0..2 (outputs 1..4)
    qint64 smsCounter = 0;                // ";" value (minutes, or Unix seconds on KIRO-G); -1 answers "ERR"
    qint64 testCounter = 0;               // "<" value
    QByteArray version = "105";           // "6": three digit characters
    QByteArray versionG = "100";          // "5": three digit characters (KIRO-G)
    bool operator==(const Controller &) const = default;
};

struct SimState
{
    Model model = Model::KiroA;
    Maker maker = Maker::Ericsson;
    Identity identity;
    SimCard sim;
    QByteArray ussdReply = "+CUSD: 0,\"Credit 5.00 EUR\",15";
    int storeCapacity = 50;
    std::map<int, StoredMessage> messages;        // index -> message
    int phonebookCapacity = 250;
    int phonebookTextLength = 16;                 // answered by the write test command
    int phonebookNumberLength = 40;
    std::map<int, PhoneEntry> phonebook;          // SM / ME / MT: one book
    std::map<QByteArray, std::map<int, PhoneEntry>> calls; // "RC", "MC", "DC"
    std::vector<SentMessage> sent;                // messages sent with +CMGS, oldest first
    std::vector<Cell> cells;                      // neighbour cells shown by the cell monitor
    Controller controller;
    qint64 clockOffset = 0;                       // seconds added to the host clock
    bool operator==(const SimState &) const = default;

    // A fresh module of that model and maker; firmware (KIRO-A) fills the
    // identification text of message 1, e.g. "1.12".
    static SimState defaults(Model model, Maker maker, const QString &firmware = QStringLiteral("1.05"));

    QJsonObject toJson() const;
    static bool fromJson(const QJsonObject &object, SimState *state, QString *error);

    bool load(const QString &path, QString *error);
    bool save(const QString &path, QString *error) const;   // atomic

    int lowestFreeIndex() const;                  // 0 when the store is full
};

// Byte <-> JSON text (each byte one character of the same code).
QString bytesToJson(const QByteArray &bytes);
QByteArray bytesFromJson(const QString &text);

} // namespace kiro::sim
