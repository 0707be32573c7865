#include "gui/model/customerform.h"
#include "gui/model/archivedialogs.h"

#include "gui/toolkit/messagebox.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/archive.h"
#include "core/model/fields.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShowEvent>
#include <QTime>
#include <QVBoxLayout>

#include <cmath>

namespace kiro::gui {

namespace {

QLineEdit *makeEdit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// An edit of a customer header field, held to the field's capacity.
QLineEdit *makeFieldEdit(const char *name, QStringView path, QWidget *parent)
{
    QLineEdit *e = makeEdit(name, parent);
    e->setMaxLength(FieldForEditor(path, ClienteCorrente.TipoCentrale).capacity);
    return e;
}

QLabel *makeLabel(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QString dateTimeText(TDateTime t)
{
    const qint64 total = qint64(std::llround(t * 86400000.0));
    qint64 days = total / 86400000;
    qint64 ms = total % 86400000;
    if (ms < 0) {
        ms += 86400000;
        --days;
    }
    // The archive keeps the day of the last change only: no time of 00:00 is made up.
    const QDate day = QDate(1899, 12, 30).addDays(days);
    if (ms == 0)
        return QLocale().toString(day, QLocale::ShortFormat);
    return QLocale().toString(QDateTime(day, QTime::fromMSecsSinceStartOfDay(int(ms))), QLocale::ShortFormat);
}

} // namespace

CustomerForm::CustomerForm(QWidget *parent, Archive *archive) : QDialog(parent), m_archive(archive)
{
    setObjectName(QStringLiteral("frmCliente"));
    setModal(true);

    lbNome = makeLabel("lbNome", this);
    lbIndirizzo = makeLabel("lbIndirizzo", this);
    lbCitta = makeLabel("lbCitta", this);
    lbNumtel = makeLabel("lbNumtel", this);
    lbNumTelsim = makeLabel("lbNumTelsim", this);
    lbDescimp = makeLabel("lbDescimp", this);
    lbCodice = makeLabel("lbCodice", this);
    lbUltmod = makeLabel("lbUltmod", this);
    lbTipoCentrale = makeLabel("lbTipoCentrale", this);
    lbFirmRevision = makeLabel("lbFirmRevision", this);
    lbNote = makeLabel("lbNote", this);

    txtNome = makeFieldEdit("txtNome", u"customer.Nome", this);
    txtIndirizzo = makeFieldEdit("txtIndirizzo", u"customer.Indirizzo", this);
    txtComune = makeFieldEdit("txtComune", u"customer.Comune", this);
    txtNumTelCliente = makeFieldEdit("txtNumTelCliente", u"customer.Telefono", this);
    txtNumTelSim = makeFieldEdit("txtNumTelSim", u"customer.TelCentrale", this);
    txtDescrImpianto = makeFieldEdit("txtDescrImpianto", u"customer.DescrImpianto", this);
    // The customer code: digits only.
    txtCodiceCliente = makeFieldEdit("txtCodiceCliente", u"customer.CodiceCliente", this);
    txtCodiceCliente->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(txtCodiceCliente->maxLength())), txtCodiceCliente));
    txtCodiceCliente->setText(QStringLiteral("0000"));
    txtCodiceCliente->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000000")));
    btnfindcode = new QPushButton(this);
    btnfindcode->setObjectName(QStringLiteral("btnfindcode"));
    btnfindcode->setAutoDefault(false);
    txtLastChange = makeEdit("txtLastChange", this);
    txtTipoCentrale = makeEdit("txtTipoCentrale", this);
    txtFirmware = makeEdit("txtFirmware", this);
    for (QLineEdit *e : {txtLastChange, txtTipoCentrale, txtFirmware})
        e->setEnabled(false);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setMinimumHeight(fontMetrics().lineSpacing() * 5);
    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);
    btnChanges = new QPushButton(this);
    btnChanges->setObjectName(QStringLiteral("btnChanges"));
    btnChanges->setAutoDefault(false);

    auto *grid = new QGridLayout;
    int row = 0;
    auto addRow = [&](QLabel *label, QWidget *field) {
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1, 1, 3);
        ++row;
    };
    addRow(lbNome, txtNome);
    addRow(lbIndirizzo, txtIndirizzo);
    addRow(lbCitta, txtComune);
    addRow(lbNumtel, txtNumTelCliente);
    addRow(lbNumTelsim, txtNumTelSim);
    addRow(lbDescimp, txtDescrImpianto);
    lbCodice->setBuddy(txtCodiceCliente);
    grid->addWidget(lbCodice, row, 0);
    grid->addWidget(txtCodiceCliente, row, 1);
    grid->addWidget(btnfindcode, row, 2);
    ++row;
    addRow(lbUltmod, txtLastChange);
    addRow(lbTipoCentrale, txtTipoCentrale);
    addRow(lbFirmRevision, txtFirmware);
    grid->setColumnStretch(3, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnChanges);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addWidget(lbNote);
    main->addWidget(Memo1, 1);
    main->addLayout(buttons);
    resize(460, 480);

    setCaptions();
    connect(btnfindcode, &QPushButton::clicked, this, &CustomerForm::onFindCodeClicked);
    connect(BitBtn1, &QPushButton::clicked, this, &CustomerForm::onOkClicked);
    connect(BitBtn2, &QPushButton::clicked, this, &CustomerForm::reject);
    connect(btnChanges, &QPushButton::clicked, this, &CustomerForm::onChangesClicked);
}

Archive &CustomerForm::archive() const
{
    return m_archive ? *m_archive : CurrentArchive();
}

void CustomerForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void CustomerForm::setCaptions()
{
    setWindowTitle(LangText(82));
    lbNome->setText(LangText(83));
    lbIndirizzo->setText(LangText(84));
    lbCitta->setText(LangText(85));
    lbNumtel->setText(LangText(86));
    lbNumTelsim->setText(LangText(241));
    lbDescimp->setText(LangText(87));
    lbCodice->setText(LangText(88));
    lbUltmod->setText(LangText(89));
    lbTipoCentrale->setText(LangText(165));
    lbFirmRevision->setText(LangText(92));
    lbNote->setText(LangText(90));
    btnfindcode->setText(LangText(93));
    BitBtn1->setText(LangText(94));
    BitBtn2->setText(LangText(95));
    btnChanges->setText(LangText(4624));
}

void CustomerForm::FormShow()
{
    setCaptions();
    const Tag_Cliente &c = ClienteCorrente;
    m_shownCustomer = c;
    txtNome->setText(c.Nome.text());
    txtIndirizzo->setText(c.Indirizzo.text());
    txtComune->setText(c.Comune.text());
    txtNumTelCliente->setText(c.Telefono.text());
    txtNumTelSim->setText(c.TelCentrale.text());
    txtDescrImpianto->setText(c.DescrImpianto.text());
    txtCodiceCliente->setText(c.CodiceCliente.text());
    txtLastChange->setText(dateTimeText(c.DataUltModifica));
    txtTipoCentrale->setText(ProductName(c.TipoCentrale));
    txtFirmware->setText(c.Rel_firmware.text());
    btnChanges->setEnabled(c.SerialCli > 0);
    Memo1->clear();
    if (c.NotaPresente && c.SerialCli >= 1) {
        QString note;
        QString error;
        if (archive().LoadNote(c.SerialCli, &note, &error))
            Memo1->setPlainText(note);
        else
            ShowMessageBox(error, MessageKind::Warning, MessageButton::Ok, 0, this);
    }

    // Centred on the screen.
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    txtNome->setFocus();
}

void CustomerForm::onFindCodeClicked()
{
    QString error;
    const QString code = archive().NextFreeCustomerCode(&error);
    if (!error.isEmpty())
        ShowMessageBox(error, MessageKind::Warning, MessageButton::Ok, 0, this);
    txtCodiceCliente->setText(code);
}

void CustomerForm::storeFields(Tag_Cliente &c) const
{
    c.Nome.setText(txtNome->text());
    c.CodiceCliente.setText(PadLeft(txtCodiceCliente->text(), 4, QLatin1Char('0')));
    c.Indirizzo.setText(txtIndirizzo->text());
    c.Comune.setText(txtComune->text());
    c.Telefono.setText(txtNumTelCliente->text());
    c.TelCentrale.setText(txtNumTelSim->text());
    c.DescrImpianto.setText(txtDescrImpianto->text());
    c.NotaPresente = !Memo1->toPlainText().isEmpty();
}

void CustomerForm::onOkClicked()
{
    if (txtNome->text().isEmpty()) {
        QApplication::beep();
        return;
    }
    Tag_Cliente &c = ClienteCorrente;
    storeFields(c);
    const QString note = Memo1->toPlainText();

    auto ask = [this] {
        return ShowMessageBox(LangText(130), MessageKind::Warning, MessageButton::Yes | MessageButton::No, 0, this)
            == MessageButton::Yes;
    };
    SaveResult r = archive().SaveCustomer(c, ImmagineCorrente, note, ask, ClienteVersione);
    // Someone else saved the customer after it was loaded: nothing is
    // written until the installer chooses.
    while (r.outcome == SaveOutcome::Conflict) {
        const ConflictChoice choice = AskConflict(this, r);
        if (choice == ConflictChoice::SeeDifferences) {
            CompareWithArchive(this, archive());
            continue;
        }
        if (choice == ConflictChoice::Overwrite) {
            // The choice was the answer to "overwrite?".
            r = archive().SaveCustomer(c, ImmagineCorrente, note, [] { return true; }, r.currentVersion);
        } else if (choice == ConflictChoice::SaveAsNew) {
            QString error;
            if (!PrepareAsNewCustomer(archive(), c, &error)) {
                ShowMessageBox(error, MessageKind::Warning, MessageButton::Ok, 0, this);
                return;
            }
            txtNome->setText(c.Nome.text());
            txtCodiceCliente->setText(c.CodiceCliente.text());
            r = archive().SaveCustomer(c, ImmagineCorrente, note, ask, 0);
        } else {
            return;
        }
    }
    if (r.ok()) {
        ClienteVersione = r.version;
        accept();
        return;
    }
    if (!r.message.isEmpty())
        ShowMessageBox(r.message, r.isError ? MessageKind::Error : MessageKind::Warning, MessageButton::Ok, 0, this);
}

void CustomerForm::onChangesClicked()
{
    // What this save would change in the archived customer: the
    // configuration shown with the details as typed here.
    Tag_Cliente typed = ClienteCorrente;
    storeFields(typed);
    CompareWithArchive(this, archive(), &typed);
}

void CustomerForm::reject()
{
    // Whatever OK stored before a save that did not succeed is taken back.
    ClienteCorrente = m_shownCustomer;
    QDialog::reject();
}

} // namespace kiro::gui
