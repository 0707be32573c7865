// A Send whose check finds the module holding something else lists the
// differences and offers to send again; Yes sends again. A Send of the
// changes that fails says what the module holds and offers the full Send.

#include "gui/app/devicecommand.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/comm.h"
#include "core/model/image.h"
#include "fullimage.h"
#include "modalanswer.h"
#include "simulator.h"
#include "testpaths.h"

#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

#include <memory>

using namespace kiro;
using namespace kiro::gui;

class TestSendAgain : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> m_folder;

    // The program's port on the module, fast transfers, a full KIRO-G image.
    static void useKiroG(const sim::Simulator &module)
    {
        ModulePort.PortName = module.slavePath();
        Settings.TimeOut = 5;
        Settings.FastTransfers = true;
        ClienteCorrente.TipoCentrale = DeviceKiroG;
        ClienteCorrente.Rel_firmware = "2.10";
        ImmagineCorrente = test::FullImage(DeviceKiroG);
    }

private slots:
    void initTestCase()
    {
        m_folder = std::make_unique<test::ProgramFolder>();
        m_folder->load(QStringLiteral("English"), DeviceKiroG);
        AtChannel::SetCharTimeoutForTests(150);
    }
    void cleanupTestCase() { AtChannel::SetCharTimeoutForTests(0); }

    void differencesOfferASecondSend()
    {
        sim::Options o;
        o.model = sim::Model::KiroG;
        o.maker = sim::Maker::Motorola;
        o.faults.loseWrite = 3;   // only the first Send loses a record
        sim::Simulator module(o, sim::SimState::defaults(o.model, o.maker, QStringLiteral("2.10")));
        QVERIFY(module.start());
        useKiroG(module);

        QWidget window;
        window.show();
        DeviceCommand command(&window);
        QSignalSpy finished(&command, &DeviceCommand::finished);
        test::ModalAnswer again(QMessageBox::Yes);
        QVERIFY(command.start(DeviceCommand::Kind::Send, nullptr, QStringLiteral("Send")));
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 1, 30000);
        const auto first = finished.at(0).at(0).value<LoadSendResult>();
        QVERIFY(!first.ok);
        QCOMPARE(first.differences.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(again.answered(), 5000);
        QVERIFY(again.text().startsWith(LangText(4500)));
        QVERIFY(again.text().contains(first.differences.first()));
        QVERIFY(again.text().endsWith(LangText(4501)));
        // Yes: the second Send stores everything and its check passes.
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 2, 30000);
        const auto second = finished.at(1).at(0).value<LoadSendResult>();
        QVERIFY2(second.ok && second.verified, qPrintable(second.failureLine()));
        QTRY_VERIFY(!command.isRunning());
        Settings.FastTransfers = false;
    }

    void failedChangesOfferTheFullSend_data()
    {
        QTest::addColumn<bool>("lost");   // a stored message lost (the check finds it) or the store refused
        QTest::newRow("check finds a message missing") << true;
        QTest::newRow("store command refused") << false;
    }
    void failedChangesOfferTheFullSend()
    {
        QFETCH(bool, lost);
        sim::Options o;
        o.model = sim::Model::KiroG;
        o.maker = sim::Maker::Motorola;
        if (lost)
            o.faults.loseWrite = 1;
        else
            o.faults.errorOn << QByteArray("+CMGW");
        sim::Simulator module(o, sim::SimState::defaults(o.model, o.maker, QStringLiteral("2.10")));
        QVERIFY(module.start());
        useKiroG(module);

        QWidget window;
        window.show();
        DeviceCommand command(&window);
        QSignalSpy finished(&command, &DeviceCommand::finished);
        // The fault ends with the first command (before the full Send is offered).
        connect(&command, &DeviceCommand::finished, &window, [&module] { module.clearFaults(); });
        test::ModalAnswer full(QMessageBox::Yes);
        QVERIFY(command.start(DeviceCommand::Kind::SendChanges, nullptr, QStringLiteral("Send changes")));
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 1, 30000);
        const auto first = finished.at(0).at(0).value<LoadSendResult>();
        QVERIFY(!first.ok && first.changesOnly);
        QTRY_VERIFY_WITH_TIMEOUT(full.answered(), 5000);
        QVERIFY2(full.text().endsWith(LangText(4501)), qPrintable(full.text()));
        if (!lost)
            QVERIFY2(full.text().contains(QStringLiteral("the module now holds")), qPrintable(full.text()));
        // Yes: the full Send writes everything and its check passes.
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 2, 30000);
        const auto second = finished.at(1).at(0).value<LoadSendResult>();
        QVERIFY(!second.changesOnly);
        QVERIFY2(second.ok && second.verified, qPrintable(second.failureLine()));
        QTRY_VERIFY(!command.isRunning());
        Settings.FastTransfers = false;
    }
};

QTEST_MAIN(TestSendAgain)
#include "tst_sendagain.moc"
