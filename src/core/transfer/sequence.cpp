#include "core/transfer/sequence.h"
#include "core/app/lang.h"

#include "core/app/settings.h"
#include "core/link/pin.h"

namespace kiro {

QString TransferOutcome::message() const
{
    QString m = step;
    if (!detail.isEmpty())
        m += (m.isEmpty() ? QString() : QStringLiteral(": ")) + detail;
    if (!progress.isEmpty())
        m += QStringLiteral(" (") + progress + QLatin1Char(')');
    return m;
}

bool TransferPortGone(AtChannel &channel)
{
    return channel.port().Failed || !channel.port().isOpen();
}

QString TransferReason(AtChannel &channel, const QString &fallback)
{
    return channel.statusText().isEmpty() ? fallback : channel.statusText();
}

bool TransferRefuse(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

TransferOutcome TransferFailure(AtChannel &channel, DeviceSession &session, int text, const QString &step,
                                const QString &detail)
{
    TransferOutcome o;
    o.ok = false;
    o.step = step;
    o.detail = detail;
    if (session.cancelled()) {
        o.status = LinkStatus::Cancelled;
        o.errorText = 0;
        o.detail = LangLine(6009, "cancelled");
    } else {
        o.status = channel.status() != LinkStatus::Ok ? channel.status() : LinkStatus::Unexpected;
        if (TransferPortGone(channel))
            o.status = LinkStatus::PortError;
        o.errorText = text;
    }
    return o;
}

TransferOutcome OtherModelFailure(int otherModel, const QString &why)
{
    TransferOutcome o;
    o.ok = false;
    o.status = LinkStatus::Unexpected;
    o.otherModel = otherModel;
    o.step = LangLine(6178, "checking the model");
    o.detail = why + LangLine(6117, "; nothing was loaded");
    return o;
}

QString ShownLine(const QByteArray &bytes)
{
    QString out;
    for (char c : bytes.left(60)) {
        const auto b = quint8(c);
        if (b >= 32 && b < 127)
            out += QChar(b);
        else if (b == '\r')
            out += QStringLiteral("<CR>");
        else if (b != '\n')
            out += QStringLiteral("<%1>").arg(b, 2, 16, QChar(u'0')).toUpper();
    }
    return out;
}

QString StoredRecordsProgress(int stored, int total)
{
    return stored == 0 ? LangLine(6179, "phone book written; the old records are deleted and no record was stored")
                       : LangLine(6180, "phone book written; records 1 to %1 of %2 stored, the directory is not "
                                        "complete")
                             .arg(stored)
                             .arg(total);
}

QString DifferencesSummary(const QStringList &differences)
{
    return LangCount(6543, differences.size(), "%1 difference: %2|%1 differences: %2").arg(differences.join(QStringLiteral("; ")));
}

bool ModemSilentAtIdentification(AtChannel &channel, const TDatiModulo &data)
{
    return data.Costruttore.isEmpty() && channel.status() != LinkStatus::Ok;
}

void EndModuleSession(AtChannel &channel)
{
    if (channel.passThroughMayBeOn()) {
        if (TransferPortGone(channel))
            channel.ReleaseLine();
        else
            channel.LeavePassThrough();
    } else {
        channel.EndModemWork();
    }
    channel.ClosePort();
}

QString KiroGRefusesProgramming()
{
    return LangLine(6089, "the module refuses programming");
}

KiroGWriteStatus CheckWriteStatusKiroG(DeviceSession &session, QString *step)
{
    AtChannel &ch = session.channel();
    // The controller's status: bit 1 of byte 1 locks programming. A missing
    // frame counts as status 0.
    Frame frame;
    quint8 status = 0;
    *step = LangLine(6088, "reading the module status");
    if (ch.SendLine(QByteArrayLiteral("=")) && ch.ReadFrame(frame, 3, true))
        status = frame[1];
    if (session.cancelled() || TransferPortGone(ch))
        return KiroGWriteStatus::Failed;
    ch.clearStatus();
    if (TestBit(status, 1))
        return KiroGWriteStatus::Locked;
    // Readiness as the status byte of "8" tells it; a KIRO-G module
    // programs anyway, so only the exchange itself counts.
    *step = LangLine(6090, "reading the module readiness");
    CheckModuleReady(ch);
    if (session.cancelled() || TransferPortGone(ch))
        return KiroGWriteStatus::Failed;
    ch.clearStatus();
    return KiroGWriteStatus::Ready;
}

} // namespace kiro
