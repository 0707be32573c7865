// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-sim: plays a KIRO-A, KIRO-I or KIRO-G module on a pseudo-terminal.
// Prints the terminal's path on the first line of stdout, runs until
// SIGINT, SIGTERM or SIGHUP, then writes the module's state back to --state FILE.

#include "simremoteoptions.h"
#include "simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

using namespace kiro::sim;

namespace {

int usage(const QString &message)
{
    std::fprintf(stderr, "kiro-sim: %s (see kiro-sim --help)\n", qPrintable(message));
    return 2;
}

bool positive(const QString &text, qint64 *value)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < 1)
        return false;
    *value = v;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // SIGINT and SIGTERM are taken with sigwait below; block them before any
    // thread starts so that every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);    // a closed terminal also saves the state
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kiro-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KIRO_VERSION));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Plays a KIRO-A, KIRO-I or KIRO-G module (controller and GSM modem) on a pseudo-terminal.\n"
        "Prints the terminal path on the first line of stdout and runs until SIGINT or SIGTERM;\n"
        "control commands on stdin change what the module reports (see kiro-sim(1));\n"
        "then writes the module's state to --state FILE. Fault options make the module misbehave\n"
        "the way a real line or modem does."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the program's version."));
    const QCommandLineOption model(QStringLiteral("model"), QStringLiteral("kiro-a, kiro-i or kiro-g (required)."), QStringLiteral("MODEL"));
    const QCommandLineOption maker(QStringLiteral("maker"),
        QStringLiteral("Modem maker behaviour: motorola or ericsson (default: motorola for kiro-i/kiro-g, ericsson for kiro-a)."),
        QStringLiteral("MAKER"));
    const QCommandLineOption state(QStringLiteral("state"),
        QStringLiteral("JSON state file: loaded at start when it exists, written back at the end."), QStringLiteral("FILE"));
    const QCommandLineOption baud(QStringLiteral("baud"), QStringLiteral("Pace output bytes as a line of this speed (e.g. 9600); default no pacing."), QStringLiteral("BAUD"));
    const QCommandLineOption pin({QStringLiteral("pin"), QStringLiteral("sim-pin")},
        QStringLiteral("The SIM asks for this PIN at power-up (controller \"8\" frame byte 1 bit 0 set until AT+CPIN succeeds)."),
        QStringLiteral("PIN"));
    const QCommandLineOption notReady(QStringLiteral("not-ready"), QStringLiteral("The module reports \"not ready\" (\"8\" frame byte 1 bit 1)."));
    const QCommandLineOption idText(QStringLiteral("id-text"),
        QStringLiteral("KIRO-A identification text of message 1 (default \"KIRO-A rev. 1.05\")."), QStringLiteral("TEXT"));
    const QCommandLineOption ctlVersion(QStringLiteral("controller-version"),
        QStringLiteral("Three digits answered to controller command \"6\" (default 105, KIRO-G 210)."), QStringLiteral("DDD"));
    const QCommandLineOption ctlVersion5(QStringLiteral("controller-version5"),
        QStringLiteral("Three digits answered to controller command \"5\" (KIRO-G, default 100)."), QStringLiteral("DDD"));
    const QCommandLineOption echo(QStringLiteral("echo"),
        QStringLiteral("Modem echo at power-up: on or off (default on for kiro-a, off otherwise)."), QStringLiteral("on|off"));
    const QCommandLineOption reply(QStringLiteral("reply"),
        QStringLiteral("Canned reply CMD=LINE1|LINE2: an AT command starting with CMD gets these lines, then OK "
                       "(a last line holding ERROR replaces the OK); repeatable."),
        QStringLiteral("CMD=LINES"));
    const QCommandLineOption modeReply(QStringLiteral("mode-reply"),
        QStringLiteral("Fault: the controller answers the mode byte with this byte (e.g. 0xFD) instead of 0xFE and "
                       "stays out of pass-through."),
        QStringLiteral("BYTE"));
    const QCommandLineOption firmware(QStringLiteral("firmware"),
        QStringLiteral("KIRO-A firmware release X.YY written in the identification text of message 1."), QStringLiteral("X.YY"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Append an exchange log (hex and text) to FILE."), QStringLiteral("FILE"));
    const QCommandLineOption delay({QStringLiteral("delay"), QStringLiteral("reply-delay")}, QStringLiteral("Fault: every reply waits MS milliseconds."), QStringLiteral("MS"));
    const QCommandLineOption drop(QStringLiteral("drop-byte"), QStringLiteral("Fault: the N-th byte sent (from 1) is left out."), QStringLiteral("N"));
    const QCommandLineOption corrupt(QStringLiteral("corrupt-byte"), QStringLiteral("Fault: the N-th byte sent (from 1) has its bits inverted."), QStringLiteral("N"));
    const QCommandLineOption badChecksum(QStringLiteral("bad-checksum"), QStringLiteral("Fault: controller frames carry a wrong checksum."));
    const QCommandLineOption silent(QStringLiteral("silent-after"), QStringLiteral("Fault: after the N-th command the module answers nothing."), QStringLiteral("N"));
    const QCommandLineOption modemOnly(QStringLiteral("modem-only"),
        QStringLiteral("With --silent-after: only the modem falls silent; the controller goes on answering."));
    const QCommandLineOption errorOn(QStringLiteral("error-on"),
        QStringLiteral("Fault: answer ERROR to AT commands starting with CMD (e.g. AT+CMGW); repeatable."), QStringLiteral("CMD"));
    const QCommandLineOption hangup(QStringLiteral("hangup-after"), QStringLiteral("Fault: after answering the N-th command the line is closed."), QStringLiteral("N"));
    const QCommandLineOption minuteMs(QStringLiteral("minute-ms"),
        QStringLiteral("Length of a minute of the counters' count-down in ms (default 60000; shorter for demos)."), QStringLiteral("MS"));
    const QCommandLineOption loseWrite(QStringLiteral("lose-write"),
        QStringLiteral("Fault: the N-th message stored (AT+CMGW) is answered as stored but kept nowhere."), QStringLiteral("N"));
    const QCommandLineOption promptDelay(QStringLiteral("prompt-delay"),
        QStringLiteral("Fault: the prompt of a message text (\"> \") waits MS milliseconds."), QStringLiteral("MS"));
    p.addOptions({help, version, model, maker, state, baud, pin, notReady, firmware, idText, ctlVersion, ctlVersion5, echo, reply,
                  log, delay, drop, corrupt, badChecksum, silent, modemOnly, errorOn, hangup, modeReply, minuteMs, loseWrite,
                  promptDelay});
    const RemoteOptions remote = addRemoteOptions(p);

    if (!p.parse(QCoreApplication::arguments()))
        return usage(p.errorText());
    if (p.isSet(help)) {
        std::fputs(qPrintable(p.helpText()), stdout);
        std::fputs("\nCommands counted by --silent-after and --hangup-after: every AT command line and every\n"
                   "controller command byte. See kiro-sim(1) for the state file and the control commands.\n",
                   stdout);
        return 0;
    }
    if (p.isSet(version)) {
        std::printf("kiro-sim %s\n", KIRO_VERSION);
        return 0;
    }
    if (!p.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument %1").arg(p.positionalArguments().first()));

    Options o;
    if (!p.isSet(model) || !parseModel(p.value(model), &o.model))
        return usage(QStringLiteral("--model kiro-a|kiro-i|kiro-g is required"));
    o.maker = o.model == Model::KiroA ? Maker::Ericsson : Maker::Motorola;
    if (p.isSet(maker) && !parseMaker(p.value(maker), &o.maker))
        return usage(QStringLiteral("--maker must be motorola or ericsson"));
    qint64 v = 0;
    if (p.isSet(baud)) {
        if (!positive(p.value(baud), &v) || v > 1000000)
            return usage(QStringLiteral("--baud needs a positive speed"));
        o.baud = int(v);
    }
    if (p.isSet(delay)) {
        if (!positive(p.value(delay), &v) || v > 600000)
            return usage(QStringLiteral("--delay needs milliseconds (1-600000)"));
        o.faults.delayMs = int(v);
    }
    if (p.isSet(promptDelay)) {
        if (!positive(p.value(promptDelay), &v) || v > 600000)
            return usage(QStringLiteral("--prompt-delay needs milliseconds (1-600000)"));
        o.faults.promptDelayMs = int(v);
    }
    if (p.isSet(drop) && !positive(p.value(drop), &o.faults.dropByte))
        return usage(QStringLiteral("--drop-byte needs a byte number from 1"));
    if (p.isSet(corrupt) && !positive(p.value(corrupt), &o.faults.corruptByte))
        return usage(QStringLiteral("--corrupt-byte needs a byte number from 1"));
    o.faults.badChecksum = p.isSet(badChecksum);
    if (p.isSet(silent)) {
        if (!positive(p.value(silent), &v) || v > 1000000000)
            return usage(QStringLiteral("--silent-after needs a command count from 1"));
        o.faults.silentAfter = int(v);
    }
    if (p.isSet(hangup)) {
        if (!positive(p.value(hangup), &v) || v > 1000000000)
            return usage(QStringLiteral("--hangup-after needs a command count from 1"));
        o.faults.hangupAfter = int(v);
    }
    if (p.isSet(minuteMs)) {
        if (!positive(p.value(minuteMs), &v) || v > 3600000)
            return usage(QStringLiteral("--minute-ms needs milliseconds (1-3600000)"));
        o.behaviour.minuteMs = int(v);
    }
    if (p.isSet(loseWrite)) {
        if (!positive(p.value(loseWrite), &v) || v > 1000000)
            return usage(QStringLiteral("--lose-write needs a message count from 1"));
        o.faults.loseWrite = int(v);
    }
    o.faults.modemOnly = p.isSet(modemOnly);
    if (o.faults.modemOnly && !o.faults.silentAfter)
        return usage(QStringLiteral("--modem-only goes with --silent-after"));
    for (const QString &cmd : p.values(errorOn)) {
        if (cmd.trimmed().isEmpty())
            return usage(QStringLiteral("--error-on needs a command"));
        o.faults.errorOn.append(cmd.toLatin1());
    }
    for (const QString &r : p.values(reply)) {
        const int eq = r.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return usage(QStringLiteral("--reply needs CMD=LINES"));
        o.behaviour.replies.push_back({r.left(eq).toLatin1(), r.mid(eq + 1).toLatin1().split('|')});
    }
    if (p.isSet(echo)) {
        const QString e = p.value(echo).toLower();
        if (e != QLatin1String("on") && e != QLatin1String("off"))
            return usage(QStringLiteral("--echo must be on or off"));
        o.behaviour.echo = e == QLatin1String("on") ? 1 : 0;
    }
    if (p.isSet(modeReply)) {
        bool ok = false;
        const int b = p.value(modeReply).toInt(&ok, 0);
        if (!ok || b < 0 || b > 255)
            return usage(QStringLiteral("--mode-reply needs a byte value (0-255, 0x.. allowed)"));
        o.faults.modeReply = b;
    }
    auto digits3 = [](const QString &t) { return t.size() == 3 && t.toLatin1().toUInt() <= 999 && t.count(QRegularExpression(QStringLiteral("[0-9]"))) == 3; };
    if (p.isSet(ctlVersion) && !digits3(p.value(ctlVersion)))
        return usage(QStringLiteral("--controller-version needs three digits, e.g. 105"));
    if (p.isSet(ctlVersion5) && !digits3(p.value(ctlVersion5)))
        return usage(QStringLiteral("--controller-version5 needs three digits, e.g. 100"));
    o.logFile = p.value(log);
    QString fw = QStringLiteral("1.05");
    if (p.isSet(firmware)) {
        fw = p.value(firmware).trimmed();
        bool ok = false;
        fw.toDouble(&ok);
        if (!ok || fw.size() > 8)
            return usage(QStringLiteral("--firmware needs a release like 1.12"));
    }

    SimState s = SimState::defaults(o.model, o.maker, fw);
    const QString stateFile = p.value(state);
    if (!stateFile.isEmpty() && QFileInfo::exists(stateFile)) {
        QString error;
        if (!s.load(stateFile, &error)) {
            std::fprintf(stderr, "kiro-sim: %s\n", qPrintable(error));
            return 1;
        }
        if (p.isSet(maker) && s.maker != o.maker) {
            const SimState d = SimState::defaults(o.model, o.maker, fw);
            s.identity.manufacturer = d.identity.manufacturer;
            s.identity.model = d.identity.model;
            s.identity.revision = d.identity.revision;
            s.phonebookTextLength = d.phonebookTextLength;
        }
        if (!p.isSet(maker))
            o.maker = s.maker;
        if (p.isSet(firmware) && o.model == Model::KiroA) {
            StoredMessage id;
            id.status = "REC READ";
            id.text = "KIRO-A rev. " + fw.toLatin1();
            s.messages[1] = id;
        }
    }
    if (p.isSet(idText) && o.model == Model::KiroA) {
        StoredMessage id;
        id.status = "REC READ";
        id.text = p.value(idText).toLatin1();
        s.messages[1] = id;
    }
    if (p.isSet(notReady))
        s.controller.notReady = true;
    if (p.isSet(ctlVersion))
        s.controller.version = p.value(ctlVersion).toLatin1();
    if (p.isSet(ctlVersion5))
        s.controller.versionG = p.value(ctlVersion5).toLatin1();
    if (p.isSet(pin)) {
        s.sim.pin = p.value(pin).toLatin1();
        s.sim.pinEnabled = true;
        s.sim.pinRequired = true;
        s.sim.pinAttempts = 3;
    }

    if (const int rc = applyRemoteOptions(p, remote, &o, &s))
        return rc;
    Simulator sim(o, s);
    QString error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "kiro-sim: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(sim.slavePath()));
    std::fflush(stdout);

    // The control interface: one command per line on standard input, each
    // answered on standard output by "ok" or "error: why". The reader is
    // left to end with the process (it may wait on a terminal forever).
    std::thread([&sim] {
        char line[512];
        while (std::fgets(line, sizeof line, stdin)) {
            const QByteArray text = QByteArray(line).trimmed();
            if (text.isEmpty())
                continue;
            const QString error = sim.control(text);
            std::printf("%s\n", error.isEmpty() ? "ok" : qPrintable(QStringLiteral("error: ") + error));
            std::fflush(stdout);
        }
    }).detach();

    int sig = 0;
    sigwait(&stopSignals, &sig);
    sim.stop();

    if (!stateFile.isEmpty()) {
        if (!sim.state().save(stateFile, &error)) {
            std::fprintf(stderr, "kiro-sim: %s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
