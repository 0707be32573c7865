#include "gui/app/helpviewer.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/image.h"
#include "modalanswer.h"
#include "testpaths.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QSpinBox>
#include <QToolBar>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;

class TestHelpViewer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void opensManualOfCurrentModel();
    void missingManualIsNamed();
    void sizePagesAndZoom();
    void findMatches_data();
    void findMatches();
    void placeKeptAcrossStarts();

private:
    static void writePdf(const QString &path);
    static QString writeManual();
    std::unique_ptr<test::ProgramFolder> m_folder;
};

void TestHelpViewer::init()
{
    m_folder = std::make_unique<test::ProgramFolder>();
    m_folder->load();
    QDir().mkpath(Folder.Help);
}

void TestHelpViewer::writePdf(const QString &path)
{
    QPdfWriter writer(path);
    QPainter p(&writer);
    p.drawText(QPointF(100, 100), QStringLiteral("Manual"));
}

// Three pages: the alarm words on the first and third, the SIM's on the second.
QString TestHelpViewer::writeManual()
{
    const QString path = QDir::temp().filePath(QStringLiteral("kiro-find-manual.pdf"));
    QPdfWriter writer(path);
    QPainter p(&writer);
    const QStringList pages = {QStringLiteral("Alarm inputs and outputs"), QStringLiteral("Insert the SIM card"),
                               QStringLiteral("Alarm calls stop when the alarm ends")};
    for (int page = 0; page < pages.size(); ++page) {
        if (page > 0)
            writer.newPage();
        p.drawText(QPointF(100, 300), pages[page]);
    }
    return path;
}

void TestHelpViewer::opensManualOfCurrentModel()
{
    ClienteCorrente.TipoCentrale = DeviceKiroG;
    const QString path = Folder.Help + QStringLiteral("KIRO-G.PDF");
    writePdf(path);
    QString title;
    bool maximised = false;
    test::ModalAnswer look([&](QWidget *w) {
        title = w->windowTitle();
        maximised = w->windowState() & Qt::WindowMaximized;
        QVERIFY(w->grab().save(QDir::temp().filePath(QStringLiteral("kiro-help.png"))));
        w->close();
    });
    ShowManual(nullptr, 0);
    QVERIFY(look.answered());
    QCOMPARE(title, QDir::toNativeSeparators(path));
    QVERIFY(maximised);
}

// Without a window manager to maximise it the viewer still takes most of the
// screen; its buttons turn the pages and zoom, and the size is kept for the
// next time.
void TestHelpViewer::sizePagesAndZoom()
{
    const QString path = QDir::temp().filePath(QStringLiteral("kiro-three-pages.pdf"));
    {
        QPdfWriter writer(path);
        QPainter p(&writer);
        for (int page = 1; page <= 3; ++page) {
            if (page > 1)
                writer.newPage();
            p.drawText(QPointF(100, 100), QStringLiteral("Page %1").arg(page));
        }
    }
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QRect kept;
    {
        HelpViewer viewer(path);
        QVERIFY(viewer.isLoaded());
        QVERIFY2(viewer.width() >= area.width() * 3 / 4 && viewer.height() >= area.height() * 3 / 4,
                 qPrintable(QStringLiteral("%1x%2").arg(viewer.width()).arg(viewer.height())));
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        auto *number = viewer.findChild<QSpinBox *>(QStringLiteral("pageNumber"));
        QVERIFY(number);
        QCOMPARE(number->maximum(), 3);
        auto *bar = viewer.findChild<QToolBar *>(QStringLiteral("manualBar"));
        QVERIFY(bar);
        auto action = [bar](int text) {
            for (QAction *a : bar->actions())
                if (a->text() == LangText(text))
                    return a;
            return static_cast<QAction *>(nullptr);
        };
        action(5671)->trigger();
        QTRY_COMPARE(viewer.currentPage(), 1);
        QCOMPARE(number->value(), 2);
        number->setValue(3);
        QTRY_COMPARE(viewer.currentPage(), 2);
        action(5671)->trigger();   // the last page stays
        QCOMPARE(viewer.currentPage(), 2);
        action(5670)->trigger();
        QTRY_COMPARE(viewer.currentPage(), 1);
        const double before = viewer.zoomFactor();
        action(5672)->trigger();
        QVERIFY(viewer.zoomFactor() > before);
        action(5673)->trigger();
        action(5673)->trigger();
        QVERIFY(viewer.zoomFactor() < before);
        viewer.grab().save(QDir::temp().filePath(QStringLiteral("kiro-help-pages.png")));
        viewer.resize(area.width() / 2, area.height() / 2);
        kept = viewer.geometry();
        viewer.accept();
    }
    HelpViewer again(path);
    QCOMPARE(again.size(), kept.size());
}

void TestHelpViewer::findMatches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("pages");   // 0-based page of each match, in order
    QTest::newRow("several pages") << QStringLiteral("alarm") << QList<int>{0, 2, 2};
    QTest::newRow("one match") << QStringLiteral("SIM card") << QList<int>{1};
    QTest::newRow("no match") << QStringLiteral("modem") << QList<int>{};
}

// The find field lists every match with its page, walks them both ways
// (round at the ends) showing their pages, and says when there is none.
void TestHelpViewer::findMatches()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, pages);
    HelpViewer viewer(writeManual());
    QVERIFY(viewer.isLoaded());
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    auto *field = viewer.findChild<QLineEdit *>(QStringLiteral("findText"));
    auto *hits = viewer.findChild<QListWidget *>(QStringLiteral("findHits"));
    QVERIFY(field && hits);
    QTest::keyClick(&viewer, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    if (pages.isEmpty()) {
        QCOMPARE(viewer.findStatus(), LangText(5703).arg(text));
        QVERIFY(hits->isHidden());
        QCOMPARE(viewer.currentPage(), 0);
        return;
    }
    QVERIFY(hits->isVisible());
    QCOMPARE(hits->count(), pages.size());
    for (int i = 0; i < pages.size(); ++i) {
        QVERIFY2(hits->item(i)->text().startsWith(LangText(5705).arg(pages[i] + 1).arg(QString())),
                 qPrintable(hits->item(i)->text()));
        QVERIFY2(hits->item(i)->text().contains(text, Qt::CaseInsensitive), qPrintable(hits->item(i)->text()));
    }
    for (int i = 0; i <= pages.size(); ++i) {   // once round and back to the first
        const int at = i % pages.size();
        QCOMPARE(viewer.findStatus(), LangText(5704).arg(at + 1).arg(pages.size()));
        QTRY_COMPARE(viewer.currentPage(), pages[at]);
        QCOMPARE(hits->currentRow(), at);
        QTest::keyClick(&viewer, Qt::Key_F3);
    }
    QTest::keyClick(&viewer, Qt::Key_F3, Qt::ShiftModifier);
    QTest::keyClick(&viewer, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(viewer.findStatus(), LangText(5704).arg(pages.size()).arg(pages.size()));
    QTRY_COMPARE(viewer.currentPage(), pages.last());
    // A click in the list shows that match; new text starts a new search.
    hits->setCurrentRow(0);
    QTRY_COMPARE(viewer.currentPage(), pages.first());
    QCOMPARE(viewer.findStatus(), LangText(5704).arg(1).arg(pages.size()));
    field->setText(QStringLiteral("zzz"));
    QVERIFY(viewer.findStatus().isEmpty());
    viewer.findNext();
    QCOMPARE(viewer.findStatus(), LangText(5703).arg(QStringLiteral("zzz")));
    QVERIFY(hits->isHidden());
    if (pages.size() == 3)
        viewer.grab().save(QDir::temp().filePath(QStringLiteral("kiro-help-find.png")));
}

// Size, place and the maximised state are in the settings file when the
// viewer closes, and the next start opens it there instead of maximised.
void TestHelpViewer::placeKeptAcrossStarts()
{
    const QString path = writeManual();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect wanted(area.topLeft() + QPoint(40, 30), QSize(area.width() / 2, area.height() / 2));
    {
        HelpViewer viewer(path);
        QVERIFY(!viewer.isRemembered());
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        viewer.setGeometry(wanted);
        viewer.reject();
    }
    QVERIFY(QSettings(m_folder->settingsFile(), QSettings::IniFormat).contains(QStringLiteral("Miscellaneous/ManualWindow")));
    HelpViewer again(path);
    QVERIFY(again.isRemembered());
    QCOMPARE(again.geometry(), wanted);
    QVERIFY(!(again.windowState() & Qt::WindowMaximized));
    // Closed maximised: maximised again next time.
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    again.setWindowState(Qt::WindowMaximized);
    again.accept();
    HelpViewer third(path);
    QVERIFY(third.windowState() & Qt::WindowMaximized);
}

// Only another model's manual there: no viewer opens, and a warning names
// the manual that is missing.
void TestHelpViewer::missingManualIsNamed()
{
    ClienteCorrente.TipoCentrale = DeviceKiroA;
    writePdf(Folder.Help + QStringLiteral("KIRO-I.PDF"));
    test::ModalAnswer viewer([](QWidget *w) { w->close(); });
    test::ModalAnswer warning(QMessageBox::Ok);
    ShowManual(nullptr, 0);
    QVERIFY(warning.answered());
    QVERIFY2(warning.text().contains(QDir::toNativeSeparators(Folder.Help + QStringLiteral("KIRO-A.PDF"))),
             qPrintable(warning.text()));
    QVERIFY(!viewer.answered());
}

QTEST_MAIN(TestHelpViewer)
#include "tst_helpviewer.moc"
