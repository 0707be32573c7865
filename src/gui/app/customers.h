#pragma once
// What the main window does with the archive and the two customer dialogs.

#include <QList>
#include <QString>

class QWidget;

namespace kiro::gui {

struct CustomerListEntry {
    int serial = 0;
    QString name;
    QString code;
    QString hint;   // name, model, town and firmware on four lines
};

QList<CustomerListEntry> ListArchivedCustomers(const QString &orderColumn, QString *error);
// Loads into ClienteCorrente and ImmagineCorrente; false with *error on
// failure. A password behind a locked office key asks for the passphrase.
bool LoadArchivedCustomer(int serial, QString *error);
bool DeleteArchivedCustomer(int serial, QString *error);

// The customer form (save); true when the customer was saved.
bool RunCustomerForm(QWidget *parent);
// The device-type dialog; true when it ended with OK (Settings hold the choice).
bool RunDeviceTypeDialog(QWidget *parent);

} // namespace kiro::gui
