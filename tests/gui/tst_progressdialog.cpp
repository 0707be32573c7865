// The progress dialog: the gauge driven by ProgressStep and by a device
// worker, the full bar on closing, and Cancel.

#include "core/app/settings.h"
#include "core/link/deviceworker.h"
#include "gui/toolkit/progressdialog.h"
#include "testpaths.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;

class TestProgressDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kiro::test::ProgramFolder pf;
        pf.load();
    }
    void init()
    {
        Flags.reset();
        frmProg = new ProgressDialog;
    }
    void cleanup()
    {
        delete frmProg;
        frmProg = nullptr;
    }

    void steps()
    {
        ProgressStep(1, 0);
        QVERIFY(frmProg->isVisible());
        QCOMPARE(frmProg->maximum(), 165);
        QCOMPARE(frmProg->Gauge1->value(), 0);
        QCOMPARE(frmProg->windowTitle(), ApplicationTitle());
        ProgressStep(2, 5);
        ProgressStep(2, 1);
        QCOMPARE(frmProg->progress(), 6);
        QCOMPARE(frmProg->Gauge1->value(), 6);
        ProgressStep(4, 1);   // nothing
        QCOMPARE(frmProg->progress(), 6);
        frmProg->Gauge1->parentWidget()->grab().save(QStringLiteral("/tmp/tst_progressdialog.png"));
    }

    void beyondTheMaximumStaysFull()
    {
        ProgressStep(1, 0);
        frmProg->setMaximum(10);
        ProgressStep(2, 25);
        QCOMPARE(frmProg->Gauge1->value(), 10);
        ProgressStep(3, 0);   // 100 whatever the maximum
        QCOMPARE(frmProg->progress(), 100);
        frmProg->setMaximum(165);
        QCOMPARE(frmProg->Gauge1->value(), 100);
    }

    void closingShowsTheFullBar()
    {
        ProgressStep(1, 0);
        ProgressStep(2, 3);
        int seen = -1;
        QTimer::singleShot(100, [&] { seen = frmProg->Gauge1->value(); });
        QElapsedTimer clock;
        clock.start();
        frmProg->close();
        QVERIFY(clock.elapsed() >= 200);
        QCOMPARE(seen, 165);
        QVERIFY(!frmProg->isVisible());
        // Shown again: starts from 0.
        ProgressStep(1, 0);
        QCOMPARE(frmProg->Gauge1->value(), 0);
    }

    void cancel()
    {
        ProgressStep(1, 0);
        QVERIFY(frmProg->BitBtn1->isVisible());
        QTest::mouseClick(frmProg->BitBtn1, Qt::LeftButton);
        QVERIFY(Flags.CancelRequested);
        Flags.CancelRequested = false;
        QTest::keyClick(frmProg, Qt::Key_Escape);   // Escape cancels too, it does not just hide
        QVERIFY(Flags.CancelRequested);
    }

    void followsAWorker()
    {
        DeviceWorker worker;
        frmProg->attach(&worker);
        QSignalSpy finished(&worker, &DeviceWorker::finished);
        ProgressStep(1, 0);
        QVERIFY(worker.start(DeviceJobOptions(), [](DeviceSession &s) {
            s.setProgressMaximum(50);
            for (int i = 1; i <= 20; ++i)
                s.setProgress(i);
            return DeviceResult();
        }));
        QVERIFY(finished.wait(5000));
        QTRY_COMPARE(frmProg->progress(), 20);
        QCOMPARE(frmProg->maximum(), 50);
        QTRY_VERIFY(!frmProg->isVisible());
    }

    void cancelReachesTheWorker()
    {
        DeviceWorker worker;
        frmProg->attach(&worker);
        QSignalSpy finished(&worker, &DeviceWorker::finished);
        ProgressStep(1, 0);
        QVERIFY(worker.start(DeviceJobOptions(), [](DeviceSession &s) {
            QElapsedTimer clock;
            clock.start();
            while (!s.cancelled() && clock.elapsed() < 5000)
                QThread::msleep(10);
            return s.cancelled() ? DeviceResult{LinkStatus::Cancelled, QStringLiteral("cancelled")} : DeviceResult();
        }));
        QTest::qWait(50);
        QTest::mouseClick(frmProg->BitBtn1, Qt::LeftButton);
        QVERIFY(finished.wait(2000));
        QCOMPARE(finished.first().first().value<DeviceResult>().status, LinkStatus::Cancelled);
    }
};

QTEST_MAIN(TestProgressDialog)
#include "tst_progressdialog.moc"
