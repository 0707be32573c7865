// DeviceTypeDialog: the model and firmware lists, and what OK and Cancel store.

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/image.h"
#include "gui/pages/devicetypedialog.h"
#include "testpaths.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QComboBox>
#include <QLabel>
#include <QSettings>
#include <QSpinBox>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;

class TestDeviceTypeDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_program.load(); }
    void init();
    void firmwareEntries();
    void kiroAWithNewerFamily();
    void switchingToKiroGOffersOnly21x();
    void release109SelectsFamily10();
    void cancelChangesNothing();
    void captions();
    void keys_data();
    void keys();

private:
    QComboBox *box(DeviceTypeDialog &d, const char *name) { return d.findChild<QComboBox *>(QLatin1String(name)); }
    QPushButton *button(DeviceTypeDialog &d, const char *name) { return d.findChild<QPushButton *>(QLatin1String(name)); }
    void choose(QComboBox *b, const QString &text)
    {
        const int i = b->findText(text);
        QVERIFY(i >= 0);
        b->setCurrentIndex(i);
        emit b->activated(i);
    }
    QVariant stored(const char *key)
    {
        QSettings s(m_program.settingsFile(), QSettings::IniFormat);
        return s.value(QStringLiteral("Miscellaneous/") + QLatin1String(key));
    }

    test::ProgramFolder m_program;
};

void TestDeviceTypeDialog::init()
{
    ClienteCorrente.TipoCentrale = DeviceKiroA;
    ClienteCorrente.Rel_firmware = "1.00";
    Settings.TimeOut = 100;
}

void TestDeviceTypeDialog::firmwareEntries()
{
    QCOMPARE(DeviceTypeDialog::FirmwareEntries(DeviceKiroA), QStringList({"1.0x", "1.1x"}));
    QCOMPARE(DeviceTypeDialog::FirmwareEntries(DeviceKiroI), QStringList({"1.0x"}));
    QCOMPARE(DeviceTypeDialog::FirmwareEntries(DeviceKiroG), QStringList({"2.1x"}));
}

void TestDeviceTypeDialog::kiroAWithNewerFamily()
{
    DeviceTypeDialog d;
    d.show();
    QCOMPARE(box(d, "cbPanel")->currentText(), QStringLiteral("KIRO-A"));
    QCOMPARE(box(d, "cbFirmware")->currentText(), QStringLiteral("1.0x"));
    choose(box(d, "cbFirmware"), QStringLiteral("1.1x"));
    d.findChild<QSpinBox *>(QStringLiteral("TimeOutSpin"))->setValue(250);
    QCoreApplication::processEvents();
    d.grab().save(QStringLiteral("/tmp/devicetypedialog.png"));
    button(d, "tbOk")->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(ClienteCorrente.Rel_firmware, FixedText<16>("1.10"));
    QCOMPARE(int(ClienteCorrente.TipoCentrale), int(DeviceKiroA));
    QVERIFY(FirmwareAtLeast(1.10));
    QCOMPARE(Settings.TimeOut, 250);
    QCOMPARE(stored("Firmware").toString(), QStringLiteral("1.10"));
    QCOMPARE(stored("TipoCentrale").toInt(), int(DeviceKiroA));
    QCOMPARE(stored("TimeOut").toInt(), 250);
}

void TestDeviceTypeDialog::switchingToKiroGOffersOnly21x()
{
    DeviceTypeDialog d;
    d.show();
    QCOMPARE(box(d, "cbPanel")->count(), 3);
    QCOMPARE(box(d, "cbPanel")->itemText(0), QStringLiteral("KIRO-A"));
    QCOMPARE(box(d, "cbPanel")->itemText(2), QStringLiteral("KIRO-G"));
    choose(box(d, "cbPanel"), QStringLiteral("KIRO-G"));
    QCOMPARE(box(d, "cbFirmware")->count(), 1);
    QCOMPARE(box(d, "cbFirmware")->currentText(), QStringLiteral("2.1x"));
    choose(box(d, "cbPanel"), QStringLiteral("KIRO-A"));
    QCOMPARE(box(d, "cbFirmware")->currentText(), QStringLiteral("1.1x"));   // the last entry
    choose(box(d, "cbPanel"), QStringLiteral("KIRO-G"));
    button(d, "tbOk")->click();
    QCOMPARE(int(ClienteCorrente.TipoCentrale), int(DeviceKiroG));
    QCOMPARE(ClienteCorrente.Rel_firmware, FixedText<16>("2.10"));
}

void TestDeviceTypeDialog::release109SelectsFamily10()
{
    ClienteCorrente.Rel_firmware = "1.09";
    DeviceTypeDialog d;
    d.show();
    QCOMPARE(box(d, "cbFirmware")->currentText(), QStringLiteral("1.0x"));
    d.reject();
    ClienteCorrente.Rel_firmware = "1.15";
    DeviceTypeDialog d2;
    d2.show();
    QCOMPARE(box(d2, "cbFirmware")->currentText(), QStringLiteral("1.1x"));
    d2.reject();
}

void TestDeviceTypeDialog::cancelChangesNothing()
{
    ClienteCorrente.TipoCentrale = DeviceKiroI;
    ClienteCorrente.Rel_firmware = "1.00";
    Settings.TimeOut = 120;
    const QVariant storedBefore = stored("TimeOut");
    DeviceTypeDialog d;
    d.show();
    QCOMPARE(d.findChild<QSpinBox *>(QStringLiteral("TimeOutSpin"))->value(), 120);
    choose(box(d, "cbPanel"), QStringLiteral("KIRO-G"));
    d.findChild<QSpinBox *>(QStringLiteral("TimeOutSpin"))->setValue(400);
    button(d, "tbCancel")->click();
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(int(ClienteCorrente.TipoCentrale), int(DeviceKiroI));
    QCOMPARE(ClienteCorrente.Rel_firmware, FixedText<16>("1.00"));
    QCOMPARE(Settings.TimeOut, 120);
    QCOMPARE(stored("TimeOut"), storedBefore);
}

void TestDeviceTypeDialog::captions()
{
    DeviceTypeDialog d;
    d.show();
    QCOMPARE(d.windowTitle(), LangText(165));
    QCOMPARE(button(d, "tbOk")->text(), LangText(94));
    QCOMPARE(button(d, "tbCancel")->text(), LangText(95));
    QCOMPARE(button(d, "tbHelp")->text(), LangText(10));
    QCOMPARE(d.findChild<QLabel *>(QStringLiteral("Label1"))->text(), LangText(91));
    QCOMPARE(d.findChild<QLabel *>(QStringLiteral("Label2"))->text(), LangText(92));
    auto *spin = d.findChild<QSpinBox *>(QStringLiteral("TimeOutSpin"));
    QCOMPARE(spin->minimum(), 100);
    QCOMPARE(spin->maximum(), 400);
    QCOMPARE(spin->singleStep(), 10);
    d.reject();
}

// The keyboard and the Help button: Enter keeps the choice, Escape drops it,
// Help asks for the manual of the model chosen in the list and leaves the dialog open.
void TestDeviceTypeDialog::keys_data()
{
    QTest::addColumn<int>("key");              // 0: the Help button
    QTest::addColumn<int>("result");           // the dialog's result; -1: still open
    QTest::addColumn<int>("storedType");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted) << int(DeviceKiroG);
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(QDialog::Rejected) << int(DeviceKiroA);
    QTest::newRow("Help") << 0 << -1 << int(DeviceKiroA);
}

void TestDeviceTypeDialog::keys()
{
    QFETCH(int, key);
    QFETCH(int, result);
    QFETCH(int, storedType);
    DeviceTypeDialog d;
    QSignalSpy manual(&d, &DeviceTypeDialog::manualRequested);
    QSignalSpy finished(&d, &QDialog::finished);
    d.show();
    d.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QVERIFY(button(d, "tbOk")->isDefault());
    choose(box(d, "cbPanel"), QStringLiteral("KIRO-G"));
    box(d, "cbPanel")->setFocus();
    if (key)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    else
        QTest::mouseClick(button(d, "tbHelp"), Qt::LeftButton);
    if (result < 0) {
        QVERIFY(d.isVisible());
        QCOMPARE(manual.size(), 1);
        QCOMPARE(manual.first().at(0).toInt(), int(DeviceKiroG));
        d.reject();
    } else {
        QCOMPARE(finished.size(), 1);
        QCOMPARE(d.result(), result);
        QVERIFY(manual.isEmpty());
    }
    QCOMPARE(int(ClienteCorrente.TipoCentrale), storedType);
}

QTEST_MAIN(TestDeviceTypeDialog)
#include "tst_devicetypedialog.moc"
