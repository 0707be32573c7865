#pragma once
// The archived customers as the windows list, load and delete them.

#include <QList>
#include <QString>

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

} // namespace kiro::gui
