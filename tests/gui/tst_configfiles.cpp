// Configuration files in the main window (open, save as, recent files, a
// dropped file), the unsaved-changes question, Load and Send on their keys,
// the Alt+T mark of a tree node, accelerators of every menu item, and a
// grab of the window with its tool bar.
#include "gui/app/configfiles.h"
#include "gui/app/mainwindow.h"
#include "gui/toolkit/lcdpanel.h"
#include "gui/toolkit/pageform.h"
#include "gui/app/pageregistry.h"
#include "gui/pages/phonepage.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/link/atchannel.h"
#include "core/link/comm.h"
#include "devicetest.h"
#include "modalanswer.h"
#include "pagetest.h"
#include "simulator.h"
#include "testpaths.h"

#include <QMenuBar>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;

namespace {

// A configuration of the given type with a few values of its own.
QByteArray sampleFile(int type, const char *name)
{
    Tag_Cliente c;
    c.TipoCentrale = quint8(type);
    c.Nome = name;
    c.Rel_firmware = type == DeviceKiroG ? "2.10" : "1.00";
    auto image = std::make_unique<Tag_GlobalBuffer>();
    ResetImage(*image, type, NowDateTime());
    image->Numeri[0].Numero = "0471123456";
    image->Numeri[0].Descrizione = "Office";
    image->Opzioni.CifreRim = 3;
    image->Numeri[3].Uscite = 7;
    return WriteConfigurationJson(c, *image);
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

int childCount(MainWindow &w)
{
    return w.pageTree()->topLevelItem(0)->childCount();
}

void dropOn(MainWindow &w, const QString &path)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at(w.width() / 2, w.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    QVERIFY(drop.isAccepted());
}

} // namespace

class TestConfigFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openEditSaveOpenAgain();
    void brokenFileLeavesImage_data();
    void brokenFileLeavesImage();
    void unsavedQuestionGuardsOpen_data();
    void unsavedQuestionGuardsOpen();
    void droppedKiroGFileSwitchesTree();
    void recentFilesNewestFirst();
    void refusedSettingsFileKeepsNoRecentFiles();
    void loadThroughItsKey();
    void altTMarksNode();
    void everyMenuItemHasAnAccelerator();
    void tabOrderFollowsEachPage_data();
    void tabOrderFollowsEachPage();
    void screenshot();

private:
    std::unique_ptr<test::ProgramFolder> m_folder;
    std::unique_ptr<sim::Simulator> m_sim;
    QTemporaryDir m_files;
};

void TestConfigFiles::init()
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
    LoadLanguageFile(Settings.Language, false);
}

void TestConfigFiles::cleanup()
{
    Flags.reset();
    m_sim.reset();
    m_folder.reset();
}

void TestConfigFiles::openEditSaveOpenAgain()
{
    const QString first = m_files.filePath(QStringLiteral("rossi.json"));
    QVERIFY(writeFile(first, sampleFile(DeviceKiroA, "Rossi")));
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.configFiles()->OpenFile(first));
    QCOMPARE(ClienteCorrente.Nome.text(), QStringLiteral("Rossi"));
    QCOMPARE(ImmagineCorrente.Numeri[0].Numero.text(), QStringLiteral("0471123456"));
    QVERIFY(ImageUnchanged());
    QVERIFY(w.windowTitle().contains(QStringLiteral("Rossi")));
    QVERIFY(!w.isWindowModified());

    // Edit a number on the telephone page; leaving the page stores it.
    w.SelectPosition(1);
    auto *page = qobject_cast<PhonePage *>(w.CurrentPage());
    QVERIFY(page);
    test::TypeInCell(page->grid(), 1, 2, QStringLiteral("3337654321"));
    QVERIFY(w.SelectRoot());
    QCOMPARE(ImmagineCorrente.Numeri[1].Numero.text(), QStringLiteral("3337654321"));
    QTRY_VERIFY(w.isWindowModified());
    const Tag_Cliente customer = ClienteCorrente;
    const auto edited = std::make_unique<Tag_GlobalBuffer>(ImmagineCorrente);

    const QString second = m_files.filePath(QStringLiteral("rossi-2.json"));
    QVERIFY(w.configFiles()->SaveFileAs(second));
    QTRY_VERIFY(!w.isWindowModified());

    // Something else in between, then the saved file again: equal.
    w.onInitClicked(false);
    QVERIFY(ImmagineCorrente.Numeri[1].Numero.text() != QStringLiteral("3337654321"));
    QVERIFY(w.configFiles()->OpenFile(second));
    QVERIFY(ImmagineCorrente == *edited);
    QVERIFY(ClienteCorrente.Nome == customer.Nome);
    QCOMPARE(w.configFiles()->currentFile(), QFileInfo(second).absoluteFilePath());
    // Written the way kiro-cli writes it.
    QFile saved(second);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), WriteConfigurationJson(ClienteCorrente, ImmagineCorrente));
}

void TestConfigFiles::brokenFileLeavesImage_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("named");   // what the box must name besides the path
    QByteArray range = sampleFile(DeviceKiroA, "X");
    range.replace("\"Uscite\": 7", "\"Uscite\": 300");
    QTest::newRow("number out of range") << range << QStringLiteral("image.Numeri[3].Uscite");
    QByteArray type = sampleFile(DeviceKiroA, "X");
    type.replace("\"TipoCentrale\": 21", "\"TipoCentrale\": 7");
    QTest::newRow("unknown device type") << type << QStringLiteral("customer.TipoCentrale");
    QByteArray unknown = sampleFile(DeviceKiroA, "X");
    unknown.replace("\"Numeri\":", "\"Numbers\": 1, \"Numeri\":");
    QTest::newRow("unknown key") << unknown << QStringLiteral("Numbers");
    QTest::newRow("not JSON") << QByteArray("{ \"format\": ") << QStringLiteral("JSON");
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("missing.json");
}

void TestConfigFiles::brokenFileLeavesImage()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, named);
    const QString path = m_files.filePath(content.isEmpty() ? QStringLiteral("missing.json")
                                                            : QStringLiteral("broken.json"));
    if (!content.isEmpty())
        QVERIFY(writeFile(path, content));
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ImmagineCorrente.Numeri[0].Numero = "3331234567";   // unsaved
    const auto before = std::make_unique<Tag_GlobalBuffer>(ImmagineCorrente);
    const QString title = w.windowTitle();
    test::ModalAnswer box(QMessageBox::Ok);
    QVERIFY(!w.configFiles()->OpenFile(path));
    QVERIFY(box.answered());
    QVERIFY2(box.text().startsWith(LangText(4853)), qPrintable(box.text()));
    QVERIFY2(box.text().contains(QFileInfo(path).fileName()), qPrintable(box.text()));
    QVERIFY2(box.text().contains(named), qPrintable(box.text()));
    QVERIFY(ImmagineCorrente == *before);
    QCOMPARE(int(ClienteCorrente.TipoCentrale), int(DeviceKiroA));
    QCOMPARE(w.windowTitle(), title);
    QCOMPARE(childCount(w), 6);
}

void TestConfigFiles::unsavedQuestionGuardsOpen_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("cancel keeps the edits") << int(QMessageBox::Cancel) << false;
    QTest::newRow("no gives them up") << int(QMessageBox::No) << true;
}

void TestConfigFiles::unsavedQuestionGuardsOpen()
{
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    const QString path = m_files.filePath(QStringLiteral("g.json"));
    QVERIFY(writeFile(path, sampleFile(DeviceKiroG, "Verdi")));
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ImmagineCorrente.Numeri[0].Numero = "3331234567";
    test::ModalAnswer box{QMessageBox::StandardButton(answer)};
    QCOMPARE(w.configFiles()->OpenFile(path), replaced);
    QVERIFY(box.answered());
    QCOMPARE(box.text(), LangText(126));
    QCOMPARE(ImmagineCorrente.Numeri[0].Numero.text(),
             replaced ? QStringLiteral("0471123456") : QStringLiteral("3331234567"));
    QCOMPARE(int(ClienteCorrente.TipoCentrale), replaced ? int(DeviceKiroG) : int(DeviceKiroA));
}

void TestConfigFiles::droppedKiroGFileSwitchesTree()
{
    const QString path = m_files.filePath(QStringLiteral("bianchi-g.json"));
    QVERIFY(writeFile(path, sampleFile(DeviceKiroG, "Bianchi")));
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(childCount(w), 6);
    QVERIFY(w.lcdArea()->isVisible());
    dropOn(w, path);
    QTRY_COMPARE(int(ClienteCorrente.TipoCentrale), int(DeviceKiroG));
    QCOMPARE(childCount(w), 7);
    QVERIFY(CurrentLanguageIsKiroG());
    QCOMPARE(w.pageTree()->topLevelItem(0)->text(0), ProductName(DeviceKiroG));
    QVERIFY(!w.lcdArea()->isVisible());
    QVERIFY(!w.lcdMonitor());
    QVERIFY(w.windowTitle().contains(QStringLiteral("Bianchi")));
    QCOMPARE(ImmagineCorrente.Numeri[0].Descrizione.text(), QStringLiteral("Office"));

    // A folder is no configuration: the drop is refused.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(m_files.path())});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QVERIFY(!enter.isAccepted());
}

void TestConfigFiles::recentFilesNewestFirst()
{
    QStringList paths;
    for (int i = 0; i < RecentFilesMax + 2; ++i) {
        paths << m_files.filePath(QStringLiteral("c%1.json").arg(i));
        QVERIFY(writeFile(paths.last(), sampleFile(DeviceKiroA, "C")));
    }
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!w.configFiles()->recentMenu()->menuAction()->isEnabled());
    for (const QString &p : paths)
        QVERIFY(w.configFiles()->OpenFile(p));
    QVERIFY(w.configFiles()->OpenFile(paths[3]));   // again: moves to the top
    const QStringList recent = RecentConfigurationFiles();
    QCOMPARE(recent.size(), RecentFilesMax);
    QCOMPARE(recent.first(), QFileInfo(paths[3]).absoluteFilePath());
    QCOMPARE(recent.at(1), QFileInfo(paths.last()).absoluteFilePath());
    QVERIFY(!recent.contains(QFileInfo(paths[0]).absoluteFilePath()));
    QVERIFY(w.configFiles()->recentMenu()->menuAction()->isEnabled());
    QCOMPARE(w.configFiles()->recentMenu()->actions().size(), RecentFilesMax);
    // Kept in the settings, for the next start.
    QSettings stored(m_folder->settingsFile(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("Miscellaneous/RecentConfigurations")).toStringList(), recent);
    // A file that has gone leaves the list when it is chosen.
    QVERIFY(QFile::remove(paths[3]));
    test::ModalAnswer box(QMessageBox::Ok);
    w.configFiles()->recentMenu()->actions().first()->trigger();
    QVERIFY(box.answered());
    QVERIFY(!RecentConfigurationFiles().contains(QFileInfo(paths[3]).absoluteFilePath()));
}

void TestConfigFiles::refusedSettingsFileKeepsNoRecentFiles()
{
    // A settings file over its size limit is refused: files still open, and
    // the recent list stays empty instead of being read or written.
    QVERIFY(writeFile(m_folder->settingsFile(), QByteArray(64 * 1024 + 1, '\n')));
    const QString path = m_files.filePath(QStringLiteral("refused.json"));
    QVERIFY(writeFile(path, sampleFile(DeviceKiroA, "Refused")));
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.configFiles()->OpenFile(path));
    QCOMPARE(ClienteCorrente.Nome.text(), QStringLiteral("Refused"));
    QVERIFY(RecentConfigurationFiles().isEmpty());
    QVERIFY(!w.configFiles()->recentMenu()->menuAction()->isEnabled());
    QCOMPARE(QFileInfo(m_folder->settingsFile()).size(), 64 * 1024 + 1);
}

void TestConfigFiles::loadThroughItsKey()
{
    ClienteCorrente.Rel_firmware = "1.10";
    sim::SimState state = sim::SimState::defaults(sim::Model::KiroA, sim::Maker::Ericsson, QStringLiteral("1.10"));
    state.phonebook[2].number = "3471234567";
    m_sim->setState(state);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY_WITH_TIMEOUT(Flags.ModuleOnline, 5000);
    // No key of the window's own is taken twice.
    QCOMPARE(w.loadAction()->shortcut(), QKeySequence(Qt::Key_F5));
    QCOMPARE(w.sendAction()->shortcut(), QKeySequence(Qt::Key_F6));
    QList<QKeySequence> keys;
    for (QAction *a : w.findChildren<QAction *>()) {
        if (!a->shortcut().isEmpty()) {
            QVERIFY2(!keys.contains(a->shortcut()), qPrintable(a->shortcut().toString()));
            keys << a->shortcut();
        }
    }
    for (const QKeySequence &k : {QKeySequence(Qt::Key_F9), QKeySequence(Qt::Key_F10), QKeySequence(QKeySequence::Save),
                                  QKeySequence(QKeySequence::HelpContents)})
        QVERIFY(keys.contains(k));

    QSignalSpy done(&w, &MainWindow::deviceCommandFinished);
    test::ModalAnswer missing(QMessageBox::Ok);   // the records the module lacks
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.pageTree()->setFocus();
    QTest::keyClick(w.pageTree(), Qt::Key_F5);
    QVERIFY(done.wait(60000));
    QCOMPARE(done.first().at(0).toBool(), true);
    QCOMPARE(done.first().at(1).toBool(), true);
    QCOMPARE(ImmagineCorrente.Numeri[1].Numero.bytes(), QByteArray("3471234567"));
    QTRY_VERIFY(w.isWindowModified());
}

void TestConfigFiles::altTMarksNode()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.SelectPosition(3);
    QTreeWidgetItem *node = w.pageTree()->currentItem();
    const QImage before = node->icon(0).pixmap(16, 16).toImage();
    QTest::keyClick(w.pageTree(), Qt::Key_T, Qt::AltModifier);
    QVERIFY(TreeMarks::isMarked(node));
    QVERIFY(node->icon(0).pixmap(16, 16).toImage() != before);
    QCOMPARE(w.CurrentPagePos(), 3);   // the page stays
    QTest::keyClick(w.pageTree(), Qt::Key_T, Qt::AltModifier);
    QVERIFY(!TreeMarks::isMarked(node));
    QCOMPARE(node->icon(0).pixmap(16, 16).toImage(), before);
    // T alone is the tree's own (type-ahead): no mark.
    QTest::keyClick(w.pageTree(), Qt::Key_T);
    QVERIFY(!TreeMarks::isMarked(w.pageTree()->currentItem()));
}

void TestConfigFiles::everyMenuItemHasAnAccelerator()
{
    for (const char *language : {"English", "Italiano"}) {
        Settings.Language = QString::fromLatin1(language);
        LoadLanguageFile(Settings.Language, false);
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        std::function<void(const QList<QAction *> &, const QString &)> check =
            [&](const QList<QAction *> &actions, const QString &where) {
                QString taken;
                for (QAction *a : actions) {
                    if (a->isSeparator() || !a->isVisible())
                        continue;
                    const QString text = a->text();
                    const int amp = text.indexOf(QLatin1Char('&'));
                    QVERIFY2(amp >= 0 && amp + 1 < text.size(),
                             qPrintable(QStringLiteral("%1 / %2: %3").arg(language, where, text)));
                    const QChar key = text[amp + 1].toLower();
                    QVERIFY2(!taken.contains(key), qPrintable(QStringLiteral("%1 / %2: %3").arg(language, where, text)));
                    taken += key;
                    if (a->menu())
                        check(a->menu()->actions(), text);
                }
            };
        check(w.menuBar()->actions(), QStringLiteral("menu bar"));
    }
}

void TestConfigFiles::tabOrderFollowsEachPage_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("position");
    for (int type : {21, 22, 19}) {
        for (int p = 1; p <= 7; ++p) {
            const PageKind kind = PageAtPosition(type, p);
            if (kind == PageKind::Logo || kind == PageKind::Status)
                continue;
            QTest::addRow("%s page %d", type == 21 ? "KIRO-A" : type == 22 ? "KIRO-I" : "KIRO-G", p) << type << p;
        }
    }
}

void TestConfigFiles::tabOrderFollowsEachPage()
{
    // Tab visits the page's controls as they are read: from the top down,
    // within a row from left to right, column after column (a control never
    // comes after one wholly below it unless it starts a column further
    // right), and every control is reached.
    QFETCH(int, type);
    QFETCH(int, position);
    ClienteCorrente.TipoCentrale = quint8(type);
    ClienteCorrente.Rel_firmware = type == DeviceKiroG ? "2.10" : "1.10";
    LoadLanguageFile(Settings.Language, type == DeviceKiroG);
    MainWindow w;
    w.resize(1000, 680);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.SelectPosition(position);
    PageForm *page = w.CurrentPage();
    QVERIFY(page);
    QTest::qWait(20);
    QList<QWidget *> focusable;
    for (QWidget *c : page->findChildren<QWidget *>()) {
        if (c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus) && !c->focusProxy())
            focusable << c;
    }
    if (focusable.isEmpty())
        return;
    QList<QWidget *> order;
    QWidget *start = focusable.first();
    for (QWidget *c = start; order.size() < 500;) {
        if (focusable.contains(c) && !order.contains(c))
            order << c;
        c = c->nextInFocusChain();
        if (c == start)
            break;
    }
    QCOMPARE(order.size(), focusable.size());
    // Start from the control at the top left.
    auto top = [page](QWidget *c) { return c->mapTo(page, QPoint(0, 0)); };
    int first = 0;
    for (int i = 1; i < order.size(); ++i) {
        const QPoint a = top(order[i]), b = top(order[first]);
        if (a.y() < b.y() || (a.y() == b.y() && a.x() < b.x()))
            first = i;
    }
    std::rotate(order.begin(), order.begin() + first, order.end());
    QStringList seen;
    for (int i = 1; i < order.size(); ++i) {
        const QRect prev(top(order[i - 1]), order[i - 1]->size());
        const QRect next(top(order[i]), order[i]->size());
        seen << QStringLiteral("%1@%2,%3").arg(QString::fromLatin1(order[i - 1]->metaObject()->className())).arg(prev.x()).arg(prev.y());
        // Down the page, or up to the top of the next column on the right.
        QVERIFY2(next.bottom() >= prev.top() || next.left() > prev.right(),
                 qPrintable(QStringLiteral("%1 comes after %2: %3").arg(order[i]->metaObject()->className(),
                                                                      order[i - 1]->metaObject()->className(),
                                                                      seen.join(QLatin1Char(' ')))));
    }
}

void TestConfigFiles::screenshot()
{
    const QString path = m_files.filePath(QStringLiteral("rossi.json"));
    QVERIFY(writeFile(path, sampleFile(DeviceKiroA, "Rossi")));
    MainWindow w;
    w.resize(1000, 680);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.configFiles()->OpenFile(path));
    w.SelectPosition(1);
    auto *toolBar = w.findChild<QToolBar *>(QStringLiteral("ToolBarCommands"));
    QVERIFY(toolBar);
    QVERIFY(toolBar->actions().contains(w.loadAction()));
    QVERIFY(toolBar->actions().contains(w.configFiles()->openAction()));
    QVERIFY(!w.loadAction()->icon().isNull());
    QTest::qWait(50);   // the tool bar lays out the new page name
    QVERIFY(w.grab().save(QDir::temp().filePath(QStringLiteral("kiro-main-toolbar.png"))));
    QMenu *file = w.menuBar()->actions().first()->menu();
    file->popup(w.mapToGlobal(QPoint(0, 20)));
    QTest::qWait(50);
    QVERIFY(file->grab().save(QDir::temp().filePath(QStringLiteral("kiro-main-filemenu.png"))));
    file->close();
}

QTEST_MAIN(TestConfigFiles)
#include "tst_configfiles.moc"
