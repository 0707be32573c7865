#include "core/status/survey.h"

#include "core/model/image.h"
#include "core/status/lcdmonitor.h"
#include "core/app/lang.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace kiro {

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
constexpr int kColumns = 7;   // with the mark column

QString bits(quint8 value, int count)
{
    QString s;
    for (int b = 0; b < count; ++b)
        s += (value >> b) & 1 ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

QByteArray csvField(const QString &text)
{
    QByteArray f = text.toUtf8();
    if (f.contains(',') || f.contains('"') || f.contains('\n') || f.contains('\r')) {
        f.replace('"', "\"\"");
        f = '"' + f + '"';
    }
    return f;
}

// Splits CSV text into records of fields (RFC 4180: quoted fields may hold
// commas, doubled quotes and line ends). False with *error on an unclosed quote.
bool splitCsv(const QString &text, QList<QStringList> *records, QList<int> *lineNumbers, QString *error)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    bool any = false;
    int line = 1;
    int recordLine = 1;
    auto endRecord = [&] {
        if (any || !field.isEmpty() || !fields.isEmpty()) {
            fields << field;
            records->append(fields);
            lineNumbers->append(recordLine);
        }
        fields.clear();
        field.clear();
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == u'"' && field.isEmpty()) {
            quoted = true;
            any = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
            any = true;
        } else if (c == u'\r') {
            // CR LF or a lone CR ends the record as LF does.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            endRecord();
            recordLine = ++line;
        } else if (c == u'\n') {
            endRecord();
            recordLine = ++line;
        } else {
            field += c;
        }
    }
    if (quoted) {
        *error = LangLine(6255, "line %1: a quoted field is not closed").arg(recordLine);
        return false;
    }
    endRecord();
    return true;
}

bool bitText(const QString &s, int maxLength)
{
    if (s.size() > maxLength)
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c == u'0' || c == u'1'; });
}

// One sample line of the file; false with *error naming the column.
bool readSample(const QStringList &f, SurveySample *s, QString *error)
{
    s->time = QDateTime::fromString(f.at(0), kTimeFormat);
    if (!s->time.isValid()) {
        // Whole seconds are read too (a file edited in a spreadsheet).
        s->time = QDateTime::fromString(f.at(0), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!s->time.isValid()) {
            *error = LangLine(6256, "time \"%1\" is not yyyy-MM-dd HH:mm:ss.zzz").arg(f.at(0));
            return false;
        }
    }
    bool ok = true;
    if (!f.at(1).isEmpty()) {
        const int v = f.at(1).toInt(&ok);
        if (!ok || v < 0 || v > 255) {
            *error = LangLine(6257, "signal \"%1\" is not a level from 0 to 255").arg(f.at(1));
            return false;
        }
        s->signal = v;
    }
    if (!f.at(2).isEmpty()) {
        const double v = f.at(2).toDouble(&ok);
        if (!ok || v < 0 || v > 100) {
            *error = LangLine(6258, "supply \"%1\" is not a voltage").arg(f.at(2));
            return false;
        }
        s->supply = v;
    }
    if (!f.at(3).isEmpty()) {
        if (f.at(3) != QLatin1String("0") && f.at(3) != QLatin1String("1")) {
            *error = LangLine(6259, "network \"%1\" is not 0 or 1").arg(f.at(3));
            return false;
        }
        s->network = f.at(3) == QLatin1String("1");
    }
    if (!bitText(f.at(4), 8) || !bitText(f.at(5), 8)) {
        *error = LangLine(6260, "inputs and outputs are one 0 or 1 each (\"%1\", \"%2\")").arg(f.at(4), f.at(5));
        return false;
    }
    s->inputs = f.at(4);
    s->outputs = f.at(5);
    return true;
}

} // namespace

int SignalScaleMax(int deviceType)
{
    // The modem's CSQ scale, or the controller's signal frame.
    return ModelOf(deviceType).status == StatusSource::ModemQueries ? 31 : 255;
}

std::optional<SurveySample> SurveySampleOf(const StatusSnapshot &s)
{
    if (!s.signalRead)
        return std::nullopt;
    SurveySample sample;
    sample.time = s.time.isValid() ? s.time : QDateTime::currentDateTime();
    if (ModelOf(s.deviceType).status == StatusSource::ModemQueries) {
        if (s.csqLevel >= 0 && s.csqLevel <= 31)
            sample.signal = s.csqLevel;
        return sample;
    }
    sample.signal = s.Segnale;
    if (const std::optional<double> volts = SupplyVolts(s.deviceType, s.Alimentazione))
        sample.supply = *volts;
    sample.network = (s.Allarmi & 0x04) == 0;
    if (s.inputsRead) {
        quint8 alarmed = 0;
        const QList<InputRow> rows = InputRows(s);
        for (int i = 0; i < rows.size(); ++i)
            alarmed |= quint8(rows[i].on ? 1 << i : 0);
        sample.inputs = bits(alarmed, int(rows.size()));
    }
    if (s.outputsRead)
        sample.outputs = bits(s.StatoUscite[1], OutputCount);
    return sample;
}

std::optional<SurveySample> SurveySampleOf(const LcdReading &reading, const QDateTime &time)
{
    if (reading.state != 0)
        return std::nullopt;
    SurveySample sample;
    sample.time = time;
    const int level = SignalLevel(reading.csq);
    if (level >= 0 && level <= 31)
        sample.signal = level;
    sample.network = !OperatorName(reading.cops).isEmpty();
    return sample;
}

// ---- SignalSurvey -------------------------------------------------------------------

void SignalSurvey::addSample(const SurveySample &sample)
{
    m_samples.push_back(sample);
}

int SignalSurvey::addMark(const QString &label, const QDateTime &time)
{
    SurveyMark m;
    m.time = time.isValid() ? time : QDateTime::currentDateTime();
    m.label = label;
    // After every mark of the same time: marks keep the order they were made in.
    const auto at = std::upper_bound(m_marks.begin(), m_marks.end(), m.time,
                                     [](const QDateTime &t, const SurveyMark &x) { return t < x.time; });
    const int index = int(at - m_marks.begin());
    m_marks.insert(at, m);
    if (m_marks[size_t(index)].label.trimmed().isEmpty())
        m_marks[size_t(index)].label = QString::number(m_marks.size());
    return index;
}

void SignalSurvey::setMarkLabel(int index, const QString &label)
{
    if (index < 0 || index >= int(m_marks.size()))
        return;
    m_marks[size_t(index)].label = label.trimmed().isEmpty() ? QString::number(index + 1) : label;
}

void SignalSurvey::clear()
{
    m_samples.clear();
    m_marks.clear();
}

namespace {

SignalStats statsOf(const std::vector<SurveySample> &samples, const QDateTime &from, const QDateTime &until)
{
    SignalStats st;
    qint64 sum = 0;
    st.min = std::numeric_limits<int>::max();
    st.max = std::numeric_limits<int>::min();
    for (const SurveySample &s : samples) {
        if (!s.signal || (from.isValid() && s.time < from) || (until.isValid() && s.time >= until))
            continue;
        ++st.count;
        sum += *s.signal;
        st.min = std::min(st.min, *s.signal);
        st.max = std::max(st.max, *s.signal);
    }
    if (st.count == 0)
        return SignalStats();
    st.mean = double(sum) / st.count;
    return st;
}

} // namespace

SignalStats SignalSurvey::stats() const
{
    return statsOf(m_samples, QDateTime(), QDateTime());
}

std::vector<MarkSummary> SignalSurvey::markSummaries() const
{
    std::vector<MarkSummary> out;
    for (size_t i = 0; i < m_marks.size(); ++i) {
        MarkSummary m;
        m.mark = m_marks[i];
        if (i + 1 < m_marks.size())
            m.until = m_marks[i + 1].time;
        m.stats = statsOf(m_samples, m.mark.time, m.until);
        out.push_back(m);
    }
    return out;
}

// ---- the file -------------------------------------------------------------------------

QByteArray SurveyCsvHeader(bool withMarks)
{
    return withMarks ? QByteArrayLiteral("time,signal,supply,network,inputs,outputs,mark\n")
                     : QByteArrayLiteral("time,signal,supply,network,inputs,outputs\n");
}

QByteArray SurveyCsvLine(const SurveySample &s, bool withMarks)
{
    QByteArray line = s.time.toString(kTimeFormat).toUtf8();
    line += ',';
    if (s.signal)
        line += QByteArray::number(*s.signal);
    line += ',';
    if (s.supply)
        line += QByteArray::number(*s.supply, 'f', 2);
    line += ',';
    if (s.network)
        line += *s.network ? '1' : '0';
    line += ',' + s.inputs.toLatin1() + ',' + s.outputs.toLatin1();
    if (withMarks)
        line += ',';
    return line + '\n';
}

QByteArray WriteSurveyCsv(const SignalSurvey &survey)
{
    QByteArray out = SurveyCsvHeader(true);
    const std::vector<SurveySample> &samples = survey.samples();
    const std::vector<SurveyMark> &marks = survey.marks();
    size_t m = 0;
    for (const SurveySample &s : samples) {
        for (; m < marks.size() && marks[m].time <= s.time; ++m)
            out += marks[m].time.toString(kTimeFormat).toUtf8() + ",,,,,," + csvField(marks[m].label) + '\n';
        out += SurveyCsvLine(s, true);
    }
    for (; m < marks.size(); ++m)
        out += marks[m].time.toString(kTimeFormat).toUtf8() + ",,,,,," + csvField(marks[m].label) + '\n';
    return out;
}

bool ReadSurveyCsv(const QByteArray &csv, SignalSurvey *survey, QString *error)
{
    QString why;
    QList<QStringList> records;
    QList<int> lines;
    if (!splitCsv(QString::fromUtf8(csv), &records, &lines, &why)) {
        if (error)
            *error = why;
        return false;
    }
    const QStringList header = records.isEmpty() ? QStringList() : records.first();
    const QStringList expected = QString::fromLatin1(SurveyCsvHeader(true)).trimmed().split(u',');
    const bool withMarks = header == expected;
    if (!withMarks && header != expected.mid(0, kColumns - 1)) {
        if (error)
            *error = LangLine(6261, "line 1: not a signal survey (expected the columns %1)").arg(expected.join(u','));
        return false;
    }
    SignalSurvey read(survey->deviceType());
    for (qsizetype r = 1; r < records.size(); ++r) {
        const QStringList &f = records[r];
        auto fail = [&](const QString &text) {
            if (error)
                *error = LangLine(6546, "line %1: %2").arg(lines[r]).arg(text);
            return false;
        };
        if (f.size() != header.size())
            return fail(LangLine(6262, "%1 fields, expected %2").arg(f.size()).arg(header.size()));
        if (withMarks && !f.at(kColumns - 1).isEmpty()) {
            const QDateTime t = QDateTime::fromString(f.at(0), kTimeFormat);
            if (!t.isValid())
                return fail(LangLine(6256, "time \"%1\" is not yyyy-MM-dd HH:mm:ss.zzz").arg(f.at(0)));
            read.addMark(f.at(kColumns - 1), t);
            continue;
        }
        SurveySample s;
        if (!readSample(f, &s, &why))
            return fail(why);
        read.addSample(s);
    }
    *survey = read;
    return true;
}

} // namespace kiro
