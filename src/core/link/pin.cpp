#include "core/link/pin.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/base/cp1252.h"
#include "core/model/image.h"

#include <QElapsedTimer>

#include <atomic>

namespace kiro {

namespace {

std::atomic<bool> lastPinRefused{false};
std::atomic<int> unlockSettleForTests{0};

constexpr int UnlockSettleMs = 10000;

int unlockSettleMs()
{
    const int t = unlockSettleForTests;
    return t > 0 ? t : UnlockSettleMs;
}

QByteArray quoted(const QByteArray &s)
{
    return '"' + s + '"';
}

// texts: 234
void warn(AtChannel &channel, int textNumber)
{
    if (channel.ui())
        channel.ui()->warn(LangText(textNumber));
}

} // namespace

bool LastPinRefused()
{
    return lastPinRefused;
}

void SetLastPinRefused(bool refused)
{
    lastPinRefused = refused;
}

void SetUnlockSettleMsForTests(int ms)
{
    unlockSettleForTests = ms > 0 ? ms : 0;
}

std::optional<quint8> ReadModuleStatusByte(AtChannel &channel)
{
    if (!channel.SendLine(QByteArrayLiteral("8")))
        return std::nullopt;
    Frame frame;
    if (!channel.ReadFrame(frame, 3, true))
        return std::nullopt;
    return frame[1];
}

bool CheckModuleReady(AtChannel &channel)
{
    const std::optional<quint8> status = ReadModuleStatusByte(channel);
    if (!status)
        return false;
    if (TestBit(*status, 1))
        return channel.fail(LinkStatus::Unexpected, LangLine(6222, "the module is not ready to be programmed"));
    return true;
}

UnlockOutcome RunUnlockAttempt(AtChannel &channel, const PinEntry &entry, PinDialogKind kind)
{
    UnlockOutcome outcome = UnlockOutcome::TryAgain;
    bool leave = false;
    if (!channel.QueryController()) {
        outcome = UnlockOutcome::Abort;
    } else {
        leave = true;
        channel.SendLine(QByteArray(1, Ctl::PassReadMode));
        const QByteArray ack = channel.ReadCharTimed();
        if (ack.size() == 1 && ack.at(0) == Ctl::PassAccepted) {
            // The PIN goes out in the command only; nothing keeps or reports it.
            const QByteArray pin = EncodeCp1252Lossy(entry.pin.trimmed());
            if (!channel.SendAndWaitOk(QByteArrayLiteral("AT+CPIN=") + quoted(pin) + '\r')) {
                if (channel.status() != LinkStatus::Cancelled) {
                    SetLastPinRefused(channel.status() == LinkStatus::Unexpected);
                    channel.fail(channel.status(), LangLine(6223, "the SIM did not take the PIN"));
                    warn(channel, 234);
                }
                outcome = UnlockOutcome::Abort;
            } else {
                SetLastPinRefused(false);
                if (!entry.switchOff) {
                    outcome = UnlockOutcome::Ok;
                } else {
                    channel.Pause(10);
                    for (int attempt = 0; attempt < 3 && outcome != UnlockOutcome::Ok; ++attempt) {
                        channel.Pause(10);
                        if (channel.SendAndWaitOk(QByteArrayLiteral("AT+CLCK=") + quoted("SC") + ",0," + quoted(pin) + '\r'))
                            outcome = UnlockOutcome::Ok;
                        else if (channel.status() == LinkStatus::Cancelled)
                            break;
                    }
                    if (outcome != UnlockOutcome::Ok) {
                        channel.fail(LinkStatus::Unexpected,
                                     LangLine(6224, "the SIM took the PIN but refused to switch its PIN request off"));
                        warn(channel, 234);
                    }
                }
            }
        } else {
            channel.fail(ack.isEmpty() ? LinkStatus::Silent : LinkStatus::Unexpected,
                         LangLine(6225, "the module refused pass-through"));
        }
    }
    if (leave) {
        channel.Pause(2);
        channel.ReleaseLine(2 * channel.delayUnit());
    }
    if (kind == PinDialogKind::KiroAI)
        AtChannel::SleepMs(unlockSettleMs());
    return outcome;
}

bool UnlockSimIfNeeded(AtChannel &channel, PinDialogKind kind)
{
    if (!channel.EnsurePortOpen())
        return false;
    if (kind == PinDialogKind::KiroG)
        FlushInput(channel.port());
    bool result = false;
    const std::optional<quint8> status = ReadModuleStatusByte(channel);
    if (status) {
        if (!TestBit(*status, 0)) {
            result = true;
        } else if (channel.ui()) {
            for (;;) {
                const std::optional<PinEntry> entry = channel.ui()->askPin({kind, LastPinRefused()});
                if (!entry) {
                    channel.fail(LinkStatus::Cancelled, LangLine(6226, "no PIN given"));
                    break;
                }
                const UnlockOutcome outcome = RunUnlockAttempt(channel, *entry, kind);
                if (outcome != UnlockOutcome::TryAgain) {
                    result = outcome == UnlockOutcome::Ok;
                    break;
                }
            }
        } else {
            channel.fail(LinkStatus::Unexpected, LangLine(6227, "the SIM asks for its PIN"));
        }
    }
    channel.ClosePort();
    return result;
}

StatusPinResult SendStatusPagePin(AtChannel &channel, const QString &pin)
{
    if (!channel.QueryController())
        return StatusPinResult::NoController;
    channel.SendLine(QByteArray(1, Ctl::PassReadMode));
    channel.Pause(1);
    // The command ends in CR on every model (SendLine adds it on KIRO-A):
    // without it a KIRO-I or KIRO-G modem would never act on the PIN.
    channel.SendCommandLine(QByteArrayLiteral("AT+CPIN=") + quoted(EncodeCp1252Lossy(pin.trimmed())));
    // The modem's verdict: its reply lines up to the final result. A short
    // "ERR" frame (as some modems send it) and an "ERROR" line both mean refused.
    StatusPinResult result = StatusPinResult::Sent;
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() / 1000 <= 3 && channel.ReadLine(line) && !channel.port().Failed) {
        if (line.contains("ERR")) {
            result = StatusPinResult::Refused;
            break;
        }
        if (WaitOkFinished(line))
            break;
    }
    SetLastPinRefused(result == StatusPinResult::Refused);
    channel.Pause(1);
    channel.ReleaseLine(channel.delayUnit());
    return result;
}

namespace {

// A command on any model's line: KIRO-A's channel adds the CR itself.
QByteArray modemCommand(const AtChannel &channel, const QByteArray &command)
{
    return channel.addsCr() ? command : command + '\r';
}

} // namespace

SimPinState QuerySimPinState(AtChannel &channel)
{
    if (!channel.SendLine(modemCommand(channel, QByteArrayLiteral("AT+CPIN?"))))
        return SimPinState::Unknown;
    QByteArray heard;
    channel.ListenForFinalAnswer(&heard, 5);
    channel.clearStatus();
    const QByteArray upper = heard.toUpper();
    if (upper.contains("SIM PUK"))
        return SimPinState::PukWanted;
    if (upper.contains("SIM PIN"))
        return SimPinState::PinWanted;
    if (upper.contains("READY"))
        return SimPinState::Ready;
    return SimPinState::Unknown;
}

UnlockOutcome EnterPinOnModemLine(AtChannel &channel, PinDialogKind kind)
{
    for (;;) {
        const std::optional<PinEntry> entry =
            channel.ui() ? channel.ui()->askPin({kind, LastPinRefused()}) : std::nullopt;
        if (!entry) {
            channel.fail(LinkStatus::Cancelled, LastPinRefused() ? LangLine(6228, "the SIM refused the PIN given")
                                                                 : LangLine(6226, "no PIN given"));
            return UnlockOutcome::Abort;
        }
        // The PIN goes out in the command only; nothing keeps or reports it.
        const QByteArray pin = EncodeCp1252Lossy(entry->pin.trimmed());
        if (!channel.SendAndWaitOk(modemCommand(channel, QByteArrayLiteral("AT+CPIN=") + quoted(pin)))) {
            if (channel.status() == LinkStatus::Cancelled || channel.status() == LinkStatus::PortError
                || channel.status() == LinkStatus::Silent)
                return UnlockOutcome::Abort;
            SetLastPinRefused(true);
            warn(channel, 234);
            continue;   // asked again: the UI decides whether another PIN is tried
        }
        SetLastPinRefused(false);
        if (entry->switchOff || kind == PinDialogKind::KiroG) {
            bool off = false;
            for (int attempt = 0; attempt < 3 && !off; ++attempt) {
                channel.Pause(10);
                off = channel.SendAndWaitOk(
                    modemCommand(channel, QByteArrayLiteral("AT+CLCK=") + quoted("SC") + ",0," + quoted(pin)));
                if (channel.status() == LinkStatus::Cancelled)
                    return UnlockOutcome::Abort;
            }
            if (!off)
                warn(channel, 234);   // the SIM is unlocked all the same
        }
        channel.clearStatus();
        const int settle = unlockSettleMs();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < settle && !Flags.CancelRequested.load() && !Flags.ShuttingDown.load())
            AtChannel::SleepMs(int(std::min<qint64>(50, settle - clock.elapsed())));
        return UnlockOutcome::Ok;
    }
}

} // namespace kiro
