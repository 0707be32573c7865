// The whole cycle through the window on the simulated module: Load, change
// one field on each editing page with the mouse or the keyboard, Send, Load
// again; exactly the changed fields differ from the first Load.
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/comm.h"
#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/pages/communicator.h"
#include "gui/app/mainwindow.h"
#include "gui/app/pageregistry.h"
#include "gui/pages/communicatorpage.h"
#include "gui/pages/outputspage.h"
#include "gui/pages/phonepage.h"
#include "gui/pages/smspage.h"
#include "gui/pages/voicepage.h"
#include "devicetest.h"
#include "modalanswer.h"
#include "pagetest.h"
#include "simulator.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace kiro;
using namespace kiro::gui;

namespace {

void leaves(const QString &prefix, const QJsonValue &v, QMap<QString, QJsonValue> *out)
{
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            leaves(prefix + QLatin1Char('.') + it.key(), it.value(), out);
    } else if (v.isArray()) {
        const QJsonArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i)
            leaves(prefix + QStringLiteral("[%1]").arg(i), a.at(i), out);
    } else {
        out->insert(prefix, v);
    }
}

// The paths whose values differ between two images. Left out: the
// phone-book entries after those in use (the module keeps none of them; the
// telephone page empties them) and the first-report dates and times, which
// each Load derives from the module's minute counters and the clock (or,
// where the module keeps none, from the clock alone).
QStringList differingPaths(const Tag_GlobalBuffer &a, const Tag_GlobalBuffer &b)
{
    const int inUse = PhoneEntriesInUse(ClienteCorrente.TipoCentrale);
    static const QRegularExpression clock(QStringLiteral("(DataPrimo|OraPrimo|DataOraPrimo)$"));
    Tag_Cliente c;
    QMap<QString, QJsonValue> la, lb;
    leaves(QStringLiteral("c"), QJsonDocument::fromJson(WriteConfigurationJson(c, a)).object().value(QStringLiteral("image")), &la);
    leaves(QStringLiteral("c"), QJsonDocument::fromJson(WriteConfigurationJson(c, b)).object().value(QStringLiteral("image")), &lb);
    QStringList out;
    for (auto it = la.begin(); it != la.end(); ++it) {
        static const QRegularExpression entry(QStringLiteral("^c\\.Numeri\\[(\\d+)\\]"));
        const QRegularExpressionMatch m = entry.match(it.key());
        if ((m.hasMatch() && m.captured(1).toInt() >= inUse) || clock.match(it.key()).hasMatch())
            continue;
        if (lb.value(it.key()) != it.value())
            out << QStringLiteral("image") + it.key().mid(1);
    }
    out.sort();
    return out;
}

} // namespace

class TestPagesRoundTrip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_folder.load(); }
    void cleanup() { m_sim.reset(); }
    void kiroa();
    void kiroi();

private:
    bool startModule(sim::Model model, const QString &firmware);
    bool runCommand(MainWindow &w, bool load);
    template <class Page> Page *openPage(MainWindow &w, int position);

    test::ProgramFolder m_folder;
    std::unique_ptr<sim::Simulator> m_sim;
};

bool TestPagesRoundTrip::startModule(sim::Model model, const QString &firmware)
{
    sim::Options options;
    options.model = model;
    options.maker = sim::Maker::Ericsson;
    m_sim = std::make_unique<sim::Simulator>(options, sim::SimState::defaults(model, options.maker, firmware));
    if (!m_sim->start())
        return false;
    test::UseSimulatedPort(*m_sim);
    Flags.reset();
    return true;
}

bool TestPagesRoundTrip::runCommand(MainWindow &w, bool load)
{
    QSignalSpy done(&w, &MainWindow::deviceCommandFinished);
    if (load)
        w.onLoadClicked();
    else
        w.onSendClicked();
    return done.wait(120000) && done.last().at(1).toBool();
}

template <class Page> Page *TestPagesRoundTrip::openPage(MainWindow &w, int position)
{
    w.SelectPosition(position);
    auto *page = qobject_cast<Page *>(w.CurrentPage());
    if (page)
        QApplication::processEvents();
    return page;
}

void TestPagesRoundTrip::kiroa()
{
    QVERIFY(startModule(sim::Model::KiroA, QStringLiteral("1.10")));
    ClienteCorrente = Tag_Cliente{};
    ClienteCorrente.TipoCentrale = DeviceKiroA;
    ClienteCorrente.Rel_firmware = "1.10";
    LoadLanguageFile(Settings.Language, false);
    test::BoxAnswerer boxes(100);
    MainWindow w;
    w.resize(1000, 680);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QVERIFY2(runCommand(w, true), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
    QCOMPARE(ClienteCorrente.Rel_firmware.text(), QStringLiteral("1.10"));
    const auto first = std::make_unique<Tag_GlobalBuffer>(ImmagineCorrente);

    auto *phone = openPage<PhonePage>(w, 1);
    QVERIFY(phone);
    test::TypeInCell(phone->grid(), 1, 2, QStringLiteral("0298765"));
    auto *voice = openPage<VoicePage>(w, 2);
    QVERIFY(voice);
    test::ClickCell(voice->grid(), 0, 4);      // input 1 calls entry 2
    auto *sms = openPage<SmsPage>(w, 3);
    QVERIFY(sms);
    test::ClickCell(sms->inputsGrid(), 1, 6);  // input 2 sends its SMS to entry 3
    auto *outputs = openPage<OutputsPage>(w, 4);
    QVERIFY(outputs);
    test::ClickCell(outputs->grid(), 2, 1);    // polarity of output 3
    QVERIFY(w.SelectRoot());
    const QStringList expected{QStringLiteral("image.Ingressi[0].MaskTel"), QStringLiteral("image.Ingressi[1].MaskSms"),
                               QStringLiteral("image.Numeri[1].Numero"), QStringLiteral("image.Uscite[2].Polarita")};
    QCOMPARE(differingPaths(*first, ImmagineCorrente), expected);

    QVERIFY2(runCommand(w, false), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
    ResetImage();
    QVERIFY2(runCommand(w, true), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
    const QStringList changed = differingPaths(*first, ImmagineCorrente);
    QVERIFY2(changed == expected, qPrintable(changed.join(QLatin1Char(' '))));
    w.StopLcdMonitor();
}

void TestPagesRoundTrip::kiroi()
{
    QVERIFY(startModule(sim::Model::KiroI, QStringLiteral("1.00")));
    ClienteCorrente = Tag_Cliente{};
    ClienteCorrente.TipoCentrale = DeviceKiroI;
    ClienteCorrente.Rel_firmware = "1.00";
    LoadLanguageFile(Settings.Language, false);
    test::BoxAnswerer boxes(100);
    MainWindow w;
    w.resize(1000, 680);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QVERIFY2(runCommand(w, true), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
    const auto first = std::make_unique<Tag_GlobalBuffer>(ImmagineCorrente);

    auto *phone = openPage<PhonePage>(w, 1);
    QVERIFY(phone);
    test::TypeInCell(phone->grid(), 2, 2, QStringLiteral("+39021234"));
    auto *sms = openPage<SmsPage>(w, 2);
    QVERIFY(sms);
    test::ClickCell(sms->inputsGrid(), 0, 3);  // input 1 sends its SMS to entry 2
    auto *outputs = openPage<OutputsPage>(w, 3);
    QVERIFY(outputs);
    test::ClickCell(outputs->grid(), 1, 1);    // polarity of output 2
    auto *comdig = openPage<CommunicatorPage>(w, 4);
    QVERIFY(comdig);
    QTest::keyClicks(comdig->numberEdit(0), QStringLiteral("0255501"));
    QVERIFY(w.SelectRoot());
    // The Load gives the credit check as the module keeps it (on with its
    // interval), so opening the pages changes nothing else.
    const QStringList expected{QStringLiteral("image.Numeri[2].Numero"), QStringLiteral("image.Ingressi[0].MaskSms"),
                               QStringLiteral("image.Uscite[1].Polarita"), QStringLiteral("image.ComDig.Numero1")};
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    QStringList changed = differingPaths(*first, ImmagineCorrente);
    QVERIFY2(changed == sortedExpected, qPrintable(changed.join(QLatin1Char(' '))));

    QVERIFY2(runCommand(w, false), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
    ResetImage();
    QVERIFY2(runCommand(w, true), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
    // The module returns an empty account code as "0000", which the
    // communicator page stores as empty: compare both as the page leaves them.
    NormaliseCommunicatorPage(*first);
    NormaliseCommunicatorPage(ImmagineCorrente);
    changed = differingPaths(*first, ImmagineCorrente);
    QVERIFY2(changed == sortedExpected, qPrintable(changed.join(QLatin1Char(' '))));
}

QTEST_MAIN(TestPagesRoundTrip)
#include "tst_pages_roundtrip.moc"
