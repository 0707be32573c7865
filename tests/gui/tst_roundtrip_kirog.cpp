// A KIRO-G configuration through the window and the simulated module: Load,
// one field changed on each KIRO-G page, Send, Load again. Exactly the
// changed fields differ, and the GPRS password survives without showing up
// in the window or in what the program prints.
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/comm.h"
#include "core/model/image.h"
#include "core/pages/check.h"
#include "devicetest.h"
#include "gui/app/mainwindow.h"
#include "gui/app/pageregistry.h"
#include "gui/pages/communicatorpage.h"
#include "gui/pages/gprspage.h"
#include "gui/pages/smspage.h"
#include "modalanswer.h"
#include "pagetest.h"
#include "simulator.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest>

#include <memory>

using namespace kiro;
using namespace kiro::gui;

namespace {

const char kPassword[] = "Qv8:Jm3r";

QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_messages << text;
    if (g_previous)
        g_previous(type, context, text);
}

// Every text the window shows: labels, buttons, line edits as displayed,
// hints, status tips, the status bar and the title.
QStringList shownTexts(QWidget *window)
{
    QStringList out{window->windowTitle()};
    const auto widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        out << w->toolTip() << w->statusTip() << w->accessibleName();
        if (auto *l = qobject_cast<QLabel *>(w))
            out << l->text();
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            out << e->displayText() << e->placeholderText();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            out << b->text();
        else if (auto *s = qobject_cast<QStatusBar *>(w))
            out << s->currentMessage();
    }
    return out;
}

bool runCommand(MainWindow &w, void (MainWindow::*command)(), QString *box)
{
    QSignalSpy done(&w, &MainWindow::deviceCommandFinished);
    test::ModalAnswer answer(QMessageBox::Ok);
    (w.*command)();
    if (!done.wait(90000))
        return false;
    *box = answer.text();
    return done.last().at(1).toBool();
}

void retype(QLineEdit *e, const QString &text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
}

} // namespace

class TestKiroGRoundTrip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowRoundTrip();

private:
    test::ProgramFolder m_folder;
    std::unique_ptr<sim::Simulator> m_sim;
};

void TestKiroGRoundTrip::initTestCase()
{
    m_folder.load(QStringLiteral("English"), DeviceKiroG);
    sim::Options options;
    options.model = sim::Model::KiroG;
    options.maker = sim::Maker::Motorola;
    m_sim = std::make_unique<sim::Simulator>(options);
    QVERIFY(m_sim->start());
    test::UseSimulatedPort(*m_sim);
    ClienteCorrente = Tag_Cliente{};
    ClienteCorrente.TipoCentrale = DeviceKiroG;
    ClienteCorrente.Rel_firmware = "2.10";
    Flags.reset();
    SetPageFactoryForTests(nullptr);
    g_previous = qInstallMessageHandler(recordMessage);
}

void TestKiroGRoundTrip::cleanupTestCase()
{
    qInstallMessageHandler(g_previous);
    m_sim.reset();
}

void TestKiroGRoundTrip::windowRoundTrip()
{
    MainWindow w;
    w.resize(1000, 680);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // The module starts with a configuration as the pages leave it.
    ResetImage();
    ImmagineCorrente.APN = "apn.example";
    ImmagineCorrente.IP = {10, 0, 0, 1};
    ImmagineCorrente.Port = 4000;
    ImmagineCorrente.UserName = "installer";
    ImmagineCorrente.Pwd = kPassword;
    NormaliseImage(ImmagineCorrente, ClienteCorrente);
    QString box;
    QVERIFY2(runCommand(w, &MainWindow::onSendClicked, &box), qPrintable(box));
    QVERIFY2(runCommand(w, &MainWindow::onLoadClicked, &box), qPrintable(box));
    const auto loaded = std::make_unique<Tag_GlobalBuffer>(ImmagineCorrente);
    QCOMPARE(loaded->Pwd.text(), QString::fromLatin1(kPassword));

    // One field on each KIRO-G page.
    const auto positions = PagePositions(DeviceKiroG);
    w.SelectPosition(positions[int(PageKind::Gprs)]);
    auto *gprs = qobject_cast<GprsPage *>(w.CurrentPage());
    QVERIFY(gprs);
    retype(gprs->portEdit(0), QStringLiteral("5050"));
    QApplication::processEvents();
    QVERIFY(!shownTexts(&w).join(QLatin1Char('\n')).contains(QLatin1String(kPassword)));
    QDir().mkpath(QStringLiteral("/tmp/kiro-pages"));
    QVERIFY(w.grab().save(QStringLiteral("/tmp/kiro-pages/roundtrip-gprs-kirog-1000x680.png")));

    w.SelectPosition(positions[int(PageKind::Sms)]);
    auto *sms = qobject_cast<SmsPage *>(w.CurrentPage());
    QVERIFY(sms);
    test::ClickCell(sms->inputsGrid(), 0, 3);   // input 1 sends its SMS to entry 2 too

    w.SelectPosition(positions[int(PageKind::Communicator)]);
    auto *com = qobject_cast<CommunicatorPage *>(w.CurrentPage());
    QVERIFY(com);
    test::ClickCell(com->grid(), 16, 4);  // event 16 reported or not
    QVERIFY(w.SelectRoot());

    // What the module gives back differs from the first Load exactly by
    // the three changes.
    auto expected = std::make_unique<Tag_GlobalBuffer>(*loaded);
    expected->Port = 5050;
    expected->Ingressi[0].MaskSms ^= 0x02;
    expected->ComDig.Eventi[16].Invia ^= 1;
    QVERIFY2(runCommand(w, &MainWindow::onSendClicked, &box), qPrintable(box));
    ResetImage();
    QVERIFY2(runCommand(w, &MainWindow::onLoadClicked, &box), qPrintable(box));
    // The KIRO-I day-count dates are not kept by KIRO-G: every Load sets them to now.
    expected->Opzioni.SMSDataPrimo = ImmagineCorrente.Opzioni.SMSDataPrimo;
    expected->Opzioni.SMSOraPrimo = ImmagineCorrente.Opzioni.SMSOraPrimo;
    expected->ComDig.SegDataPrimo = ImmagineCorrente.ComDig.SegDataPrimo;
    expected->ComDig.SegOraPrimo = ImmagineCorrente.ComDig.SegOraPrimo;
    QVERIFY2(ImmagineCorrente == *expected, qPrintable(test::ImageDifferences(DeviceKiroG, *expected, ImmagineCorrente)));
    QCOMPARE(ImmagineCorrente.Pwd.text(), QString::fromLatin1(kPassword));
    for (const QString &m : std::as_const(g_messages))
        QVERIFY2(!m.contains(QLatin1String(kPassword)), "the password was printed");
}

QTEST_MAIN(TestKiroGRoundTrip)
#include "tst_roundtrip_kirog.moc"
