#pragma once
// DeviceTypeDialog (form TfrmCodInst): chooses the device type of the current
// configuration, the module's firmware release and the delay unit of the
// serial exchanges. OK stores ClienteCorrente.TipoCentrale,
// ClienteCorrente.Rel_firmware and the TimeOut setting and saves that
// settings group; Cancel changes nothing. Enter is OK, Escape is Cancel;
// Help asks for the manual of the model chosen in the list.

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace kiro::gui {

class DeviceTypeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DeviceTypeDialog(QWidget *parent = nullptr);

    // The firmware entries offered for a device type ("1.0x", "1.1x"...).
    static QStringList FirmwareEntries(int tipoCentrale);

signals:
    // Help: the window that opened the dialog shows this model's manual.
    void manualRequested(int tipoCentrale);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void onDeviceTypeChanged();
    void onFirmwareChanged();
    void onOkClicked();
    void onCancelClicked();

private:
    void setCaptions();
    void FormShow();

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *cbPanel = nullptr;
    QComboBox *cbFirmware = nullptr;
    QSpinBox *TimeOutSpin = nullptr;
    QDialogButtonBox *ToolBar1 = nullptr;
    QPushButton *tbOk = nullptr;
    QPushButton *tbCancel = nullptr;
    QPushButton *tbHelp = nullptr;
};

} // namespace kiro::gui
