// The port dialog's transfer choices: fast transfers (which always check
// the module after a Send) and the check after a compatible Send, shown
// from the settings and stored with the port.

#include "gui/app/serialdialog.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/comm.h"
#include "modalanswer.h"
#include "testpaths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <QtTest>

#include <memory>

using namespace kiro;
using namespace kiro::gui;

class TestSerialDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> m_folder;

private slots:
    void initTestCase()
    {
        m_folder = std::make_unique<test::ProgramFolder>();
        m_folder->load();
        SetSettingsFile(m_folder->settingsFile());
    }
    void cleanupTestCase() { SetSettingsFile(QString()); }

    void choicesShownAndStored_data()
    {
        QTest::addColumn<bool>("fastBefore");
        QTest::addColumn<bool>("verifyBefore");
        QTest::addColumn<bool>("fastChosen");
        QTest::addColumn<bool>("verifyChosen");   // ticked by the user when the box is enabled
        QTest::addColumn<bool>("verifyStored");
        QTest::newRow("compatible, check asked") << false << false << false << true << true;
        QTest::newRow("compatible, no check") << false << true << false << false << false;
        QTest::newRow("fast keeps the compatible choice") << false << false << true << true << false;
    }
    void choicesShownAndStored()
    {
        QFETCH(bool, fastBefore);
        QFETCH(bool, verifyBefore);
        QFETCH(bool, fastChosen);
        QFETCH(bool, verifyChosen);
        QFETCH(bool, verifyStored);
        Settings.FastTransfers = fastBefore;
        Settings.VerifySend = verifyBefore;
        SerialDialog dialog;
        QCOMPARE(dialog.fastBox()->text(), LangText(4502));
        QCOMPARE(dialog.verifyBox()->text(), LangText(4503));
        QCOMPARE(dialog.fastBox()->isChecked(), fastBefore);
        QCOMPARE(dialog.verifyBox()->isChecked(), verifyBefore || fastBefore);
        QCOMPARE(dialog.verifyBox()->isEnabled(), !fastBefore);

        dialog.verifyBox()->setChecked(verifyChosen);
        dialog.fastBox()->setChecked(fastChosen);
        if (fastChosen) {
            // Fast transfers always check: the box shows it and cannot be unticked.
            QVERIFY(dialog.verifyBox()->isChecked());
            QVERIFY(!dialog.verifyBox()->isEnabled());
        }
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.grab().save(QStringLiteral("/tmp/tst_serialdialog_%1.png").arg(QTest::currentDataTag()).replace(u' ', u'_'));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The port chosen is the one in use at once.
        QCOMPARE(PortInUse, Settings.LocalPortName);
        QCOMPARE(ModulePort.PortName, Settings.LocalPortName);
        QCOMPARE(Settings.FastTransfers, fastChosen);
        QCOMPARE(Settings.VerifySend, verifyStored);
        QSettings stored(m_folder->settingsFile(), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("Communication/FastTransfers")).toBool(), fastChosen);
        QCOMPARE(stored.value(QStringLiteral("Communication/VerifySend")).toBool(), verifyStored);
        // The next start reads them back.
        Settings.FastTransfers = !fastChosen;
        LoadSettings(stored, m_folder->path(), {});
        QCOMPARE(Settings.FastTransfers, fastChosen);
        QCOMPARE(Settings.VerifySend, verifyStored);
    }
};

QTEST_MAIN(TestSerialDialog)
#include "tst_serialdialog.moc"
