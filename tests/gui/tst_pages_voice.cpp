// The voice dialer page of KIRO-A: firmware rules of input 4, the disabled
// mark, message lists, answer modes, and grabs of the page.
#include "core/app/settings.h"
#include "core/model/image.h"
#include "gui/pages/voicepage.h"
#include "pagetest.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;

class TestVoicePage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_folder.load(); }
    void oldFirmware();
    void serviceAndFunctions();
    void messages();
    void grabs_data() { test::AddGrabRows({DeviceKiroA}); }
    void grabs();

private:
    test::ProgramFolder m_folder;
};

void TestVoicePage::oldFirmware()
{
    test::StartImage(DeviceKiroA, "1.09");
    ImmagineCorrente.Opzioni.UsaGsm = 1;
    ImmagineCorrente.Opzioni.Voceinlinea = 0;   // no answer mode at all
    VoicePage page;
    test::ShowPage(page);
    QCOMPARE(int(ImmagineCorrente.Opzioni.UsaGsm), 0);
    for (int c : {11, 12, 13})
        test::ClickCell(page.grid(), 3, c);
    QVERIFY(!ImmagineCorrente.Ingressi[3].Serv);
    QCOMPARE(int(ImmagineCorrente.Opzioni.UsaGsm), 0);
    QCOMPARE(int(ImmagineCorrente.Opzioni.CommutaChiama), 0);
    QVERIFY(page.answerButton(0)->isChecked());
    QVERIFY(page.closePage());
    QCOMPARE(int(ImmagineCorrente.Opzioni.Voceinlinea), 1);
}

void TestVoicePage::serviceAndFunctions()
{
    test::StartImage(DeviceKiroA, "1.10");
    VoicePage page;
    test::ShowPage(page);
    PageGrid *g = page.grid();
    test::ClickCell(g, 1, 4);   // input 2 calls entry 2
    QCOMPARE(int(ImmagineCorrente.Ingressi[1].MaskTel), 2);
    test::ArrowThenClick(g, 1, 5);
    QCOMPARE(int(ImmagineCorrente.Ingressi[1].MaskTel), 2);
    test::ClickCell(g, 1, 11);  // disabled: no calls, clicks on phone cells ignored
    QVERIFY(ImmagineCorrente.Ingressi[1].Serv);
    QCOMPARE(int(ImmagineCorrente.Ingressi[1].MaskTel), 0);
    test::ClickCell(g, 1, 4);
    QCOMPARE(int(ImmagineCorrente.Ingressi[1].MaskTel), 0);
    // Switch and call on input 4 calls entry 1 only; then switch to GSM clears it.
    test::ClickCell(g, 3, 13);
    QCOMPARE(int(ImmagineCorrente.Opzioni.CommutaChiama), 1);
    QCOMPARE(int(ImmagineCorrente.Ingressi[3].MaskTel), 1);
    test::ClickCell(g, 3, 12);
    QCOMPARE(int(ImmagineCorrente.Opzioni.UsaGsm), 1);
    QCOMPARE(int(ImmagineCorrente.Opzioni.CommutaChiama), 0);
    QCOMPARE(int(ImmagineCorrente.Ingressi[3].MaskTel), 0);
    test::ClickCell(g, 3, 5);
    QCOMPARE(int(ImmagineCorrente.Ingressi[3].MaskTel), 0);
    // Space toggles the current cell from the keyboard.
    g->setFocus();
    g->setCurrentIndex(g->model()->index(0, 1));
    QTest::keyClick(g, Qt::Key_Space);
    QCOMPARE(int(ImmagineCorrente.Ingressi[0].Polarita), 0);
    page.answerButton(1)->setChecked(true);
    page.callBack()->setChecked(true);
    QVERIFY(page.closePage());
    QCOMPARE(int(ImmagineCorrente.Opzioni.Squillo), 1);
    QCOMPARE(int(ImmagineCorrente.Opzioni.Voceinlinea), 0);
    QCOMPARE(int(ImmagineCorrente.Opzioni.Richiama), 1);
}

void TestVoicePage::messages()
{
    test::StartImage(DeviceKiroA, "1.10");
    ImmagineCorrente.Messaggi[2] = "Fire";
    ImmagineCorrente.Messaggi[5] = "Fire";
    VoicePage page;
    test::ShowPage(page);
    PageGrid *g = page.grid();
    // Choosing the second "Fire" stores the first one's index.
    QVERIFY(g->model()->setData(g->model()->index(0, 2), 5, Qt::EditRole));
    QCOMPARE(int(ImmagineCorrente.Ingressi[0].Messaggio), 2);
    // Renaming a message updates the list at once; 20 characters at most.
    test::TypeInCell(page.messagesGrid(), 0, 1, QStringLiteral("Intruder in the garage"));
    QCOMPARE(ImmagineCorrente.Messaggi[0].text(), QStringLiteral("Intruder in the gara"));
    QCOMPARE(g->gridModel()->cell(g->model()->index(1, 2)).choices.first(), QStringLiteral("Intruder in the gara"));
    QVERIFY(page.closePage());
}

void TestVoicePage::grabs()
{
    QFETCH(int, type);
    QFETCH(QSize, size);
    test::StartImage(type, "1.10");
    ImmagineCorrente.Ingressi[0].MaskTel = 5;
    ImmagineCorrente.Opzioni.CommutaChiama = 1;
    ImmagineCorrente.Ingressi[3].MaskTel = 1;
    test::GrabPage(QStringLiteral("voice"), type, size, [](QWidget *host) { return new VoicePage(host); });
}

QTEST_MAIN(TestVoicePage)
#include "tst_pages_voice.moc"
