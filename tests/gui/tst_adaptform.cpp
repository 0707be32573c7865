// Fitting a page designed for 800 x 600 onto the screen: font family always,
// font size only on a narrower screen, by screen height / design height.

#include "gui/toolkit/adaptform.h"

#include <QLabel>
#include <QtTest>

using namespace kiro::gui;

class TestAdaptForm : public QObject
{
    Q_OBJECT

private slots:
    void fontSize_data();
    void fontSize();
    void familyFallsBack();
};

void TestAdaptForm::fontSize_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<double>("design");
    QTest::addColumn<double>("expected");
    QTest::newRow("1024 wide keeps") << QSize(1024, 768) << 10.0 << 10.0;
    QTest::newRow("800 wide keeps") << QSize(800, 600) << 10.0 << 10.0;
    QTest::newRow("640x480 scales 0.8") << QSize(640, 480) << 10.0 << 8.0;
    QTest::newRow("640x480 rounds 7.2 to 7") << QSize(640, 480) << 9.0 << 7.0;
    QTest::newRow("half rounds to even") << QSize(640, 300) << 5.0 << 2.0;   // 2.5
}

void TestAdaptForm::fontSize()
{
    QFETCH(QSize, screen);
    QFETCH(double, design);
    QFETCH(double, expected);
    QWidget page;
    auto *label = new QLabel(QStringLiteral("Text"), &page);
    QFont f = page.font();
    f.setPointSizeF(design);
    page.setFont(f);
    AdaptFormToScreen(&page, 800, 600, screen);
    QCOMPARE(page.font().pointSizeF(), expected);
    QCOMPARE(label->font().pointSizeF(), expected);   // children follow the page
    // Adapting again starts from the design, not from the result.
    AdaptFormToScreen(&page, 800, 600, screen);
    QCOMPARE(page.font().pointSizeF(), expected);
}

void TestAdaptForm::familyFallsBack()
{
    QWidget page;
    AdaptFormToScreen(&page, 800, 600);
    QCOMPARE(page.font().families().value(0), QStringLiteral("Arial"));
    QVERIFY(page.font().families().contains(QStringLiteral("DejaVu Sans")));
}

QTEST_MAIN(TestAdaptForm)
#include "tst_adaptform.moc"
