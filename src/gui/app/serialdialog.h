#pragma once
// SerialDialog (form TfrmSerial): chooses the serial port the program uses
// from its next start.

#include <QDialog>

class QCheckBox;
class QComboBox;

namespace kiro::gui {

class SerialDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SerialDialog(QWidget *parent = nullptr);

    // The ports to offer: what the system finds (with descriptions), and on
    // Windows COM1 to COM4 as well.
    static QList<QPair<QString, QString>> OfferedPorts();

    QString chosenPort() const;
    QComboBox *portBox() const { return m_ports; }
    QCheckBox *fastBox() const { return m_fast; }
    QCheckBox *verifyBox() const { return m_verify; }

    // Stores the chosen port as the saved port (settings group 3). The port
    // in use changes at the next start; the transfer choices (fast
    // exchanges, checking the module after a Send) apply at once.
    void accept() override;

private:
    QComboBox *m_ports = nullptr;
    QCheckBox *m_fast = nullptr;
    QCheckBox *m_verify = nullptr;
};

// A saved port number for a port name: n for "COMn", otherwise the number unchanged.
int PortNumberForName(const QString &name, int current);

} // namespace kiro::gui
