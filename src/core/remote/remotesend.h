#pragma once
// Remote programming: sending the command lines as SMS messages through
// the modem of the module on the cable. A device job (run it with
// DeviceWorker or RunDeviceJob):
//
//     RemoteSendRequest request;
//     request.number = "3331234567";
//     request.lines = ComposeRemoteCommands(...);
//     request.firstLine = 0;                 // or the line that failed last time
//     RemoteSendResult result;
//     worker->start(options, [=, &result](DeviceSession &s) {
//         result = SendRemoteCommands(s, request);
//         return DeviceResult();
//     });
//
// Per line: "AT+CMGS=\"number\"\r", wait for the "> " prompt (at most 10 s),
// the line followed by Ctrl-Z, wait for the modem's final answer ("+CMGS: n"
// and "OK", or an error), then pause (TimeOut x 100 ms unless the request
// asks for another pause) so that the distant module can apply the command
// before the next one. Cancel is honoured between lines and during the
// pause. The job stops at the first line that fails and says how many went
// out, which line failed and what the modem answered; the same list can be
// sent again from that line (firstLine).

#include "core/link/deviceworker.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace kiro {

struct RemoteSendRequest {
    QByteArray number;          // the distant module's telephone number
    QList<QByteArray> lines;    // the command lines, one SMS each
    int firstLine = 0;          // 0-based: the lines before it count as sent already
    int pauseMs = -1;           // pause after each line; -1: delay unit x 100
    int promptWaitS = 10;       // whole seconds to wait for the "> " prompt
    int answerWaitS = 60;       // whole seconds to wait for the answer to a message
};

enum class RemoteSendStop {
    Done,            // every line went out
    PortFailed,      // the port could not be opened
    NoModem,         // the controller handshake or the modem identification failed
    NoPrompt,        // the modem did not ask for the message text
    Refused,         // the modem answered the command or the message with an error
    NoAnswer,        // the modem did not answer the message in time
    Cancelled,       // the user cancelled between two lines
    LinkFailed,      // the line or the port failed while sending
};

struct RemoteSendResult {
    RemoteSendStop stop = RemoteSendStop::Done;
    int sent = 0;              // lines that went out, counting the ones before firstLine;
                               // when the run stopped early, also the 0-based line to resume from
    int total = 0;             // lines in the list
    QByteArray modemAnswer;    // what the modem answered to the line that failed (trimmed)
    QString linkText;          // the link's own words for a failure of the line
    QString maker;             // the modem maker of the local module
    bool ok() const { return stop == RemoteSendStop::Done; }
    // Can the rest be sent, from line `sent`?
    bool canResume() const { return !ok() && sent < total; }
    // "6 of 30 messages sent." and, when the run stopped early, what went
    // wrong and at which message (1-based).
    QString summary() const;
};

// The job. Opens the port, identifies the modem (pass-through), sends the
// lines from request.firstLine, leaves pass-through. Progress: one step per line.
RemoteSendResult SendRemoteCommands(DeviceSession &session, const RemoteSendRequest &request);

// A destination number that can go into "AT+CMGS=\"...\"": 1 to 35
// characters, digits with an optional leading "+" (and "*", "#").
bool IsUsableRemoteNumber(QByteArrayView number);
// The number as typed with its blanks removed ("+39 333 12" -> "+3933312").
QByteArray RemoteNumberOf(const QString &typed);

// The wait after each line: request.pauseMs, or the delay unit x 100.
int RemotePauseMs(const RemoteSendRequest &request, int delayUnitMs);
// What sending lines takes, in seconds, for the installer to decide before
// Send: each message its pause and about two seconds of prompt and answer.
int RemoteSendEstimateSeconds(int lines, int pauseMs);

} // namespace kiro
