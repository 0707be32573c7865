#pragma once
// TfrmSerial: chooses the serial port the program uses from its next start.

#include <QDialog>

class QComboBox;

namespace kiro::gui {

class TfrmSerial : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSerial(QWidget *parent = nullptr);

    // The ports to offer: what the system finds (with descriptions), and on
    // Windows COM1 to COM4 as well.
    static QList<QPair<QString, QString>> OfferedPorts();

    QString chosenPort() const;
    QComboBox *portBox() const { return m_ports; }

    // Stores the chosen port as the saved port (settings group 3). The port
    // in use changes at the next start.
    void accept() override;

private:
    QComboBox *m_ports = nullptr;
};

// A saved port number for a port name: n for "COMn", otherwise the number unchanged.
int PortNumberForName(const QString &name, int current);

} // namespace kiro::gui
