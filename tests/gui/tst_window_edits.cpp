// The main window's hold on the installer's edits: Undo and Redo across
// pages, the unsaved-edits question before anything replaces the
// configuration (Cancel keeps it as it was), the modified marker only after
// an edit, the line that says how a Load or a Send on the simulated
// module ended, the questions asked before a Send writes anything (a first
// date the module would refuse, labels it would cut), and the offer to
// switch the device type after a Load found another model.
#include "gui/app/configfiles.h"
#include "gui/app/devicecommand.h"
#include "gui/app/mainwindow.h"
#include "gui/app/pageregistry.h"
#include "gui/pages/devicetypedialog.h"
#include "gui/pages/outputspage.h"
#include "gui/pages/phonepage.h"
#include "gui/pages/smspage.h"
#include "gui/toolkit/imagehistory.h"
#include "gui/toolkit/progressdialog.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/configfile.h"
#include "core/model/fields.h"
#include "core/model/image.h"
#include "core/transfer/loadsendrow.h"
#include "devicetest.h"
#include "modalanswer.h"
#include "pagetest.h"
#include "simulator.h"
#include "testpaths.h"

#include <QPushButton>
#include <QComboBox>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;

namespace {

int positionOf(PageKind kind)
{
    return PagePositions(ClienteCorrente.TipoCentrale)[size_t(kind)];
}

// Answers the device-type dialog: picks the type and presses OK.
std::function<void(QWidget *)> chooseType(int type)
{
    return [type](QWidget *w) {
        auto *dialog = qobject_cast<DeviceTypeDialog *>(w);
        if (!dialog)
            return;
        auto *panel = dialog->findChild<QComboBox *>(QStringLiteral("cbPanel"));
        panel->setCurrentIndex(panel->findData(type));
        dialog->findChild<QPushButton *>(QStringLiteral("tbOk"))->click();
    };
}

} // namespace

class TestWindowEdits : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void serviceAThenUndoRestoresTextsAndNumbers();
    void undoRedoAcrossPages();
    void unsavedEditsAsk_data();
    void unsavedEditsAsk();
    void markerOnlyAfterAnEdit();
    void transferSummary_data();
    void transferSummary();
    void questionsBeforeSend_data();
    void questionsBeforeSend();
    void wrongModelLoadOffersSwitch_data();
    void wrongModelLoadOffersSwitch();
    void labelLimitUntilTheModemSays_data();
    void labelLimitUntilTheModemSays();

private:
    // A KIRO-I window with input 1's texts and SMS numbers set and saved.
    void openWindow(MainWindow &w);
    std::unique_ptr<test::ProgramFolder> m_folder;
};

void TestWindowEdits::init()
{
    m_folder = std::make_unique<test::ProgramFolder>();
    m_folder->load(QStringLiteral("English"), DeviceKiroI);
    ClienteCorrente = Tag_Cliente{};
    ClienteCorrente.TipoCentrale = DeviceKiroI;
    ClienteCorrente.Rel_firmware = "1.00";
    Flags.reset();
}

void TestWindowEdits::cleanup()
{
    Flags.reset();
    m_folder.reset();
}

void TestWindowEdits::openWindow(MainWindow &w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Tag_Ingresso &in = ImmagineCorrente.Ingressi[0];
    in.SMSAttiv = "Door open";
    in.SMSRipr = "Door closed";
    in.MaskSms = 0x05;
    CopyImage(ImmagineRiferimento, ImmagineCorrente);
    w.history()->reset();
    w.UpdateMainTitle();
}

void TestWindowEdits::serviceAThenUndoRestoresTextsAndNumbers()
{
    MainWindow w;
    openWindow(w);
    const Tag_GlobalBuffer saved = ImmagineCorrente;
    w.SelectPosition(positionOf(PageKind::Sms));
    auto *page = qobject_cast<SmsPage *>(w.CurrentPage());
    QVERIFY(page);
    QVERIFY(!w.isWindowModified());   // opening the page changed nothing

    test::ClickCell(page->inputsGrid(), 0, 12);   // option A of input 1
    const Tag_Ingresso &in = ImmagineCorrente.Ingressi[0];
    QVERIFY(in.ServKIRO_I_1);
    QVERIFY(in.SMSAttiv.isEmpty() && in.SMSRipr.isEmpty());
    QCOMPARE(int(in.MaskSms), 0);
    QCOMPARE(page->statusLine()->text(), QStringLiteral("Input 1: its SMS texts, SMS numbers were removed"));
    QVERIFY(w.isWindowModified());

    // Ctrl+Z where the click happened: texts and numbers are back, and so is
    // the page showing them.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    page->inputsGrid()->setFocus();
    QTest::keyClick(page->inputsGrid(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(ImmagineCorrente == saved);
    QVERIFY(!w.isWindowModified());
    auto *again = qobject_cast<SmsPage *>(w.CurrentPage());
    QVERIFY(again);
    const QModelIndex text = again->inputsGrid()->model()->index(0, 10);
    QCOMPARE(again->inputsGrid()->gridModel()->cell(text).text, QStringLiteral("Door open"));
    QVERIFY(!w.undoAction()->isEnabled());

    // Ctrl+Shift+Z: the option and what it cleared once more.
    again->inputsGrid()->setFocus();
    QTest::keyClick(again->inputsGrid(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(ImmagineCorrente.Ingressi[0].ServKIRO_I_1);
    QVERIFY(ImmagineCorrente.Ingressi[0].SMSAttiv.isEmpty());
    QVERIFY(w.isWindowModified());
}

void TestWindowEdits::undoRedoAcrossPages()
{
    MainWindow w;
    openWindow(w);
    const Tag_GlobalBuffer saved = ImmagineCorrente;
    w.SelectPosition(positionOf(PageKind::Telephone));
    auto *phone = qobject_cast<PhonePage *>(w.CurrentPage());
    QVERIFY(phone);
    test::ClickCell(phone->grid(), 0, 4);   // entry 1 may command output 1: reserved
    QVERIFY(ImmagineCorrente.Uscite[0].OUTRESERV);
    QVERIFY(phone->statusLine()->text().startsWith(QStringLiteral("Output 1 is now reserved")));
    test::TypeInCell(phone->grid(), 1, 2, QStringLiteral("0212345"));
    const Tag_GlobalBuffer afterPhone = ImmagineCorrente;

    w.SelectPosition(positionOf(PageKind::Outputs));
    auto *outputs = qobject_cast<OutputsPage *>(w.CurrentPage());
    QVERIFY(outputs);
    test::ClickCell(outputs->grid(), 1, 1);   // polarity of output 2
    QCOMPARE(int(ImmagineCorrente.Uscite[1].Polarita), 1 - int(saved.Uscite[1].Polarita));

    w.onUndoClicked();
    QVERIFY(ImmagineCorrente == afterPhone);
    w.onUndoClicked();   // the number typed
    w.onUndoClicked();   // the right, and the reservation with it
    QVERIFY(ImmagineCorrente == saved);
    // The outputs page still shown draws the image as it is now.
    outputs = qobject_cast<OutputsPage *>(w.CurrentPage());
    QVERIFY(outputs);
    QVERIFY(!outputs->grid()->gridModel()->cell(outputs->grid()->model()->index(0, 10)).on);

    w.onRedoClicked();
    w.onRedoClicked();
    QVERIFY(ImmagineCorrente == afterPhone);
    outputs = qobject_cast<OutputsPage *>(w.CurrentPage());
    QVERIFY(outputs->grid()->gridModel()->cell(outputs->grid()->model()->index(0, 10)).on);
}

void TestWindowEdits::unsavedEditsAsk_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("answer");       // to the unsaved-edits question
    QTest::addColumn<bool>("replaced");    // the configuration shown was given up
    QTest::newRow("new, cancel") << "new" << int(QMessageBox::Cancel) << false;
    QTest::newRow("new, discard, cancel in the dialog") << "new-dialog-cancel" << int(QMessageBox::No) << false;
    QTest::newRow("new, discard") << "new" << int(QMessageBox::No) << true;
    QTest::newRow("device type, cancel") << "type" << int(QMessageBox::Cancel) << false;
    QTest::newRow("device type, discard") << "type" << int(QMessageBox::No) << true;
    QTest::newRow("open, cancel") << "open" << int(QMessageBox::Cancel) << false;
    QTest::newRow("open, discard") << "open" << int(QMessageBox::No) << true;
}

void TestWindowEdits::unsavedEditsAsk()
{
    QFETCH(QString, command);
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("other.json"));
    {
        Tag_Cliente other;
        other.TipoCentrale = DeviceKiroI;
        other.Rel_firmware = "1.00";
        auto image = std::make_unique<Tag_GlobalBuffer>();
        ResetImage(*image, DeviceKiroI, NowDateTime());
        QString error;
        QVERIFY2(WriteConfigurationFile(file, other, *image, &error), qPrintable(error));
    }
    MainWindow w;
    openWindow(w);
    w.SelectPosition(positionOf(PageKind::Telephone));
    auto *phone = qobject_cast<PhonePage *>(w.CurrentPage());
    QVERIFY(phone);
    test::TypeInCell(phone->grid(), 0, 2, QStringLiteral("0212345"));
    const Tag_GlobalBuffer edited = ImmagineCorrente;
    QVERIFY(w.isWindowModified());

    // An answer left unused would answer a later test's box: each one is
    // set up only where its box comes.
    test::ModalAnswer question{QMessageBox::StandardButton(answer)};
    if (command == QLatin1String("new") && answer == QMessageBox::Cancel) {
        QVERIFY(!w.onInitClicked(true));
    } else if (command == QLatin1String("new")) {
        test::ModalAnswer dialog(chooseType(DeviceKiroI));
        QCOMPARE(w.onInitClicked(true), replaced);
        QVERIFY(dialog.answered());
    } else if (command == QLatin1String("new-dialog-cancel")) {
        test::ModalAnswer dialog([](QWidget *d) { qobject_cast<QDialog *>(d)->reject(); });
        QVERIFY(!w.onInitClicked(true));
        QVERIFY(dialog.answered());
    } else if (command == QLatin1String("type")) {
        test::ModalAnswer dialog(chooseType(DeviceKiroG));
        w.onDeviceTypeClicked();
        QTRY_VERIFY(dialog.answered());
    } else {
        QCOMPARE(w.configFiles()->OpenFile(file), replaced);
    }
    QVERIFY(question.answered());
    QCOMPARE(question.text(), LangText(126));
    if (replaced) {
        QVERIFY(ImmagineCorrente.Numeri[0].Numero.isEmpty());
        QVERIFY(!w.isWindowModified());
        QVERIFY(!w.undoAction()->isEnabled());   // nothing of the old configuration to step back into
    } else {
        QVERIFY(ImmagineCorrente == edited);
        QCOMPARE(int(ClienteCorrente.TipoCentrale), int(DeviceKiroI));
        QCOMPARE(Settings.TipoCentrale, int(DeviceKiroI));
        QVERIFY(w.isWindowModified());
        QVERIFY(w.undoAction()->isEnabled());
    }
    if (command == QLatin1String("type") && replaced)
        QCOMPARE(int(ClienteCorrente.TipoCentrale), int(DeviceKiroG));
}

void TestWindowEdits::markerOnlyAfterAnEdit()
{
    MainWindow w;
    openWindow(w);
    // Every page opened and left on an unedited configuration.
    for (PageKind kind : {PageKind::Telephone, PageKind::Sms, PageKind::Outputs, PageKind::Communicator,
                          PageKind::Telephone}) {
        w.SelectPosition(positionOf(kind));
        QVERIFY2(w.CurrentPage(), qPrintable(PageCaption(kind)));
        QVERIFY2(!w.isWindowModified(), qPrintable(PageCaption(kind)));
    }
    QVERIFY(w.SelectRoot());
    QVERIFY(!w.isWindowModified());
    QVERIFY(!w.undoAction()->isEnabled());
}

void TestWindowEdits::transferSummary_data()
{
    QTest::addColumn<bool>("module");      // a simulated module on the line
    QTest::addColumn<QString>("summary");  // how the status line starts
    QTest::newRow("send and load") << true << QStringLiteral("Send complete: ");
    QTest::newRow("no module") << false << QStringLiteral("Send failed at: ");
}

void TestWindowEdits::transferSummary()
{
    QFETCH(bool, module);
    QFETCH(QString, summary);
    sim::Options options;
    options.model = sim::Model::KiroI;
    sim::Simulator sim(options);
    QVERIFY(sim.start());
    test::UseSimulatedPort(sim);
    if (!module)
        sim.stop();

    MainWindow w;
    openWindow(w);
    QSignalSpy done(&w, &MainWindow::deviceCommandFinished);
    test::BoxAnswerer boxes;
    w.onSendClicked();
    QVERIFY(done.wait(60000));
    QCOMPARE(done.last().at(1).toBool(), module);
    const QString line = w.summaryLine()->text();
    QVERIFY2(line.startsWith(summary), qPrintable(line));
    ProgressDialog *progress = w.deviceCommand()->progressDialog();
    QVERIFY(progress);
    QCOMPARE(progress->Gauge1->value(), progress->Gauge1->maximum());
    if (!module) {
        QVERIFY2(line.endsWith(QStringLiteral("The connection to the module was closed.")), qPrintable(line));
        return;
    }
    QVERIFY2(line.contains(QStringLiteral("records and")), qPrintable(line));

    w.onLoadClicked();
    QVERIFY(done.wait(60000));
    QVERIFY(done.last().at(1).toBool());
    QVERIFY2(w.summaryLine()->text().startsWith(QStringLiteral("Load complete: ")),
             qPrintable(w.summaryLine()->text()));
    progress = w.deviceCommand()->progressDialog();
    QVERIFY(progress);
    QCOMPARE(progress->Gauge1->value(), progress->Gauge1->maximum());
}

void TestWindowEdits::questionsBeforeSend_data()
{
    // date: a first periodic SMS in the past; label: a label the module
    // keeps shorter, its length known; learned: the same, with the length
    // learned during the Send (no question: a warning after it).
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("yes");    // the installer's answer
    QTest::newRow("past date, Yes moves it and sends") << QStringLiteral("date") << true;
    QTest::newRow("past date, No sends nothing") << QStringLiteral("date") << false;
    QTest::newRow("long label, Yes sends it cut") << QStringLiteral("label") << true;
    QTest::newRow("long label, No sends nothing") << QStringLiteral("label") << false;
    QTest::newRow("label length learned while sending") << QStringLiteral("learned") << true;
}

void TestWindowEdits::questionsBeforeSend()
{
    QFETCH(QString, kind);
    QFETCH(bool, yes);
    const bool date = kind == QLatin1String("date");
    const bool learned = kind == QLatin1String("learned");
    sim::Options options;
    options.model = sim::Model::KiroI;
    options.maker = sim::Maker::Motorola;
    sim::Simulator sim(options);
    QVERIFY(sim.start());
    test::UseSimulatedPort(sim);
    const sim::SimState before = sim.state();

    MainWindow w;
    openWindow(w);
    Tag_GlobalBuffer &image = ImmagineCorrente;
    if (date) {
        // Input 7's activation text is the periodic SMS: its first date was
        // yesterday at 08:00.
        image.Ingressi[6].SMSAttiv = "Periodic";
        image.Opzioni.SMSIntervallo = 24;
        const TDateTime yesterday = std::floor(NowDateTime()) - 1 + 8.0 / 24;
        image.Opzioni.SMSDataPrimo = yesterday;
        image.Opzioni.SMSOraPrimo = yesterday;
    } else {
        // The modem said it keeps 16 characters a label at the last Send
        // (learned: the maker is not known yet, 20 assumed).
        if (!learned) {
            CurrentModuleCapacities.phonebookLabel = 16;
            CurrentModuleCapacities.labelReported = true;
        }
        image.Numeri[2].Numero = "+393331234567";
        image.Numeri[2].Descrizione = "Night watch service";
    }
    w.history()->record(QStringLiteral("edit"));
    const Tag_GlobalBuffer edited = image;
    const std::vector<DateAdvance> advances = DatesToAdvance(image, DeviceKiroI, NowDateTime());
    QCOMPARE(advances.empty(), !date);

    QSignalSpy done(&w, &MainWindow::deviceCommandFinished);
    test::ModalAnswer question(yes ? QMessageBox::Yes : QMessageBox::No);
    w.onSendClicked();
    if (learned) {
        // Nothing asked before: the box it answers is the warning after the Send.
        QVERIFY(done.wait(60000));
        QVERIFY(question.answered());
        QVERIFY2(question.text().contains(LangText(5749).arg(16)), qPrintable(question.text()));
        QVERIFY2(question.text().contains(QStringLiteral("entry 3: \"Night watch service\" is kept as \"Night watch serv\"")),
                 qPrintable(question.text()));
        QVERIFY2(w.summaryLine()->text().endsWith(LangText(5750).arg(1).arg(16)), qPrintable(w.summaryLine()->text()));
        QCOMPARE(CurrentModuleCapacities.phonebookLabel, 16);   // the page's limit from now on
        return;
    }
    QVERIFY(question.answered());
    if (date) {
        const auto shown = [](TDateTime t) {
            const qint64 s = qint64(std::floor(t * 86400.0 + 1e-6));
            return QLocale().toString(QDateTime(QDate(1899, 12, 30).addDays(s / 86400), QTime(0, 0).addSecs(int(s % 86400))),
                                      QLocale::ShortFormat);
        };
        for (const QString &part : {PageCaption(PageKind::Sms), shown(advances.front().from), shown(advances.front().to),
                                    QStringLiteral("not in the future")})
            QVERIFY2(question.text().contains(part), qPrintable(question.text() + QStringLiteral(" / ") + part));
    } else {
        QVERIFY2(question.text().contains(QStringLiteral("entry 3: \"Night watch service\" is kept as \"Night watch serv\"")),
                 qPrintable(question.text()));
    }

    if (!yes) {
        // Nothing went to the module and the configuration is as it was.
        QVERIFY(!w.deviceCommand() || !w.deviceCommand()->isRunning());
        QVERIFY(done.isEmpty());
        QVERIFY(ImmagineCorrente == edited);
        QCOMPARE(w.summaryLine()->text(), LangText(5744));
        QTest::qWait(200);
        QVERIFY(sim.state().phonebook == before.phonebook && sim.state().messages == before.messages);
        return;
    }
    test::BoxAnswerer boxes;
    QVERIFY(done.wait(60000));
    QVERIFY2(done.last().at(1).toBool(), qPrintable(w.summaryLine()->text() + boxes.texts().join(QLatin1Char('|'))));
    if (date) {
        // Moved to the next time the interval gives, and one step back undoes it.
        QCOMPARE(ImmagineCorrente.Opzioni.SMSDataPrimo, advances.front().to);
        QStringList steps;
        for (int i = 0; i < w.history()->stack()->count(); ++i)
            steps << w.history()->stack()->text(i);
        QVERIFY2(steps.contains(LangText(5746)), qPrintable(steps.join(QLatin1Char('|'))));
    } else {
        const sim::SimState after = sim.state();
        const auto entry = after.phonebook.find(103);
        QVERIFY(entry != after.phonebook.end());
        QCOMPARE(entry->second.text, QByteArray("Night watch serv"));
    }
}

void TestWindowEdits::wrongModelLoadOffersSwitch_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes switches to KIRO-G and loads") << true;
    QTest::newRow("No keeps type and configuration") << false;
}

void TestWindowEdits::wrongModelLoadOffersSwitch()
{
    QFETCH(bool, yes);
    sim::Options options;
    options.model = sim::Model::KiroG;
    options.maker = sim::Maker::Motorola;
    sim::Simulator sim(options);
    QVERIFY(sim.start());
    test::UseSimulatedPort(sim);
    // A KIRO-G module that holds its default configuration: its records show the model.
    Tag_GlobalBuffer defaults;
    ResetImage(defaults, DeviceKiroG, NowDateTime());
    const LoadSendResult stored =
        test::RunLoadSend(sim, DeviceKiroG, ModelOf(DeviceKiroG).defaultRelease(), 1, defaults, false);
    QVERIFY2(stored.ok, qPrintable(stored.failureLine()));

    MainWindow w;
    openWindow(w);
    const Tag_GlobalBuffer shown = ImmagineCorrente;
    QSignalSpy done(&w, &MainWindow::deviceCommandFinished);
    test::ModalAnswer offer(yes ? QMessageBox::Yes : QMessageBox::No);
    w.onLoadClicked();
    QVERIFY(done.wait(60000));
    QVERIFY(!done.last().at(1).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(offer.answered(), 10000);
    QVERIFY2(offer.text().contains(QStringLiteral("This module is a KIRO-G, not a KIRO-I")), qPrintable(offer.text()));
    QVERIFY2(offer.text().contains(QStringLiteral("KIRO-G and load again")), qPrintable(offer.text()));
    if (!yes) {
        QTest::qWait(200);
        QCOMPARE(int(ClienteCorrente.TipoCentrale), int(DeviceKiroI));
        QVERIFY(ImmagineCorrente == shown);
        QVERIFY(!w.deviceCommand()->isRunning());
        QCOMPARE(done.size(), 1);
        return;
    }
    test::BoxAnswerer boxes;   // the archive comparison after the Load, if any
    QVERIFY(done.wait(60000));
    QVERIFY2(done.last().at(1).toBool(), qPrintable(w.summaryLine()->text()));
    QCOMPARE(int(ClienteCorrente.TipoCentrale), int(DeviceKiroG));
    QCOMPARE(Settings.TipoCentrale, int(DeviceKiroG));
    QVERIFY2(w.summaryLine()->text().startsWith(QStringLiteral("Load complete: ")), qPrintable(w.summaryLine()->text()));
}

// The phone page's label limit of a new configuration: a MOTOROLA phone
// book (every KIRO-G) keeps 16 characters until its modem says otherwise;
// a KIRO-I's maker is not known before its modem was asked.
void TestWindowEdits::labelLimitUntilTheModemSays_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("limit");
    QTest::newRow("KIRO-G") << int(DeviceKiroG) << 16;
    QTest::newRow("KIRO-I") << int(DeviceKiroI) << 20;
}

void TestWindowEdits::labelLimitUntilTheModemSays()
{
    QFETCH(int, type);
    QFETCH(int, limit);
    ClienteCorrente.TipoCentrale = quint8(type);
    CurrentModuleCapacities.phonebookLabel = 12;   // what another customer's modem said
    CurrentModuleCapacities.labelReported = true;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(FieldForEditor(u"Numeri[].Descrizione", type).capacity, limit);
}

QTEST_MAIN(TestWindowEdits)
#include "tst_window_edits.moc"
