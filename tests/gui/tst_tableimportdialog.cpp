// The window command that imports a table archive: the import runs off the
// window thread and the dialog ends with the report (customers imported,
// the table that stopped it).

#include "core/app/lang.h"
#include "core/model/archive.h"
#include "core/model/paradoxtable.h"
#include "core/model/secret.h"
#include "gui/model/tableimportdialog.h"
#include "testpaths.h"
#include "../core/paradox_fixture.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;
using namespace kiro::test;

class TestTableImportDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void importShowsTheReport();
    void damagedTableIsNamed();

private:
    ProgramFolder m_program;
    QTemporaryDir m_keys, m_old, m_data;
};

void TestTableImportDialog::initTestCase()
{
    if (!ParadoxSupported())
        QSKIP("built without pxlib");
    m_program.load();
    SetKeyringAllowed(false);
    SetSecretKeyFile(m_keys.filePath(QStringLiteral("archive.key")));
}

void TestTableImportDialog::importShowsTheReport()
{
#ifdef KIRO_HAVE_PXLIB
    const QString old = m_old.filePath(QStringLiteral("good"));
    QVERIFY(QDir().mkpath(old));
    QVERIFY(WriteTableArchive(old, threeCustomers()));
    TableImportDialog dialog(old, m_data.path());
    dialog.show();
    QSignalSpy done(&dialog, &TableImportDialog::finished);
    dialog.start();
    QVERIFY(dialog.running());
    // The window thread stays free while the customers are saved.
    QVERIFY(done.wait(60000));
    QVERIFY(!dialog.running());
    QCOMPARE(dialog.report().imported, 3);
    auto *text = dialog.findChild<QPlainTextEdit *>();
    QVERIFY(text && text->isVisible());
    QVERIFY2(text->toPlainText().contains(LangText(4803).arg(3).arg(3)), qPrintable(text->toPlainText()));
    dialog.grab().save(QStringLiteral("/tmp/tableimport-report.png"));
    std::vector<qint32> serials;
    QString error;
    Archive archive(m_data.path());
    QVERIFY(archive.ListSerials(&serials, &error));
    QCOMPARE(serials.size(), size_t(3));
    // Close ends the dialog once the import is over.
    dialog.findChild<QPushButton *>()->click();
    QVERIFY(!dialog.isVisible());
#endif
}

void TestTableImportDialog::damagedTableIsNamed()
{
    const QString old = m_old.filePath(QStringLiteral("empty"));
    QVERIFY(QDir().mkpath(old));
    QTemporaryDir data;
    TableImportDialog dialog(old, data.path());
    QSignalSpy done(&dialog, &TableImportDialog::finished);
    dialog.start();
    QVERIFY(done.wait(60000));
    QCOMPARE(dialog.report().imported, 0);
    QCOMPARE(dialog.report().failedTable, QStringLiteral("Clienti"));
    QVERIFY(dialog.reportText().contains(QLatin1String("Clienti")));
}

QTEST_MAIN(TestTableImportDialog)
#include "tst_tableimportdialog.moc"
