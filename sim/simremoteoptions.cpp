#include "simremoteoptions.h"

#include "simremote.h"

#include <cstdio>

namespace kiro::sim {

RemoteOptions addRemoteOptions(QCommandLineParser &parser)
{
    RemoteOptions r{
        QCommandLineOption(QStringLiteral("refuse-sms"),
                           QStringLiteral("Fault: the N-th message sent with AT+CMGS (from 1) is answered "
                                          "\"+CMS ERROR: 500\" and not sent."),
                           QStringLiteral("N")),
        QCommandLineOption(QStringLiteral("inbox"),
                           QStringLiteral("Play the distant module of remote programming: at start, apply the "
                                          "commands among the messages sent by the module whose state is FILE."),
                           QStringLiteral("FILE")),
        QCommandLineOption(QStringLiteral("number"),
                           QStringLiteral("With --inbox: this module's telephone number; only messages sent to it count."),
                           QStringLiteral("NUMBER")),
    };
    parser.addOptions({r.refuseSms, r.inbox, r.number});
    return r;
}

int applyRemoteOptions(const QCommandLineParser &parser, const RemoteOptions &remote, Options *options,
                       SimState *state)
{
    const auto fail = [](int code, const QString &message) {
        std::fprintf(stderr, "kiro-sim: %s%s\n", qPrintable(message), code == 2 ? " (see kiro-sim --help)" : "");
        return code;
    };
    if (parser.isSet(remote.refuseSms)) {
        bool ok = false;
        const int n = parser.value(remote.refuseSms).toInt(&ok);
        if (!ok || n < 1)
            return fail(2, QStringLiteral("--refuse-sms needs a message number from 1"));
        options->behaviour.refuseSms = n;
    }
    if (parser.isSet(remote.number) && !parser.isSet(remote.inbox))
        return fail(2, QStringLiteral("--number goes with --inbox"));
    if (!parser.isSet(remote.inbox))
        return 0;
    SimState sender;
    QString error;
    if (!sender.load(parser.value(remote.inbox), &error))
        return fail(1, QStringLiteral("--inbox: %1").arg(error));
    ApplyRemoteMessages(*state, sender.sent, parser.value(remote.number).toLatin1());
    return 0;
}

} // namespace kiro::sim
