// The digital communicator page of KIRO-I: paired codes, account padding,
// send flags and options, the refused close, and grabs of the page.
#include "core/model/image.h"
#include "gui/pages/communicatorpage.h"
#include "modalanswer.h"
#include "pagetest.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;

class TestComDigPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_folder.load(); }
    void codes();
    void sendFlags();
    void refusedClose();
    void deleteKey_data();
    void deleteKey();
    void grabs_data() { test::AddGrabRows({DeviceKiroI}); }
    void grabs();

private:
    test::ProgramFolder m_folder;
};

void TestComDigPage::codes()
{
    test::StartImage(DeviceKiroI, "1.00");
    ImmagineCorrente.ComDig.Eventi[1].CodiceEvento2 = "FF";   // restore codes differ in the image
    CommunicatorPage page(DeviceKiroI);
    test::ShowPage(page);
    PageGrid *g = page.grid();
    test::TypeInCell(g, 0, 1, QStringLiteral("12"));
    QCOMPARE(g->model()->index(1, 1).data().toString(), QStringLiteral("12"));
    test::TypeInCell(g, 8, 3, QStringLiteral("3"));
    QCOMPARE(ImmagineCorrente.ComDig.Eventi[9].CodiceEvento2.text(), QStringLiteral("3"));
    const QString row14 = ImmagineCorrente.ComDig.Eventi[13].CodiceEvento2.text();
    test::TypeInCell(g, 12, 3, QStringLiteral("77"));
    QCOMPARE(ImmagineCorrente.ComDig.Eventi[13].CodiceEvento2.text(), row14);
    // Lower-case hexadecimal digits are refused.
    test::TypeInCell(g, 2, 3, QStringLiteral("ab"));
    QCOMPARE(ImmagineCorrente.ComDig.Eventi[2].CodiceEvento2.text(), QString());
    test::TypeInCell(g, 9, 1, QStringLiteral("0000"));
    QVERIFY(page.closePage());
    QCOMPARE(ImmagineCorrente.ComDig.Eventi[0].CodiceUtente.text(), QStringLiteral("0012"));
    QCOMPARE(ImmagineCorrente.ComDig.Eventi[1].CodiceUtente.text(), QStringLiteral("0012"));
    QCOMPARE(ImmagineCorrente.ComDig.Eventi[1].CodiceEvento2.text(), QStringLiteral("3A"));
    for (int e = 8; e < 14; ++e)
        QVERIFY(ImmagineCorrente.ComDig.Eventi[size_t(e)].CodiceUtente.isEmpty());
    // The default codes come back; account codes stay.
    {
        CommunicatorPage again(DeviceKiroI);
        test::ShowPage(again);
        again.defaultsButton()->click();
        QCOMPARE(ImmagineCorrente.ComDig.Eventi[12].CodiceEvento2.text(), QStringLiteral("A2"));
        QCOMPARE(ImmagineCorrente.ComDig.Eventi[0].CodiceUtente.text(), QStringLiteral("0012"));
        QVERIFY(again.closePage());
    }
}

void TestComDigPage::sendFlags()
{
    test::StartImage(DeviceKiroI, "1.00");
    ImmagineCorrente.Ingressi[1].ServKIRO_I_1 = true;
    ImmagineCorrente.ComDig.Numero1 = "0212345678";
    CommunicatorPage page(DeviceKiroI);
    test::ShowPage(page);
    PageGrid *g = page.grid();
    test::ClickCell(g, 2, 4);
    test::ClickCell(g, 3, 4);
    QCOMPARE(int(ImmagineCorrente.ComDig.Eventi[2].Invia), 0);
    QCOMPARE(int(ImmagineCorrente.ComDig.Eventi[3].Invia), 0);
    QVERIFY(!page.periodicGroup()->isEnabled());
    test::ClickCell(g, 12, 4);
    QVERIFY(page.periodicGroup()->isEnabled());
    test::ArrowThenClick(g, 12, 4);
    QVERIFY(page.periodicGroup()->isEnabled());
    test::ClickCell(g, 12, 4);
    QVERIFY(!page.periodicGroup()->isEnabled());
    QVERIFY(page.closePage());
}

void TestComDigPage::refusedClose()
{
    test::StartImage(DeviceKiroI, "1.00");
    CommunicatorPage page(DeviceKiroI);
    test::ShowPage(page);
    QVERIFY(page.closePage());   // nothing reported, no number: closes silently
    test::ClickCell(page.grid(), 5, 4);
    {
        test::ModalAnswer answer(QMessageBox::Ok);
        QVERIFY(!page.closePage());
        QVERIFY(answer.answered());
    }
    QCOMPARE(int(ImmagineCorrente.ComDig.Eventi[5].Invia), 1);   // stored all the same
    QTest::keyClicks(page.numberEdit(2), QStringLiteral("+39 02-1234"));
    QCOMPARE(page.numberEdit(2)->text(), QStringLiteral("+39021234"));
    QVERIFY(page.closePage());
    QCOMPARE(ImmagineCorrente.ComDig.Numero3.text(), QStringLiteral("+39021234"));
}

void TestComDigPage::deleteKey_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("kept");
    QTest::newRow("first row of a pair, account") << 0 << 1 << false;
    QTest::newRow("first row of a pair, restore code") << 2 << 3 << false;
    QTest::newRow("second row of a pair, account") << 1 << 1 << true;
    QTest::newRow("second row of a pair, code") << 5 << 2 << true;
    QTest::newRow("row after the inputs, code 2") << 10 << 3 << true;
    QTest::newRow("last row, account") << 13 << 1 << true;
}

// Delete at the start of a code removes its first character, except on the
// rows that keep their codes against it (Backspace still edits them).
void TestComDigPage::deleteKey()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, kept);
    test::StartImage(DeviceKiroI, "1.00");
    CommunicatorPage page(DeviceKiroI);
    test::ShowPage(page);
    PageGrid *g = page.grid();
    const QModelIndex index = g->model()->index(row, column);
    test::TypeInCell(g, row, column, QStringLiteral("12"));
    const QString before = index.data().toString();
    QVERIFY(!before.isEmpty());
    g->setCurrentIndex(index);
    g->edit(index);
    auto *editor = g->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->setCursorPosition(0);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString after = index.data().toString();
    if (kept)
        QCOMPARE(after, before);
    else
        QCOMPARE(after, before.mid(1));
    QVERIFY(page.closePage());
}

void TestComDigPage::grabs()
{
    QFETCH(int, type);
    QFETCH(QSize, size);
    test::StartImage(type, "1.00");
    ImmagineCorrente.ComDig.Numero1 = "0212345678";
    ImmagineCorrente.ComDig.Eventi[0].CodiceUtente = "1234";
    ImmagineCorrente.ComDig.Eventi[0].Invia = 1;
    ImmagineCorrente.ComDig.Eventi[12].Invia = 1;
    test::GrabPage(QStringLiteral("communicator"), type, size, [](QWidget *host) { return new CommunicatorPage(DeviceKiroI, host); });
}

QTEST_MAIN(TestComDigPage)
#include "tst_pages_comdig.moc"
