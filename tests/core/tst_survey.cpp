// The signal survey: samples from poll passes and LCD monitor readings, the
// marks and the mean signal of each marked position, and the survey file.

#include "core/model/image.h"
#include "core/status/lcdmonitor.h"
#include "core/status/survey.h"

#include <QtTest>

using namespace kiro;

namespace {

const QDateTime kStart(QDate(2024, 5, 2), QTime(10, 15, 0));

QDateTime at(int seconds)
{
    return kStart.addSecs(seconds);
}

SurveySample sample(int seconds, std::optional<int> signal)
{
    SurveySample s;
    s.time = at(seconds);
    s.signal = signal;
    return s;
}

struct MarkAt {
    int seconds;
    QString label;
};

struct Expected {
    QString label;
    int count;
    int min;
    int max;
    double mean;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<SurveySample>)
Q_DECLARE_METATYPE(std::vector<MarkAt>)
Q_DECLARE_METATYPE(std::vector<Expected>)

class TestSurvey : public QObject
{
    Q_OBJECT

private slots:
    void markMeans_data()
    {
        QTest::addColumn<std::vector<SurveySample>>("samples");
        QTest::addColumn<std::vector<MarkAt>>("marks");
        QTest::addColumn<std::vector<Expected>>("expected");

        // Signal 10, 12 before any mark; then 20, 22, 24 at the first
        // position and 5, 7 at the second: the readings before the first
        // mark belong to no position.
        const std::vector<SurveySample> walk = {sample(0, 10), sample(2, 12), sample(4, 20), sample(6, 22),
                                                sample(8, 24), sample(10, 5), sample(12, 7)};
        QTest::newRow("two positions, readings before the first mark")
            << walk << std::vector<MarkAt>{{3, "top of cabinet"}, {9, "behind the door"}}
            << std::vector<Expected>{{"top of cabinet", 3, 20, 24, 22.0}, {"behind the door", 2, 5, 7, 6.0}};
        // A mark at a reading's time takes that reading (from the mark on).
        QTest::newRow("mark at a reading's time")
            << walk << std::vector<MarkAt>{{4, "A"}, {10, "B"}}
            << std::vector<Expected>{{"A", 3, 20, 24, 22.0}, {"B", 2, 5, 7, 6.0}};
        // Readings without a signal (+CSQ 99) count for nothing.
        QTest::newRow("readings without a signal")
            << std::vector<SurveySample>{sample(0, 9), sample(1, std::nullopt), sample(2, 11), sample(3, std::nullopt)}
            << std::vector<MarkAt>{{0, "roof"}} << std::vector<Expected>{{"roof", 2, 9, 11, 10.0}};
        // A mark with nothing after it, and two marks of one time: the
        // first of them holds no reading, the order they were made in stays.
        QTest::newRow("marks without readings")
            << std::vector<SurveySample>{sample(0, 30), sample(5, 31)}
            << std::vector<MarkAt>{{5, "first"}, {5, "second"}, {9, "last"}}
            << std::vector<Expected>{{"first", 0, 0, 0, 0.0}, {"second", 1, 31, 31, 31.0}, {"last", 0, 0, 0, 0.0}};
        // Marks made out of time order are kept in time order.
        QTest::newRow("marks out of order")
            << walk << std::vector<MarkAt>{{9, "later"}, {3, "earlier"}}
            << std::vector<Expected>{{"earlier", 3, 20, 24, 22.0}, {"later", 2, 5, 7, 6.0}};
        // An empty label becomes the mark's number.
        QTest::newRow("empty label") << walk << std::vector<MarkAt>{{0, "  "}}
                                     << std::vector<Expected>{{"1", 7, 5, 24, 100.0 / 7}};
    }
    void markMeans()
    {
        QFETCH(std::vector<SurveySample>, samples);
        QFETCH(std::vector<MarkAt>, marks);
        QFETCH(std::vector<Expected>, expected);
        SignalSurvey survey(DeviceKiroI);
        for (const SurveySample &s : samples)
            survey.addSample(s);
        for (const MarkAt &m : marks)
            survey.addMark(m.label, at(m.seconds));
        const std::vector<MarkSummary> got = survey.markSummaries();
        QCOMPARE(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const QString row = QStringLiteral("mark %1").arg(i);
            QVERIFY2(got[i].mark.label == expected[i].label, qPrintable(row + QStringLiteral(": ") + got[i].mark.label));
            QVERIFY2(got[i].stats.count == expected[i].count, qPrintable(row));
            if (expected[i].count > 0) {
                QVERIFY2(got[i].stats.min == expected[i].min, qPrintable(row));
                QVERIFY2(got[i].stats.max == expected[i].max, qPrintable(row));
                QVERIFY2(qFuzzyCompare(got[i].stats.mean, expected[i].mean), qPrintable(row));
            }
            // Each summary ends where the next mark begins.
            QCOMPARE(got[i].until, i + 1 < got.size() ? got[i + 1].mark.time : QDateTime());
        }
    }

    void overallStats()
    {
        SignalSurvey survey(DeviceKiroG);
        QCOMPARE(survey.stats().count, 0);
        for (const SurveySample &s : {sample(0, 200), sample(2, std::nullopt), sample(4, 150), sample(6, 100)})
            survey.addSample(s);
        const SignalStats st = survey.stats();
        QCOMPARE(st.count, 3);
        QCOMPARE(st.min, 100);
        QCOMPARE(st.max, 200);
        QCOMPARE(st.mean, 150.0);
        // A mark without a time is made now: the readings so far are not its.
        const QDateTime before = QDateTime::currentDateTime();
        survey.addMark(QStringLiteral("here"));
        QVERIFY(survey.marks().front().time >= before && survey.marks().front().time <= QDateTime::currentDateTime());
        QCOMPARE(survey.markSummaries().front().stats.count, 0);
    }

    // The survey file: every kind of value, labels with the characters CSV
    // quotes, a sample that read nothing but the network.
    void fileRoundTrip()
    {
        SignalSurvey survey(DeviceKiroG);
        SurveySample full = sample(0, 180);
        full.time = full.time.addMSecs(250);
        full.supply = 12.89;
        full.network = true;
        full.inputs = QStringLiteral("0100");
        full.outputs = QStringLiteral("00101");
        survey.addSample(full);
        SurveySample lost = sample(2, std::nullopt);
        lost.network = false;
        survey.addSample(lost);
        SurveySample noSupply = sample(4, 0);
        noSupply.network = false;
        survey.addSample(noSupply);
        survey.addMark(QStringLiteral("top of cabinet, left"), at(1));
        survey.addMark(QStringLiteral("the \"good\" corner\nby the window"), at(3));
        survey.addMark(QStringLiteral("après"), at(9));

        const QByteArray csv = WriteSurveyCsv(survey);
        QVERIFY(csv.startsWith("time,signal,supply,network,inputs,outputs,mark\n"));
        QVERIFY2(csv.contains("2024-05-02 10:15:00.250,180,12.89,1,0100,00101,\n"), csv.constData());
        QVERIFY2(csv.contains("2024-05-02 10:15:02.000,,,0,,,\n"), csv.constData());
        QVERIFY2(csv.contains("2024-05-02 10:15:01.000,,,,,,\"top of cabinet, left\"\n"), csv.constData());

        SignalSurvey back(DeviceKiroG);
        QString error;
        QVERIFY2(ReadSurveyCsv(csv, &back, &error), qPrintable(error));
        QCOMPARE(back.samples(), survey.samples());
        QCOMPARE(back.marks(), survey.marks());

        // The lines of kiro-cli have no mark column; the reader takes them too.
        const QByteArray watch = SurveyCsvHeader(false) + SurveyCsvLine(full, false) + SurveyCsvLine(lost, false);
        QCOMPARE(SurveyCsvLine(full, false), QByteArray("2024-05-02 10:15:00.250,180,12.89,1,0100,00101\n"));
        SignalSurvey logged(DeviceKiroG);
        QVERIFY2(ReadSurveyCsv(watch, &logged, &error), qPrintable(error));
        QCOMPARE(logged.samples().size(), size_t(2));
        QCOMPARE(logged.samples().front(), full);
        // CR LF line ends (a file saved again by a spreadsheet).
        QByteArray crlf = csv;
        crlf.replace("\n", "\r\n");
        SignalSurvey again(DeviceKiroG);
        QVERIFY2(ReadSurveyCsv(crlf, &again, &error), qPrintable(error));
        QCOMPARE(again.samples(), survey.samples());
    }

    void fileRefused_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("where");
        const QByteArray head = "time,signal,supply,network,inputs,outputs,mark\n";
        QTest::newRow("not a survey") << QByteArray("a,b,c\n1,2,3\n") << "line 1";
        QTest::newRow("bad time") << head + "yesterday,1,,,,,\n" << "line 2";
        QTest::newRow("signal out of range") << head + "2024-05-02 10:15:00.000,300,,,,,\n" << "line 2";
        QTest::newRow("network not 0 or 1") << head + "2024-05-02 10:15:00.000,3,,yes,,,\n" << "line 2";
        QTest::newRow("inputs not bits") << head + "2024-05-02 10:15:00.000,3,,,01x0,,\n" << "line 2";
        QTest::newRow("a field missing") << head + "2024-05-02 10:15:00.000,3,,,,\n" << "line 2";
        QTest::newRow("unclosed quote") << head + "2024-05-02 10:15:00.000,,,,,,\"roof\n" << "line 2";
        // The line number counts the lines of the file, also inside a quoted label.
        QTest::newRow("after a label of two lines")
            << head + "2024-05-02 10:15:00.000,,,,,,\"a\nb\"\n2024-05-02 10:15:01.000,x,,,,,\n" << "line 4";
    }
    void fileRefused()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, where);
        SignalSurvey survey(DeviceKiroI);
        survey.addSample(sample(0, 1));
        QString error;
        QVERIFY(!ReadSurveyCsv(csv, &survey, &error));
        QVERIFY2(error.startsWith(where + QLatin1Char(':')), qPrintable(error));
        // Nothing of a refused file is taken.
        QCOMPARE(survey.samples().size(), size_t(1));
    }

    void sampleOfPoll_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("signalRead");
        QTest::addColumn<bool>("portsRead");
        QTest::addColumn<int>("allarmi");
        QTest::addColumn<int>("alimentazione");
        QTest::addColumn<int>("csq");
        QTest::addColumn<QString>("line");   // the CSV line without the time; empty: no sample

        QTest::newRow("KIRO-I, all read") << int(DeviceKiroI) << true << true << 0x01 << 200 << -1 << "200,12.90,1,0100,00100";
        QTest::newRow("KIRO-G, no GSM network") << int(DeviceKiroG) << true << true << 0x04 << 200 << -1 << "200,12.89,0,0100,00100";
        QTest::newRow("KIRO-I, supply not known") << int(DeviceKiroI) << true << true << 0 << 255 << -1 << "200,,1,0100,00100";
        QTest::newRow("KIRO-I, suspended: inputs and outputs not read")
            << int(DeviceKiroI) << true << false << 0x10 << 200 << -1 << "200,12.90,1,,";
        QTest::newRow("KIRO-I, signal not read") << int(DeviceKiroI) << false << false << 0 << 200 << -1 << "";
        QTest::newRow("KIRO-A, serving cell") << int(DeviceKiroA) << true << false << 0 << 255 << 17 << "17,,,,";
        QTest::newRow("KIRO-A, level not known") << int(DeviceKiroA) << true << false << 0 << 255 << 99 << ",,,,";
    }
    void sampleOfPoll()
    {
        QFETCH(int, type);
        QFETCH(bool, signalRead);
        QFETCH(bool, portsRead);
        QFETCH(int, allarmi);
        QFETCH(int, alimentazione);
        QFETCH(int, csq);
        QFETCH(QString, line);
        StatusSnapshot s;
        s.deviceType = type;
        s.time = kStart;
        s.Segnale = 200;
        s.Allarmi = quint8(allarmi);
        s.Alimentazione = quint8(alimentazione);
        s.csqLevel = csq;
        s.Polarita = 0x0F;
        s.Attivi = 0x0D;        // input 2 differs from its polarity: alarmed
        s.StatoUscite[1] = 0x04;   // output 3 on
        s.signalRead = signalRead;
        s.inputsRead = s.outputsRead = portsRead;
        const std::optional<SurveySample> got = SurveySampleOf(s);
        if (line.isEmpty()) {
            QVERIFY(!got);
            return;
        }
        QVERIFY(got);
        QCOMPARE(QString::fromUtf8(SurveyCsvLine(*got, false)), QStringLiteral("2024-05-02 10:15:00.000,") + line + u'\n');
    }

    void sampleOfLcdReading_data()
    {
        QTest::addColumn<quint32>("state");
        QTest::addColumn<QByteArray>("csq");
        QTest::addColumn<QByteArray>("cops");
        QTest::addColumn<QString>("line");
        QTest::newRow("on a network") << 0u << QByteArray("+CSQ: 17,99") << QByteArray("+COPS: 0,0,\"SIMNET\"") << "17,,1,,";
        QTest::newRow("no operator") << 0u << QByteArray("+CSQ: 3,99") << QByteArray("+COPS: 0") << "3,,0,,";
        QTest::newRow("level not known") << 0u << QByteArray("+CSQ: 99,99") << QByteArray("+COPS: 0") << ",,0,,";
        QTest::newRow("no module") << 1u << QByteArray() << QByteArray() << "";
        QTest::newRow("a reply missing") << 2u << QByteArray("+CSQ: 17,99") << QByteArray() << "";
    }
    void sampleOfLcdReading()
    {
        QFETCH(quint32, state);
        QFETCH(QByteArray, csq);
        QFETCH(QByteArray, cops);
        QFETCH(QString, line);
        LcdReading r;
        r.state = state;
        r.csq = csq;
        r.cops = cops;
        const std::optional<SurveySample> got = SurveySampleOf(r, kStart);
        QCOMPARE(bool(got), !line.isEmpty());
        if (got)
            QCOMPARE(QString::fromUtf8(SurveyCsvLine(*got, false)), QStringLiteral("2024-05-02 10:15:00.000,") + line + u'\n');
    }
};

QTEST_GUILESS_MAIN(TestSurvey)
#include "tst_survey.moc"
