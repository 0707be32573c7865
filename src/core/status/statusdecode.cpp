#include "core/status/statusdecode.h"

#include "core/app/lang.h"
#include "core/base/cp1252.h"
#include "core/model/image.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kiro {

namespace {

template <typename T>
bool assign(T &field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

QString latin(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

QString text1252(const QByteArray &bytes)
{
    return DecodeCp1252(bytes);
}

} // namespace

bool ApplySignalFrame(StatusSnapshot &s, const Frame &frame)
{
    bool changed = assign(s.Segnale, frame[0]);
    changed = assign(s.Allarmi, frame[1]) || changed;
    changed = assign(s.Alimentazione, frame[2]) || changed;
    return changed;
}

bool ApplyInputsFrame(StatusSnapshot &s, const Frame &frame)
{
    bool changed = assign(s.Attivi, quint8(frame[0] & 0x0f));
    changed = assign(s.Polarita, quint8(frame[0] >> 4)) || changed;
    s.Opzioni = frame[1];
    s.StatoUscite[2] = frame[2];
    return changed;
}

bool ApplyOutputsFrame(StatusSnapshot &s, const Frame &frame)
{
    bool changed = assign(s.StatoUscite[0], frame[1]);
    changed = assign(s.StatoUscite[1], frame[0]) || changed;
    changed = assign(s.StatoUscite[7], frame[2]) || changed;
    return changed;
}

bool ApplyOutputTimesFrame(StatusSnapshot &s, const Frame &frame)
{
    bool changed = false;
    for (int i = 0; i < 3; ++i)
        changed = assign(s.StatoUscite[size_t(3 + i)], frame[i]) || changed;
    return changed;
}

void ApplyModuleStatusFrame(StatusSnapshot &s, const Frame &frame)
{
    s.Allarmi = frame[0];
    s.StatoModulo = frame[1];
}

namespace {

// "d.dd" from three digit bytes; readable when all three are digits.
QString versionDigits(const Frame &f, bool *readable)
{
    QByteArray t;
    t += char(f[0]);
    t += '.';
    t += char(f[1]);
    t += char(f[2]);
    *readable = true;
    for (int i = 0; i < 3; ++i) {
        if (f[i] < '0' || f[i] > '9')
            *readable = false;
    }
    return latin(t);
}

int hundredthsOf(const Frame &f)
{
    return (f[0] - '0') * 100 + (f[1] - '0') * 10 + (f[2] - '0');
}

} // namespace

ControllerVersion DecodeControllerVersion(const Frame &frame6)
{
    ControllerVersion v;
    v.text = versionDigits(frame6, &v.readable);
    v.compatible = v.readable && hundredthsOf(frame6) <= 109;
    return v;
}

ControllerVersion DecodeControllerVersionsKiroG(const Frame &frame6, const Frame &frame5)
{
    ControllerVersion v;
    bool controllerReadable = false;
    const QString controller = versionDigits(frame6, &controllerReadable);
    bool boardReadable = false;
    const QString board = versionDigits(frame5, &boardReadable);
    QString b = controller;
    b.remove(QLatin1Char('.'));
    v.text = board + QStringLiteral(".01.") + b;
    v.readable = controllerReadable && boardReadable;
    v.compatible = v.readable && hundredthsOf(frame6) <= 210;
    return v;
}

qint32 DecodeCounterFrame(const Frame &frame)
{
    if (FrameText(frame, 0, 3) == "ERR")
        return 0;
    return qint32(quint32(frame[0]) | (quint32(frame[1]) << 8) | (quint32(frame[2]) << 16) | (quint32(frame[3]) << 24));
}

std::array<int, 6> DecodeMonp(const QByteArray &reply)
{
    std::array<int, 6> levels{-1, -1, -1, -1, -1, -1};
    QList<QByteArray> lines = SplitReplyLines(reply);
    while (!lines.isEmpty() && lines.first().trimmed().toLower().startsWith("at^monp"))
        lines.removeFirst();
    // Line 1 is the heading; a closing "OK" is not a cell.
    int k = 0;
    for (qsizetype i = 1; i < lines.size() && k < 6; ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.compare("OK", Qt::CaseInsensitive) == 0)
            break;
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool ok = false;
        const int level = fields.size() > 1 ? fields.at(1).toInt(&ok) : 0;
        levels[size_t(k++)] = ok ? level : 0;
    }
    return levels;
}

int DecodeCsq(const QByteArray &line)
{
    const qsizetype comma = line.indexOf(',');
    if (comma < 2)
        return 0;
    bool ok = false;
    const int level = line.mid(comma - 2, 2).trimmed().toInt(&ok);
    return ok ? level : 0;
}

QList<CallEntry> DecodeCallList(const QList<QByteArray> &lines)
{
    QList<CallEntry> out;
    for (const QByteArray &line : lines) {
        const qsizetype q1 = line.indexOf('"');
        if (q1 < 0)
            continue;
        const qsizetype q2 = line.indexOf('"', q1 + 1);
        const QByteArray number = line.mid(q1 + 1, q2 < 0 ? -1 : q2 - q1 - 1);
        if (number.isEmpty())
            continue;
        CallEntry e;
        e.number = number;
        // From the quote that closes the number, past the next two quotes,
        // up to the following one: the third quoted field.
        if (q2 >= 0) {
            const qsizetype q3 = line.indexOf('"', q2 + 1);
            if (q3 >= 0) {
                const qsizetype q4 = line.indexOf('"', q3 + 1);
                if (q4 >= 0)
                    e.name = line.mid(q3 + 1, q4 - q3 - 1);
            }
        }
        out.append(e);
    }
    return out;
}

std::optional<double> SupplyVolts(int deviceType, quint8 alimentazione)
{
    if (alimentazione == 255)
        return std::nullopt;
    const ModelInfo &m = ModelOf(deviceType);
    return alimentazione * m.supplyVoltsPerStep + m.supplyVoltsOffset;
}

QString SupplyHint(int deviceType, quint8 alimentazione)
{
    const std::optional<double> v = SupplyVolts(deviceType, alimentazione);
    if (!v)
        return QString();
    // Round half away from zero on the hundredths, as the module's manual shows them.
    const double rounded = std::round(*v * 100.0) / 100.0;
    return QStringLiteral("%1 Volt").arg(QLocale().toString(rounded, 'f', 2), 6);
}

int SupplyIcon(quint8 alimentazione)
{
    const int a = std::min(std::max(int(alimentazione), 130), 215);
    return 4 + (a - 130) / 22;
}

int LcdSignalImage(quint8 segnale)
{
    if (segnale <= 24)
        return 0;
    return std::max(1, (int(segnale) + 1) / 25);
}

QString CellBitmapName(int level)
{
    if (level >= 0 && level <= 27)
        return QStringLiteral("lcd-sign%1.bmp").arg(level / 3 + 1);
    if (level >= 28 && level <= 31)
        return QStringLiteral("lcd-sign10.bmp");
    if (level >= 32 && level <= 99)
        return QStringLiteral("none.bmp");
    return QString();
}

bool ResetAllowed(const QString &versione)
{
    return !versione.isEmpty() && versione.compare(QLatin1String("1.05")) >= 0;
}

QList<WarningRow> WarningRows(const StatusSnapshot &s)
{
    auto bit = [](quint8 v, int b) { return ((v >> b) & 1) != 0; };
    QList<WarningRow> rows;
    if (ModelOf(s.deviceType).moduleStateFrame) {
        // texts: 600 601 602
        rows << WarningRow{220, bit(s.Allarmi, 0)} << WarningRow{221, bit(s.Allarmi, 1)}
             << WarningRow{222, bit(s.Allarmi, 2)} << WarningRow{602, bit(s.StatoModulo, 3)}
             << WarningRow{600, bit(s.StatoModulo, 0)} << WarningRow{601, bit(s.StatoModulo, 1)}
             << WarningRow{223, bit(s.StatoModulo, 2)};
        for (int b = 4; b <= 7; ++b)
            rows << WarningRow{220 + b, bit(s.Allarmi, b)};
        return rows;
    }
    // texts: 220 221 222 223 224 225 226 227
    for (int r = 0; r < 8; ++r)
        rows << WarningRow{220 + r, bit(s.Allarmi, r)};
    return rows;
}

QList<InputRow> InputRows(const StatusSnapshot &s)
{
    // The two option bits of inputs 1 to 3 (high bit first in the grid's
    // order of naming) and their texts.
    struct Opt { int bit; int text; };
    // texts: 176 177 178 179 180 504
    // The second controller generation names them in another order.
    static const Opt first[3][2] = {{{6, 177}, {7, 176}}, {{4, 179}, {5, 178}}, {{2, 504}, {3, 180}}};
    static const Opt second[3][2] = {{{2, 504}, {3, 180}}, {{6, 177}, {7, 176}}, {{4, 179}, {5, 178}}};
    static const int columnBits[3][2] = {{7, 6}, {5, 4}, {3, 2}};
    const auto &names = ModelOf(s.deviceType).moduleStateFrame ? second : first;
    QList<InputRow> rows;
    for (int r = 0; r < 4; ++r) {
        InputRow row;
        row.polarity = (s.Polarita >> r) & 1;
        row.on = ((s.Attivi >> r) & 1) != ((s.Polarita >> r) & 1);
        row.hasOptions = r < 3;
        row.optionOn = false;
        if (row.hasOptions) {
            row.optionOn = ((s.Opzioni >> columnBits[r][0]) & 1) || ((s.Opzioni >> columnBits[r][1]) & 1);
            for (const Opt &o : names[r]) {
                if ((s.Opzioni >> o.bit) & 1)
                    row.optionTexts << o.text;
            }
        }
        rows << row;
    }
    return rows;
}

QList<OutputRow> OutputRows(const StatusSnapshot &s)
{
    QList<OutputRow> rows;
    for (int r = 0; r < 5; ++r) {
        OutputRow row;
        row.polarity = (s.StatoUscite[0] >> r) & 1;
        row.on = (s.StatoUscite[1] >> r) & 1;
        row.timed = (s.StatoUscite[7] >> r) & 1;
        const quint8 left = s.StatoUscite[size_t(r + 2)];
        if (row.timed && left != 255)
            row.timeLeft = left;
        rows << row;
    }
    return rows;
}

QDateTime NextEventTime(int deviceType, qint64 value, const QDateTime &now)
{
    if (value == 0)
        return QDateTime();
    if (ModelOf(deviceType).periodicTimes == PeriodicTimes::UnixSeconds)
        return QDateTime::fromSecsSinceEpoch(value);
    return now.addSecs(value * 60);
}

QString NextEventText(const QDateTime &when)
{
    if (!when.isValid())
        return QString();
    const QLocale l;
    QString dateSep = QStringLiteral("/");
    const QString shortDate = l.dateFormat(QLocale::ShortFormat);
    for (QChar c : shortDate) {
        if (c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-')) {
            dateSep = c;
            break;
        }
    }
    return when.toString(QStringLiteral("dd'%1'MM'%1'yy hh:mm").arg(dateSep));
}

QJsonObject StatusSnapshotJson(const StatusSnapshot &s)
{
    QJsonObject o;
    const ModelInfo &m = ModelOf(s.deviceType);
    o.insert(QStringLiteral("model"), QLatin1String(m.key));
    o.insert(QStringLiteral("pass"), qint64(s.pass));
    o.insert(QStringLiteral("time"), s.time.toString(Qt::ISODate));
    o.insert(QStringLiteral("state"), int(s.icon));
    static const char *stateNames[] = {"ok", "read failed", "busy", "not ready"};
    o.insert(QStringLiteral("stateName"), QLatin1String(stateNames[int(s.icon)]));
    o.insert(QStringLiteral("pollOk"), s.pollOk);
    o.insert(QStringLiteral("activityFrame"), s.activityFrame);
    if (!s.failure.isEmpty())
        o.insert(QStringLiteral("failure"), s.failure);

    QJsonObject module;
    module.insert(QStringLiteral("Costruttore"), s.module.Costruttore);
    module.insert(QStringLiteral("Modello"), s.module.Modello);
    module.insert(QStringLiteral("Revisione"), s.module.Revisione);
    module.insert(QStringLiteral("Seriale"), s.module.Seriale);
    module.insert(QStringLiteral("IdSim"), s.module.IdSim);
    module.insert(QStringLiteral("Operatore"), s.module.Operatore);
    o.insert(QStringLiteral("identified"), s.identified);
    o.insert(QStringLiteral("module"), module);

    if (m.status == StatusSource::ModemQueries) {
        o.insert(QStringLiteral("csq"), s.csqLevel);
        QJsonArray cells;
        for (int level : s.neighbours)
            cells.append(level);
        o.insert(QStringLiteral("neighbours"), cells);
        return o;
    }

    o.insert(QStringLiteral("Versione"), s.Versione);
    o.insert(QStringLiteral("versionIncompatible"), s.versionIncompatible);
    o.insert(QStringLiteral("Segnale"), s.Segnale);
    o.insert(QStringLiteral("Allarmi"), s.Allarmi);
    o.insert(QStringLiteral("Alimentazione"), s.Alimentazione);
    const std::optional<double> volts = SupplyVolts(s.deviceType, s.Alimentazione);
    o.insert(QStringLiteral("volts"), volts ? QJsonValue(std::round(*volts * 100.0) / 100.0) : QJsonValue());
    if (m.moduleStateFrame) {
        o.insert(QStringLiteral("StatoModulo"), s.StatoModulo);
        o.insert(QStringLiteral("moduleBusy"), s.moduleBusy);
    }
    o.insert(QStringLiteral("MinutiSms"), s.MinutiSms);
    o.insert(QStringLiteral("MinutiTest"), s.MinutiTest);
    const QDateTime now = s.time.isValid() ? s.time : QDateTime::currentDateTime();
    const QDateTime sms = NextEventTime(s.deviceType, s.MinutiSms, now);
    const QDateTime test = NextEventTime(s.deviceType, s.MinutiTest, now);
    o.insert(QStringLiteral("nextSms"), sms.isValid() ? QJsonValue(sms.toString(Qt::ISODate)) : QJsonValue());
    o.insert(QStringLiteral("nextTest"), test.isValid() ? QJsonValue(test.toString(Qt::ISODate)) : QJsonValue());
    o.insert(QStringLiteral("pinWanted"), (s.Opzioni & 1) != 0);
    o.insert(QStringLiteral("notReady"), (s.Opzioni & 2) != 0);

    QJsonArray warnings;
    QJsonArray active;
    for (const WarningRow &w : WarningRows(s)) {
        QJsonObject row;
        row.insert(QStringLiteral("name"), LangText(w.text));
        row.insert(QStringLiteral("on"), w.on);
        warnings.append(row);
        if (w.on)
            active.append(LangText(w.text));
    }
    o.insert(QStringLiteral("warnings"), warnings);
    o.insert(QStringLiteral("activeWarnings"), active);

    QJsonArray inputs;
    int n = 1;
    for (const InputRow &r : InputRows(s)) {
        QJsonObject row;
        row.insert(QStringLiteral("input"), n++);
        row.insert(QStringLiteral("polarity"), int(r.polarity));
        row.insert(QStringLiteral("on"), r.on);
        if (r.hasOptions) {
            QJsonArray names;
            for (int t : r.optionTexts)
                names.append(LangText(t));
            row.insert(QStringLiteral("options"), names);
        }
        inputs.append(row);
    }
    o.insert(QStringLiteral("inputs"), inputs);
    o.insert(QStringLiteral("Attivi"), s.Attivi);
    o.insert(QStringLiteral("Polarita"), s.Polarita);
    o.insert(QStringLiteral("Opzioni"), s.Opzioni);

    QJsonArray outputs;
    n = 1;
    for (const OutputRow &r : OutputRows(s)) {
        QJsonObject row;
        row.insert(QStringLiteral("output"), n++);
        row.insert(QStringLiteral("polarity"), int(r.polarity));
        row.insert(QStringLiteral("on"), r.on);
        row.insert(QStringLiteral("timed"), r.timed);
        row.insert(QStringLiteral("timeLeft"), r.timeLeft ? QJsonValue(*r.timeLeft) : QJsonValue());
        outputs.append(row);
    }
    o.insert(QStringLiteral("outputs"), outputs);
    QJsonArray bytes;
    for (quint8 b : s.StatoUscite)
        bytes.append(int(b));
    o.insert(QStringLiteral("StatoUscite"), bytes);
    return o;
}

QJsonObject CallListsJson(const CallLists &lists, int deviceType)
{
    auto list = [](const QList<CallEntry> &entries) {
        QJsonArray a;
        for (const CallEntry &e : entries) {
            QJsonObject o;
            o.insert(QStringLiteral("number"), text1252(e.number));
            o.insert(QStringLiteral("name"), text1252(e.name));
            a.append(o);
        }
        return a;
    };
    QJsonObject o;
    o.insert(QStringLiteral("received"), list(lists.received));
    o.insert(QStringLiteral("missed"), list(lists.missed));
    // Only a module with a controller lists the dialled calls.
    if (ModelOf(deviceType).controller)
        o.insert(QStringLiteral("dialled"), list(lists.dialled));
    return o;
}

} // namespace kiro
