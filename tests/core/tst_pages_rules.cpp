// The rules the editing pages apply to the image, as tables over small images.
#include "core/app/settings.h"
#include "core/model/image.h"
#include "core/pages/common.h"
#include "core/pages/communicator.h"
#include "core/pages/inputs.h"
#include "core/pages/outputs.h"
#include "core/pages/phonebook.h"
#include "core/pages/sms.h"
#include "core/pages/voice.h"

#include <QtTest>

using namespace kiro;

namespace {

Tag_GlobalBuffer defaults(int type)
{
    Tag_GlobalBuffer g;
    ResetImage(g, type, 46000.0);
    return g;
}

Tag_Cliente customer(int type, const char *fw)
{
    Tag_Cliente c;
    c.TipoCentrale = quint8(type);
    c.Rel_firmware = fw;
    return c;
}

quint8 rightsOf(const Tag_GlobalBuffer &g, int entry)
{
    return g.Numeri[size_t(entry)].Uscite;
}

} // namespace

class TestPagesRules : public QObject
{
    Q_OBJECT
private slots:
    void clampEditValue_data();
    void clampEditValue();
    void clickGuard();
    void interval_data();
    void interval();

    void input4Functions_data();
    void input4Functions();
    void serviceMark();
    void smsChoiceOfInput4();
    void voiceMessageSameText();
    void answerMode_data();
    void answerMode();

    void kiroaConditions();
    void kiroiReserved();
    void tempoOn_data();
    void tempoOn();
    void confirmChoices_data();
    void confirmChoices();
    void commandText_data();
    void commandText();

    void outputRightBlock_data();
    void outputRightBlock();
    void phonePageNormalise_data();
    void phonePageNormalise();
    void smsRecipientMark();

    void kiroiOptions_data();
    void kiroiOptions();
    void periodicGroup();
    void smsTextCut();
    void creditInterval_data();
    void creditInterval();

    void accountCode_data();
    void accountCode();
    void pairedEvents_data();
    void pairedEvents();
    void sendFlagAndOption();
    void closeRefused();
    void restoreTakesActivationCodes();
};

void TestPagesRules::clampEditValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("shown");
    QTest::newRow("inside") << " 42 " << 0 << 99 << false << " 42 ";
    QTest::newRow("above") << "150" << 0 << 99 << true << "99";
    QTest::newRow("below") << "0" << 1 << 99 << true << "1";
    QTest::newRow("empty counts as -1") << "" << 0 << 693 << true << "0";
    QTest::newRow("unreadable") << "x" << 1 << 255 << true << "1";
    QTest::newRow("bounds inclusive") << "693" << 0 << 693 << false << "693";
}

void TestPagesRules::clampEditValue()
{
    QFETCH(QString, text);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(bool, replaced);
    QFETCH(QString, shown);
    const ClampResult r = ClampEditValue(text, min, max);
    QCOMPARE(r.replaced, replaced);
    QCOMPARE(r.text, shown);
}

void TestPagesRules::clickGuard()
{
    ClickGuard g;
    QVERIFY(g.clickAllowed());
    g.keyPressed(Qt::Key_Down);
    QVERIFY(!g.clickAllowed());
    g.mouseMoved();
    QVERIFY(g.clickAllowed());
    g.keyPressed(Qt::Key_A);
    QVERIFY(g.clickAllowed());
    g.wheelTurned();
    QVERIFY(!g.clickAllowed());
}

void TestPagesRules::interval_data()
{
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<uint>("stored");
    QTest::addColumn<int>("shownDays");
    QTest::addColumn<int>("shownHours");
    QTest::addColumn<int>("shownMinutes");
    QTest::newRow("1d 25h 70m") << "1" << "25" << "70" << 3010u << 2 << 2 << 10;
    QTest::newRow("unreadable is 0") << " " << "x" << "5" << 5u << 0 << 0 << 5;
}

void TestPagesRules::interval()
{
    QFETCH(QString, days);
    QFETCH(QString, hours);
    QFETCH(QString, minutes);
    QFETCH(uint, stored);
    const quint32 m = JoinInterval(days, hours, minutes);
    QCOMPARE(m, stored);
    const Interval i = SplitInterval(m);
    QTEST(i.days, "shownDays");
    QTEST(i.hours, "shownHours");
    QTEST(i.minutes, "shownMinutes");
}

void TestPagesRules::input4Functions_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<int>("click");   // 1 UsaGsm, 2 CommutaChiama
    QTest::addColumn<int>("usaGsm");
    QTest::addColumn<int>("commuta");
    QTest::addColumn<int>("maskTel");
    QTest::newRow("1.10 switch to GSM clears input 4") << "1.10" << 1 << 1 << 0 << 0;
    QTest::newRow("1.10 switch and call calls entry 1") << "1.10" << 2 << 0 << 1 << 1;
    QTest::newRow("1.09 switch to GSM ignored") << "1.09" << 1 << 0 << 0 << 6;
    QTest::newRow("1.00 switch and call ignored") << "1.00" << 2 << 0 << 0 << 6;
}

void TestPagesRules::input4Functions()
{
    QFETCH(QString, firmware);
    QFETCH(int, click);
    Tag_GlobalBuffer g = defaults(DeviceKiroA);
    Tag_Ingresso &in4 = g.Ingressi[3];
    in4.MaskTel = 6;
    in4.MaskSms = 3;
    in4.Messaggio = 4;
    in4.SmsA = 2;
    const bool fw11 = FirmwareAtLeast(firmware, 1.10);
    if (click == 1) {
        g.Opzioni.CommutaChiama = fw11 ? 1 : 0;
        ToggleUsaGsm(g, fw11);
    } else {
        g.Opzioni.UsaGsm = fw11 ? 1 : 0;
        ToggleCommutaChiama(g, fw11);
    }
    QTEST(int(g.Opzioni.UsaGsm), "usaGsm");
    QTEST(int(g.Opzioni.CommutaChiama), "commuta");
    QTEST(int(in4.MaskTel), "maskTel");
    if (fw11) {
        QCOMPARE(int(in4.MaskSms), 0);
        QCOMPARE(int(in4.Messaggio), 0);
        QCOMPARE(int(in4.SmsA), 0);
        QVERIFY(RecipientsLocked(g, 3));
        QVERIFY(!ToggleCall(g, 3, 4));
        // Clearing CommutaChiama also clears the call to entry 1.
        if (click == 2) {
            ToggleCommutaChiama(g, fw11);
            QCOMPARE(int(in4.MaskTel), 0);
        }
    }
    // An image with UsaGsm set loses it when older firmware opens the page.
    g.Opzioni.UsaGsm = 1;
    ApplyUsaGsm(g, fw11);
    QCOMPARE(int(g.Opzioni.UsaGsm), fw11 ? 1 : 0);
}

void TestPagesRules::serviceMark()
{
    Tag_GlobalBuffer g = defaults(DeviceKiroA);
    g.Ingressi[1].MaskTel = 0x81;
    g.Ingressi[1].MaskSms = 0x02;
    g.Ingressi[1].Messaggio = 5;
    g.Ingressi[1].SmsA = 3;
    g.Ingressi[1].SmsR = 4;
    // Older firmware only ever clears the mark.
    g.Ingressi[1].Serv = true;
    ToggleService(g, 1, false);
    QVERIFY(!g.Ingressi[1].Serv);
    ToggleService(g, 1, false);
    QVERIFY(!g.Ingressi[1].Serv);
    QCOMPARE(int(g.Ingressi[1].MaskTel), 0x81);

    ToggleService(g, 1, true);
    QVERIFY(g.Ingressi[1].Serv);
    QCOMPARE(int(g.Ingressi[1].MaskTel), 0);
    QCOMPARE(int(g.Ingressi[1].MaskSms), 0);
    QCOMPARE(int(g.Ingressi[1].Messaggio), 0);
    QCOMPARE(int(g.Ingressi[1].SmsA), 0);
    QCOMPARE(int(g.Ingressi[1].SmsR), 0);
    QVERIFY(!ToggleCall(g, 1, 0));
    QVERIFY(!ToggleSmsRecipient(g, 1, 0));
    QVERIFY(!SelectVoiceMessage(g, 1, g.Messaggi[2].text()));
    // Disabling input 4 clears both of its functions.
    g.Opzioni.UsaGsm = 1;
    ToggleService(g, 3, true);
    QCOMPARE(int(g.Opzioni.UsaGsm), 0);
    QCOMPARE(int(g.Opzioni.CommutaChiama), 0);
}

void TestPagesRules::smsChoiceOfInput4()
{
    Tag_GlobalBuffer g = defaults(DeviceKiroA);
    QVERIFY(SelectSmsOnActivation(g, 3, 5));
    QCOMPARE(int(g.Ingressi[3].SmsA), 5);
    g.Opzioni.UsaGsm = 1;
    QVERIFY(!SelectSmsOnRestore(g, 3, 6));
    QCOMPARE(int(g.Ingressi[3].SmsR), 0);
    QVERIFY(SelectSmsOnRestore(g, 2, 6));
}

void TestPagesRules::voiceMessageSameText()
{
    Tag_GlobalBuffer g = defaults(DeviceKiroA);
    g.Messaggi[2] = "Fire";
    g.Messaggi[5] = "Fire";
    QVERIFY(SelectVoiceMessage(g, 0, QStringLiteral("Fire")));
    QCOMPARE(int(g.Ingressi[0].Messaggio), 2);
    g.Ingressi[1].Messaggio = 9;
    QCOMPARE(ShownVoiceMessage(g, 1), 0);
}

void TestPagesRules::answerMode_data()
{
    QTest::addColumn<int>("voce");
    QTest::addColumn<int>("squillo");
    QTest::addColumn<int>("selezione");
    QTest::addColumn<int>("shown");
    QTest::newRow("none set shows voice on line") << 0 << 0 << 0 << int(AnswerMode::VoiceOnLine);
    QTest::newRow("ring") << 0 << 1 << 0 << int(AnswerMode::Ring);
    QTest::newRow("two set: the last wins") << 1 << 0 << 1 << int(AnswerMode::Selection);
}

void TestPagesRules::answerMode()
{
    QFETCH(int, voce);
    QFETCH(int, squillo);
    QFETCH(int, selezione);
    QFETCH(int, shown);
    Tag_GlobalBuffer g = defaults(DeviceKiroA);
    g.Opzioni.Voceinlinea = quint8(voce);
    g.Opzioni.Squillo = quint8(squillo);
    g.Opzioni.Selezione = quint8(selezione);
    QCOMPARE(int(ShownAnswerMode(g)), shown);
    NormaliseVoicePage(g, customer(DeviceKiroA, "1.10"));
    QCOMPARE(g.Opzioni.Voceinlinea + g.Opzioni.Squillo + g.Opzioni.Selezione, 1);
    QCOMPARE(int(ShownAnswerMode(g)), shown);
}

void TestPagesRules::kiroaConditions()
{
    Tag_GlobalBuffer g = defaults(DeviceKiroA);
    int count = 7;
    // FP on output 2 while output 1 has it does nothing; clearing output 1 first makes it possible.
    QVERIFY(!ToggleCondition(g, 1, ConditionFP, &count));
    QVERIFY(ToggleCondition(g, 0, ConditionFP, &count));
    QCOMPARE(count, 6);
    QVERIFY(ToggleCondition(g, 1, ConditionFP, &count));
    QVERIFY(g.Uscite[1].FP);
    QCOMPARE(count, 7);
    // Reserving output 4 (BP and MS) clears both; releasing empties its command text.
    ToggleReserved(g, 3, &count);
    QVERIFY(!g.Uscite[3].BP && !g.Uscite[3].MS);
    QCOMPARE(count, 5);
    g.Uscite[3].Messaggio = "OPEN";
    ToggleReserved(g, 3, &count);
    QVERIFY(g.Uscite[3].Messaggio.isEmpty());
}

void TestPagesRules::kiroiReserved()
{
    Tag_GlobalBuffer g = defaults(DeviceKiroI);
    for (int i = 0; i < 95; ++i)
        g.Numeri[size_t(i)].Uscite = 0x0F;
    g.Numeri[96].Uscite = 0x0F;   // not in use: left alone
    ToggleReservedOutput(g, DeviceKiroI, 2);
    QVERIFY(g.Uscite[2].OUTRESERV);
    QCOMPARE(int(g.Uscite[2].MaskEventiKIRO_I), 0);
    QVERIFY(!ToggleOutputEvent(g, 2, 1));
    QVERIFY(ToggleTimed(g, 2));
    g.Uscite[2].TempoOn = 30;
    g.Uscite[2].Messaggio = "GATE";
    g.Uscite[2].Conferma = 1;
    // Un-reserving output 3 clears bit 2 of Uscite in every entry in use.
    ToggleReservedOutput(g, DeviceKiroI, 2);
    QCOMPARE(int(g.Uscite[2].Tipo), 0);
    QCOMPARE(int(g.Uscite[2].TempoOn), 0);
    QCOMPARE(int(g.Uscite[2].Conferma), 0);
    QVERIFY(g.Uscite[2].Messaggio.isEmpty());
    for (int i = 0; i < 95; ++i)
        QCOMPARE(int(rightsOf(g, i)), 0x0B);
    QCOMPARE(int(rightsOf(g, 96)), 0x0F);
    QVERIFY(!ToggleTimed(g, 2));
    QVERIFY(ToggleOutputEvent(g, 2, 1));
    QCOMPARE(int(g.Uscite[2].MaskEventiKIRO_I), 2);
}

void TestPagesRules::tempoOn_data()
{
    QTest::addColumn<bool>("reserved");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::newRow("1 becomes 2") << true << 1 << "1" << 2;
    QTest::newRow("300 becomes 254") << true << 1 << "300" << 254;
    QTest::newRow("empty becomes 2") << true << 1 << "" << 2;
    QTest::newRow("spaces trimmed") << true << 1 << " 45 " << 45;
    QTest::newRow("not timed: 0") << true << 0 << "45" << 0;
    QTest::newRow("not reserved: 0") << false << 1 << "45" << 0;
}

void TestPagesRules::tempoOn()
{
    QFETCH(bool, reserved);
    QFETCH(int, tipo);
    QFETCH(QString, typed);
    Tag_Uscita u;
    u.OUTRESERV = reserved;
    u.Tipo = quint8(tipo);
    QTEST(int(StoredTempoOn(u, typed)), "stored");
}

void TestPagesRules::confirmChoices_data()
{
    QTest::addColumn<bool>("reserved");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("choices");
    QTest::newRow("not reserved") << false << "" << QList<int>{0};
    QTest::newRow("reserved, no text") << true << "" << QList<int>{0, 2};
    QTest::newRow("reserved with text") << true << "OPEN" << QList<int>{0, 1, 2};
}

void TestPagesRules::confirmChoices()
{
    QFETCH(bool, reserved);
    QFETCH(QString, text);
    QTEST(ConfirmChoices(reserved, text), "choices");
    Tag_GlobalBuffer g = defaults(DeviceKiroI);
    g.Uscite[0].OUTRESERV = reserved;
    g.Uscite[0].Messaggio.setText(text);
    // Choosing "by call" always stores 2; "by SMS" only with a command text.
    QCOMPARE(SelectConfirm(g, 0, 2), reserved);
    QCOMPARE(SelectConfirm(g, 0, 1), reserved && !text.isEmpty());
}

void TestPagesRules::commandText_data()
{
    // A command text typed into an output whose confirmation was "by SMS".
    QTest::addColumn<bool>("reserved");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("conferma");
    QTest::newRow("a text keeps SMS") << true << "OPEN" << true << 1;
    QTest::newRow("no text takes SMS back to none") << true << "" << true << 0;
    QTest::newRow("an output not reserved takes none") << false << "OPEN" << false << 1;
}

void TestPagesRules::commandText()
{
    QFETCH(bool, reserved);
    QFETCH(QString, text);
    Tag_GlobalBuffer g = defaults(DeviceKiroI);
    g.Uscite[2].OUTRESERV = reserved;
    g.Uscite[2].Messaggio = "CLOSE";
    g.Uscite[2].Conferma = 1;
    QTEST(StoreCommandText(g, 2, text), "stored");
    QTEST(int(g.Uscite[2].Conferma), "conferma");
    QCOMPARE(SmsConfirmationWithoutText(g.Uscite[2]), false);
}

void TestPagesRules::outputRightBlock_data()
{
    QTest::addColumn<QList<int>>("clicks");     // 1-based entries clicked, output 2
    QTest::addColumn<QList<int>>("granted");    // 1-based entries holding the right after
    QTest::newRow("3 then 7 grants 3 to 7") << QList<int>{3, 7} << QList<int>{3, 4, 5, 6, 7};
    QTest::newRow("7 then 3 grants 3 to 7") << QList<int>{7, 3} << QList<int>{3, 4, 5, 6, 7};
    QTest::newRow("inside the block clears it") << QList<int>{3, 7, 5} << QList<int>{};
    QTest::newRow("block end loses one") << QList<int>{3, 7, 7} << QList<int>{3, 4, 5, 6};
    QTest::newRow("first entry with neighbour") << QList<int>{1, 2, 1} << QList<int>{2};
    QTest::newRow("last entry in use") << QList<int>{94, 95, 95} << QList<int>{94};
}

void TestPagesRules::outputRightBlock()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QList<int>, granted);
    Tag_GlobalBuffer g = defaults(DeviceKiroI);
    g.Uscite[1].MaskEventiKIRO_I = 0x05;   // a reserved output takes no events
    for (int e : clicks)
        QVERIFY(ToggleOutputRight(g, DeviceKiroI, e - 1, 1));
    QList<int> have;
    for (int i = 0; i < 100; ++i) {
        if (TestBit(rightsOf(g, i), 1))
            have << i + 1;
    }
    QCOMPARE(have, granted);
    QVERIFY(g.Uscite[1].OUTRESERV);
    QCOMPARE(int(g.Uscite[1].MaskEventiKIRO_I), 0);
    QVERIFY(OutputRightIsBlock(g, DeviceKiroI, 1));
    // KIRO-A takes no clicks there.
    Tag_GlobalBuffer a = defaults(DeviceKiroA);
    QVERIFY(!ToggleOutputRight(a, DeviceKiroA, 2, 1));
    QCOMPARE(int(rightsOf(a, 2)), 0);
}

void TestPagesRules::phonePageNormalise_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<int>("cifre");
    QTest::addColumn<int>("inUse");
    QTest::newRow("KIRO-A 1.00 stores 0 digits") << int(DeviceKiroA) << "1.00" << 0 << 8;
    QTest::newRow("KIRO-A 1.10 keeps them") << int(DeviceKiroA) << "1.10" << 3 << 8;
    QTest::newRow("KIRO-I") << int(DeviceKiroI) << "1.00" << 3 << 95;
}

void TestPagesRules::phonePageNormalise()
{
    QFETCH(int, type);
    QFETCH(QString, firmware);
    QFETCH(int, inUse);
    Tag_GlobalBuffer g = defaults(type);
    g.Opzioni.CifreRim = 3;
    g.Numeri[10].Numero = "123";
    const Tag_Cliente c = customer(type, qPrintable(firmware));
    QCOMPARE(DigitsToRemoveEnabled(c), type != DeviceKiroA || firmware == QLatin1String("1.10"));
    NormalisePhonePage(g, c);
    QTEST(int(g.Opzioni.CifreRim), "cifre");
    QVERIFY(!g.Numeri[size_t(inUse - 1)].Descrizione.isEmpty());
    for (int i = inUse; i < 100; ++i) {
        QVERIFY(g.Numeri[size_t(i)].Descrizione.isEmpty());
        QVERIFY(g.Numeri[size_t(i)].Numero.isEmpty());
    }
}

void TestPagesRules::smsRecipientMark()
{
    Tag_GlobalBuffer g = defaults(DeviceKiroI);
    g.Ingressi[6].MaskSms = 0x04;   // the periodic message row, input 7
    g.Ingressi[7].MaskSms = 0x80;   // input 8: KIRO-G only
    QVERIFY(IsSmsRecipient(g, DeviceKiroI, 2));
    QVERIFY(!IsSmsRecipient(g, DeviceKiroI, 7));
    QVERIFY(IsSmsRecipient(g, DeviceKiroG, 7));
    QVERIFY(!IsSmsRecipient(g, DeviceKiroA, 2));
    QVERIFY(!IsSmsRecipient(g, DeviceKiroI, 8));
}

void TestPagesRules::kiroiOptions_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("option");
    QTest::addColumn<bool>("a");
    QTest::addColumn<bool>("b");
    QTest::addColumn<int>("polarity");
    QTest::newRow("B on input 1 sets A") << 0 << 2 << true << true << 1;
    QTest::newRow("B on input 3 sets A, polarity 0") << 2 << 2 << true << true << 0;
    QTest::newRow("B on input 2 alone") << 1 << 2 << false << true << 1;
    QTest::newRow("A on input 2") << 1 << 1 << true << false << 1;
}

void TestPagesRules::kiroiOptions()
{
    QFETCH(int, row);
    QFETCH(int, option);
    Tag_GlobalBuffer g = defaults(DeviceKiroI);
    Tag_Ingresso &in = g.Ingressi[size_t(row)];
    in.MaskSms = 0x11;
    in.SMSAttiv = "Alarm";
    in.SMSRipr = "Restored";
    g.ComDig.Eventi[size_t(2 * row)].Invia = 1;
    g.ComDig.Eventi[size_t(2 * row + 1)].Invia = 1;
    QVERIFY(ToggleKiroIOption(g, row, option));
    QTEST(in.ServKIRO_I_1, "a");
    QTEST(in.ServKIRO_I_2, "b");
    QTEST(int(in.Polarita), "polarity");
    QCOMPARE(int(in.MaskSms), 0);
    QVERIFY(in.SMSAttiv.isEmpty() && in.SMSRipr.isEmpty());
    QCOMPARE(int(g.ComDig.Eventi[size_t(2 * row)].Invia), 0);
    QCOMPARE(int(g.ComDig.Eventi[size_t(2 * row + 1)].Invia), 0);
    QVERIFY(!ToggleKiroIRecipient(g, row, 0));
    QCOMPARE(ToggleKiroIPolarity(g, row), !(row == 2 && in.ServKIRO_I_2));
    QVERIFY(!ToggleKiroIOption(g, 3, 1));   // options exist on inputs 1-3 only
}

void TestPagesRules::periodicGroup()
{
    Tag_GlobalBuffer g = defaults(DeviceKiroI);
    QVERIFY(!PeriodicGroupEnabled(g));
    QVERIFY(!PeriodicFirstDateEnabled(g));
    g.Ingressi[6].SMSAttiv = "I am alive";
    QVERIFY(PeriodicGroupEnabled(g));
    QVERIFY(PeriodicFirstDateEnabled(g));
    ToggleKiroIOption(g, 0, 1);
    QVERIFY(PeriodicGroupEnabled(g));
    QVERIFY(!PeriodicFirstDateEnabled(g));
}

void TestPagesRules::smsTextCut()
{
    const QString typed = QStringLiteral(" ") + QString(124, QLatin1Char('x'));   // 125 characters
    QCOMPARE(StoredSmsText(typed), QString(119, QLatin1Char('x')));
    QCOMPARE(StoredInputText(QStringLiteral("  Door open  ")), QStringLiteral("Door open"));
}

void TestPagesRules::creditInterval_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::newRow("off stores 0") << false << "30" << 0;
    QTest::newRow("on, empty stores 1") << true << "" << 1;
    QTest::newRow("on, 300 held to 255") << true << "300" << 255;
    QTest::newRow("on, 0 held to 1") << true << "0" << 1;
    QTest::newRow("on, 30") << true << "30" << 30;
}

void TestPagesRules::creditInterval()
{
    QFETCH(bool, active);
    QFETCH(QString, typed);
    QTEST(int(StoredCreditInterval(active, typed)), "stored");
}

void TestPagesRules::accountCode_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("12 padded") << "12" << "0012";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("0000 is empty") << "0000" << "";
    QTest::newRow("full") << "AB12" << "AB12";
}

void TestPagesRules::accountCode()
{
    QFETCH(QString, typed);
    QTEST(StoredAccountCode(typed), "stored");
}

void TestPagesRules::pairedEvents_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<int>("column");
    QTest::addColumn<QList<int>>("paired");
    QTest::newRow("input 1 activation account") << 0 << int(EventColumn::Account) << QList<int>{1};
    QTest::newRow("input 4 restore code") << 7 << int(EventColumn::Code2) << QList<int>{6};
    QTest::newRow("row 9 code 2 pairs with row 10") << 8 << int(EventColumn::Code2) << QList<int>{9};
    QTest::newRow("row 12 code 2 pairs with row 11") << 11 << int(EventColumn::Code2) << QList<int>{10};
    QTest::newRow("row 13 alone") << 12 << int(EventColumn::Code2) << QList<int>{};
    QTest::newRow("row 9 account goes to rows 10-14") << 8 << int(EventColumn::Account) << QList<int>{9, 10, 11, 12, 13};
}

void TestPagesRules::pairedEvents()
{
    QFETCH(int, event);
    QFETCH(int, column);
    QTEST(PairedEvents(event, EventColumn(column)), "paired");
}

void TestPagesRules::sendFlagAndOption()
{
    Tag_GlobalBuffer g = defaults(DeviceKiroI);
    g.Ingressi[1].ServKIRO_I_1 = true;   // option A on input 2
    QVERIFY(!ToggleSend(g, 2));
    QVERIFY(!ToggleSend(g, 3));
    QVERIFY(ToggleSend(g, 4));
    QVERIFY(!PeriodicTestEnabled(g));
    QVERIFY(ToggleSend(g, PeriodicTestEvent));
    QVERIFY(PeriodicTestEnabled(g));
}

void TestPagesRules::closeRefused()
{
    Tag_GlobalBuffer g = defaults(DeviceKiroI);
    QVERIFY(!ReportsWithoutNumber(g));
    g.ComDig.Eventi[9].Invia = 1;
    QVERIFY(ReportsWithoutNumber(g));
    g.ComDig.Numero3 = "0212345";
    QVERIFY(!ReportsWithoutNumber(g));
}

void TestPagesRules::restoreTakesActivationCodes()
{
    Tag_GlobalBuffer g = defaults(DeviceKiroI);
    g.ComDig.Eventi[2].CodiceUtente = "12";
    g.ComDig.Eventi[3].CodiceUtente = "99";
    g.ComDig.Eventi[3].CodiceEvento2 = "FF";
    g.ComDig.Eventi[8].CodiceUtente = "0000";
    g.ComDig.Eventi[11].CodiceUtente = "7";
    NormaliseCommunicatorPage(g);
    QCOMPARE(g.ComDig.Eventi[2].CodiceUtente.text(), QStringLiteral("0012"));
    QCOMPARE(g.ComDig.Eventi[3].CodiceUtente.text(), QStringLiteral("0012"));
    QCOMPARE(g.ComDig.Eventi[3].CodiceEvento2.text(), QStringLiteral("3A"));
    for (int e = 8; e < CommunicatorEvents; ++e)
        QVERIFY(g.ComDig.Eventi[size_t(e)].CodiceUtente.isEmpty());
    // The default codes come back on rows 0-13 only.
    g.ComDig.Eventi[13].CodiceEvento2 = "00";
    g.ComDig.Eventi[14].CodiceEvento2 = "00";
    WriteDefaultEventCodes(g.ComDig);
    QCOMPARE(g.ComDig.Eventi[13].CodiceEvento2.text(), QStringLiteral("24"));
    QCOMPARE(g.ComDig.Eventi[14].CodiceEvento2.text(), QStringLiteral("00"));
}

QTEST_GUILESS_MAIN(TestPagesRules)
#include "tst_pages_rules.moc"
