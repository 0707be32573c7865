// The configuration sheet as PDF, read back with pdftotext: every phone
// number, input message and receiving centre of a full configuration of
// each model is on it, the GPRS password and the outputs code are not; and
// the window's File menu makes the same sheet, with the module's
// identification only while the configuration is what the module holds.
// Each model's PDF stays in /tmp for a human to look at.

#include "fullimage.h"
#include "testpaths.h"

#include "gui/app/mainwindow.h"
#include "gui/app/sheetcommands.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/identify.h"
#include "core/model/image.h"
#include "core/report/configsheet.h"

#include <QAction>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;

namespace {

const QByteArray kPassword = "Pw-Secret-77";
const QByteArray kOutputsCode = "Q7Z9";

// The text of a PDF, every run of blanks and line ends as one space; empty
// when pdftotext failed (the reason in *error).
QString pdfText(const QString &pdf, QString *error)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("pdftotext: %1").arg(QString::fromLocal8Bit(p.readAllStandardError()));
        return QString();
    }
    // Ligatures ("fi" as one glyph) read back as their letters.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC).simplified();
}

struct Configuration {
    Tag_Cliente customer;
    Tag_GlobalBuffer image;
};

Configuration fullConfiguration(int type)
{
    Configuration c;
    c.customer.TipoCentrale = quint8(type);
    c.customer.Rel_firmware = type == DeviceKiroG ? "2.10" : "1.10";
    c.customer.Nome = "Rossi & Figli <Srl>";
    c.customer.Comune = "Bergamo";
    c.customer.TelCentrale = "3331234567";
    c.image = test::FullImage(type);
    c.image.Pwd = kPassword;
    c.image.UserName = "kiro-user";
    c.image.Opzioni.CodUscSms = kOutputsCode;
    if (type == DeviceKiroA) {
        // Every input sends SMS texts and plays a voice message of its own.
        for (int i = 0; i < 4; ++i) {
            c.image.Ingressi[size_t(i)].SmsA = quint8(2 * i + 1);
            c.image.Ingressi[size_t(i)].SmsR = quint8(2 * i + 2);
            c.image.Ingressi[size_t(i)].Messaggio = quint8(i);
            c.image.Messaggi[size_t(i)] = QByteArray("Voice ") + QByteArray::number(i + 1) + " intruder";
        }
    }
    return c;
}

// What must be on the sheet of a configuration, and what must not.
QStringList expectedTexts(const Configuration &c)
{
    const int type = c.customer.TipoCentrale;
    const Tag_GlobalBuffer &g = c.image;
    QStringList texts = {QStringLiteral("Rossi & Figli <Srl>")};
    for (int i = 0; i < PhoneEntriesInUse(type); ++i) {
        if (!g.Numeri[size_t(i)].Numero.isEmpty())
            texts << g.Numeri[size_t(i)].Numero.text();
    }
    if (type == DeviceKiroA) {
        for (int i = 0; i < 4; ++i) {
            texts << g.TestiSms[g.Ingressi[size_t(i)].SmsA].text() << g.TestiSms[g.Ingressi[size_t(i)].SmsR].text()
                  << g.Messaggi[g.Ingressi[size_t(i)].Messaggio].text();
        }
    } else {
        for (int i = 0; i < InputsInUse(type); ++i) {
            for (const QString &t : {g.Ingressi[size_t(i)].SMSAttiv.text(), g.Ingressi[size_t(i)].SMSRipr.text()}) {
                if (!t.isEmpty())
                    texts << t;
            }
        }
        texts << g.ComDig.Numero1.text() << g.ComDig.Numero2.text() << g.ComDig.Numero3.text() << g.ComDig.Numero4.text();
    }
    if (type == DeviceKiroG)
        texts << g.APN.text() << QStringLiteral("10.1.2.3:5050") << g.UserName.text();
    return texts;
}

void checkSheet(const QString &text, const QStringList &expected)
{
    for (const QString &t : expected)
        QVERIFY2(text.contains(t), qPrintable(QStringLiteral("\"%1\" is not on the sheet").arg(t)));
    QVERIFY2(!text.contains(QString::fromLatin1(kPassword)), "the GPRS password is on the sheet");
    QVERIFY2(!text.contains(QString::fromLatin1(kOutputsCode)), "the outputs code is on the sheet");
}

} // namespace

class TestConfigSheetPdf : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed (apt-get install poppler-utils)");
        m_folder = std::make_unique<test::ProgramFolder>();
        m_folder->load();
    }
    void cleanupTestCase() { m_folder.reset(); }

    void perModel_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("KIRO-A") << int(DeviceKiroA);
        QTest::newRow("KIRO-I") << int(DeviceKiroI);
        QTest::newRow("KIRO-G") << int(DeviceKiroG);
    }
    void perModel()
    {
        QFETCH(int, type);
        LoadLanguageFile(QStringLiteral("English"), type == DeviceKiroG);
        const Configuration c = fullConfiguration(type);
        SheetFacts facts;
        facts.installer = QStringLiteral("Anna Installer");
        facts.archiveVersion = 4;
        facts.archiveSavedAt = QStringLiteral("2024-05-02 10:15:00");
        const QString pdf = QStringLiteral("/tmp/configsheet_%1.pdf").arg(type);
        QString error;
        QVERIFY2(ExportSheetPdf(ConfigurationSheetHtml(c.customer, c.image, facts), pdf, &error), qPrintable(error));
        const QString text = pdfText(pdf, &error);
        QVERIFY2(!text.isEmpty(), qPrintable(error));
        checkSheet(text, expectedTexts(c) << facts.installer << LangText(5100));
    }

    // File > Export configuration sheet as PDF: the configuration shown,
    // with the installer of the settings; the module's identification only
    // while the configuration is what the last Send wrote.
    void windowCommands()
    {
        ClienteCorrente = Tag_Cliente{};
        ClienteCorrente.TipoCentrale = DeviceKiroG;
        ClienteCorrente.Rel_firmware = "2.10";
        LoadLanguageFile(Settings.Language, true);
        Settings.InstallerName = QStringLiteral("Bruno Tecnico");
        const Configuration c = fullConfiguration(DeviceKiroG);

        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // What the window shows once it stands.
        ImmagineCorrente = c.image;
        ClienteCorrente.Nome = c.customer.Nome;
        SheetCommands *sheet = w.sheetCommands();
        QCOMPARE(sheet->printAction()->text(), LangText(5101));
        QCOMPARE(sheet->pdfAction()->text(), LangText(5102));
        QVERIFY(w.menuBar()->actions().first()->menu()->actions().contains(sheet->pdfAction()));

        Dati_Modulo = TDatiModulo();
        Dati_Modulo.Costruttore = QStringLiteral("MOTOROLA");
        Dati_Modulo.Seriale = QStringLiteral("350123451234560");
        emit w.deviceCommandFinished(false, true);   // a Send wrote what is shown

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
        QString error;
        QVERIFY2(sheet->ExportPdf(pdf, &error), qPrintable(error));
        QString text = pdfText(pdf, &error);
        checkSheet(text, expectedTexts(c) << QStringLiteral("Bruno Tecnico") << Dati_Modulo.Seriale);

        // Changed after the Send: the module no longer holds what is shown.
        ImmagineCorrente.Numeri[0].Numero = "0399999";
        QVERIFY2(sheet->ExportPdf(pdf, &error), qPrintable(error));
        text = pdfText(pdf, &error);
        QVERIFY(text.contains(QLatin1String("0399999")));
        QVERIFY(!text.contains(Dati_Modulo.Seriale));
        Dati_Modulo = TDatiModulo();
    }

private:
    std::unique_ptr<test::ProgramFolder> m_folder;
};

QTEST_MAIN(TestConfigSheetPdf)
#include "tst_configsheet_pdf.moc"
