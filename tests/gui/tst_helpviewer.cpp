#include "gui/app/helpviewer.h"
#include "core/app/settings.h"
#include "core/model/image.h"
#include "modalanswer.h"
#include "testpaths.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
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
