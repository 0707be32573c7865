#include "gui/remote/remotecalldialog.h"

#include "core/app/lang.h"
#include "core/model/fields.h"
#include "core/model/image.h"
#include "core/remote/remotesend.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kiro::gui {

RemoteCallDialog::RemoteCallDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChiamataRemota"));
    setModal(true);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setMaxLength(FieldForEditor(u"customer.TelCentrale", ClienteCorrente.TipoCentrale).capacity);
    MaskEdit1->setMinimumWidth(MaskEdit1->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 24);
    Label1->setBuddy(MaskEdit1);
    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn3 = new QPushButton(this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));

    auto *row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(MaskEdit1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    connect(MaskEdit1, &QLineEdit::textChanged, this, &RemoteCallDialog::onNumberChanged);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

QByteArray RemoteCallDialog::number() const
{
    return RemoteNumberOf(MaskEdit1->text());
}

void RemoteCallDialog::showEvent(QShowEvent *event)
{
    FormShow();
    adjustSize();   // the captions were just set
    QDialog::showEvent(event);
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void RemoteCallDialog::FormShow()
{
    setWindowTitle(LangText(244));
    Label1->setText(LangText(86));
    BitBtn1->setText(LangText(21));   // the number receives SMS: nothing is called
    BitBtn3->setText(LangText(97));
    MaskEdit1->setText(ClienteCorrente.TelCentrale.text());
    onNumberChanged();
}

void RemoteCallDialog::onNumberChanged()
{
    BitBtn1->setEnabled(IsUsableRemoteNumber(RemoteNumberOf(MaskEdit1->text())));
}

} // namespace kiro::gui
