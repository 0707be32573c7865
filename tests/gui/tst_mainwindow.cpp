#include "gui/toolkit/lcdpanel.h"
#include "gui/app/mainwindow.h"
#include "gui/toolkit/pageform.h"
#include "gui/app/pageregistry.h"
#include "gui/app/serialdialog.h"
#include "gui/pages/phonepage.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/archive.h"
#include "core/model/image.h"
#include "core/link/atchannel.h"
#include "core/link/comm.h"
#include "core/link/identify.h"
#include "devicetest.h"
#include "modalanswer.h"
#include "pagetest.h"
#include "simulator.h"
#include "testpaths.h"

#include <QComboBox>
#include <QMenuBar>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QSettings>
#include <QTreeWidget>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;

namespace {

// A page that counts its lives and can refuse to be left or act as the
// status page.
struct ProbePage : PageForm {
    static inline int created = 0;
    static inline bool refuse = false;
    PageKind kind;
    ProbePage(PageKind k, QWidget *host) : PageForm(host), kind(k) { ++created; }
    bool closePage() override { return !refuse; }
    bool isStatusPage() const override { return kind == PageKind::Status; }
    // The calls in order, each with the port in use when it came.
    void releasePort() override { portCalls << QStringLiteral("release ") + ModulePort.PortName; }
    void reopenPort() override { portCalls << QStringLiteral("reopen ") + ModulePort.PortName; }
    QStringList portCalls;
};

PageForm *probeFactory(PageKind kind, int, QWidget *host)
{
    return kind == PageKind::Logo ? nullptr : new ProbePage(kind, host);
}

QStringList treeCaptions(QTreeWidget *tree)
{
    QStringList out;
    QTreeWidgetItem *root = tree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        out << root->child(i)->text(0);
    return out;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void treePerDeviceType_data();
    void treePerDeviceType();
    void reselectKeepsPage();
    void statusPageRefusesWhileBusy();
    void pageRefusingToCloseKeepsNode();
    void cancelOnCloseKeepsWindowAndImage();
    void portChoiceUsedAtOnce();
    void loadingKiroGCustomerSwitchesEverything();
    void clickWhileSwitchingPagesIgnored();
    void screenshots();
    void damagedLanguageFileLeavesEnglishTexts();

    void lcdShowsSimulatedModuleOnline();
    void loadThroughMenuKeepsWindowResponsive();
    void kiroGSendThenLoadThroughMenu();

private:
    std::unique_ptr<test::ProgramFolder> m_folder;
    std::unique_ptr<sim::Simulator> m_sim;
};

void TestMainWindow::init()
{
    m_folder = std::make_unique<test::ProgramFolder>();
    m_folder->load();
    // A KIRO-A window polls its module from the start: give it a simulated one.
    sim::Options options;
    options.model = sim::Model::KiroA;
    m_sim = std::make_unique<sim::Simulator>(options);
    QVERIFY(m_sim->start());
    test::UseSimulatedPort(*m_sim);
    ClienteCorrente = Tag_Cliente{};
    ClienteCorrente.TipoCentrale = DeviceKiroA;
    ClienteCorrente.Rel_firmware = "1.00";
    Flags.reset();
    SetPageFactoryForTests(probeFactory);
    ProbePage::created = 0;
    ProbePage::refuse = false;
}

void TestMainWindow::cleanup()
{
    SetPageFactoryForTests(nullptr);
    Flags.reset();
    m_sim.reset();
    m_folder.reset();
}

void TestMainWindow::treePerDeviceType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("texts");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("lcd");
    QTest::newRow("KIRO-A") << 21 << QList<int>{109, 110, 111, 112, 113, 114} << false << true;
    QTest::newRow("KIRO-I") << 22 << QList<int>{109, 111, 112, 203, 113, 114} << true << false;
    QTest::newRow("KIRO-G") << 19 << QList<int>{109, 111, 112, 203, -1, 113, 114} << true << false;
}

void TestMainWindow::treePerDeviceType()
{
    QFETCH(int, type);
    QFETCH(QList<int>, texts);
    QFETCH(bool, remote);
    QFETCH(bool, lcd);
    ClienteCorrente.TipoCentrale = quint8(type);
    LoadLanguageFile(Settings.Language, type == 19);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QStringList expected;
    for (int t : texts)
        expected << (t < 0 ? QStringLiteral("GPRS") : LangText(t));
    QCOMPARE(treeCaptions(w.pageTree()), expected);
    QCOMPARE(w.pageTree()->topLevelItem(0)->text(0), ProductName(type));
    QCOMPARE(w.remoteAction()->isEnabled(), remote);
    QCOMPARE(w.lcdArea()->isVisible(), lcd);
    QCOMPARE(w.CurrentPagePos(), 0);
}

void TestMainWindow::reselectKeepsPage()
{
    MainWindow w;
    w.show();
    w.SelectPosition(3);
    QCOMPARE(w.CurrentPagePos(), 3);
    PageForm *page = w.CurrentPage();
    const int created = ProbePage::created;
    w.SelectPosition(3);
    QCOMPARE(w.CurrentPage(), page);
    QCOMPARE(ProbePage::created, created);
}

void TestMainWindow::statusPageRefusesWhileBusy()
{
    MainWindow w;
    w.show();
    w.SelectPosition(6);   // KIRO-A status
    QVERIFY(w.CurrentPage() && w.CurrentPage()->isStatusPage());
    Flags.DeviceBusy = true;
    test::ModalAnswer answer(QMessageBox::Ok);
    w.SelectPosition(1);
    QVERIFY(answer.answered());
    QCOMPARE(answer.text(), LangText(161));
    QCOMPARE(w.CurrentPagePos(), 6);
    QCOMPARE(w.pageTree()->currentItem()->data(0, Qt::UserRole).toInt(), 6);
    Flags.DeviceBusy = false;
    w.SelectPosition(1);
    QCOMPARE(w.CurrentPagePos(), 1);
}

void TestMainWindow::pageRefusingToCloseKeepsNode()
{
    MainWindow w;
    w.show();
    w.SelectPosition(2);
    ProbePage::refuse = true;
    QVERIFY(!w.SelectRoot());
    QCOMPARE(w.CurrentPagePos(), 2);
    ProbePage::refuse = false;
    QVERIFY(w.SelectRoot());
}

void TestMainWindow::cancelOnCloseKeepsWindowAndImage()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ImmagineCorrente.Numeri[0].Numero = "3331234567";
    const Tag_GlobalBuffer before = ImmagineCorrente;
    test::ModalAnswer answer(QMessageBox::Cancel);
    QVERIFY(!w.close());
    QVERIFY(answer.answered());
    QCOMPARE(answer.text(), LangText(126));
    QVERIFY(w.isVisible());
    QVERIFY(ImmagineCorrente == before);
    QVERIFY(!ImageUnchanged());
}

// A first start on a port that does not exist: the warning offers the port
// setting; the port chosen there is used at once by the LCD monitor and by
// the page shown, and by the next start.
void TestMainWindow::portChoiceUsedAtOnce()
{
    const QString module = m_sim->slavePath();
    const QString missing = QStringLiteral("/dev/kiro-no-such-port");
    PortInUse = missing;
    SetupModulePort();
    test::ModalAnswer warning(QMessageBox::Yes);
    // The port is taken at once and said so; the box may come while the
    // warning's answer is still being waited for.
    test::ModalAnswer info([](QWidget *w) { static_cast<QMessageBox *>(w)->button(QMessageBox::Ok)->click(); },
                           [](QWidget *w) {
                               auto *box = qobject_cast<QMessageBox *>(w);
                               return box && box->button(QMessageBox::Ok) && !box->button(QMessageBox::Yes);
                           });
    test::ModalAnswer choose([module](QWidget *dialog) {
        auto *serial = qobject_cast<SerialDialog *>(dialog);
        QVERIFY(serial);
        serial->portBox()->setEditText(module);
        serial->accept();
    });
    MainWindow w;
    w.show();
    w.SelectPosition(6);   // KIRO-A status
    auto *page = dynamic_cast<ProbePage *>(w.CurrentPage());
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(warning.answered(), 10000);
    QVERIFY2(warning.text().startsWith(LangText(119)), qPrintable(warning.text()));
    QVERIFY(warning.text().contains(missing));
    // The commands that open a dialog say so.
    for (QAction *command : w.findChildren<QAction *>()) {
        if (command->text().startsWith(LangText(23)) || command->text().startsWith(LangText(165)))
            QVERIFY2(command->text().endsWith(QLatin1String("...")), qPrintable(command->text()));
    }
    QVERIFY(warning.text().endsWith(LangText(5621).arg(StripMenuChars(LangText(5)), StripMenuChars(LangText(23)))));
    QTRY_VERIFY_WITH_TIMEOUT(choose.answered(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(info.answered(), 5000);
    QCOMPARE(info.text(), LangText(5620).arg(module));
    QCOMPARE(PortInUse, module);
    QCOMPARE(page->portCalls, QStringList({QStringLiteral("release ") + module, QStringLiteral("reopen ") + module}));
    // No restart: the LCD monitor reads the module on the new port.
    QTRY_VERIFY_WITH_TIMEOUT(Flags.ModuleOnline, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w.lcd()->hasBitmap(), 5000);
    QSettings stored(m_folder->settingsFile(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("Communication/LocalPortName")).toString(), module);
    // The next start takes it.
    LoadSettings(stored, m_folder->path(), {});
    QCOMPARE(PortInUse, module);
}

void TestMainWindow::loadingKiroGCustomerSwitchesEverything()
{
    // A KIRO-G customer in the archive.
    Tag_Cliente g;
    g.TipoCentrale = DeviceKiroG;
    g.Nome = "Bianchi";
    g.CodiceCliente = "0001";
    g.Rel_firmware = "2.10";
    Tag_GlobalBuffer image;
    ResetImage(image, DeviceKiroG, NowDateTime());
    SaveResult saved = CurrentArchive().SaveCustomer(g, image, QString(), [] { return true; });
    QVERIFY2(saved.ok(), qPrintable(saved.message));

    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.lcdArea()->isVisible());
    QCOMPARE(w.customerList()->topLevelItemCount(), 1);
    w.customerList()->setCurrentItem(w.customerList()->topLevelItem(0));
    w.LoadSelectedCustomer();
    QCOMPARE(int(ClienteCorrente.TipoCentrale), 19);
    QVERIFY(CurrentLanguageIsKiroG());
    QCOMPARE(treeCaptions(w.pageTree()).size(), 7);
    QVERIFY(!w.lcdArea()->isVisible());
    QVERIFY(w.windowTitle().contains(QStringLiteral("Bianchi")));
    QVERIFY(ImageUnchanged());
}

void TestMainWindow::lcdShowsSimulatedModuleOnline()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY_WITH_TIMEOUT(Flags.ModuleOnline, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(w.lcd()->hasBitmap(), 5000);
    QVERIFY(!w.lcd()->line(3).isEmpty());
    QVERIFY(w.lcd()->line(3) != LangText(160));
}

void TestMainWindow::loadThroughMenuKeepsWindowResponsive()
{
    // A module holding a known configuration (family 1.1).
    ClienteCorrente.Rel_firmware = "1.10";
    sim::SimState state = sim::SimState::defaults(sim::Model::KiroA, sim::Maker::Ericsson, QStringLiteral("1.10"));
    state.phonebook[2].number = "3471234567";
    m_sim->setState(state);

    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY_WITH_TIMEOUT(Flags.ModuleOnline, 5000);

    // Ticks of a 10-ms timer on the window thread: the window keeps
    // answering while the Load runs. A Load that held the window thread
    // would stop the ticks for the whole of its exchanges (seconds); the
    // limit on the longest gap is generous so that a busy machine, which
    // can keep any thread waiting a few hundred ms, does not fail the test
    // (how fast the window answers is measured in bench/, not here).
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        ++ticks;
    });
    QSignalSpy done(&w, &MainWindow::deviceCommandFinished);
    ticker.start();
    last = clock.elapsed();
    // The module holds no records yet: the Load says which were missing.
    test::ModalAnswer missing(QMessageBox::Ok);
    w.onLoadClicked();
    QVERIFY(Flags.ProgressActive);
    QVERIFY(done.wait(60000));
    ticker.stop();
    QCOMPARE(done.first().at(1).toBool(), true);
    QVERIFY(missing.answered());
    QCOMPARE(ImmagineCorrente.Numeri[1].Numero.bytes(), QByteArray("3471234567"));
    QVERIFY(!Flags.ProgressActive);
    const qint64 loadMs = clock.elapsed();
    const QString figures = QStringLiteral("Load %1 ms, %2 ticks, window thread stalled for %3 ms at most")
                                .arg(loadMs).arg(ticks).arg(longest);
    qInfo("%s", qPrintable(figures));
    QVERIFY2(ticks >= 5, qPrintable(figures));
    QVERIFY2(longest < 1500, qPrintable(figures));
}

void TestMainWindow::kiroGSendThenLoadThroughMenu()
{
    sim::Options options;
    options.model = sim::Model::KiroG;
    options.maker = sim::Maker::Motorola;
    m_sim = std::make_unique<sim::Simulator>(options);
    QVERIFY(m_sim->start());
    PortInUse = m_sim->slavePath();
    SetupModulePort();
    ClienteCorrente.TipoCentrale = DeviceKiroG;
    ClienteCorrente.Rel_firmware = "2.10";
    LoadLanguageFile(Settings.Language, true);

    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!w.lcdMonitor());
    ImmagineCorrente.Numeri[0].Numero = "0123456";
    ImmagineCorrente.Numeri[0].Descrizione = "Alice";
    ImmagineCorrente.Uscite[1].MaskEventiKIRO_I = 0x81;

    QSignalSpy done(&w, &MainWindow::deviceCommandFinished);
    test::ModalAnswer sendBox(QMessageBox::Ok);
    w.onSendClicked();
    QVERIFY(done.wait(60000));
    QVERIFY2(done.last().at(1).toBool(), qPrintable(sendBox.text()));

    ImmagineCorrente.Numeri[0].Numero = "999";
    ImmagineCorrente.Uscite[1].MaskEventiKIRO_I = 0;
    test::ModalAnswer loadBox(QMessageBox::Ok);
    w.onLoadClicked();
    QVERIFY(done.wait(60000));
    QVERIFY2(done.last().at(1).toBool(), qPrintable(loadBox.text()));
    QCOMPARE(ImmagineCorrente.Numeri[0].Numero.bytes(), QByteArray("0123456"));
    QCOMPARE(ImmagineCorrente.Numeri[0].Descrizione.bytes(), QByteArray("Alice"));
    QCOMPARE(ImmagineCorrente.Uscite[1].MaskEventiKIRO_I, quint8(0x81));
    QVERIFY(!m_sim->inPassThrough());
    QCOMPARE(Dati_Modulo.Costruttore, QStringLiteral("MOTOROLA"));
}

namespace {
// Clicks an output-right cell of the telephone page as the page appears,
// that is while the window is still switching to it.
struct ClickOnAppearing : QObject {
    int clicks = 0;
    bool switching = false;
    bool onCell = false;   // the click is aimed at the cell
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *page = qobject_cast<PhonePage *>(watched)) {
                ++clicks;
                switching = PageSwitching();
                PageGrid *g = page->grid();
                onCell = g->indexAt(test::CellCentre(g, 2, 4)) == g->model()->index(2, 4);
                test::ClickCell(g, 2, 4);
            }
        }
        return false;
    }
};
} // namespace

void TestMainWindow::clickWhileSwitchingPagesIgnored()
{
    SetPageFactoryForTests(nullptr);
    ClienteCorrente.TipoCentrale = DeviceKiroI;
    LoadLanguageFile(Settings.Language, false);
    MainWindow w;
    w.resize(1000, 680);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ClickOnAppearing clicker;
    qApp->installEventFilter(&clicker);
    w.SelectPosition(1);
    qApp->removeEventFilter(&clicker);
    QCOMPARE(clicker.clicks, 1);
    QVERIFY(clicker.switching);
    QVERIFY(clicker.onCell);
    QVERIFY(!PageSwitching());
    QCOMPARE(int(ImmagineCorrente.Numeri[2].Uscite), 0);
    QVERIFY(!ImmagineCorrente.Uscite[0].OUTRESERV);
    // The same click once the page is there grants the right.
    auto *page = qobject_cast<PhonePage *>(w.CurrentPage());
    QVERIFY(page);
    test::ClickCell(page->grid(), 2, 4);
    QCOMPARE(int(ImmagineCorrente.Numeri[2].Uscite), 1);
    QVERIFY(ImmagineCorrente.Uscite[0].OUTRESERV);
}

// The language file saved as UTF-16 (every other byte a NUL): the window
// names it when it opens and shows its menus and tree in the English the
// program carries, not empty.
void TestMainWindow::damagedLanguageFileLeavesEnglishTexts()
{
    const QString file = Folder.Language + QStringLiteral("English/English.ln3");
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray utf16;
    for (const char c : f.readAll())
        utf16 += QByteArray(1, c) + '\0';
    QVERIFY(f.resize(0));
    QCOMPARE(f.write(utf16), utf16.size());
    f.close();
    ClienteCorrente.TipoCentrale = DeviceKiroA;
    test::ModalAnswer warning(QMessageBox::Ok);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(warning.answered());
    QVERIFY2(warning.text().contains(QDir::toNativeSeparators(file)), qPrintable(warning.text()));
    QStringList menus;
    for (QAction *a : w.menuBar()->actions())
        menus << a->text();
    QVERIFY(!menus.isEmpty());
    QVERIFY2(!menus.contains(QString()), qPrintable(menus.join(u'|')));
    QCOMPARE(treeCaptions(w.pageTree()), (QStringList{LangText(109), LangText(110), LangText(111), LangText(112), LangText(113), LangText(114)}));
    QVERIFY(!LangText(109).isEmpty());
}

void TestMainWindow::screenshots()
{
    SetPageFactoryForTests(nullptr);
    for (int type : {21, 22, 19}) {
        ClienteCorrente.TipoCentrale = quint8(type);
        LoadLanguageFile(Settings.Language, type == 19);
        MainWindow w;
        w.resize(1000, 680);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (type == 21)
            QTRY_VERIFY_WITH_TIMEOUT(w.lcd()->hasBitmap(), 5000);
        const QString file = QDir::temp().filePath(QStringLiteral("kiro-main-%1.png").arg(type));
        QVERIFY(w.grab().save(file));
    }
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
