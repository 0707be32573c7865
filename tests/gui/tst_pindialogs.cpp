// The PIN dialogs and the window-thread answers to a device job's PIN question.

#include "core/app/lang.h"
#include "core/link/deviceworker.h"
#include "core/link/linkui.h"
#include "core/link/pin.h"
#include "core/model/image.h"
#include "gui/link/pindialogs.h"
#include "testpaths.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QPushButton>
#include <QtTest>

#include <thread>

using namespace kiro;
using namespace kiro::gui;

class TestPinDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kiro::test::ProgramFolder pf;
        pf.load();
        qputenv("KIRO_NONINTERACTIVE", "1");
    }

    void unlockButtonsNeedFourCharacters()
    {
        PinUnlockOrSwitchOffDialog d;
        QCOMPARE(d.windowTitle(), LangText(232));
        QCOMPARE(d.Label1->text(), LangText(231));
        QCOMPARE(d.BitBtn1->text(), LangText(521));
        QCOMPARE(d.BitBtn2->text(), LangText(233));
        QCOMPARE(d.BitBtn1->property("tag").toInt(), 10);
        QCOMPARE(d.BitBtn2->property("tag").toInt(), 20);
        QCOMPARE(d.PinEdit->echoMode(), QLineEdit::Password);
        QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
        QTest::keyClicks(d.PinEdit, "123");
        QVERIFY(!d.BitBtn1->isEnabled());
        QVERIFY(!d.BitBtn2->isEnabled());
        QTest::keyClicks(d.PinEdit, "4");
        QVERIFY(d.BitBtn1->isEnabled());
        QVERIFY(d.BitBtn2->isEnabled());
        QTest::keyClicks(d.PinEdit, "5678");
        QCOMPARE(d.PinEdit->text(), QStringLiteral("123456"));   // at most 6
        d.show();
        d.grab().save(QStringLiteral("/tmp/tst_pindialogs_sblocca.png"));
    }

    void unlockButtonsChooseTheSwitchOff_data()
    {
        QTest::addColumn<bool>("first");
        QTest::newRow("unlock and switch off") << true;
        QTest::newRow("unlock only") << false;
    }
    void unlockButtonsChooseTheSwitchOff()
    {
        QFETCH(bool, first);
        PinUnlockOrSwitchOffDialog d;
        QTest::keyClicks(d.PinEdit, " 1234");
        QTest::mouseClick(first ? d.BitBtn1 : d.BitBtn2, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.switchOff(), first);
        QCOMPARE(d.pin(), QStringLiteral("1234"));
    }

    void kiroGDialog()
    {
        PinUnlockAndSwitchOffDialog d;
        QCOMPARE(d.BitBtn1->text(), LangText(233));
        QTest::keyClicks(d.PinEdit, "123");
        QVERIFY(!d.BitBtn1->isEnabled());
        QTest::keyClicks(d.PinEdit, "4");
        QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(d.switchOff());
        d.show();
        d.grab().save(QStringLiteral("/tmp/tst_pindialogs_kirog.png"));
    }

    void afterARefusedPinTheDialogWarns()
    {
        PinUnlockOrSwitchOffDialog d;
        d.setAfterRefusal(true);
        d.show();
        QVERIFY(d.WarningLabel->isVisible());
        QCOMPARE(d.WarningLabel->text(), LangText(3101));
        d.grab().save(QStringLiteral("/tmp/tst_pindialogs_refused.png"));
        // Unattended, the confirmation takes its Yes: the PIN goes.
        QTest::keyClicks(d.PinEdit, "1234");
        QTest::mouseClick(d.BitBtn2, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    void statusPagePinTakesDigitsOnly()
    {
        StatusPinDialog d;
        QCOMPARE(d.windowTitle(), QStringLiteral("PIN"));
        QTest::keyClicks(d.PinE, "12a3");
        QCOMPARE(d.PinE->text(), QStringLiteral("123"));
        QVERIFY(!d.OkButton->isEnabled());
        QTest::keyClicks(d.PinE, "x4567890");
        QCOMPARE(d.PinE->text(), QStringLiteral("12345678"));
        QVERIFY(d.OkButton->isEnabled());
        QTest::keyClick(d.PinE, Qt::Key_Backspace);
        QCOMPARE(d.PinE->text(), QStringLiteral("1234567"));
        d.show();
        d.grab().save(QStringLiteral("/tmp/tst_pindialogs_pin.png"));
        QTest::mouseClick(d.OkButton, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.pin(), QStringLiteral("1234567"));
    }

    // A device job asks from its own thread; the dialog comes up on the
    // window thread and the answer goes back.
    void askPinFromAWorkerThread_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("press");
        QTest::newRow("KIRO-I, unlock only") << int(PinDialogKind::KiroAI) << true;
        QTest::newRow("KIRO-G") << int(PinDialogKind::KiroG) << true;
        QTest::newRow("given up") << int(PinDialogKind::KiroAI) << false;
    }
    void askPinFromAWorkerThread()
    {
        QFETCH(int, kind);
        QFETCH(bool, press);
        GuiLinkUi ui;
        std::optional<PinEntry> answer = PinEntry{QStringLiteral("unset"), false};
        std::atomic<bool> done{false};
        std::thread job([&] {
            answer = ui.askPin({PinDialogKind(kind), false});
            done = true;
        });
        // The dialog runs its own event loop: answer it from a timer there.
        bool answered = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<PinUnlockDialog *>(QApplication::activeModalWidget());
            if (!dialog || answered)
                return;
            answered = true;
            if (press) {
                QTest::keyClicks(dialog->PinEdit, "4321");
                auto *button = dialog->findChild<QPushButton *>(kind == int(PinDialogKind::KiroG) ? "BitBtn1" : "BitBtn2");
                QTest::mouseClick(button, Qt::LeftButton);
            } else {
                dialog->reject();
            }
        });
        poll.start(20);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(answered);
        job.join();
        if (press) {
            QVERIFY(answer.has_value());
            QCOMPARE(answer->pin, QStringLiteral("4321"));
            QCOMPARE(answer->switchOff, kind == int(PinDialogKind::KiroG));
        } else {
            QVERIFY(!answer.has_value());
        }
    }

    // The whole unlock as the status page runs it: a device worker on a
    // simulated module whose SIM asks for its PIN, the dialog on the window
    // thread, the unlock in the worker.
    void unlockThroughTheWorker()
    {
        QProcess simulator;
        simulator.start(kiro::test::simProgram(), {QStringLiteral("--model"), QStringLiteral("kiro-i"),
                                                   QStringLiteral("--pin"), QStringLiteral("1234")});
        QVERIFY(simulator.waitForStarted(5000));
        QVERIFY(simulator.waitForReadyRead(5000));
        const QString path = QString::fromLocal8Bit(simulator.readLine()).trimmed();
        QVERIFY(path.startsWith(QLatin1String("/dev/")));

        AtChannel::SetCharTimeoutForTests(500);
        SetUnlockSettleMsForTests(20);
        GuiLinkUi ui;
        DeviceJobOptions options;
        options.port.PortName = path;
        options.deviceType = DeviceKiroI;
        options.delayUnit = 5;
        options.ui = &ui;
        DeviceWorker worker;
        QSignalSpy finished(&worker, &DeviceWorker::finished);
        bool unlocked = false;
        QVERIFY(worker.start(options, [&](DeviceSession &s) {
            unlocked = UnlockSimIfNeeded(s.channel(), PinDialogKind::KiroAI);
            return s.result();
        }));
        bool answered = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<PinUnlockOrSwitchOffDialog *>(QApplication::activeModalWidget());
            if (!dialog || answered)
                return;
            answered = true;
            QTest::keyClicks(dialog->PinEdit, "1234");
            QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
        });
        poll.start(20);
        QVERIFY(finished.wait(15000));
        QVERIFY(answered);
        QVERIFY(unlocked);
        simulator.terminate();
        simulator.waitForFinished(5000);
        AtChannel::SetCharTimeoutForTests(0);
        SetUnlockSettleMsForTests(0);
    }
};

QTEST_MAIN(TestPinDialogs)
#include "tst_pindialogs.moc"
