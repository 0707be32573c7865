#pragma once
// Modem identification and the small queries of the pages: the module data
// (Dati_Modulo), the KIRO-A firmware probe, the prepaid credit query, the
// head of the phone book and the controller's firmware versions.
//
// The reply parsers are pure functions (reply text in, value out) so that a
// table of captured replies tests them; the operations send one command
// each and apply one parser.

#include "core/link/atchannel.h"
#include "core/model/models.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kiro {

struct TDatiModulo {
    QString Costruttore;   // maker (AT+CGMI), upper-cased when the reply quotes it
    QString Modello;       // model (AT+CGMM) with its band suffix
    QString Revisione;     // software revision (AT+GMR)
    QString Seriale;       // serial number / IMEI (AT+CGSN)
    QString IdSim;         // SIM identity (AT+CRSM=176,242)
    QString Operatore;     // network operator (AT+COPS?)
    QString IdSimGprs;     // 21-character SIM identity of the KIRO-G S record
};
extern TDatiModulo Dati_Modulo;

bool IsMotorola(const QString &maker);

// ---- Reply parsers -----------------------------------------------------------
// The text between the first and the last double quote (empty when there are fewer than two).
QByteArray BetweenQuotes(const QByteArray &reply);
QString ParseMaker(const QByteArray &reply);
QString ParseModel(const QByteArray &reply, const QString &maker);
// Revision and serial number: quoted text for MOTOROLA, else the reply.
QString ParseQuotedField(const QByteArray &reply, const QString &maker);
QString ParseSimIdentity(const QByteArray &reply, const QString &maker);
QString ParseOperator(const QByteArray &reply);
// Every CR ends a line; LF and NUL are dropped; empty lines and the text
// after the last CR are not kept.
QList<QByteArray> SplitReplyLines(const QByteArray &text);
// The answer a credit query shows: the reply from its first double quote
// on; nothing when the reply is blank; the "no answer" text (164) when it
// holds no quote.
std::optional<QString> CreditAnswerText(const QByteArray &reply);
// KIRO-A identification line -> the probe's result (0 same family, 1 other
// family, 3 not an identification) and the firmware text it leaves.
int EvaluateFirmwareLine(const QByteArray &line, QString &relFirmware);
// The number a controller version frame spells: byte 0 "." byte 1 byte 2.
std::optional<double> ControllerVersionNumber(const Frame &frame);

// ---- Operations ----------------------------------------------------------------
enum class IdentifyForm {
    KiroI,   // KIRO-I, remote programming, KIRO-I status page
    KiroG,   // KIRO-G transfer and status page: pauses at the end, input flushed before leaving
};
// The form of a model's sequences: the second controller generation wants
// the pauses and the flushed input.
inline IdentifyForm IdentifyFormOf(const ModelInfo &model)
{
    return model.moduleStateFrame ? IdentifyForm::KiroG : IdentifyForm::KiroI;
}

// Handshake in the given mode, then the identification queries. False only
// when the handshake fails; a modem that answers some queries and not
// others leaves the later fields as they were. On a fast channel each query
// ends on the modem's final answer instead of the pauses between them (and
// at the end of the KIRO-G form); the line is then free for the next command.
bool IdentifyModem(AtChannel &channel, TDatiModulo &data, bool leave, bool writeMode,
                   IdentifyForm form = IdentifyForm::KiroI);
// The identification queries alone, on a line already talking to the modem
// (a KIRO-A line, or after the handshake). Returns how many answered.
int QueryModemIdentity(AtChannel &channel, TDatiModulo &data);


// KIRO-A: reads SIM message 1 and compares its version with relFirmware.
// 0 same family, 1 other family (relFirmware now holds the module's
// version), 2 no answer or the port did not open, 3 not a KIRO identification.
int ProbeFirmware(AtChannel &channel, QString &relFirmware);

// USSD credit query; the answer goes to the information box of the UI.
bool QueryCredit(AtChannel &channel, bool leave, const QByteArray &code);

void ListPhonebookHead(AtChannel &channel, QByteArray &text);

// Controller version "6" (KIRO-A, KIRO-I): false when the version is at most
// 1.09 or no frame came; true (with warning 146) otherwise.
bool ReadControllerVersion(AtChannel &channel, bool warn);
// KIRO-G: versions "6" and "5"; text becomes c0.c1c2.01.b0b1b2.
bool ReadControllerVersionsKiroG(AtChannel &channel, QString &text, bool warn);

} // namespace kiro
