// SIGTERM to the desktop program in the middle of a Send from the window,
// on the simulated module: the signal goes through the program's own
// handler, the window leaves its event loop with 143, the device worker
// stops at the next exchange and releases the module, and the next Load on
// the same module (kiro-cli, another process) succeeds.
//
// Leaving the event loop this way ends every later event loop of the test
// process at once (as it ends the program), so this is a program of its own
// with a single test.

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/comm.h"
#include "core/model/image.h"
#include "gui/app/mainwindow.h"
#include "gui/app/quitsignals.h"
#include "devicetest.h"
#include "modalanswer.h"
#include "programrun.h"
#include "simulator.h"
#include "testpaths.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace kiro;
using namespace kiro::gui;

class TestWindowSignal : public QObject
{
    Q_OBJECT
private slots:
    void sigtermDuringSendReleasesModule();
};

void TestWindowSignal::sigtermDuringSendReleasesModule()
{
    test::ProgramFolder folder;
    folder.load(QStringLiteral("English"), DeviceKiroG);
    sim::Options options;
    options.model = sim::Model::KiroG;
    options.maker = sim::Maker::Motorola;
    sim::Simulator module(options);
    QVERIFY(module.start());
    test::UseSimulatedPort(module);
    Flags.reset();
    ClienteCorrente = Tag_Cliente{};
    ClienteCorrente.TipoCentrale = DeviceKiroG;
    ClienteCorrente.Rel_firmware = "2.10";

    auto *window = new MainWindow;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    CatchQuitSignals();
    for (int i = 0; i < 8; ++i)
        ImmagineCorrente.Numeri[size_t(i)].Numero = QByteArray("02123456") + QByteArray::number(i);

    QSignalSpy done(window, &MainWindow::deviceCommandFinished);
    test::ModalAnswer boxes(QMessageBox::Ok);
    window->onSendClicked();
    // Into the writing: a dozen commands after the start.
    QTRY_VERIFY_WITH_TIMEOUT(module.commandCount() >= 14 || !done.isEmpty(), 60000);
    QVERIFY2(done.isEmpty(), "the Send ended before the signal");
    QVERIFY(module.inPassThrough());

    ::raise(SIGTERM);
    QEventLoop loop;
    QTimer::singleShot(30000, &loop, [&loop] { loop.exit(-2); });
    QCOMPARE(loop.exec(), 128 + SIGTERM);
    QVERIFY(Flags.ShuttingDown);
    QVERIFY(Flags.CancelRequested);
    // As main() does after its event loop: the window goes, and with it the
    // device worker, which ends the session first.
    delete window;
    QVERIFY(module.inPassThrough() == false);
    for (const QList<QVariant> &result : done)
        QVERIFY(!result.at(1).toBool());   // the Send did not report success

    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out.json"));
    const test::ProgramRun r = test::RunCli({QStringLiteral("load"), QStringLiteral("--model"), QStringLiteral("kiro-g"),
                                             QStringLiteral("--port"), module.slavePath(), QStringLiteral("--timeout"),
                                             QStringLiteral("2"), QStringLiteral("--firmware"), QStringLiteral("2.10"),
                                             QStringLiteral("-o"), output});
    QVERIFY2(r.code == 0, r.err.constData());
    QVERIFY(QFile::exists(output));
    QVERIFY(!module.inPassThrough());
}

QTEST_MAIN(TestWindowSignal)
#include "tst_window_signal.moc"
