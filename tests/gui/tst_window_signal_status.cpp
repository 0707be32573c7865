// SIGTERM to the desktop program while a status page polls the simulated
// module (on a KIRO-A while it reads the cells, with the LCD monitor paused
// under it): the program ends within a few seconds with 143, without a
// memory fault on its way out.
//
// Leaving the event loop on a signal ends every later event loop of the
// process, so each case runs in a child: this program started again with
// --status-child MODEL, which opens the window on the status page, prints
// "polling" when the page polls, and then runs as the program's main() does.

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/image.h"
#include "core/model/models.h"
#include "core/status/statuspoller.h"
#include "gui/app/mainwindow.h"
#include "gui/app/quitsignals.h"
#include "gui/status/statuspage.h"
#include "devicetest.h"
#include "simulator.h"
#include "testpaths.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace kiro;
using namespace kiro::gui;

namespace {

struct ChildModel {
    const char *name;
    int deviceType;
    sim::Model model;
    sim::Maker maker;
};

constexpr ChildModel kChildModels[] = {
    {"kiro-a", DeviceKiroA, sim::Model::KiroA, sim::Maker::Ericsson},
    {"kiro-i", DeviceKiroI, sim::Model::KiroI, sim::Maker::Motorola},
    {"kiro-g", DeviceKiroG, sim::Model::KiroG, sim::Maker::Motorola},
};

// The child: the window on the status page of a simulated module.
int runChild(int argc, char *argv[], const char *modelName)
{
    QApplication app(argc, argv);
    const ChildModel *row = nullptr;
    for (const ChildModel &m : kChildModels)
        if (std::strcmp(m.name, modelName) == 0)
            row = &m;
    if (!row)
        return 2;
    test::ProgramFolder folder;
    folder.load(QStringLiteral("English"), row->deviceType);
    sim::Options options;
    options.model = row->model;
    options.maker = row->maker;
    sim::Simulator module(options);
    if (!module.start())
        return 3;
    test::UseSimulatedPort(module);
    Flags.reset();
    ClienteCorrente = Tag_Cliente{};
    ClienteCorrente.TipoCentrale = quint8(row->deviceType);

    // As main() does: the window on the stack, gone after the event loop.
    MainWindow window;
    CatchQuitSignals();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 4;
    StatusPage *page = nullptr;
    for (int position = 1; position < 12 && !page; ++position) {
        window.SelectPosition(position);
        if (window.CurrentPage() && window.CurrentPage()->isStatusPage())
            page = qobject_cast<StatusPage *>(window.CurrentPage());
    }
    if (!page)
        return 5;
    if (row->deviceType == DeviceKiroA) {
        // The cells are read once the LCD monitor has identified the module.
        if (!QTest::qWaitFor([page] { return !page->identValues[2]->text().isEmpty(); }, 20000))
            return 6;
        page->SpeedButton1->click();
    }
    if (!QTest::qWaitFor([page] { return page->poller() && page->poller()->isRunning(); }, 20000))
        return 7;
    QTest::qWait(500);   // into the polling
    std::printf("polling\n");
    std::fflush(stdout);
    return app.exec();
}

} // namespace

class TestWindowSignalStatus : public QObject
{
    Q_OBJECT
private slots:
    void sigtermWhileStatusPagePolls_data();
    void sigtermWhileStatusPagePolls();
};

void TestWindowSignalStatus::sigtermWhileStatusPagePolls_data()
{
    QTest::addColumn<QString>("model");
    for (const ChildModel &m : kChildModels)
        QTest::newRow(m.name) << QString::fromLatin1(m.name);
}

void TestWindowSignalStatus::sigtermWhileStatusPagePolls()
{
    QFETCH(QString, model);
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--status-child"), model});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    QTRY_VERIFY2_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("polling")
                                  || child.state() == QProcess::NotRunning,
                              child.readAllStandardError().right(3000).constData(), 60000);
    QVERIFY2(child.state() == QProcess::Running,
             qPrintable(QStringLiteral("the child ended with %1 before polling").arg(child.exitCode())));
    QElapsedTimer clock;
    clock.start();
    child.terminate();   // SIGTERM
    const bool ended = child.waitForFinished(15000);
    const qint64 tookMs = clock.elapsed();
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray err = child.readAllStandardError();
    QVERIFY2(ended, "the program did not end within 15 s of SIGTERM");
    const qsizetype fault = std::max(err.indexOf("ERROR: AddressSanitizer"), err.indexOf("runtime error"));
    QVERIFY2(fault < 0, err.mid(fault, 3000).constData());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 128 + 15);
    qInfo("%s ended %lld ms after SIGTERM", qPrintable(model), tookMs);
}

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--status-child") == 0)
        return runChild(argc, argv, argv[2]);
    QApplication app(argc, argv);
    TestWindowSignalStatus test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_signal_status.moc"
