// CustomerForm: typing, OK, and what the archive and ClienteCorrente then hold.

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/archive.h"
#include "core/model/image.h"
#include "core/model/secret.h"
#include "gui/app/languagedialog.h"
#include "gui/model/customerform.h"
#include "testpaths.h"
#include "../core/archive_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;

namespace {

// Answers the next message box with `button` and keeps its text. Use as
//   BoxAnswer box(QMessageBox::Ok); ...do what shows it...; QCOMPARE(box.text, ...)
struct BoxAnswer {
    explicit BoxAnswer(QMessageBox::StandardButton b) : button(b)
    {
        QTimer::singleShot(0, [this] { poll(); });
    }
    void poll()
    {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            text = box->text();
            seen = true;
            box->button(button)->click();
            return;
        }
        if (++tries < 500)
            QTimer::singleShot(10, [this] { poll(); });
    }
    QMessageBox::StandardButton button;
    QString text;
    bool seen = false;
    int tries = 0;
};

} // namespace

class TestCustomerForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void codeIsPaddedAndSaved();
    void emptyNameOnlyBeeps();
    void nameOfOtherTypeKeepsDialogOpen();
    void declinedOverwriteKeepsDialogOpen();
    void noteShownForLoadedCustomerOnly();
    void findCodeFillsFreeCode();
    void captionsAndDisabledFields();
    void lastChangeInLanguage_data();
    void lastChangeInLanguage();

private:
    void newCustomer(int type);
    QLineEdit *edit(CustomerForm &f, const char *name) { return f.findChild<QLineEdit *>(QLatin1String(name)); }
    QPushButton *button(CustomerForm &f, const char *name) { return f.findChild<QPushButton *>(QLatin1String(name)); }

    test::ProgramFolder m_program;
    QTemporaryDir m_keys;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<Archive> m_archive;
};

void TestCustomerForm::initTestCase()
{
    m_program.load();
    SetKeyringAllowed(false);
    SetSecretKeyFile(m_keys.filePath(QStringLiteral("archive.key")));
}

void TestCustomerForm::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    m_archive = std::make_unique<Archive>(m_data->path());
    newCustomer(DeviceKiroA);
}

void TestCustomerForm::cleanup()
{
    m_archive.reset();
    m_data.reset();
}

void TestCustomerForm::newCustomer(int type)
{
    ClienteCorrente = Tag_Cliente{};
    ClienteCorrente.TipoCentrale = quint8(type);
    ClienteCorrente.Rel_firmware = "1.10";
    ResetCustomer(ClienteCorrente, m_archive->NextFreeCustomerCode(), NowDateTime());
    ResetImage();
}

void TestCustomerForm::codeIsPaddedAndSaved()
{
    CustomerForm form(nullptr, m_archive.get());
    form.show();
    QTest::keyClicks(edit(form, "txtNome"), QStringLiteral("Rossi \"Mario\"; "));
    edit(form, "txtNome")->insert(QStringLiteral("àè"));   // typed through an input method
    QTest::keyClicks(edit(form, "txtIndirizzo"), QStringLiteral("Via Roma 1"));
    QTest::keyClicks(edit(form, "txtComune"), QStringLiteral("Milano"));
    QTest::keyClicks(edit(form, "txtNumTelCliente"), QStringLiteral("02 1234"));
    QTest::keyClicks(edit(form, "txtNumTelSim"), QStringLiteral("+39 333"));
    QTest::keyClicks(edit(form, "txtDescrImpianto"), QStringLiteral(
        "A description longer than thirty-five characters"));
    edit(form, "txtCodiceCliente")->clear();
    QTest::keyClicks(edit(form, "txtCodiceCliente"), QStringLiteral("7x12345"));
    QCOMPARE(edit(form, "txtCodiceCliente")->text(), QStringLiteral("7123"));
    edit(form, "txtCodiceCliente")->setText(QStringLiteral("7"));
    form.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->setPlainText(QStringLiteral("first line\nsecond line"));
    QCoreApplication::processEvents();
    form.grab().save(QStringLiteral("/tmp/customerform.png"));

    QTest::mouseClick(button(form, "BitBtn1"), Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(!form.isVisible());

    const Tag_Cliente &c = ClienteCorrente;
    QVERIFY(c.SerialCli > 0);
    QCOMPARE(c.CodiceCliente, FixedText<4>("0007"));
    QCOMPARE(c.Nome.text(), QStringLiteral("Rossi \"Mario\"; àè"));
    QCOMPARE(c.DescrImpianto.text(), QStringLiteral("A description longer than thirty-fi"));
    QCOMPARE(c.TelCentrale.text(), QStringLiteral("+39 333"));
    QVERIFY(c.NotaPresente);

    std::vector<CustomerListEntry> list;
    QVERIFY(m_archive->ListCustomers(&list, ListOrder::ByName, nullptr));
    QCOMPARE(list.size(), size_t(1));
    QCOMPARE(list[0].CodiceCliente, FixedText<4>("0007"));
    QString note;
    QVERIFY(m_archive->LoadNote(c.SerialCli, &note, nullptr));
    QCOMPARE(note, QStringLiteral("first line\nsecond line"));
    Tag_Cliente loaded;
    auto img = std::make_unique<Tag_GlobalBuffer>();
    QVERIFY(m_archive->LoadCustomer(c.SerialCli, loaded, *img).ok);
    QCOMPARE(loaded.Nome, c.Nome);
    QCOMPARE(test::archivedDifferences(DeviceKiroA, ImmagineCorrente, *img), QStringList());
}

void TestCustomerForm::emptyNameOnlyBeeps()
{
    const Tag_Cliente before = ClienteCorrente;
    CustomerForm form(nullptr, m_archive.get());
    form.show();
    edit(form, "txtIndirizzo")->setText(QStringLiteral("somewhere"));
    QTest::mouseClick(button(form, "BitBtn1"), Qt::LeftButton);
    QVERIFY(form.isVisible());
    QCOMPARE(ClienteCorrente, before);
    QVERIFY(!m_archive->exists());
    form.reject();
}

void TestCustomerForm::nameOfOtherTypeKeepsDialogOpen()
{
    Tag_Cliente other;
    other.TipoCentrale = DeviceKiroI;
    other.Nome = "Neri";
    other.CodiceCliente = "0100";
    auto img = std::make_unique<Tag_GlobalBuffer>();
    QVERIFY(m_archive->SaveCustomer(other, *img, QString(), [] { return true; }).ok());

    const Tag_Cliente before = ClienteCorrente;
    CustomerForm form(nullptr, m_archive.get());
    form.show();
    edit(form, "txtNome")->setText(QStringLiteral("Neri"));
    {
        BoxAnswer box(QMessageBox::Ok);
        QTest::mouseClick(button(form, "BitBtn1"), Qt::LeftButton);
        QVERIFY(box.seen);
        QCOMPARE(box.text, LangText(128));
    }
    QVERIFY(form.isVisible());
    QCOMPARE(ClienteCorrente.Nome, FixedText<35>("Neri"));
    // Cancel takes back what OK stored.
    QTest::mouseClick(button(form, "BitBtn2"), Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(ClienteCorrente, before);
}

void TestCustomerForm::declinedOverwriteKeepsDialogOpen()
{
    Tag_Cliente same;
    same.TipoCentrale = DeviceKiroA;
    same.Nome = "Bianchi";
    same.CodiceCliente = "0200";
    auto img = std::make_unique<Tag_GlobalBuffer>();
    QVERIFY(m_archive->SaveCustomer(same, *img, QStringLiteral("old"), [] { return true; }).ok());

    CustomerForm form(nullptr, m_archive.get());
    form.show();
    edit(form, "txtNome")->setText(QStringLiteral("Bianchi"));
    edit(form, "txtCodiceCliente")->setText(QStringLiteral("200"));
    {
        BoxAnswer box(QMessageBox::No);
        QTest::mouseClick(button(form, "BitBtn1"), Qt::LeftButton);
        QVERIFY(box.seen);
        QCOMPARE(box.text, LangText(130));
    }
    QVERIFY(form.isVisible());
    {
        BoxAnswer box(QMessageBox::Yes);
        QTest::mouseClick(button(form, "BitBtn1"), Qt::LeftButton);
        QVERIFY(box.seen);
    }
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(ClienteCorrente.SerialCli, same.SerialCli);
}

void TestCustomerForm::noteShownForLoadedCustomerOnly()
{
    Tag_Cliente saved;
    saved.TipoCentrale = DeviceKiroG;
    saved.Nome = "With note";
    saved.CodiceCliente = "0300";
    auto img = std::make_unique<Tag_GlobalBuffer>();
    QVERIFY(m_archive->SaveCustomer(saved, *img, QStringLiteral("the note"), [] { return true; }).ok());
    QVERIFY(m_archive->LoadCustomer(saved.SerialCli, ClienteCorrente, ImmagineCorrente).ok);
    QVERIFY(ClienteCorrente.NotaPresente);
    {
        CustomerForm form(nullptr, m_archive.get());
        form.show();
        QCOMPARE(form.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText(), QStringLiteral("the note"));
        QCOMPARE(edit(form, "txtNome")->text(), QStringLiteral("With note"));
        QCOMPARE(edit(form, "txtTipoCentrale")->text(), QStringLiteral("KIRO-G"));
        form.reject();
    }
    ClienteCorrente.SerialCli = 0;
    CustomerForm form(nullptr, m_archive.get());
    form.show();
    QVERIFY(form.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText().isEmpty());
    form.reject();
}

void TestCustomerForm::findCodeFillsFreeCode()
{
    Tag_Cliente saved;
    saved.Nome = "Zero";
    saved.CodiceCliente = "0000";
    auto img = std::make_unique<Tag_GlobalBuffer>();
    QVERIFY(m_archive->SaveCustomer(saved, *img, QString(), [] { return true; }).ok());
    CustomerForm form(nullptr, m_archive.get());
    form.show();
    edit(form, "txtCodiceCliente")->setText(QStringLiteral("0000"));
    QTest::mouseClick(button(form, "btnfindcode"), Qt::LeftButton);
    QCOMPARE(edit(form, "txtCodiceCliente")->text(), QStringLiteral("0001"));
    form.reject();
}

void TestCustomerForm::captionsAndDisabledFields()
{
    ClienteCorrente.Rel_firmware = "1.10";
    CustomerForm form(nullptr, m_archive.get());
    form.show();
    QCOMPARE(form.windowTitle(), LangText(82));
    QCOMPARE(button(form, "BitBtn1")->text(), LangText(94));
    QVERIFY(button(form, "BitBtn1")->isDefault());
    QCOMPARE(button(form, "btnfindcode")->text(), LangText(93));
    QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lbNumTelsim"))->text(), LangText(241));
    for (const char *name : {"txtLastChange", "txtTipoCentrale", "txtFirmware"})
        QVERIFY2(!edit(form, name)->isEnabled(), name);
    QCOMPARE(edit(form, "txtFirmware")->text(), QStringLiteral("1.10"));
    QCOMPARE(edit(form, "txtTipoCentrale")->text(), QStringLiteral("KIRO-A"));
    QCOMPARE(edit(form, "txtCodiceCliente")->maxLength(), 4);
    form.reject();
}

// The day of the last change as the chosen language writes dates; the
// archive keeps no time of day, so none is shown.
void TestCustomerForm::lastChangeInLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Italiano") << QStringLiteral("Italiano") << QStringLiteral("17/12/26");
    QTest::newRow("English") << QStringLiteral("English") << QStringLiteral("12/17/26");
}

void TestCustomerForm::lastChangeInLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, expected);
    UseLanguageLocale(language);
    ClienteCorrente.DataUltModifica = double(QDate(1899, 12, 30).daysTo(QDate(2026, 12, 17)));
    CustomerForm form(nullptr, m_archive.get());
    form.show();
    QCOMPARE(edit(form, "txtLastChange")->text(), expected);
    form.reject();
    QLocale::setDefault(QLocale::c());
}

QTEST_MAIN(TestCustomerForm)
#include "tst_customerform.moc"
