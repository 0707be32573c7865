#pragma once
// The signal survey of a status page: while the page is open, every poll
// adds a sample (signal level, supply, whether the module is on a GSM
// network, inputs and outputs); the installer marks the positions he tries
// ("top of cabinet"), and the survey says the mean signal between one mark
// and the next, so that positions can be compared. The same samples are the
// lines of `kiro-cli status --watch --csv`.
//
// Pure: no port, no window. The page draws what it holds.
//
//     SignalSurvey survey(DeviceKiroG);
//     if (auto s = SurveySampleOf(snapshot)) survey.addSample(*s);
//     survey.addMark(QStringLiteral("top of cabinet"));
//     for (const MarkSummary &m : survey.markSummaries()) ... m.stats.mean
//     WriteFileAtomically(path, WriteSurveyCsv(survey), &error);
//
// The survey file (UTF-8 CSV, "\n" line ends, RFC 4180 quoting):
//     time,signal,supply,network,inputs,outputs,mark
//     2024-05-02 10:15:03.250,180,12.89,1,0100,00100,
//     2024-05-02 10:15:04.000,,,,,,top of cabinet
// time: local "yyyy-MM-dd HH:mm:ss.zzz"; signal: the module's own level
// (KIRO-A +CSQ 0..31, KIRO-I/KIRO-G 0..255), empty when not known; supply:
// volts with two decimals, empty when not known; network: 1 on a network,
// 0 not, empty when not known; inputs: one character per input, input 1
// first, "1" alarmed; outputs: one per output, "1" on. A line with a mark
// label is a mark; every other line is a sample. kiro-cli writes the same
// lines without the mark column.

#include "core/status/statusdecode.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace kiro {

struct LcdReading;

struct SurveySample {
    QDateTime time;
    std::optional<int> signal;       // the module's level; none when not known
    std::optional<double> supply;    // volts
    std::optional<bool> network;     // registered on a GSM network
    QString inputs;                  // "0100"; empty: not read
    QString outputs;                 // "00100"; empty: not read
    bool operator==(const SurveySample &) const = default;
};

struct SurveyMark {
    QDateTime time;
    QString label;
    bool operator==(const SurveyMark &) const = default;
};

struct SignalStats {
    int count = 0;     // samples with a signal
    int min = 0;
    int max = 0;
    double mean = 0;
};

// One mark and the samples from it up to the next mark (the last mark: up
// to the last sample).
struct MarkSummary {
    SurveyMark mark;
    QDateTime until;   // the next mark's time; invalid for the last mark
    SignalStats stats;
};

// The highest level of a model's signal: 31 (KIRO-A, +CSQ) or 255.
int SignalScaleMax(int deviceType);

// The sample of a poll pass; nothing when the pass read neither the signal
// nor the network state. KIRO-I/KIRO-G: "No GSM network" is warning bit 2.
std::optional<SurveySample> SurveySampleOf(const StatusSnapshot &s);
// KIRO-A: the sample of an LCD monitor cycle (+CSQ and the operator);
// nothing when the module did not answer both queries. +CSQ 99 (not
// known) and anything above 31 give no signal.
std::optional<SurveySample> SurveySampleOf(const LcdReading &reading, const QDateTime &time);

class SignalSurvey
{
public:
    explicit SignalSurvey(int deviceType = 22) : m_type(deviceType) {}

    int deviceType() const { return m_type; }
    void addSample(const SurveySample &sample);
    // A mark at time (invalid: now): the readings from then on, up to the
    // next mark, are that position's. An empty label becomes the mark's
    // number. Marks stay in time order; returns the new mark's index.
    int addMark(const QString &label, const QDateTime &time = QDateTime());
    // An empty label becomes the mark's number.
    void setMarkLabel(int index, const QString &label);
    void clear();

    const std::vector<SurveySample> &samples() const { return m_samples; }
    const std::vector<SurveyMark> &marks() const { return m_marks; }
    // Every sample with a signal since the survey began.
    SignalStats stats() const;
    std::vector<MarkSummary> markSummaries() const;

private:
    int m_type;
    std::vector<SurveySample> m_samples;
    std::vector<SurveyMark> m_marks;
};

// The first line and one sample line of the file (with a newline); without
// the mark column for kiro-cli.
QByteArray SurveyCsvHeader(bool withMarks);
QByteArray SurveyCsvLine(const SurveySample &sample, bool withMarks);
// The whole survey: samples and marks in time order (a mark before the
// samples of its time).
QByteArray WriteSurveyCsv(const SignalSurvey &survey);
// Reads a survey file (with or without the mark column) into survey, whose
// device type is kept. False with *error ("line 4: ...") when it cannot be
// read; survey is then untouched.
bool ReadSurveyCsv(const QByteArray &csv, SignalSurvey *survey, QString *error);

} // namespace kiro
