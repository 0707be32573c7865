// The window's Load and Send on a module whose SIM asks for its PIN: the
// PIN dialog comes up (the field echoes as a password), the PIN typed
// unlocks the SIM and the Load or Send goes on to its end; the PIN reaches
// neither the exchange log nor the settings. A dialog closed without a PIN
// stops the command, saying that the SIM wants its PIN.

#include "gui/app/devicecommand.h"
#include "gui/app/mainwindow.h"
#include "gui/link/pindialogs.h"
#include "core/app/settings.h"
#include "core/link/exchangelog.h"
#include "core/link/pin.h"
#include "core/model/image.h"
#include "devicetest.h"
#include "modalanswer.h"
#include "simulator.h"
#include "testpaths.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;
namespace sim = kiro::sim;

namespace {

// No digit run of the sample module's identity or numbers holds it.
const QByteArray Pin = "8642";

} // namespace

class TestWindowPin : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pinAskedAndGoesOn_data();
    void pinAskedAndGoesOn();

private:
    std::unique_ptr<test::ProgramFolder> m_folder;
};

void TestWindowPin::init()
{
    m_folder = std::make_unique<test::ProgramFolder>();
    m_folder->load(QStringLiteral("English"), DeviceKiroI);
    ClienteCorrente = Tag_Cliente{};
    ClienteCorrente.TipoCentrale = DeviceKiroI;
    ClienteCorrente.Rel_firmware = "1.00";
    ResetImage(ImmagineCorrente, DeviceKiroI, NowDateTime());
    Flags.reset();
    SetUnlockSettleMsForTests(50);
}

void TestWindowPin::cleanup()
{
    SetUnlockSettleMsForTests(0);
    AtChannel::SetCharTimeoutForTests(0);
    m_folder.reset();
}

void TestWindowPin::pinAskedAndGoesOn_data()
{
    QTest::addColumn<bool>("load");
    QTest::addColumn<bool>("typed");     // a PIN typed, else the dialog is closed
    QTest::addColumn<QString>("summary");
    QTest::newRow("load, PIN typed") << true << true << QStringLiteral("Load complete: ");
    QTest::newRow("send, PIN typed") << false << true << QStringLiteral("Send complete: ");
    QTest::newRow("load, dialog closed") << true << false << QStringLiteral("Load failed");
}

void TestWindowPin::pinAskedAndGoesOn()
{
    QFETCH(bool, load);
    QFETCH(bool, typed);
    QFETCH(QString, summary);
    sim::Options options;
    options.model = sim::Model::KiroI;
    options.maker = sim::Maker::Motorola;
    sim::SimState state = sim::SimState::defaults(options.model, options.maker, QStringLiteral("1.00"));
    state.sim.pin = Pin;
    state.sim.pinEnabled = true;
    state.sim.pinRequired = true;
    sim::Simulator module(options, state);
    QVERIFY(module.start());
    test::UseSimulatedPort(module);

    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy done(&w, &MainWindow::deviceCommandFinished);
    bool passwordEcho = false;
    test::ModalAnswer pinAnswer(
        [&](QWidget *widget) {
            auto *dialog = qobject_cast<PinUnlockOrSwitchOffDialog *>(widget);
            passwordEcho = dialog->PinEdit->echoMode() == QLineEdit::Password;
            if (!typed) {
                dialog->reject();
                return;
            }
            QTest::keyClicks(dialog->PinEdit, QString::fromLatin1(Pin));
            QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);   // unlock, the PIN request left on
        },
        [](QWidget *widget) { return qobject_cast<PinUnlockOrSwitchOffDialog *>(widget) != nullptr; });
    test::BoxAnswerer boxes;
    if (load)
        w.onLoadClicked();
    else
        w.onSendClicked();
    QVERIFY(done.wait(60000));
    QVERIFY2(pinAnswer.answered(), "no PIN dialog");
    QVERIFY(passwordEcho);
    const QString line = w.summaryLine()->text();
    QVERIFY2(line.startsWith(summary), qPrintable(line));
    QCOMPARE(done.last().at(1).toBool(), typed);
    QCOMPARE(module.state().sim.pinRequired, !typed);
    if (!typed) {
        const QString said = line + boxes.texts().join(QLatin1Char('\n'));
        QVERIFY2(said.contains(QStringLiteral("PIN")), qPrintable(said));
    }

    // Nowhere kept: the exchange log shows the command with the PIN masked,
    // the settings file never holds it.
    const std::shared_ptr<ExchangeLog> log = LastExchangeLog();
    QVERIFY(log);
    QVERIFY2(!log->text().contains(Pin), log->text().constData());
    if (typed)
        QVERIFY2(log->text().contains("AT+CPIN=\"****\"") || log->text().contains("AT+CPIN=*"),
                 "the PIN command is not in the exchange log");
    QFile settings(m_folder->settingsFile());
    if (settings.open(QIODevice::ReadOnly))
        QVERIFY(!settings.readAll().contains(Pin));
}

QTEST_MAIN(TestWindowPin)
#include "tst_window_pin.moc"
