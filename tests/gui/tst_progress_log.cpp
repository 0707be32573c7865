// The progress dialog of a Load on the simulated module shows the step
// under way, changing as the Load goes, and the time left; the exchange log
// window then shows the commands of that Load and saves them to a file.

#include "gui/app/devicecommand.h"
#include "gui/app/exchangelogwindow.h"
#include "gui/toolkit/progressdialog.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/comm.h"
#include "core/link/exchangelog.h"
#include "core/model/image.h"
#include "modalanswer.h"
#include "simulator.h"
#include "testpaths.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <memory>

using namespace kiro;
using namespace kiro::gui;

class TestProgressLog : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::ProgramFolder> m_folder;

private slots:
    void initTestCase()
    {
        m_folder = std::make_unique<test::ProgramFolder>();
        m_folder->load(QStringLiteral("English"), DeviceKiroI);
        AtChannel::SetCharTimeoutForTests(150);
    }
    void cleanupTestCase() { AtChannel::SetCharTimeoutForTests(0); }

    void loadShowsStepsAndLog();
};

void TestProgressLog::loadShowsStepsAndLog()
{
    sim::Options o;
    o.model = sim::Model::KiroI;
    o.maker = sim::Maker::Ericsson;
    sim::Simulator module(o);
    QVERIFY(module.start());
    ModulePort.PortName = module.slavePath();
    Settings.TimeOut = 20;   // each of the 25 messages takes a few units: the steps can be watched
    Settings.FastTransfers = false;
    ClienteCorrente.TipoCentrale = DeviceKiroI;
    ClienteCorrente.Rel_firmware = "1.00";
    ResetImage(ImmagineCorrente, DeviceKiroI, NowDateTime());

    QWidget window;
    window.resize(640, 480);
    window.show();
    DeviceCommand command(&window);
    QSignalSpy finished(&command, &DeviceCommand::finished);
    // The empty module's records are missing: the Load ends with a warning box.
    test::ModalAnswer warned(QMessageBox::Ok);
    QVERIFY(command.start(DeviceCommand::Kind::Load, nullptr, QStringLiteral("Load")));
    auto *dialog = window.findChild<ProgressDialog *>();
    QVERIFY(dialog);

    // What the dialog shows, watched while the Load runs.
    QStringList steps;
    QStringList timesLeft;
    bool grabbed = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        const QString step = dialog->lblStep->text();
        if (!step.isEmpty() && (steps.isEmpty() || steps.last() != step))
            steps << step;
        const QString left = dialog->lblTimeLeft->text();
        if (!left.isEmpty() && !timesLeft.contains(left))
            timesLeft << left;
        if (!grabbed && step == LangText(4822).arg(12).arg(25)) {
            grabbed = dialog->grab().save(QStringLiteral("/tmp/i16log-progress.png"));
        }
    });
    watch.start(5);
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 1, 60000);
    QVERIFY(warned.answered());
    watch.stop();
    const auto result = finished.at(0).at(0).value<LoadSendResult>();
    QVERIFY2(result.ok, qPrintable(result.failureLine()));

    // The step changed during the Load, from the identification through the messages.
    QVERIFY2(steps.size() >= 5, qPrintable(steps.join(QStringLiteral(" | "))));
    QVERIFY2(steps.contains(LangText(4822).arg(12).arg(25)), qPrintable(steps.join(QStringLiteral(" | "))));
    QVERIFY(steps.indexOf(LangText(4827)) < steps.indexOf(LangText(4822).arg(12).arg(25)));
    QVERIFY(grabbed);
    const QString aboutLeft = LangText(4834).section(QStringLiteral("%1"), 0, 0);
    QVERIFY2(std::any_of(timesLeft.cbegin(), timesLeft.cend(),
                         [&](const QString &t) { return t.startsWith(aboutLeft); }),
             qPrintable(timesLeft.join(QStringLiteral(" | "))));

    // The exchange log window, opened from its menu command, shows that Load.
    QMenu help;
    QAction *action = AddExchangeLogCommand(&help, &window);
    QCOMPARE(action->text(), LangText(4840));
    action->trigger();
    auto *log = window.findChild<ExchangeLogWindow *>();
    QVERIFY(log);
    QVERIFY(log->isVisible());
    QCOMPARE(log->windowTitle(), LangText(4841));
    const QString shown = log->memLog->toPlainText();
    for (int n : {1, 12, 25})
        QVERIFY2(shown.contains(QStringLiteral("|AT+CMGR=%1.|").arg(n)), qPrintable(shown.right(400)));
    QVERIFY(shown.contains(QStringLiteral("|AT+CPBR=1,100.|")));
    QVERIFY(shown.contains(module.slavePath()));
    QVERIFY(log->btnSave->isEnabled());
    log->memLog->moveCursor(QTextCursor::Start);
    QVERIFY(log->grab().save(QStringLiteral("/tmp/i16log-exchangelog.png")));

    // Saved as shown; a folder that does not exist is refused.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("support.log"));
    QVERIFY(log->saveTo(path, true));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), log->logText());
    QVERIFY(!log->saveTo(dir.filePath(QStringLiteral("missing/support.log")), true));

    // Opening it again reuses the one window.
    action->trigger();
    QCOMPARE(window.findChildren<ExchangeLogWindow *>().size(), 1);
    QTRY_VERIFY(!command.isRunning());
}

QTEST_MAIN(TestProgressLog)
#include "tst_progress_log.moc"
