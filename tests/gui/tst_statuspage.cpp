// The status pages and the calls page on the offscreen platform against the
// simulated module. Each test saves a grab of its page in /tmp for a human
// to look at.

#include "modalanswer.h"
#include "testpaths.h"

#include "gui/toolkit/lcdpanel.h"
#include "gui/pages/callspage.h"
#include "gui/status/signalchart.h"
#include "gui/status/statusicons.h"
#include "gui/status/statuspage.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/comm.h"
#include "core/link/identify.h"
#include "core/link/pin.h"
#include "core/model/image.h"
#include "core/status/lcdmonitor.h"
#include "core/status/survey.h"

#include "simulator.h"

#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;
namespace sim = kiro::sim;

namespace {

constexpr int kPeriodMs = 150;

StatusPollOptions fastPoll()
{
    StatusPollOptions p;
    p.periodMs = kPeriodMs;
    p.suspendedWaitMs = kPeriodMs;
    p.notReadyWaitMs = kPeriodMs;
    return p;
}

// A host of the size the main window gives a page.
struct Host {
    QWidget widget;
    QVBoxLayout *layout;
    Host() : layout(new QVBoxLayout(&widget))
    {
        layout->setContentsMargins(0, 0, 0, 0);
        widget.resize(1000, 680);
    }
};

bool sameIcon(QTableWidgetItem *item, const QPixmap &expected)
{
    return item && !item->icon().isNull()
           && item->icon().pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32)
                  == expected.toImage().convertToFormat(QImage::Format_ARGB32);
}

void grab(QWidget &w, const QString &name)
{
    QApplication::processEvents();
    w.grab().save(QStringLiteral("/tmp/%1.png").arg(name));
}

// The newest point of a chart line; -1 when it has none.
double lastY(const QXYSeries *series)
{
    return series->count() > 0 ? series->at(series->count() - 1).y() : -1;
}

} // namespace

class TestStatusPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AtChannel::SetCharTimeoutForTests(400);
        SetUnlockSettleMsForTests(10);
        DeriveFolders(test::runtimeDir());
        QVERIFY(LoadLanguageFile(QStringLiteral("English"), false));
    }
    void cleanupTestCase()
    {
        AtChannel::SetCharTimeoutForTests(0);
        SetUnlockSettleMsForTests(0);
    }

    // KIRO-I: changes in the module show within two poll periods, output 3
    // switched from the pop-up shows in the outputs grid, the page can be left.
    void kiroi()
    {
        sim::Options o;
        o.model = sim::Model::KiroI;
        o.maker = sim::Maker::Motorola;
        sim::Simulator module(o);
        QVERIFY(module.start());
        module.control("counters 90 1440");
        module.control("alarms 0x03");
        ModulePort.PortName = module.slavePath();
        Dati_Modulo = TDatiModulo();
        LoadLanguageFile(QStringLiteral("English"), false);
        Host host;
        auto *page = new StatusPage(DeviceKiroI, &host.widget);
        page->setPollOptionsForTests(fastPoll(), 5);
        host.layout->addWidget(page);
        host.widget.show();
        QVERIFY(page->SpeedButton1->isHidden() || !page->SpeedButton1->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(page->lastSnapshot().identified && page->lastSnapshot().pollOk, 20000);
        QCOMPARE(page->identValues[0]->text(), QStringLiteral("MOTOROLA"));
        QCOMPARE(page->Label12->text(), QStringLiteral("1.05"));
        QVERIFY(page->ResetBtn->isEnabled());
        QVERIFY(!page->dtSms->text().isEmpty());
        QVERIFY(sameIcon(page->sgWarnings->item(1, 1), OnOffPixmap(true)));
        QVERIFY(sameIcon(page->sgWarnings->item(3, 1), OnOffPixmap(false)));
        QCOMPARE(page->Image8->toolTip(), QStringLiteral(" 12.90 Volt"));
        QVERIFY(page->lcd->bitmapPath().endsWith(QLatin1String("lcd-sign8.bmp")));

        module.control("input 2 on");
        module.control("signal 20");
        const quint64 at = page->lastSnapshot().pass;
        QTRY_VERIFY_WITH_TIMEOUT(sameIcon(page->sgIngressi->item(2, 2), OnOffPixmap(true)), 10000);
        QVERIFY(page->lastSnapshot().pass <= at + 2);
        QTRY_COMPARE_WITH_TIMEOUT(page->lcd->line(3), LangText(159), 5000);

        QVERIFY(sameIcon(page->sgUscite->item(3, 2), OnOffPixmap(false)));
        page->onOutputSwitchClicked(3);
        QTRY_VERIFY_WITH_TIMEOUT(sameIcon(page->sgUscite->item(3, 2), OnOffPixmap(true)), 10000);
        QCOMPARE(module.state().controller.outputState, quint8(4));
        grab(host.widget, QStringLiteral("status_kiroi"));

        QElapsedTimer clock;
        clock.start();
        QVERIFY(page->closePage());
        QVERIFY(clock.elapsed() < 6000);
        QVERIFY(!page->poller());
        QVERIFY(!module.inPassThrough());
    }

    // A hang-up while polling: the failure icon shows, and the page can be left.
    void kiroiHangup()
    {
        sim::Options o;
        o.model = sim::Model::KiroI;
        o.maker = sim::Maker::Motorola;
        o.faults.hangupAfter = 45;
        sim::Simulator module(o);
        QVERIFY(module.start());
        ModulePort.PortName = module.slavePath();
        Host host;
        auto *page = new StatusPage(DeviceKiroI, &host.widget);
        page->setPollOptionsForTests(fastPoll(), 5);
        host.layout->addWidget(page);
        host.widget.show();
        QTRY_VERIFY_WITH_TIMEOUT(module.hungUp(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(page->lastSnapshot().icon, StateIcon::ReadFailed, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!page->StaticText1->text().isEmpty(), 5000);
        QVERIFY(page->Image9->pixmap().toImage() == StateIconPixmap(1).toImage());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(page->closePage());
        QVERIFY(clock.elapsed() < 6000);
    }

    // The headings of the inputs, outputs and warnings grids (and the
    // warnings' names) fit their columns in every language (the last column takes the rest of the width).
    void headingsFit_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("deviceType");
        for (const QString &language : {QStringLiteral("English"), QStringLiteral("Italiano")}) {
            QTest::addRow("%s KIRO-I", qPrintable(language)) << language << int(DeviceKiroI);
            QTest::addRow("%s KIRO-G", qPrintable(language)) << language << int(DeviceKiroG);
        }
    }
    void headingsFit()
    {
        QFETCH(QString, language);
        QFETCH(int, deviceType);
        sim::Options o;
        o.model = deviceType == DeviceKiroG ? sim::Model::KiroG : sim::Model::KiroI;
        o.maker = sim::Maker::Motorola;
        sim::Simulator module(o);
        QVERIFY(module.start());
        ModulePort.PortName = module.slavePath();
        QVERIFY(LoadLanguageFile(language, deviceType == DeviceKiroG));
        Host host;
        auto *page = new StatusPage(deviceType, &host.widget);
        page->setPollOptionsForTests(fastPoll(), 5);
        host.layout->addWidget(page);
        host.widget.show();
        QTRY_VERIFY(!page->sgIngressi->item(0, 1)->text().isEmpty());
        for (QTableWidget *g : {page->sgIngressi, page->sgUscite, page->sgWarnings}) {
            const QFontMetrics metrics(g->font());
            for (int c = 0; c < g->columnCount() - 1; ++c) {
                const QString heading = g->item(0, c)->text();
                QVERIFY2(metrics.horizontalAdvance(heading) + 8 <= g->columnWidth(c),
                         qPrintable(QStringLiteral("\"%1\" in %2 px").arg(heading).arg(g->columnWidth(c))));
            }
            // The warnings grid names its rows in the first column.
            for (int r = 1; g == page->sgWarnings && r < g->rowCount(); ++r)
                QVERIFY2(metrics.horizontalAdvance(g->item(r, 0)->text()) + 8 <= g->columnWidth(0), qPrintable(g->item(r, 0)->text()));
        }
        grab(host.widget, QStringLiteral("statuspage-headings-%1-%2").arg(language).arg(deviceType));
        delete page;
        LoadLanguageFile(QStringLiteral("English"), false);
    }

    void kirog()
    {
        sim::Options o;
        o.model = sim::Model::KiroG;
        o.maker = sim::Maker::Motorola;
        sim::Simulator module(o);
        QVERIFY(module.start());
        module.control("counters 1800000000 0");
        module.control("input 1 on");
        ModulePort.PortName = module.slavePath();
        LoadLanguageFile(QStringLiteral("English"), true);
        Host host;
        auto *page = new StatusPage(DeviceKiroG, &host.widget);
        page->setPollOptionsForTests(fastPoll(), 5);
        host.layout->addWidget(page);
        host.widget.show();
        QCOMPARE(page->sgWarnings->rowCount(), 12);
        QCOMPARE(page->BitBtn3->text(), QStringLiteral("Factory defaults"));
        QTRY_VERIFY_WITH_TIMEOUT(page->lastSnapshot().identified && page->lastSnapshot().pollOk, 20000);
        QCOMPARE(page->Label12->text(), QStringLiteral("1.00.01.210"));
        QCOMPARE(page->lcd->bitmapPath(), QStringLiteral("image 8"));
        QCOMPARE(page->Image8->toolTip(), QStringLiteral(" 12.89 Volt"));
        QCOMPARE(page->dtCid->text(), QStringLiteral("..."));
        QVERIFY(!page->dtSms->text().isEmpty() && page->dtSms->text() != QLatin1String("..."));
        QCOMPARE(page->sgIngressi->item(0, 1)->text(), LangText(606));

        module.control("busy on");
        QTRY_VERIFY_WITH_TIMEOUT(page->lastSnapshot().moduleBusy, 10000);
        QVERIFY(sameIcon(page->sgWarnings->item(6, 1), OnOffPixmap(true)));   // programming locked
        QVERIFY(!page->BitBtn1->isEnabled());
        grab(host.widget, QStringLiteral("status_kirog"));
        module.control("busy off");
        QTRY_VERIFY_WITH_TIMEOUT(page->BitBtn1->isEnabled(), 10000);

        // Factory defaults: the installer is asked first; No sends nothing.
        {
            test::ModalAnswer answer(QMessageBox::No);
            page->onFactoryDefaultsClicked();
            QVERIFY(answer.answered());
            QVERIFY(answer.text().contains(QLatin1String("KIRO-G")) || answer.text().contains(ProductName(DeviceKiroG)));
        }
        QCOMPARE(page->poller()->pendingCommands(), 0);
        // Yes: the defaults run and the real outcome is reported.
        {
            test::ModalAnswer answer(QMessageBox::Yes);
            page->onFactoryDefaultsClicked();
            QVERIFY(answer.answered());
        }
        test::ModalAnswer outcome(QMessageBox::Ok);
        QTRY_VERIFY_WITH_TIMEOUT(outcome.answered(), 15000);
        QCOMPARE(outcome.text(), LangText(4302));
        QVERIFY(module.state().messages.empty());
        QVERIFY(page->closePage());
        QVERIFY(!module.inPassThrough());
    }

    // The commands that cut the module off or erase it: a question naming the
    // module and what happens, No as the default button; No leaves the module
    // untouched, Yes shows the busy bar until the outcome is on the status line.
    void dangerousCommands_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<QString>("button");        // the page's button
        QTest::addColumn<int>("question");          // its language text
        QTest::addColumn<QString>("sentPattern");   // what the module's log shows once the command went out
        QTest::addColumn<int>("outcome");           // the status line after it
        QTest::newRow("KIRO-I reset") << int(sim::Model::KiroI) << int(DeviceKiroI) << QStringLiteral("ResetBtn") << 5603
                                      << QStringLiteral(" > ([0-9a-f]{2} )*55 ") << 5608;
        QTest::newRow("KIRO-G turn off") << int(sim::Model::KiroG) << int(DeviceKiroG) << QStringLiteral("BitBtn2") << 5604
                                         << QStringLiteral(" > ([0-9a-f]{2} )*55 ") << 5609;
        QTest::newRow("KIRO-G factory defaults") << int(sim::Model::KiroG) << int(DeviceKiroG) << QStringLiteral("BitBtn3")
                                                 << 4301 << QStringLiteral(" > ([0-9a-f]{2} )*aa ") << 4302;
    }
    void dangerousCommands()
    {
        QFETCH(int, model);
        QFETCH(int, deviceType);
        QFETCH(QString, button);
        QFETCH(int, question);
        QFETCH(QString, sentPattern);
        QFETCH(int, outcome);
        QTemporaryDir dir;
        sim::Options o;
        o.model = sim::Model(model);
        o.maker = sim::Maker::Motorola;
        o.logFile = dir.filePath(QStringLiteral("module.log"));
        sim::Simulator module(o);
        QVERIFY(module.start());
        ModulePort.PortName = module.slavePath();
        LoadLanguageFile(QStringLiteral("Italiano"), deviceType == DeviceKiroG);
        Host host;
        auto *page = new StatusPage(deviceType, &host.widget);
        page->setPollOptionsForTests(fastPoll(), 5);
        host.layout->addWidget(page);
        host.widget.show();
        auto *b = page->findChild<QPushButton *>(button);
        QVERIFY(b);
        QCOMPARE(b->text(), LangText(deviceType == DeviceKiroG ? (button == QLatin1String("BitBtn2") ? 5601 : 5602) : 5600));
        QTRY_VERIFY_WITH_TIMEOUT(page->lastSnapshot().identified && page->lastSnapshot().pollOk && b->isEnabled(), 20000);
        const QString name = QStringLiteral("%1 %2 (%3)").arg(ProductName(deviceType), page->lastSnapshot().module.Modello,
                                                               page->lastSnapshot().module.Seriale);
        const QRegularExpression sent(sentPattern);
        auto logText = [&o] {
            QFile f(o.logFile);
            return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
        };

        // No (the default button): nothing goes to the module.
        auto noIsDefault = std::make_shared<bool>(false);
        test::ModalAnswer refuse([noIsDefault](QWidget *w) {
            auto *box = static_cast<QMessageBox *>(w);
            *noIsDefault = box->defaultButton() == box->button(QMessageBox::No)
                          && box->escapeButton() == box->button(QMessageBox::No);
            box->button(QMessageBox::No)->click();
        }, [](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; });
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(refuse.answered());
        QVERIFY(*noIsDefault);
        QCOMPARE(refuse.text(), LangText(question).arg(name));
        QCOMPARE(page->poller()->pendingCommands(), 0);
        QVERIFY(page->busyBar->isHidden());
        const quint64 pass = page->lastSnapshot().pass;
        QTRY_VERIFY_WITH_TIMEOUT(page->lastSnapshot().pass >= pass + 2, 10000);
        QVERIFY2(!sent.match(logText()).hasMatch(), qPrintable(logText().right(2000)));

        // Yes: the busy bar while it runs, then the outcome.
        {
            test::ModalAnswer accept(QMessageBox::Yes);
            QTest::mouseClick(b, Qt::LeftButton);
            QVERIFY(accept.answered());
        }
        QVERIFY(page->busyBar->isVisible());
        QVERIFY(!b->isEnabled());
        // Factory defaults also say it in a box (an answerer left waiting would take the next row's question).
        std::optional<test::ModalAnswer> report;
        if (outcome == 4302)
            report.emplace(QMessageBox::Ok);
        // The KIRO-I controller gives no answer to a reset: the page waits out the modem's 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(page->busyBar->isHidden(), 40000);
        QTRY_VERIFY2_WITH_TIMEOUT(sent.match(logText()).hasMatch(), qPrintable(logText().right(1500)), 5000);
        const QString expected = outcome == 4302 ? LangText(outcome) : LangText(outcome).arg(name);
        if (outcome == 4302)
            QTRY_VERIFY_WITH_TIMEOUT(report->answered(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(page->StaticText1->text() == expected || page->StaticText1->text() == LangText(5611), 10000);
        grab(host.widget, QStringLiteral("status_dangerous_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')));
        if (outcome == 5608)   // the KIRO-I controller answers again after the restart
            QTRY_COMPARE_WITH_TIMEOUT(page->StaticText1->text(), LangText(5611), 10000);
        QVERIFY(page->closePage());
        LoadLanguageFile(QStringLiteral("English"), false);
    }

    void kiroa()
    {
        sim::Options o;
        o.model = sim::Model::KiroA;
        o.maker = sim::Maker::Ericsson;
        sim::Simulator module(o);
        QVERIFY(module.start());
        sim::SimState st = module.state();
        st.cells.clear();
        module.setState(st);
        module.control("cell 1 12");
        module.control("cell 2 40");
        module.control("cell 3 28");
        ModulePort.PortName = module.slavePath();
        LoadLanguageFile(QStringLiteral("English"), false);
        Host host;
        auto *page = new StatusPage(DeviceKiroA, &host.widget);
        page->setPollOptionsForTests(fastPoll(), 5);
        host.layout->addWidget(page);
        host.widget.show();
        QTest::qWait(50);

        // No identification shown: the start button springs back and the status line says why.
        Dati_Modulo = TDatiModulo();
        page->onStartStopClicked();
        QVERIFY(!page->SpeedButton1->isChecked());
        QVERIFY(!page->poller());
        QCOMPARE(page->StaticText1->text(), LangText(5630));

        Dati_Modulo.Costruttore = QStringLiteral("ERICSSON");
        Dati_Modulo.Modello = QStringLiteral("GM47");
        Dati_Modulo.Revisione = QStringLiteral("R2A07");
        Dati_Modulo.Seriale = QStringLiteral("351234567890123");
        delete page;
        page = new StatusPage(DeviceKiroA, &host.widget);
        page->setPollOptionsForTests(fastPoll(), 5);
        host.layout->addWidget(page);
        page->show();
        QTest::qWait(50);
        page->onStartStopClicked();
        QVERIFY(page->SpeedButton1->isChecked());
        QVERIFY(Flags.DeviceBusy.load());
        QTRY_COMPARE_WITH_TIMEOUT(page->cells->cellPicture(0), QStringLiteral("lcd-sign6.bmp"), 10000);
        QCOMPARE(page->cells->cellPicture(1), QStringLiteral("lcd-sign5.bmp"));
        QCOMPARE(page->cells->cellPicture(2), QStringLiteral("none.bmp"));
        QCOMPARE(page->cells->cellPicture(3), QStringLiteral("lcd-sign10.bmp"));
        QCOMPARE(page->cells->cellPicture(4), QString());
        QCOMPARE(page->StaticText1->text(), LangText(5631));
        grab(host.widget, QStringLiteral("status_kiroa"));
        page->onStartStopClicked();
        QVERIFY(!page->SpeedButton1->isChecked());
        QVERIFY(!Flags.DeviceBusy.load());
        // Stopped by the installer: the status line says so, not what the
        // cut-short exchange left behind.
        QCOMPARE(page->StaticText1->text(), LangText(5710));
        QTest::qWait(100);
        QCOMPARE(page->StaticText1->text(), LangText(5710));

        // A port that cannot be opened: the button comes back up and the status line says why.
        ModulePort.PortName = QStringLiteral("/dev/kiro-no-such-port");
        test::ModalAnswer portBox(QMessageBox::Ok);   // the port warning (text 119)
        page->onStartStopClicked();
        QTRY_VERIFY_WITH_TIMEOUT(!page->SpeedButton1->isChecked(), 10000);
        QVERIFY(portBox.answered());
        QVERIFY(!Flags.DeviceBusy.load());
        QVERIFY2(page->StaticText1->text().contains(QLatin1String("port")), qPrintable(page->StaticText1->text()));
        QVERIFY(page->closePage());
    }

    // The signal survey of the KIRO-I and KIRO-G pages: a signal changed in
    // the module is on the chart within two polls, with the supply and the
    // loss of the GSM network; the mark button and the M key put marks on
    // it, and the marks table gives each position's readings.
    void signalChart_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<QByteArray>("noNetwork");   // the control line that reports "No GSM network"
        QTest::newRow("KIRO-I") << int(sim::Model::KiroI) << int(DeviceKiroI) << QByteArray("alarms 0x04");
        QTest::newRow("KIRO-G") << int(sim::Model::KiroG) << int(DeviceKiroG) << QByteArray("status-alarms 0x04");
    }
    void signalChart()
    {
        QFETCH(int, model);
        QFETCH(int, deviceType);
        QFETCH(QByteArray, noNetwork);
        sim::Options o;
        o.model = sim::Model(model);
        o.maker = sim::Maker::Motorola;
        sim::Simulator module(o);
        QVERIFY(module.start());
        ModulePort.PortName = module.slavePath();
        LoadLanguageFile(QStringLiteral("English"), deviceType == DeviceKiroG);
        Host host;
        StatusPage *page = deviceType == DeviceKiroG ? new StatusPage(DeviceKiroG, &host.widget) : new StatusPage(DeviceKiroI, &host.widget);
        page->setPollOptionsForTests(fastPoll(), 5);
        host.layout->addWidget(page);
        page->tabs->setCurrentWidget(page->signalChart);
        host.widget.show();
        host.widget.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.widget));
        SignalChartPanel *chart = page->signalChart;
        QCOMPARE(page->tabs->tabText(1), LangText(5000));
        QCOMPARE(chart->markButton->text(), LangText(5002));

        QTRY_VERIFY_WITH_TIMEOUT(page->lastSnapshot().pollOk && chart->signalSeries->count() > 0, 20000);
        QCOMPARE(lastY(chart->signalSeries), 200.0);
        QCOMPARE(chart->networkState->text().section(u'\n', 0, 0), LangText(5018));

        module.control("signal 120");
        module.control("supply 210");
        const quint64 at = page->lastSnapshot().pass;
        QTRY_COMPARE_WITH_TIMEOUT(lastY(chart->signalSeries), 120.0, 10000);
        QVERIFY2(page->lastSnapshot().pass <= at + 2, qPrintable(QStringLiteral("pass %1 after %2").arg(page->lastSnapshot().pass).arg(at)));
        QCOMPARE(chart->currentValue->text(), QStringLiteral("120"));
        QTRY_COMPARE_WITH_TIMEOUT(lastY(chart->supplySeries), *SupplyVolts(deviceType, 210), 10000);
        QVERIFY(chart->statsLine->text().contains(QLatin1String("max 200")));

        // The first position, by the button.
        QTest::mouseClick(chart->markButton, Qt::LeftButton);
        QCOMPARE(chart->marksTable->rowCount(), 1);
        QCOMPARE(chart->marksTable->item(0, 0)->text(), LangText(5004).arg(1));
        const size_t samplesAtMark = chart->survey().samples().size();
        QTRY_VERIFY_WITH_TIMEOUT(chart->survey().samples().size() >= samplesAtMark + 2, 10000);

        // The module loses the network; the second position, by the M key.
        module.control("signal 30");
        module.control(noNetwork);
        QTRY_VERIFY_WITH_TIMEOUT(chart->noNetworkSeries->count() > 0 && lastY(chart->signalSeries) == 30.0, 10000);
        QCOMPARE(chart->networkState->text().section(u'\n', 0, 0), LangText(222));
        chart->marksTable->clearFocus();
        page->setFocus();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page, Qt::Key_M);
        QCOMPARE(chart->marksTable->rowCount(), 2);
        QCOMPARE(chart->chartView->marks().size(), size_t(2));

        // The first position's readings all lie between the two marks.
        const std::vector<MarkSummary> marks = chart->survey().markSummaries();
        QVERIFY(marks[0].stats.count >= 2);
        QVERIFY(marks[0].stats.min >= 30 && marks[0].stats.max <= 120);
        QCOMPARE(chart->marksTable->item(0, 5)->text(), QString::number(marks[0].stats.count));
        QCOMPARE(chart->marksTable->item(0, 2)->text(), QString::number(marks[0].stats.mean, 'f', 1));

        // A mark's name is typed into the table.
        chart->marksTable->item(1, 0)->setText(QStringLiteral("behind the door"));
        QCOMPARE(chart->survey().marks()[1].label, QStringLiteral("behind the door"));
        QCOMPARE(chart->chartView->marks()[1].label, QStringLiteral("behind the door"));
        grab(host.widget, QStringLiteral("status_signal_%1").arg(deviceType));

        // The survey file holds what the page shows.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("survey.csv"));
        QString error;
        QVERIFY2(chart->saveSurvey(path, &error), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        SignalSurvey back(deviceType);
        QVERIFY2(ReadSurveyCsv(file.readAll(), &back, &error), qPrintable(error));
        QCOMPARE(back.marks(), chart->survey().marks());
        QCOMPARE(back.samples().size(), chart->survey().samples().size());
        QVERIFY(page->closePage());
    }

    // The survey panel on a fixed run of ten minutes of readings and three
    // marked positions: the table gives each position's mean, lowest and
    // highest signal and its number of readings; the chart holds them all.
    void signalChartMarks()
    {
        LoadLanguageFile(QStringLiteral("English"), true);
        Host host;
        auto *panel = new SignalChartPanel(DeviceKiroG, &host.widget);
        host.layout->addWidget(panel);
        host.widget.show();
        const QDateTime t0(QDate(2024, 5, 2), QTime(10, 0, 0));
        struct Position {
            const char *label;
            int low, high;   // readings alternate between the two
            bool network;
            double supply;
        };
        const Position positions[3] = {{"roof", 120, 130, true, 13.2}, {"top of cabinet", 200, 210, true, 13.1},
                                       {"basement", 20, 30, false, 12.4}};
        for (int p = 0; p < 3; ++p) {
            panel->markPosition(QString::fromLatin1(positions[p].label), t0.addSecs(200 * p));
            for (int i = 0; i < 40; ++i) {
                SurveySample s;
                s.time = t0.addSecs(200 * p + 5 * i + 1);
                s.signal = i % 2 ? positions[p].high : positions[p].low;
                s.network = positions[p].network;
                s.supply = positions[p].supply;
                panel->addSample(s);
            }
        }
        const QStringList expected[3] = {{"roof", "10:00:00", "125.0", "120", "130", "40"},
                                         {"top of cabinet", "10:03:20", "205.0", "200", "210", "40"},
                                         {"basement", "10:06:40", "25.0", "20", "30", "40"}};
        QCOMPARE(panel->marksTable->rowCount(), 3);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 6; ++c)
                QCOMPARE(panel->marksTable->item(r, c)->text(), expected[r][c]);
        }
        QCOMPARE(panel->signalSeries->count(), 120);
        QCOMPARE(panel->noNetworkSeries->count(), 40);
        QCOMPARE(panel->currentValue->text(), QStringLiteral("30"));
        QCOMPARE(panel->statsLine->text(), LangText(5005).arg(20).arg(QStringLiteral("118.3")).arg(210));
        QCOMPARE(panel->chartView->marks().size(), size_t(3));
        grab(host.widget, QStringLiteral("status_signal_marks"));
    }

    // KIRO-A: the survey takes the LCD monitor's readings (+CSQ and the operator) while the page is open.
    void signalChartKiroA()
    {
        sim::Options o;
        o.model = sim::Model::KiroA;
        o.maker = sim::Maker::Ericsson;
        sim::Simulator module(o);
        QVERIFY(module.start());
        LoadLanguageFile(QStringLiteral("English"), false);
        Host host;
        auto *page = new StatusPage(DeviceKiroA, &host.widget);
        host.layout->addWidget(page);
        host.widget.show();
        QTest::qWait(50);
        QVERIFY(!page->tabs->tabBar()->isVisible());
        QCOMPARE(page->tabs->currentWidget(), page->signalChart);
        QVERIFY(!page->signalChart->supplySeries);

        DeviceJobOptions options;
        options.port.PortName = module.slavePath();
        options.deviceType = DeviceKiroA;
        options.delayUnit = 5;
        LcdMonitor monitor;
        monitor.setCycleGapMs(20);
        page->followLcdMonitor(&monitor);
        monitor.start(options);
        SignalChartPanel *chart = page->signalChart;
        QTRY_COMPARE_WITH_TIMEOUT(lastY(chart->signalSeries), 17.0, 10000);
        // The monitor's identification fills the page (a KIRO-A Load reads none).
        const sim::Identity id = module.state().identity;
        QTRY_VERIFY_WITH_TIMEOUT(!page->identValues[3]->text().isEmpty(), 10000);
        QVERIFY2(page->identValues[3]->text().contains(QString::fromLatin1(id.imei)), qPrintable(page->identValues[3]->text()));
        QVERIFY(!page->identValues[0]->text().isEmpty());
        QVERIFY(!page->identValues[4]->text().isEmpty());
        QCOMPARE(chart->networkState->text(), LangText(5018));
        module.control("csq 25");
        QTRY_COMPARE_WITH_TIMEOUT(lastY(chart->signalSeries), 25.0, 10000);
        QCOMPARE(chart->currentValue->text(), QStringLiteral("25"));
        chart->markPosition(QStringLiteral("attic"));
        QCOMPARE(chart->marksTable->item(0, 0)->text(), QStringLiteral("attic"));
        grab(host.widget, QStringLiteral("status_signal_kiroa"));
        QVERIFY(monitor.stop());

        // Marked positions not saved: leaving asks first; Cancel stays, No leaves.
        {
            test::ModalAnswer answer(QMessageBox::Cancel);
            QVERIFY(!page->closePage());
            QVERIFY(answer.answered());
            QCOMPARE(answer.text(), LangText(5023));
        }
        test::ModalAnswer answer(QMessageBox::No);
        QVERIFY(page->closePage());
        QVERIFY(answer.answered());
    }

    void calls_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("deviceType");
        QTest::newRow("KIRO-I") << int(sim::Model::KiroI) << int(DeviceKiroI);
        QTest::newRow("KIRO-A") << int(sim::Model::KiroA) << int(DeviceKiroA);
    }
    void calls()
    {
        QFETCH(int, model);
        QFETCH(int, deviceType);
        sim::Options o;
        o.model = sim::Model(model);
        o.maker = deviceType == DeviceKiroA ? sim::Maker::Ericsson : sim::Maker::Motorola;
        sim::Simulator module(o);
        QVERIFY(module.start());
        sim::SimState st = module.state();
        st.calls.clear();
        module.setState(st);
        module.control("call RC 0212345678 Office");
        module.control("call RC 3331112222 Mario Rossi");
        module.control("call MC 0612349876");
        module.control("call DC +390244556677 Service");
        ModulePort.PortName = module.slavePath();
        ClienteCorrente.TipoCentrale = quint8(deviceType);
        ClienteCorrente.Rel_firmware.setText(QStringLiteral("1.05"));
        LoadLanguageFile(QStringLiteral("English"), false);
        Host host;
        auto *page = new CallsPage(deviceType, &host.widget);
        page->setDelayUnitForTests(5);
        host.layout->addWidget(page);
        host.widget.show();
        QCOMPARE(page->gRicevute->rowCount(), 2);   // header and one empty row
        QSignalSpy done(page, &CallsPage::readingFinished);
        page->onLoadClicked();
        QVERIFY(done.wait(30000) || !done.isEmpty());
        QVERIFY(done.first().at(0).toBool());
        QCOMPARE(page->gRicevute->rowCount(), 3);
        QCOMPARE(page->gRicevute->item(1, 1)->text(), QStringLiteral("Mario Rossi"));
        QCOMPARE(page->gRicevute->item(2, 2)->text(), QStringLiteral("0212345678"));
        QCOMPARE(page->gPerse->item(1, 1)->text(), LangText(164));
        QCOMPARE(page->gEffettuate->isVisibleTo(page), deviceType != DeviceKiroA);
        if (deviceType != DeviceKiroA)
            QCOMPARE(page->gEffettuate->item(1, 2)->text(), QStringLiteral("+390244556677"));
        grab(host.widget, QStringLiteral("calls_%1").arg(deviceType));
        QVERIFY(page->closePage());
    }

    // KIRO-I with a module that does not answer the handshake: text 237, nothing read.
    void callsNoHandshake()
    {
        sim::Options o;
        o.model = sim::Model::KiroI;
        o.maker = sim::Maker::Motorola;
        o.faults.modeReply = 0xFD;
        sim::Simulator module(o);
        QVERIFY(module.start());
        ModulePort.PortName = module.slavePath();
        Host host;
        auto *page = new CallsPage(DeviceKiroI, &host.widget);
        page->setDelayUnitForTests(5);
        host.layout->addWidget(page);
        host.widget.show();
        QSignalSpy done(page, &CallsPage::readingFinished);
        test::ModalAnswer answer(QMessageBox::Ok);
        page->onLoadClicked();
        QVERIFY(done.wait(30000) || !done.isEmpty());
        QVERIFY(!done.first().at(0).toBool());
        QVERIFY(answer.answered());
        QCOMPARE(answer.text(), LangText(237));
        QCOMPARE(page->gRicevute->rowCount(), 2);
    }
};

QTEST_MAIN(TestStatusPage)
#include "tst_statuspage.moc"
