#include "core/model/image.h"
#include "core/pages/outputs.h"

#include <QtTest>

using namespace kiro;

namespace {

Tag_GlobalBuffer defaults()
{
    Tag_GlobalBuffer g;
    ResetImage(g, DeviceKiroA, 46000.0);
    return g;
}

} // namespace

class TestOutputs : public QObject
{
    Q_OBJECT
private slots:
    void conditionAssigned_data();
    void conditionAssigned();
    void hasReservedOutput_data();
    void hasReservedOutput();
    void assignDefault_data();
    void assignDefault();
    void assignKeepsOtherOutput();
    void toggleCondition();
    void toggleReserved();
    void currentImage();
};

void TestOutputs::conditionAssigned_data()
{
    QTest::addColumn<int>("condition");
    QTest::addColumn<int>("output");     // where the defaults put it (1-based)
    QTest::newRow("FP") << 2 << 1;
    QTest::newRow("FG") << 3 << 2;
    QTest::newRow("BC") << 4 << 3;
    QTest::newRow("BP") << 5 << 4;
    QTest::newRow("MS") << 6 << 4;
    QTest::newRow("CO") << 7 << 5;
    QTest::newRow("CI") << 8 << 5;
}

void TestOutputs::conditionAssigned()
{
    QFETCH(int, condition);
    QFETCH(int, output);
    Tag_GlobalBuffer g = defaults();
    QVERIFY(ConditionAssigned(g, condition));
    QCOMPARE(DefaultOutputOfCondition(condition), output);
    QVERIFY(*ConditionFlag(g.Uscite[size_t(output - 1)], condition));
    *ConditionFlag(g.Uscite[size_t(output - 1)], condition) = false;
    QVERIFY(!ConditionAssigned(g, condition));
    // The other six stay assigned.
    for (int c = 2; c <= 8; ++c) {
        if (c != condition)
            QVERIFY(ConditionAssigned(g, c));
    }
    QVERIFY(!ConditionAssigned(g, 1));
    QVERIFY(!ConditionAssigned(g, 9));
}

void TestOutputs::hasReservedOutput_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("reserved");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1.00 reserved") << "1.00" << true << false;
    QTest::newRow("1.09 reserved") << "1.09" << true << false;
    QTest::newRow("1.10 reserved") << "1.10" << true << true;
    QTest::newRow("1.19 reserved") << "1.19" << true << true;
    QTest::newRow("2.10 reserved") << "2.10" << true << true;
    QTest::newRow("1.10 none") << "1.10" << false << false;
    QTest::newRow("unreadable") << "abc" << true << false;
}

void TestOutputs::hasReservedOutput()
{
    QFETCH(QString, firmware);
    QFETCH(bool, reserved);
    QFETCH(bool, expected);
    Tag_GlobalBuffer g = defaults();
    g.Uscite[4].OUTRESERV = reserved;
    QCOMPARE(HasReservedOutput(g, firmware), expected);
}

void TestOutputs::assignDefault_data()
{
    conditionAssigned_data();
}

void TestOutputs::assignDefault()
{
    QFETCH(int, condition);
    QFETCH(int, output);
    Tag_GlobalBuffer g = defaults();
    for (Tag_Uscita &u : g.Uscite)
        ClearConditions(u);
    int count = 0;
    QVERIFY(AssignConditionToDefaultOutput(g, condition, &count));
    QCOMPARE(count, 1);
    QCOMPARE(CountConditions(g), 1);
    QVERIFY(*ConditionFlag(g.Uscite[size_t(output - 1)], condition));
    // A second time changes nothing.
    QVERIFY(!AssignConditionToDefaultOutput(g, condition, &count));
    QCOMPARE(count, 1);
}

void TestOutputs::assignKeepsOtherOutput()
{
    Tag_GlobalBuffer g = defaults();
    g.Uscite[1].FG = false;
    g.Uscite[4].FG = true;
    int count = 7;
    QVERIFY(!AssignConditionToDefaultOutput(g, ConditionFG, &count));
    QVERIFY(!g.Uscite[1].FG);
    QCOMPARE(count, 7);
    QVERIFY(!AssignConditionToDefaultOutput(g, 42, &count));
}

void TestOutputs::toggleCondition()
{
    Tag_GlobalBuffer g = defaults();
    int count = 7;
    // FP is on output 1: setting it on output 2 does nothing.
    QVERIFY(!ToggleCondition(g, 1, ConditionFP, &count));
    QVERIFY(!g.Uscite[1].FP);
    QCOMPARE(count, 7);
    // Clearing it on output 1 first makes it possible.
    QVERIFY(ToggleCondition(g, 0, ConditionFP, &count));
    QCOMPARE(count, 6);
    QVERIFY(ToggleCondition(g, 1, ConditionFP, &count));
    QVERIFY(g.Uscite[1].FP);
    QCOMPARE(count, 7);
    QCOMPARE(count, CountConditions(g));
    // A reserved output takes no condition.
    g.Uscite[0].OUTRESERV = true;
    QVERIFY(ToggleCondition(g, 1, ConditionFP, &count));
    QVERIFY(!ToggleCondition(g, 0, ConditionFP, &count));
    QVERIFY(!g.Uscite[0].FP);
    QCOMPARE(count, 6);
    // Out of range.
    QVERIFY(!ToggleCondition(g, 5, ConditionFP, &count));
    QVERIFY(!ToggleCondition(g, -1, ConditionFP, &count));
    QVERIFY(!ToggleCondition(g, 2, 9, &count));
    QCOMPARE(count, 6);
}

void TestOutputs::toggleReserved()
{
    Tag_GlobalBuffer g = defaults();
    int count = 7;
    // Output 4 drives BP and MS: reserving it clears both.
    ToggleReserved(g, 3, &count);
    QVERIFY(g.Uscite[3].OUTRESERV);
    QVERIFY(!g.Uscite[3].BP && !g.Uscite[3].MS);
    QCOMPARE(count, 5);
    QCOMPARE(count, CountConditions(g));
    g.Uscite[3].Messaggio = "APRI";
    // Releasing it empties its command text.
    ToggleReserved(g, 3, &count);
    QVERIFY(!g.Uscite[3].OUTRESERV);
    QVERIFY(g.Uscite[3].Messaggio.isEmpty());
    QCOMPARE(count, 5);
    ToggleReserved(g, 7, &count);   // no such output: nothing
    QCOMPARE(count, 5);
}

void TestOutputs::currentImage()
{
    ResetImage(ImmagineCorrente, DeviceKiroA, 46000.0);
    ClienteCorrente.Rel_firmware = "1.10";
    QVERIFY(ConditionAssigned(ConditionCI));
    QVERIFY(!HasReservedOutput());
    ImmagineCorrente.Uscite[2].OUTRESERV = true;
    QVERIFY(HasReservedOutput());
    ClienteCorrente.Rel_firmware = "1.00";
    QVERIFY(!HasReservedOutput());
}

QTEST_GUILESS_MAIN(TestOutputs)
#include "tst_outputs.moc"
