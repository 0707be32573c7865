#include "gui/app/serialdialog.h"

#include "gui/toolkit/messagebox.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/comm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QVBoxLayout>

namespace kiro::gui {

QList<QPair<QString, QString>> SerialDialog::OfferedPorts()
{
    QList<QPair<QString, QString>> ports;
#ifdef Q_OS_WIN
    for (int i = 1; i <= 4; ++i)
        ports.append({QStringLiteral("COM%1").arg(i), QString()});
#endif
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const QString name = info.portName().startsWith(QLatin1String("COM")) ? info.portName() : info.systemLocation();
        QString description = info.description();
        if (!info.manufacturer().isEmpty() && !description.contains(info.manufacturer()))
            description = info.manufacturer() + QLatin1Char(' ') + description;
        if (!info.serialNumber().isEmpty())
            description += QStringLiteral(" (%1)").arg(info.serialNumber());
        bool known = false;
        for (auto &p : ports) {
            if (p.first == name) {
                p.second = description.trimmed();
                known = true;
            }
        }
        if (!known)
            ports.append({name, description.trimmed()});
    }
    return ports;
}

int PortNumberForName(const QString &name, int current)
{
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(name.trimmed());
    return m.hasMatch() ? m.captured(1).toInt() : current;
}

SerialDialog::SerialDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSerial"));
    setWindowTitle(LangText(23));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(LangText(24), this);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto *groupLayout = new QVBoxLayout(group);
    m_ports = new QComboBox(group);
    m_ports->setEditable(true);
    m_ports->setInsertPolicy(QComboBox::NoInsert);
    m_ports->setMinimumContentsLength(28);
    for (const auto &[name, description] : OfferedPorts())
        m_ports->addItem(description.isEmpty() ? name : QStringLiteral("%1 — %2").arg(name, description), name);
    const QString saved = SavedPortName(Settings);
    const int at = m_ports->findData(saved);
    if (at >= 0)
        m_ports->setCurrentIndex(at);
    else
        m_ports->setEditText(saved);
    groupLayout->addWidget(m_ports);
    layout->addWidget(group);

    // texts: 4502 4503
    m_fast = new QCheckBox(LangText(4502), this);
    m_fast->setObjectName(QStringLiteral("cbFast"));
    m_fast->setChecked(Settings.FastTransfers);
    layout->addWidget(m_fast);
    m_verify = new QCheckBox(LangText(4503), this);
    m_verify->setObjectName(QStringLiteral("cbVerify"));
    // Fast transfers always check the module after a Send.
    auto syncVerify = [this] {
        m_verify->setEnabled(!m_fast->isChecked());
        m_verify->setChecked(m_fast->isChecked() || Settings.VerifySend);
    };
    syncVerify();
    connect(m_fast, &QCheckBox::toggled, this, syncVerify);
    layout->addWidget(m_verify);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(LangText(94));
    buttons->button(QDialogButtonBox::Cancel)->setText(LangText(97));
    connect(buttons, &QDialogButtonBox::accepted, this, &SerialDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SerialDialog::reject);
    layout->addWidget(buttons);
}

QString SerialDialog::chosenPort() const
{
    // An item shows "name — description"; a typed text is the name itself.
    const int i = m_ports->currentIndex();
    if (i >= 0 && m_ports->itemText(i) == m_ports->currentText())
        return m_ports->itemData(i).toString();
    return m_ports->currentText().trimmed();
}

void SerialDialog::accept()
{
    const QString name = chosenPort();
    if (name.isEmpty())
        return;
    Settings.LocalPortName = name;
    Settings.LocalPort = PortNumberForName(name, Settings.LocalPort);
    Settings.FastTransfers = m_fast->isChecked();
    if (m_verify->isEnabled())
        Settings.VerifySend = m_verify->isChecked();
    SaveSettings(3);
    // The chosen port is the one in use from now on; the caller reopens
    // whatever polls the module.
    PortInUse = name;
    SetupModulePort();
    QDialog::accept();
}

} // namespace kiro::gui
