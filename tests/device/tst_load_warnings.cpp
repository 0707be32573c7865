// What a Load of a module that holds no configuration yet says, in the
// installer's language: one plain line for each kind of settings the module
// lacks (never a line per record, never the words "record" or "image"), and
// a summary whose counts read as the language writes them.

#include "core/app/lang.h"
#include "core/app/languagelocale.h"
#include "core/transfer/nothingheld.h"

#include "devicetest.h"
#include "testpaths.h"

#include <QtTest>

using namespace kiro;

namespace {

constexpr int Unit = 5;   // delay unit, ms

Tag_GlobalBuffer freshImage(int deviceType)
{
    Tag_GlobalBuffer image;
    ResetImage(image, deviceType, NowDateTime());
    return image;
}

} // namespace

class TestLoadWarnings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AtChannel::SetCharTimeoutForTests(400); }
    void cleanupTestCase() { AtChannel::SetCharTimeoutForTests(0); }

    void freshModule_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("maker");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QList<int>>("kinds");   // SettingsKind, in the order the Load meets them
        const QList<int> kiroI{int(SettingsKind::Outputs), int(SettingsKind::Inputs), int(SettingsKind::Options),
                               int(SettingsKind::Events)};
        const QList<int> kiroG = kiroI + QList<int>{int(SettingsKind::GprsReceivers), int(SettingsKind::SimAndAccessPoints)};
        for (const QString &language : {QStringLiteral("English"), QStringLiteral("Italiano")}) {
            QTest::addRow("KIRO-I Motorola %s", qPrintable(language))
                << int(sim::Model::KiroI) << int(sim::Maker::Motorola) << language << kiroI;
            QTest::addRow("KIRO-I Ericsson %s", qPrintable(language))
                << int(sim::Model::KiroI) << int(sim::Maker::Ericsson) << language << kiroI;
            QTest::addRow("KIRO-G %s", qPrintable(language))
                << int(sim::Model::KiroG) << int(sim::Maker::Motorola) << language << kiroG;
        }
    }
    void freshModule()
    {
        QFETCH(int, model);
        QFETCH(int, maker);
        QFETCH(QString, language);
        QFETCH(QList<int>, kinds);
        const int deviceType = model == int(sim::Model::KiroG) ? DeviceKiroG : DeviceKiroI;
        test::ProgramFolder pf;
        pf.load(language, deviceType);
        QCOMPARE(CurrentLanguage(), language);

        sim::Options o;
        o.model = sim::Model(model);
        o.maker = sim::Maker(maker);
        sim::Simulator module(o, sim::SimState::defaults(o.model, o.maker));
        QVERIFY(module.start());
        const LoadSendResult r = test::RunLoadSend(module, deviceType, QByteArray("2.10"), Unit, freshImage(deviceType), true);
        QVERIFY2(r.ok, qPrintable(r.failureLine()));

        QStringList expected;
        for (int kind : kinds)
            expected << NothingHeldWarning(SettingsKind(kind));
        QCOMPARE(r.warnings, expected);
        for (const QString &w : r.warnings) {
            QVERIFY2(!w.contains(QLatin1String("record"), Qt::CaseInsensitive) && !w.contains(QLatin1String("image")),
                     qPrintable(w));
            QVERIFY2(!w.contains(QLatin1String("ERROR")), qPrintable(w));
        }
        if (language == QLatin1String("Italiano")) {
            QVERIFY2(r.warnings.first().startsWith(QStringLiteral("il modulo non contiene ancora")), qPrintable(r.warnings.first()));
            QVERIFY2(r.summary().contains(QStringLiteral("4 avvisi")) || r.summary().contains(QStringLiteral("6 avvisi")),
                     qPrintable(r.summary()));
        } else {
            QVERIFY2(r.summary().contains(QStringLiteral(" warnings")), qPrintable(r.summary()));
        }
    }

    // A count of one reads in the singular, any other in the plural, in
    // each language.
    void counts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("shown");
        QTest::newRow("English 0") << QStringLiteral("English") << qint64(0) << QStringLiteral("0 phone-book entries");
        QTest::newRow("English 1") << QStringLiteral("English") << qint64(1) << QStringLiteral("1 phone-book entry");
        QTest::newRow("English 1200") << QStringLiteral("English") << qint64(1200) << QStringLiteral("1200 phone-book entries");
        QTest::newRow("Italiano 1") << QStringLiteral("Italiano") << qint64(1) << QStringLiteral("1 voce di rubrica");
        QTest::newRow("Italiano 2") << QStringLiteral("Italiano") << qint64(2) << QStringLiteral("2 voci di rubrica");
        QTest::newRow("Italiano 1200") << QStringLiteral("Italiano") << qint64(1200) << QStringLiteral("1200 voci di rubrica");
    }
    void counts()
    {
        QFETCH(QString, language);
        QFETCH(qint64, count);
        QFETCH(QString, shown);
        test::ProgramFolder pf;
        pf.load(language, DeviceKiroI);
        QCOMPARE(LangCount(6603, count, "%1 phone-book entry|%1 phone-book entries"), shown);
        // Dates and numbers shown beside the texts follow the language.
        bool known = false;
        QCOMPARE(QLocale(), LocaleOfLanguage(language, &known));
        QVERIFY(known);
    }
};

QTEST_GUILESS_MAIN(TestLoadWarnings)
#include "tst_load_warnings.moc"
