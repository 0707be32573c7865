#include "core/link/identify.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/base/cp1252.h"
#include "core/model/image.h"

#include <QElapsedTimer>

#include <cmath>

namespace kiro {

TDatiModulo Dati_Modulo;

namespace {

QString text(const QByteArray &bytes)
{
    return DecodeCp1252(bytes);
}

// Hundredths of a version number (1.05 -> 105), rounded.
int hundredths(double v)
{
    return int(std::lround(v * 100.0));
}

int familyOf(double v)
{
    const int h = hundredths(v);
    if (h >= 100 && h <= 109)
        return 10;
    if (h >= 110 && h <= 119)
        return 11;
    return 0;
}

std::optional<double> toNumber(const QByteArray &s)
{
    bool ok = false;
    const double v = s.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

bool IsMotorola(const QString &maker)
{
    return maker.contains(QLatin1String("MOTOROLA"));
}

QByteArray BetweenQuotes(const QByteArray &reply)
{
    const qsizetype first = reply.indexOf('"');
    const qsizetype last = reply.lastIndexOf('"');
    if (first < 0 || last <= first)
        return {};
    return reply.mid(first + 1, last - first - 1);
}

QString ParseMaker(const QByteArray &reply)
{
    if (reply.trimmed().isEmpty() || reply.contains('"'))
        return text(BetweenQuotes(reply)).toUpper();
    return text(reply);
}

QString ParseModel(const QByteArray &reply, const QString &maker)
{
    if (!IsMotorola(maker)) {
        if (reply.contains("GM47"))
            return QStringLiteral("GM47 EU");
        if (reply.contains("GM48"))
            return QStringLiteral("GM48 AM");
        return text(reply);
    }
    const qsizetype at = reply.indexOf("MODEL");
    const qsizetype start = at < 0 ? 0 : std::min<qsizetype>(at + 6, reply.size());
    const qsizetype last = reply.lastIndexOf('"');
    QByteArray model = last > start ? reply.mid(start, last - start) : reply.mid(start);
    QString result = text(model);
    if (reply.contains("GSM900"))
        result += QStringLiteral(" EU");
    else if (reply.contains("GSM1900"))
        result += QStringLiteral(" AM");
    return result;
}

QString ParseQuotedField(const QByteArray &reply, const QString &maker)
{
    return IsMotorola(maker) ? text(BetweenQuotes(reply)) : text(reply);
}

QString ParseSimIdentity(const QByteArray &reply, const QString &maker)
{
    return IsMotorola(maker) ? text(reply.mid(11)) : text(reply);
}

QString ParseOperator(const QByteArray &reply)
{
    if (!reply.contains('"'))
        return QString();
    return text(BetweenQuotes(reply));
}

QList<QByteArray> SplitReplyLines(const QByteArray &textIn)
{
    QList<QByteArray> lines;
    QByteArray line;
    for (char c : textIn) {
        if (c == '\r') {
            if (!line.isEmpty())
                lines.append(line);
            line.clear();
        } else if (c != '\n' && c != '\0') {
            line += c;
        }
    }
    return lines;
}

std::optional<QString> CreditAnswerText(const QByteArray &reply)
{
    if (reply.trimmed().isEmpty())
        return std::nullopt;
    const qsizetype quote = reply.indexOf('"');
    if (quote < 0)
        return LangText(164);
    return text(reply.mid(quote));
}

int EvaluateFirmwareLine(const QByteArray &line, QString &relFirmware)
{
    if (!line.startsWith("KIRO"))
        return 3;
    const qsizetype dot = line.indexOf('.');
    const std::optional<double> module = dot < 0 ? std::nullopt : toNumber(line.mid(dot + 1).trimmed());
    if (!module)
        return 3;
    const std::optional<double> current = toNumber(relFirmware.toLatin1());
    const int currentFamily = current ? familyOf(*current) : 0;
    if (currentFamily == 0)
        return 1;
    relFirmware = QString::number(*module, 'f', 2).rightJustified(4, u' ');
    return familyOf(*module) == currentFamily ? 0 : 1;
}

std::optional<double> ControllerVersionNumber(const Frame &frame)
{
    QByteArray s;
    s += char(frame[0]);
    s += '.';
    s += char(frame[1]);
    s += char(frame[2]);
    for (char c : s) {
        if (c != '.' && (c < '0' || c > '9'))
            return std::nullopt;
    }
    return toNumber(s);
}

namespace {

// After a reply line: the compatible form pauses units delay units (the
// reply's "OK" arrives meanwhile and the next command drops it); a fast
// channel reads up to that final answer instead, which ends the exchange as
// soon as the modem is done. The pauses wait for an answer and protect nothing.
void endReply(AtChannel &channel, int units)
{
    PauseUnlessFast(channel, units);
    FinishPendingAnswer(channel);
}

// A modem a killed program left in message entry answers the first command
// of a session with the prompt of a message text, or not at all: such a
// modem is cleared (ESC, "AT" up to OK) and the command sent once more. A
// modem that answers is never sent anything more than the command.
bool firstModemCommand(AtChannel &channel, const QByteArray &command, QByteArray &reply)
{
    if (channel.SendAndGetReply(command, reply, true))
        return true;
    if (channel.status() == LinkStatus::Cancelled || channel.status() == LinkStatus::PortError
        || channel.port().Failed)
        return false;
    const QString name = QString::fromLatin1(StripLineEnds(command));
    const bool silent = channel.status() == LinkStatus::Silent;
    const bool prompt = channel.statusText().contains(QLatin1String("prompt"));
    if (!silent && !prompt)
        return false;   // an answer of another kind: the caller names it
    if (!channel.ClearMessageEntry()) {
        if (channel.status() == LinkStatus::Cancelled || channel.status() == LinkStatus::PortError)
            return false;
        return channel.fail(channel.status(),
                            silent ? LangLine(6217, "the modem did not answer %1, nor ESC and \"AT\" (the line "
                                                    "stayed silent)")
                                         .arg(name)
                                   : LangLine(6218, "the modem answered %1 with the prompt of a message text and "
                                                    "ESC and \"AT\" did not bring it back: %2")
                                         .arg(name, channel.statusText()));
    }
    reply.clear();
    if (channel.SendAndGetReply(command, reply))
        return true;
    if (channel.status() == LinkStatus::Cancelled || channel.status() == LinkStatus::PortError)
        return false;
    return channel.fail(channel.status(), LangLine(6219, "the modem did not answer %1 once cleared with ESC and "
                                                         "\"AT\": %2")
                                              .arg(name, channel.statusText()));
}

} // namespace

int QueryModemIdentity(AtChannel &channel, TDatiModulo &data)
{
    int answered = 0;
    QByteArray reply;
    if (!firstModemCommand(channel, QByteArrayLiteral("AT+CGMI\r"), reply))
        return answered;
    data.Costruttore = ParseMaker(reply);
    ++answered;

    endReply(channel, 3);
    reply.clear();
    if (!channel.SendAndGetReply(QByteArrayLiteral("AT+CGMM\r"), reply))
        return answered;
    data.Modello = ParseModel(reply, data.Costruttore);
    ++answered;

    endReply(channel, 3);
    reply.clear();
    if (!channel.SendAndGetReply(QByteArrayLiteral("AT+GMR\r"), reply))
        return answered;
    data.Revisione = ParseQuotedField(reply, data.Costruttore);
    ++answered;

    endReply(channel, 3);
    reply.clear();
    if (!channel.SendAndGetReply(QByteArrayLiteral("AT+CGSN\r"), reply))
        return answered;
    data.Seriale = ParseQuotedField(reply, data.Costruttore);
    ++answered;

    endReply(channel, 3);
    reply.clear();
    if (!channel.SendAndGetReply(QByteArrayLiteral("AT+CRSM=176,242\r"), reply))
        return answered;
    data.IdSim = ParseSimIdentity(reply, data.Costruttore);
    ++answered;

    endReply(channel, 3);
    reply.clear();
    if (!channel.SendAndGetReply(QByteArrayLiteral("AT+COPS?\r"), reply))
        return answered;
    data.Operatore = ParseOperator(reply);
    ++answered;
    if (channel.fastMode())
        endReply(channel, 0);
    return answered;
}

bool IdentifyModem(AtChannel &channel, TDatiModulo &data, bool leave, bool writeMode, IdentifyForm form)
{
    if (!channel.EnterPassThrough(writeMode))
        return false;
    QueryModemIdentity(channel, data);
    // A fast channel has read the last answer to its end already.
    if (form == IdentifyForm::KiroG)
        PauseUnlessFast(channel, 2);
    if (leave) {
        if (form == IdentifyForm::KiroG)
            FlushInput(channel.port());
        channel.LeavePassThrough();
        if (form == IdentifyForm::KiroG)
            channel.Pause(2);
    }
    return true;
}

namespace {

// One reading of SIM message 1: the line holding "rev" (or the last line
// read), empty when nothing came.
QByteArray readIdentificationLine(AtChannel &channel)
{
    // The pauses wait for the answers: a fast channel reads "AT+CMGF=1" up
    // to its final answer and lets the line reader wait for the message.
    // Each command's digit goes only to a modem: a controller would take
    // it for an output command (its frame ends the reading).
    bool controller = false;
    channel.SendLineUnlessController(QByteArrayLiteral("AT+CMGF=1"), &controller);
    if (controller)
        return QByteArray();
    endReply(channel, 5);
    channel.SendLineUnlessController(QByteArrayLiteral("at+cmgr=1"), &controller);
    if (controller)
        return QByteArray();
    PauseUnlessFast(channel, 1);
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    while (!Flags.ShuttingDown.load() && !channel.port().Failed) {
        if (!channel.ReadLine(line) && channel.status() == LinkStatus::Cancelled)
            break;
        if (line.toLower().contains("rev") || clock.elapsed() / 1000 > 3)
            break;
    }
    return line;
}

} // namespace

int ProbeFirmware(AtChannel &channel, QString &relFirmware)
{
    if (!channel.EnsurePortOpen())
        return 2;
    QByteArray line = readIdentificationLine(channel);
    if (!line.toLower().contains("rev") && channel.status() != LinkStatus::Cancelled && !channel.port().Failed
        && (line.isEmpty() || HoldsMessagePrompt(channel.heardSinceSend()))
        && !ControllerFramesIn(channel.heardSinceSend())) {
        // Nothing, or the prompt of a message text: a modem a killed program
        // left storing a message. Cleared, it is asked once more. (Frames
        // of a controller are not that: the line is another model's, and
        // what it sent stays for the caller to name.)
        if (channel.ClearMessageEntry())
            line = readIdentificationLine(channel);
    }
    if (channel.status() == LinkStatus::Cancelled)
        return 2;
    if (line.isEmpty()) {
        if (channel.status() == LinkStatus::Ok || channel.status() == LinkStatus::Silent)
            channel.fail(LinkStatus::Silent, LangLine(6220, "no identification line from the module (the modem did "
                                                            "not answer at+cmgr=1)"));
        return 2;
    }
    // The "OK" after the message: read now, so that the next exchange of a
    // fast channel does not take it for its own answer.
    if (channel.fastMode() && line.toLower().contains("rev"))
        channel.ReadModemAnswer(false, 3);
    const int result = EvaluateFirmwareLine(line, relFirmware);
    if (result == 3)
        channel.fail(LinkStatus::Unexpected,
                     LangLine(6221, "the module's message 1 is not a KIRO identification: \"%1\"").arg(text(line)));
    else
        channel.clearStatus();
    return result;
}

bool QueryCredit(AtChannel &channel, bool leave, const QByteArray &code)
{
    if (!channel.EnterPassThrough(false))
        return false;
    QByteArray reply;
    const QByteArray command = QByteArrayLiteral("AT+CUSD=1, \"") + code + QByteArrayLiteral("\"\r");
    if (channel.SendAndGetReply(command, reply)) {
        const std::optional<QString> answer = CreditAnswerText(reply);
        if (answer && channel.ui())
            channel.ui()->inform(*answer);
    }
    if (leave)
        channel.LeavePassThrough();
    return true;
}

void ListPhonebookHead(AtChannel &channel, QByteArray &textOut)
{
    channel.SendCommandLine(QByteArrayLiteral("AT+CPBR=1,10"));
    channel.Pause(2);
    QElapsedTimer clock;
    clock.start();
    textOut.clear();
    while (textOut.isEmpty() && clock.elapsed() / 1000 <= 3 && !channel.port().Failed)
        channel.ReadUntilOk(textOut);
}

bool ReadControllerVersion(AtChannel &channel, bool warn)
{
    if (!channel.EnsurePortOpen())
        return true;
    channel.SendLine(QByteArrayLiteral("6"));
    Frame frame;
    if (!channel.ReadFrame(frame, 3, true))
        return false;
    const std::optional<double> version = ControllerVersionNumber(frame);
    if (!version) {
        if (channel.ui())
            channel.ui()->warn(LangText(146));
        return true;
    }
    if (*version >= 0 && hundredths(*version) <= 109)
        return false;
    if (warn && channel.ui())
        channel.ui()->warn(LangText(146));
    return true;
}

bool ReadControllerVersionsKiroG(AtChannel &channel, QString &textOut, bool warn)
{
    channel.SendLine(QByteArrayLiteral("6"));
    Frame b;
    if (!channel.ReadFrame(b, 3, true))
        return false;
    channel.SendLine(QByteArrayLiteral("5"));
    Frame c;
    if (!channel.ReadFrame(c, 3, true)) {
        if (channel.ui())
            channel.ui()->warn(LangText(146));
        return true;
    }
    QByteArray t;
    t += char(c[0]);
    t += '.';
    t += char(c[1]);
    t += char(c[2]);
    t += ".01.";
    t += char(b[0]);
    t += char(b[1]);
    t += char(b[2]);
    textOut = text(t);
    if (!ControllerVersionNumber(c)) {
        if (channel.ui())
            channel.ui()->warn(LangText(146));
        return true;
    }
    const std::optional<double> controller = ControllerVersionNumber(b);
    if (controller && *controller >= 0 && hundredths(*controller) <= 210)
        return false;
    if (warn && channel.ui())
        channel.ui()->warn(LangText(146));
    return true;
}

} // namespace kiro
