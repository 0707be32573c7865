#pragma once
// The kiro-sim options of remote programming:
//   --refuse-sms N     the N-th message given to AT+CMGS is answered "+CMS ERROR: 500"
//   --inbox FILE       play the distant module: at start, apply the messages
//                      sent by the module whose state FILE holds ("sent")
//   --number NUMBER    with --inbox: only the messages sent to NUMBER

#include "simulator.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

namespace kiro::sim {

struct RemoteOptions {
    QCommandLineOption refuseSms;
    QCommandLineOption inbox;
    QCommandLineOption number;
};

RemoteOptions addRemoteOptions(QCommandLineParser &parser);
// 0 when the options apply; else the exit code (2 usage, 1 failure), the
// message printed on stderr.
int applyRemoteOptions(const QCommandLineParser &parser, const RemoteOptions &remote, Options *options,
                           SimState *state);

} // namespace kiro::sim
