#include "gui/app/helpviewer.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/image.h"
#include "modalanswer.h"
#include "testpaths.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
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

private:
    static void writePdf(const QString &path);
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
