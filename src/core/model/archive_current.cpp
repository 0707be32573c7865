#include "core/model/archive.h"

#include "core/app/settings.h"

#include <QCoreApplication>
#include <QSet>

namespace kiro {

// ---- Routines on the current customer --------------------------------------------

namespace {
std::unique_ptr<Archive> g_currentArchive;
// The connection must close while the SQL driver still exists: when the
// application object goes, not among the static destructors after it.
void dropCurrentArchive()
{
    g_currentArchive.reset();
}
} // namespace

qint32 ClienteVersione = 0;

Archive &CurrentArchive()
{
    const QString where = Settings.ArchiveUrl.isEmpty() ? Settings.DataPath : Settings.ArchiveUrl;
    if (!g_currentArchive || g_currentArchive->dataFolder() != where) {
        if (!g_currentArchive && QCoreApplication::instance())
            qAddPostRoutine(dropCurrentArchive);
        g_currentArchive = std::make_unique<Archive>(where);
    }
    g_currentArchive->setHistoryRetention(Settings.ArchiveHistoryKeep);
    return *g_currentArchive;
}

SaveResult SaveCustomer(const QString &note, const OverwriteQuestion &askOverwrite)
{
    const SaveResult r = CurrentArchive().SaveCustomer(ClienteCorrente, ImmagineCorrente, note, askOverwrite, ClienteVersione);
    if (r.ok())
        ClienteVersione = r.version;
    return r;
}

SaveResult SaveCustomerOverwriting(const QString &note, const OverwriteQuestion &askOverwrite)
{
    const SaveResult r = CurrentArchive().SaveCustomer(ClienteCorrente, ImmagineCorrente, note, askOverwrite, 0);
    if (r.ok())
        ClienteVersione = r.version;
    return r;
}

bool PrepareAsNewCustomer(Archive &archive, Tag_Cliente &customer, QString *error)
{
    std::vector<CustomerListEntry> list;
    if (!archive.ListCustomers(&list, ListOrder::ByName, error))
        return false;
    const QString code = archive.NextFreeCustomerCode(error);
    if (code.isEmpty())
        return false;
    QSet<QString> names;
    for (const CustomerListEntry &e : list)
        names.insert(e.Nome.text());
    const QString base = customer.Nome.text();
    QString name;
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        name = base.left(35 - int(suffix.size())) + suffix;
        if (!names.contains(name))
            break;
    }
    customer.SerialCli = 0;
    customer.CodiceCliente = code.toLatin1();
    customer.Nome = EncodeCp1252Lossy(name);
    return true;
}

LoadResult LoadCustomer(qint32 serial)
{
    LoadResult r = CurrentArchive().LoadCustomer(serial, ClienteCorrente, ImmagineCorrente);
    if (r.ok) {
        ConteggioCondizioni = r.conditionCount;
        ClienteVersione = r.version;
    }
    return r;
}

bool DeleteCustomer(qint32 serial, QString *error)
{
    return CurrentArchive().DeleteCustomer(serial, error);
}

QString NextFreeCustomerCode(QString *error)
{
    return CurrentArchive().NextFreeCustomerCode(error);
}

void ResetCustomer(Tag_Cliente &customer, const QString &code, TDateTime now)
{
    customer.SerialCli = 0;
    customer.Nome.clear();
    customer.Indirizzo.clear();
    customer.Comune.clear();
    customer.Telefono.clear();
    customer.TelCentrale.clear();
    customer.DescrImpianto.clear();
    customer.NotaPresente = false;
    customer.CodiceCliente = code.toLatin1();
    customer.DataUltModifica = now;
}

void ResetCustomer()
{
    ClienteVersione = 0;
    ResetCustomer(ClienteCorrente, NextFreeCustomerCode(), NowDateTime());
}

} // namespace kiro
