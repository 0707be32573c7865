// After a Load through the window, a customer that is in the archive is
// compared with the module: a window that does not block lists each field
// the module holds otherwise (with the caption the pages show), and nothing
// appears when both are the same, for a customer not in the archive, or with
// the comparison turned off. Runs on the simulated KIRO-I.
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/comm.h"
#include "core/model/archive.h"
#include "core/model/image.h"
#include "core/model/secret.h"
#include "gui/app/mainwindow.h"
#include "gui/model/loadcompare.h"
#include "devicetest.h"
#include "modalanswer.h"
#include "simulator.h"
#include "testpaths.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace kiro;
using namespace kiro::gui;

class TestLoadCompare : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void moduleChangedOnSite();

private:
    bool load(MainWindow &w);
    QDialog *comparison(MainWindow &w) { return w.findChild<QDialog *>(QLatin1String(LoadComparisonName)); }

    test::ProgramFolder m_folder;
    QTemporaryDir m_data, m_keys;
    std::unique_ptr<sim::Simulator> m_sim;
};

void TestLoadCompare::initTestCase()
{
    m_folder.load();
    SetKeyringAllowed(false);
    SetSecretKeyFile(m_keys.filePath(QStringLiteral("archive.key")));
    Settings.DataPath = m_data.path();
    Settings.ArchiveUrl.clear();
    sim::Options options;
    options.model = sim::Model::KiroI;
    options.maker = sim::Maker::Ericsson;
    m_sim = std::make_unique<sim::Simulator>(options, sim::SimState::defaults(options.model, options.maker, QStringLiteral("1.00")));
    QVERIFY(m_sim->start());
    test::UseSimulatedPort(*m_sim);
    Flags.reset();
}

void TestLoadCompare::cleanupTestCase()
{
    AtChannel::SetCharTimeoutForTests(0);
    m_sim.reset();
}

bool TestLoadCompare::load(MainWindow &w)
{
    QSignalSpy done(&w, &MainWindow::deviceCommandFinished);
    w.onLoadClicked();
    return done.wait(120000) && done.last().at(1).toBool();
}

void TestLoadCompare::moduleChangedOnSite()
{
    ClienteCorrente = Tag_Cliente{};
    ClienteCorrente.TipoCentrale = DeviceKiroI;
    ClienteCorrente.Rel_firmware = "1.00";
    ClienteVersione = 0;
    Settings.CompareAfterLoad = true;
    LoadLanguageFile(Settings.Language, false);
    test::BoxAnswerer boxes;
    MainWindow w;
    w.resize(1000, 680);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // A customer not yet in the archive: nothing to compare with.
    QVERIFY2(load(w), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
    QVERIFY(!comparison(w));

    // Saved as it stands, then two fields changed in the archive: the module
    // now holds otherwise in exactly those two.
    ClienteCorrente.Nome = "On site";
    ClienteCorrente.CodiceCliente = "0007";
    SaveResult saved = SaveCustomer(QString(), [] { return true; });
    QVERIFY2(saved.ok(), qPrintable(saved.message));
    auto archived = std::make_unique<Tag_GlobalBuffer>(ImmagineCorrente);
    archived->Numeri[2].Numero = "0299887766";
    archived->Uscite[1].Polarita = quint8(1 - archived->Uscite[1].Polarita);
    saved = CurrentArchive().SaveCustomer(ClienteCorrente, *archived, QString(), [] { return true; }, ClienteVersione);
    QVERIFY2(saved.ok(), qPrintable(saved.message));
    ClienteVersione = saved.version;

    QVERIFY2(load(w), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
    QDialog *dialog = comparison(w);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);   // the window goes on working
    auto *grid = dialog->findChild<QTableWidget *>(QStringLiteral("differences"));
    QVERIFY(grid);
    QCOMPARE(grid->rowCount(), 2);
    // Each field by the caption the pages show and its row; the path only in the hint.
    QStringList fields, paths;
    for (int row = 0; row < grid->rowCount(); ++row) {
        fields << grid->item(row, 0)->text();
        paths << grid->item(row, 0)->toolTip();
    }
    fields.sort();
    paths.sort();
    QCOMPARE(fields, QStringList({LangText(5660).arg(StripMenuChars(LangText(28)).simplified()).arg(3),
                                  LangText(5660).arg(StripMenuChars(LangText(31)).simplified()).arg(2)}));
    QCOMPARE(paths, QStringList({QStringLiteral("image.Numeri[2].Numero"), QStringLiteral("image.Uscite[1].Polarita")}));
    for (int row = 0; row < grid->rowCount(); ++row) {
        if (grid->item(row, 0)->toolTip().contains(QLatin1String("Numero")))
            QCOMPARE(grid->item(row, 1)->text(), QStringLiteral("\"0299887766\""));
    }
    const QString summary = dialog->findChild<QLabel *>(QStringLiteral("summary"))->text();
    QVERIFY2(summary.contains(QLatin1String("On site")) && summary.contains(QLatin1Char('@')), qPrintable(summary));
    dialog->grab().save(QStringLiteral("/tmp/i15r-loadcompare.png"));

    // The archive holds the module's configuration again: a new Load closes
    // the old list and shows none.
    saved = CurrentArchive().SaveCustomer(ClienteCorrente, ImmagineCorrente, QString(), [] { return true; }, ClienteVersione);
    QVERIFY2(saved.ok(), qPrintable(saved.message));
    ClienteVersione = saved.version;
    QVERIFY2(load(w), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
    QTRY_VERIFY(!comparison(w));

    // Turned off: a differing archive is not compared.
    saved = CurrentArchive().SaveCustomer(ClienteCorrente, *archived, QString(), [] { return true; }, ClienteVersione);
    QVERIFY2(saved.ok(), qPrintable(saved.message));
    ClienteVersione = saved.version;
    Settings.CompareAfterLoad = false;
    QVERIFY2(load(w), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
    QVERIFY(!comparison(w));
    Settings.CompareAfterLoad = true;
}

QTEST_MAIN(TestLoadCompare)
#include "tst_loadcompare.moc"
