#pragma once
// The distant module of remote programming: what a delivered KIRO-I or
// KIRO-G module does with the SMS commands it receives.
//
//   "#*x*TEXT*"                 x = "a" + record (record order of the model's
//                               writer): the stored record is replaced by TEXT
//   "#*r*NN,\"number\",,\"label\"*"   writes phone-book entry NN
//   "#*r*NN*"                   clears entry NN
// Any other text is ignored.
//
// The record and the entry go where a cable Send of the model and maker
// keeps them, so that a Load reads them back:
//   KIRO-G, KIRO-I with MOTOROLA: records as messages found through the
//     directory entries 1..25 ("PX" + n, number = message index); entry NN
//     at 100 + NN (101..199); labels cut to the modem's text length.
//   KIRO-I with ERICSSON: record i in message i + 1; entry NN at NN.
// A KIRO-A module takes no remote commands.
//
// In a test: the local module records every message sent (SimState::sent);
//   sim::SimState s = distant.state();
//   sim::ApplyRemoteMessages(s, local.state().sent, "3331234567");
//   distant.setState(s);
// kiro-sim does the same at start with --inbox FILE [--number NUMBER].

#include "simstate.h"

#include <QByteArray>
#include <vector>

namespace kiro::sim {

// Applies one received text; false when it is not a command this module takes.
bool ApplyRemoteCommand(SimState &state, const QByteArray &text);

// Applies, oldest first, every message addressed to number (every message
// when number is empty). Returns how many were applied.
int ApplyRemoteMessages(SimState &state, const std::vector<SentMessage> &messages, const QByteArray &number);

} // namespace kiro::sim
