#pragma once
// CustomerForm (form TfrmCliente): names the current customer and saves it
// with its whole configuration into the archive. Ends with Accepted only when
// the save succeeded; Cancel puts back the customer header as it was when the
// dialog was shown.

#include "core/model/image.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QLabel;

namespace kiro {
class Archive;
}

namespace kiro::gui {

class CustomerForm : public QDialog
{
    Q_OBJECT
public:
    // archive: where to save; nullptr uses the process-wide archive.
    explicit CustomerForm(QWidget *parent = nullptr, Archive *archive = nullptr);

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void onFindCodeClicked();
    void onOkClicked();
    void onChangesClicked();   // what this save changes in the archived customer

private:
    void setCaptions();
    void FormShow();
    Archive &archive() const;
    // The details as typed here (name, code padded to 4, address ... note mark).
    void storeFields(Tag_Cliente &c) const;

    Archive *m_archive = nullptr;
    Tag_Cliente m_shownCustomer;

    QLabel *lbNome = nullptr;
    QLabel *lbIndirizzo = nullptr;
    QLabel *lbCitta = nullptr;
    QLabel *lbNumtel = nullptr;
    QLabel *lbNumTelsim = nullptr;
    QLabel *lbDescimp = nullptr;
    QLabel *lbCodice = nullptr;
    QLabel *lbUltmod = nullptr;
    QLabel *lbTipoCentrale = nullptr;
    QLabel *lbFirmRevision = nullptr;
    QLabel *lbNote = nullptr;
    QLineEdit *txtNome = nullptr;
    QLineEdit *txtIndirizzo = nullptr;
    QLineEdit *txtComune = nullptr;
    QLineEdit *txtNumTelCliente = nullptr;
    QLineEdit *txtNumTelSim = nullptr;
    QLineEdit *txtDescrImpianto = nullptr;
    QLineEdit *txtCodiceCliente = nullptr;
    QPushButton *btnfindcode = nullptr;
    QLineEdit *txtLastChange = nullptr;
    QLineEdit *txtTipoCentrale = nullptr;
    QLineEdit *txtFirmware = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *btnChanges = nullptr;
};

} // namespace kiro::gui
