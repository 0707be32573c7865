#include "gui/model/customerlist.h"

#include "gui/model/archivesettingsdialog.h"
#include "gui/toolkit/messagebox.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/archive.h"

#include <QApplication>

namespace kiro::gui {

QList<CustomerListEntry> ListArchivedCustomers(const QString &orderColumn, QString *error)
{
    std::vector<kiro::CustomerListEntry> rows;
    QList<CustomerListEntry> out;
    if (!CurrentArchive().ListCustomers(&rows, ListOrderFromColumn(orderColumn), error))
        return out;
    out.reserve(qsizetype(rows.size()));
    for (const kiro::CustomerListEntry &r : rows) {
        CustomerListEntry e;
        e.serial = r.SerialCli;
        e.name = r.Nome.text();
        e.code = r.CodiceCliente.text();
        e.hint = e.name + QLatin1Char('\n') + ProductName(r.TipoCentrale) + QLatin1Char('\n')
               + LangText(2001) + QStringLiteral(": ") + r.Comune.text() + QLatin1Char('\n')
               + LangText(2002) + QStringLiteral(": ") + r.Rel_firmware.text();
        out.append(e);
    }
    return out;
}

bool LoadArchivedCustomer(int serial, QString *error)
{
    LoadResult r = LoadCustomer(serial);
    // A password behind the office key: the passphrase once, then again.
    if (!r.ok && r.secretLocked && UnlockArchiveWithPrompt(QApplication::activeWindow(), CurrentArchive(), r.error))
        r = LoadCustomer(serial);
    if (!r.ok) {
        if (error)
            *error = r.error;
        return false;
    }
    if (!r.warnings.isEmpty())
        ShowMessageBox(r.warnings.join(QLatin1Char('\n')), MessageKind::Warning, MessageButton::Ok);
    return true;
}

bool DeleteArchivedCustomer(int serial, QString *error)
{
    return DeleteCustomer(serial, error);
}

} // namespace kiro::gui
