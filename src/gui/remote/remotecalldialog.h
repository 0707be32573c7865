#pragma once
// RemoteCallDialog (form TfrmChiamataRemota): confirms or takes the telephone
// number of the distant module before remote programming sends its messages.
// Shows ClienteCorrente.TelCentrale (never writes it back); OK is enabled
// only while the field holds a number the modem can dial (digits, a leading
// "+"; blanks are left out).

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kiro::gui {

class RemoteCallDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RemoteCallDialog(QWidget *parent = nullptr);

    // The number typed without its blanks, after an OK result.
    QByteArray number() const;

    QLabel *Label1 = nullptr;
    QLineEdit *MaskEdit1 = nullptr;   // at most 35 characters
    QPushButton *BitBtn1 = nullptr;   // OK
    QPushButton *BitBtn3 = nullptr;   // Cancel

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void onNumberChanged();
};

} // namespace kiro::gui
