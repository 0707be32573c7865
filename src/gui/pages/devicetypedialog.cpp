#include "gui/pages/devicetypedialog.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/image.h"
#include "core/model/models.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kiro::gui {

QStringList DeviceTypeDialog::FirmwareEntries(int tipoCentrale)
{
    QStringList entries;
    if (const ModelInfo *model = FindModel(tipoCentrale)) {
        for (const char *release : model->releases)
            entries << QString::fromLatin1(release).left(3) + QLatin1Char('x');
    }
    return entries;
}

DeviceTypeDialog::DeviceTypeDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCodInst"));
    setModal(true);

    ToolBar1 = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    tbOk = ToolBar1->button(QDialogButtonBox::Ok);
    tbOk->setObjectName(QStringLiteral("tbOk"));
    tbOk->setDefault(true);
    tbCancel = ToolBar1->button(QDialogButtonBox::Cancel);
    tbCancel->setObjectName(QStringLiteral("tbCancel"));
    tbHelp = ToolBar1->button(QDialogButtonBox::Help);
    tbHelp->setObjectName(QStringLiteral("tbHelp"));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    // The time-out label has no language text: its caption is the form's own.
    Label3->setText(LangLine(6629, "TimeOut (ms)"));
    cbPanel = new QComboBox(this);
    cbPanel->setObjectName(QStringLiteral("cbPanel"));
    cbFirmware = new QComboBox(this);
    cbFirmware->setObjectName(QStringLiteral("cbFirmware"));
    TimeOutSpin = new QSpinBox(this);
    TimeOutSpin->setObjectName(QStringLiteral("TimeOutSpin"));
    TimeOutSpin->setRange(100, 400);
    TimeOutSpin->setSingleStep(10);

    auto *form = new QFormLayout;
    form->addRow(Label1, cbPanel);
    form->addRow(Label2, cbFirmware);
    form->addRow(Label3, TimeOutSpin);
    Label1->setBuddy(cbPanel);
    Label2->setBuddy(cbFirmware);
    Label3->setBuddy(TimeOutSpin);

    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addStretch(1);
    main->addWidget(ToolBar1);
    setMinimumWidth(280);

    setCaptions();
    connect(cbPanel, &QComboBox::activated, this, &DeviceTypeDialog::onDeviceTypeChanged);
    connect(cbFirmware, &QComboBox::activated, this, &DeviceTypeDialog::onFirmwareChanged);
    connect(ToolBar1, &QDialogButtonBox::accepted, this, &DeviceTypeDialog::onOkClicked);
    connect(ToolBar1, &QDialogButtonBox::rejected, this, &DeviceTypeDialog::onCancelClicked);
    connect(ToolBar1, &QDialogButtonBox::helpRequested, this,
            [this] { emit manualRequested(cbPanel->currentData().toInt()); });
}

void DeviceTypeDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void DeviceTypeDialog::setCaptions()
{
    setWindowTitle(LangText(165));
    Label1->setText(LangText(91));
    Label2->setText(LangText(92));
    tbOk->setText(LangText(94));
    tbCancel->setText(LangText(95));
    tbHelp->setText(LangText(10));
}

void DeviceTypeDialog::FormShow()
{
    setCaptions();
    cbPanel->clear();
    for (const ModelInfo &model : AllModels()) {
        const QString name = ProductName(model.code);
        if (!name.isEmpty())
            cbPanel->addItem(name, int(model.code));
    }
    cbFirmware->clear();
    TimeOutSpin->setValue(Settings.TimeOut);
    const int at = cbPanel->findData(int(ClienteCorrente.TipoCentrale));
    cbPanel->setCurrentIndex(at >= 0 ? at : 0);
    onDeviceTypeChanged();

    const QString release = ClienteCorrente.Rel_firmware.text().left(3);
    int match = 0;
    for (int i = 0; i < cbFirmware->count(); ++i) {
        if (cbFirmware->itemText(i).left(3) == release) {
            match = i;
            break;
        }
    }
    cbFirmware->setCurrentIndex(match);
}

void DeviceTypeDialog::onDeviceTypeChanged()
{
    cbFirmware->clear();
    cbFirmware->addItems(FirmwareEntries(cbPanel->currentData().toInt()));
    cbFirmware->setCurrentIndex(cbFirmware->count() - 1);
}

void DeviceTypeDialog::onFirmwareChanged()
{
}

void DeviceTypeDialog::onOkClicked()
{
    if (cbFirmware->currentIndex() >= 0)
        ClienteCorrente.Rel_firmware.setText(cbFirmware->currentText().left(3) + QLatin1Char('0'));
    if (cbPanel->currentIndex() >= 0)
        ClienteCorrente.TipoCentrale = quint8(cbPanel->currentData().toInt());
    Settings.TimeOut = TimeOutSpin->value();
    Settings.TipoCentrale = ClienteCorrente.TipoCentrale;
    Settings.Firmware = ClienteCorrente.Rel_firmware.text();
    SaveSettings(4);
    accept();
}

void DeviceTypeDialog::onCancelClicked()
{
    reject();
}

} // namespace kiro::gui
