// The remote-programming dialog and the remote-call dialog: what the
// compose buttons list for the selected customer (the image and customer
// left as they were, the GPRS password masked in the list only), the
// number field of the call, and a send through a simulated module with a
// refused message and the rest sent on request.

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/comm.h"
#include "core/model/archive.h"
#include "core/model/image.h"
#include "core/model/secret.h"
#include "gui/remote/remoteprogrammingdialog.h"
#include "gui/remote/remotecalldialog.h"

#include "modalanswer.h"
#include "simulator.h"
#include "testpaths.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace kiro;
using namespace kiro::gui;
namespace sim = kiro::sim;

class TestRemoteDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase() { AtChannel::SetCharTimeoutForTests(0); }

    void callDialogNumber();
    void composeDifferences();
    void composeNothingChanged();
    void composeEverything();
    void referenceOfAnotherModelRefused();
    void sendRefusedThenRest();

private:
    // Saves a KIRO-G customer whose configuration has two numbers, and makes
    // it the current one with the same configuration.
    void saveCurrentCustomer();

    test::ProgramFolder m_program;
    QTemporaryDir m_keys;
    QTemporaryDir m_data;
};

void TestRemoteDialogs::initTestCase()
{
    m_program.load(QStringLiteral("English"), DeviceKiroG);
    SetKeyringAllowed(false);
    SetSecretKeyFile(m_keys.filePath(QStringLiteral("archive.key")));
    Settings.DataPath = m_data.path();
    AtChannel::SetCharTimeoutForTests(150);
}

void TestRemoteDialogs::init()
{
    ClienteCorrente = Tag_Cliente{};
    ClienteCorrente.TipoCentrale = DeviceKiroG;
    ResetImage();
}

void TestRemoteDialogs::saveCurrentCustomer()
{
    ClienteCorrente = Tag_Cliente{};
    ClienteCorrente.TipoCentrale = DeviceKiroG;
    ClienteCorrente.Rel_firmware = "2.10";
    ClienteCorrente.Nome = "Bianchi";
    ClienteCorrente.CodiceCliente = "0042";
    ClienteCorrente.TelCentrale = "+39 333 1234567";
    ResetImage();
    ImmagineCorrente.Numeri[0].Numero = "0211111111";
    ImmagineCorrente.Numeri[0].Descrizione = "Office";
    ImmagineCorrente.Numeri[1].Numero = "0222222222";
    ImmagineCorrente.UserName = "gprsuser";
    ImmagineCorrente.Pwd = "old-pass";
    ImmagineCorrente.Super = 0;   // supervision off, as the GPRS page stores it
    Tag_Cliente other;
    other.TipoCentrale = DeviceKiroI;
    other.Nome = "Alberti";
    other.CodiceCliente = "0007";
    Tag_GlobalBuffer otherImage;
    ResetImage(otherImage, DeviceKiroI, NowDateTime());
    SaveResult r = CurrentArchive().SaveCustomer(other, otherImage, QString(), [] { return true; });
    QVERIFY2(r.ok(), qPrintable(r.message));
    r = CurrentArchive().SaveCustomer(ClienteCorrente, ImmagineCorrente, QString(), [] { return true; });
    QVERIFY2(r.ok(), qPrintable(r.message));
}

void TestRemoteDialogs::callDialogNumber()
{
    ClienteCorrente.TelCentrale.clear();
    {
        RemoteCallDialog d;
        d.show();
        QVERIFY(d.MaskEdit1->text().isEmpty());
        QVERIFY(!d.BitBtn1->isEnabled());
        QTest::keyClicks(d.MaskEdit1, QStringLiteral("3"));
        QVERIFY(d.BitBtn1->isEnabled());
        QTest::keyClick(d.MaskEdit1, Qt::Key_Backspace);
        QVERIFY(!d.BitBtn1->isEnabled());
        // What would change the modem command is not a number.
        QTest::keyClicks(d.MaskEdit1, QStringLiteral("333\";"));
        QVERIFY(!d.BitBtn1->isEnabled());
    }
    ClienteCorrente.TelCentrale = "+39 333 1234567";
    RemoteCallDialog d;
    d.show();
    QCOMPARE(d.MaskEdit1->text(), QStringLiteral("+39 333 1234567"));
    QVERIFY(d.BitBtn1->isEnabled());
    QCOMPARE(d.number(), QByteArray("+393331234567"));
    QCOMPARE(d.windowTitle(), QStringLiteral("Remote programming"));
    d.grab().save(QStringLiteral("/tmp/remotecalldialog.png"));
    QTest::keyClicks(d.MaskEdit1, QStringLiteral("8"));
    QCOMPARE(ClienteCorrente.TelCentrale.text(), QStringLiteral("+39 333 1234567"));   // not written back
    QCOMPARE(d.BitBtn1->text(), LangText(21));   // it sends SMS: nothing is called
    QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
}

void TestRemoteDialogs::composeDifferences()
{
    saveCurrentCustomer();
    ImmagineCorrente.Numeri[1].Numero.clear();
    ImmagineCorrente.Numeri[4].Numero = "3470000005";
    ImmagineCorrente.Pwd = "new-s3cret";
    const Tag_GlobalBuffer image = ImmagineCorrente;
    const Tag_Cliente customer = ClienteCorrente;

    RemoteProgrammingDialog d;
    d.show();
    QCOMPARE(d.lvClienti->topLevelItemCount(), 2);
    QTreeWidgetItem *current = d.lvClienti->currentItem();
    QVERIFY(current);
    QCOMPARE(current->text(0), QStringLiteral("Bianchi"));
    QCOMPARE(current->text(1), QStringLiteral("0042"));
    QVERIFY(!d.BitBtn2->isEnabled());

    QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
    const QList<QByteArray> lines = d.commandLines();
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith("#*e*R:"));
    QVERIFY(lines[0].contains(";P:new-s3cret;"));
    QCOMPARE(lines[1], QByteArray("#*r*02*"));
    QVERIFY(lines[2].startsWith("#*r*05,\"3470000005\""));
    const QString shown = d.Memo1->toPlainText();
    QVERIFY(!shown.contains(QStringLiteral("s3cret")));
    QVERIFY(shown.contains(QStringLiteral(";P:********;")));
    QCOMPARE(shown.split(QLatin1Char('\n')).size(), 3);
    QVERIFY(d.BitBtn2->isEnabled());
    QVERIFY(ImmagineCorrente == image);
    QVERIFY(ClienteCorrente == customer);
    QCoreApplication::processEvents();
    d.grab().save(QStringLiteral("/tmp/progremotedialog.png"));

    QCOMPARE(d.summary->text(), LangText(5652).arg(3));

    // Without a selected customer the differences button composes nothing and says what to do.
    d.lvClienti->clearSelection();
    d.lvClienti->setCurrentItem(nullptr);
    QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
    QCOMPARE(d.commandLines(), lines);
    QCOMPARE(d.summary->text(), LangText(5653).arg(LangText(246)));
}

// A KIRO-I customer cannot be the reference of a KIRO-G configuration.
void TestRemoteDialogs::referenceOfAnotherModelRefused()
{
    saveCurrentCustomer();
    RemoteProgrammingDialog d;
    d.show();
    QList<QTreeWidgetItem *> found = d.lvClienti->findItems(QStringLiteral("Alberti"), Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    d.lvClienti->setCurrentItem(found.first());
    test::ModalAnswer refused(QMessageBox::Ok);
    QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
    QVERIFY(refused.answered());
    QCOMPARE(refused.text(), LangText(5654).arg(QStringLiteral("Alberti"), ProductName(DeviceKiroI), ProductName(DeviceKiroG)));
    QVERIFY(d.commandLines().isEmpty());
    QVERIFY(!d.BitBtn2->isEnabled());
}

void TestRemoteDialogs::composeNothingChanged()
{
    saveCurrentCustomer();
    RemoteProgrammingDialog d;
    d.show();
    QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
    QVERIFY2(d.commandLines().isEmpty(), d.commandLines().join("\n").constData());
    QVERIFY(d.Memo1->toPlainText().isEmpty());
    QVERIFY(!d.BitBtn2->isEnabled());
}

void TestRemoteDialogs::composeEverything()
{
    RemoteProgrammingDialog d;
    d.show();
    QVERIFY(!d.lvClienti->currentItem() || !d.lvClienti->currentItem()->isSelected());
    Settings.TimeOut = 100;   // ten seconds after each message
    QVERIFY(d.instructions->text().contains(LangText(250)));
    QTest::mouseClick(d.BitBtn4, Qt::LeftButton);
    QCOMPARE(d.commandLines().size(), 6 + 99);
    QCOMPARE(d.commandLines().last(), QByteArray("#*r*99*"));
    QVERIFY(d.BitBtn2->isEnabled());
    // The count and the time before Send; the short pause shortens it.
    QCOMPARE(d.summary->text(), QStringLiteral("105 SMS, about 21 minutes"));
    d.cbShortPause->setChecked(true);
    QCOMPARE(d.summary->text(), QStringLiteral("105 SMS, about 5 minutes"));
    d.cbShortPause->setChecked(false);
    // Send asks first; No asks for no number and sends nothing.
    test::ModalAnswer confirm(QMessageBox::No);
    bool callOpened = false;   // a number prompt would be closed and noted here
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&callOpened] {
        if (auto *call = qobject_cast<RemoteCallDialog *>(QApplication::activeModalWidget())) {
            callOpened = true;
            call->reject();
        }
    });
    watch.start(20);
    QTest::mouseClick(d.BitBtn2, Qt::LeftButton);
    QVERIFY(confirm.answered());
    QCOMPARE(confirm.text(), LangText(5655).arg(105).arg(21));
    QTest::qWait(100);
    QVERIFY(!callOpened);
    QVERIFY(!d.isSending());
}

void TestRemoteDialogs::sendRefusedThenRest()
{
    saveCurrentCustomer();
    ImmagineCorrente.Numeri[2].Numero = "3";
    ImmagineCorrente.Numeri[3].Numero = "4";
    ImmagineCorrente.Numeri[5].Numero = "6";

    sim::Options o;
    o.model = sim::Model::KiroG;
    o.maker = sim::Maker::Ericsson;
    o.behaviour.refuseSms = 2;
    sim::Simulator local(o);
    QVERIFY(local.start());
    PortInUse = local.slavePath();
    SetupModulePort();
    Settings.TimeOut = 1;   // a pause of 100 ms after each message

    RemoteProgrammingDialog d;
    d.show();
    QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
    QCOMPARE(d.commandLines().size(), 3);
    QSignalSpy finished(&d, &RemoteProgrammingDialog::sendFinished);

    {
        test::ModalAnswer call([](QWidget *w) {
            auto *dialog = qobject_cast<RemoteCallDialog *>(w);
            QVERIFY(dialog);
            dialog->grab().save(QStringLiteral("/tmp/remotecall-open.png"));
            dialog->BitBtn1->click();
        });
        QTest::mouseClick(d.BitBtn2, Qt::LeftButton);
        QVERIFY(call.answered());
    }
    QVERIFY(d.isSending() || finished.isEmpty());
    test::ModalAnswer resume(QMessageBox::Yes);
    QTRY_VERIFY_WITH_TIMEOUT(resume.answered(), 30000);
    QVERIFY2(resume.text().contains(QStringLiteral("1 of 3 messages sent")), qPrintable(resume.text()));
    QVERIFY2(resume.text().contains(QStringLiteral("+CMS ERROR: 500")), qPrintable(resume.text()));
    QVERIFY2(resume.text().contains(QStringLiteral("from message 2")), qPrintable(resume.text()));
    test::ModalAnswer done(QMessageBox::Ok);
    QTRY_VERIFY_WITH_TIMEOUT(done.answered(), 30000);
    QVERIFY2(done.text().contains(QStringLiteral("3 of 3 messages sent")), qPrintable(done.text()));
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);

    const std::vector<sim::SentMessage> sent = local.state().sent;
    QCOMPARE(int(sent.size()), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(sent[size_t(i)].to, QByteArray("+393331234567"));
        QCOMPARE(sent[size_t(i)].text, d.commandLines()[i]);
    }
    QVERIFY(d.BitBtn2->isEnabled());   // the list stays and can be sent again
}

QTEST_MAIN(TestRemoteDialogs)
#include "tst_remotedialogs.moc"
