// kiro-cli archive list|import|export|delete [--data DIR]
//
//   list                     JSON array of the customer headers, by name
//   import -i FILE           saves a configuration file as a new customer;
//                            prints the new SerialCli
//   export SERIAL [-o FILE]  the customer's configuration file
//   delete SERIAL            removes the customer and all its rows
//
// --data DIR selects the data folder (default: the DataPath setting). An
// import never replaces an existing customer: a name or code already held
// fails with a message. Exit codes: 0 done; 1 archive or file failure; 2
// usage error.

#include "cli/commands.h"

#include "core/app/settings.h"
#include "core/model/archive.h"
#include "core/model/configfile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <memory>

namespace kiro::cli {

namespace {

struct ArchiveArgs {
    QString action;
    QString data;
    QString input;
    QString output;
    QStringList positional;
};

// Returns 0 when the arguments parse, else the usage exit code with the message printed.
int parseArgs(const QStringList &args, ArchiveArgs *out)
{
    if (args.isEmpty())
        return Fail(2, QStringLiteral("archive needs an action: list, import, export or delete"));
    out->action = args.first();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        auto value = [&](QString *target) {
            if (i + 1 >= args.size())
                return false;
            *target = args.at(++i);
            return true;
        };
        if (a == QLatin1String("--data")) {
            if (!value(&out->data))
                return Fail(2, QStringLiteral("--data needs a folder"));
        } else if (a == QLatin1String("-i") || a == QLatin1String("--input")) {
            if (!value(&out->input))
                return Fail(2, QStringLiteral("%1 needs a file name").arg(a));
        } else if (a == QLatin1String("-o") || a == QLatin1String("--output")) {
            if (!value(&out->output))
                return Fail(2, QStringLiteral("%1 needs a file name").arg(a));
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return Fail(2, QStringLiteral("archive %1: unknown option '%2'").arg(out->action, a));
        } else {
            out->positional << a;
        }
    }
    return 0;
}

bool parseSerial(const ArchiveArgs &a, qint32 *serial)
{
    if (a.positional.size() != 1)
        return false;
    bool ok = false;
    *serial = a.positional.first().toInt(&ok);
    return ok && *serial > 0;
}

int runList(Archive &archive, const ArchiveArgs &a)
{
    if (!a.positional.isEmpty() || !a.input.isEmpty() || !a.output.isEmpty())
        return Fail(2, QStringLiteral("usage: kiro-cli archive list [--data DIR]"));
    std::vector<CustomerListEntry> list;
    QString error;
    if (!archive.ListCustomers(&list, ListOrder::ByName, &error))
        return Fail(1, QStringLiteral("cannot list the customers: %1").arg(error));
    QJsonArray array;
    for (const CustomerListEntry &e : list) {
        array.append(QJsonObject{
            {QStringLiteral("SerialCli"), e.SerialCli},
            {QStringLiteral("Nome"), e.Nome.text()},
            {QStringLiteral("CodiceCliente"), e.CodiceCliente.text()},
            {QStringLiteral("TipoCentrale"), int(e.TipoCentrale)},
            {QStringLiteral("Comune"), e.Comune.text()},
            {QStringLiteral("Rel_firmware"), e.Rel_firmware.text()},
        });
    }
    const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}

int runImport(Archive &archive, const ArchiveArgs &a)
{
    if (a.input.isEmpty() || !a.positional.isEmpty() || !a.output.isEmpty())
        return Fail(2, QStringLiteral("usage: kiro-cli archive import -i FILE [--data DIR]"));
    QFile file(a.input);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(1, QStringLiteral("cannot read %1: %2").arg(a.input, file.errorString()));
    Tag_Cliente customer;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    QString error;
    if (!ReadConfigurationJson(file.readAll(), customer, *image, &error))
        return Fail(1, QStringLiteral("%1: %2").arg(a.input, error));
    if (!IsKnownDeviceType(customer.TipoCentrale))
        return Fail(1, QStringLiteral("%1: customer.TipoCentrale %2 is not a device type (21, 22 or 19)")
                           .arg(a.input)
                           .arg(customer.TipoCentrale));
    customer.SerialCli = 0;
    customer.NotaPresente = false;
    const SaveResult r = archive.SaveCustomer(customer, *image, QString(), [] { return false; });
    switch (r.outcome) {
    case SaveOutcome::Written:
        std::printf("%d\n", customer.SerialCli);
        return 0;
    case SaveOutcome::Declined:
        return Fail(1, QStringLiteral("a customer named \"%1\" is already in the archive").arg(customer.Nome.text()));
    default:
        return Fail(1, QStringLiteral("the customer was not saved: %1").arg(r.message));
    }
}

int runExport(Archive &archive, const ArchiveArgs &a)
{
    qint32 serial = 0;
    if (!parseSerial(a, &serial) || !a.input.isEmpty())
        return Fail(2, QStringLiteral("usage: kiro-cli archive export SERIAL [-o FILE] [--data DIR]"));
    // First read learns the device type; the second reads over that type's
    // defaults, as the program does when it loads a customer.
    Tag_Cliente customer;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    LoadResult r = archive.LoadCustomer(serial, customer, *image);
    if (r.ok) {
        ResetImage(*image, customer.TipoCentrale, NowDateTime());
        r = archive.LoadCustomer(serial, customer, *image);
    }
    if (!r.found && r.error.isEmpty())
        return Fail(1, QStringLiteral("no customer with serial %1 in %2").arg(serial).arg(archive.filePath()));
    if (!r.ok)
        return Fail(1, QStringLiteral("cannot read customer %1: %2").arg(serial).arg(r.error));
    for (const QString &w : r.warnings)
        Warn(w);
    const QByteArray json = WriteConfigurationJson(customer, *image);
    if (a.output.isEmpty()) {
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        return 0;
    }
    QString error;
    if (!WriteFileAtomically(a.output, json, &error))
        return Fail(1, QStringLiteral("cannot write %1: %2").arg(a.output, error));
    return 0;
}

int runDelete(Archive &archive, const ArchiveArgs &a)
{
    qint32 serial = 0;
    if (!parseSerial(a, &serial) || !a.input.isEmpty() || !a.output.isEmpty())
        return Fail(2, QStringLiteral("usage: kiro-cli archive delete SERIAL [--data DIR]"));
    QString error;
    bool found = false;
    if (!archive.DeleteCustomer(serial, &error, &found))
        return Fail(1, QStringLiteral("cannot delete customer %1: %2").arg(serial).arg(error));
    if (!found)
        return Fail(1, QStringLiteral("no customer with serial %1 in %2").arg(serial).arg(archive.filePath()));
    return 0;
}

} // namespace

int RunArchive(const QStringList &args)
{
    ArchiveArgs a;
    if (const int code = parseArgs(args, &a))
        return code;
    Archive archive(a.data.isEmpty() ? Settings.DataPath : a.data);
    if (a.action == QLatin1String("list"))
        return runList(archive, a);
    if (a.action == QLatin1String("import"))
        return runImport(archive, a);
    if (a.action == QLatin1String("export"))
        return runExport(archive, a);
    if (a.action == QLatin1String("delete"))
        return runDelete(archive, a);
    return Fail(2, QStringLiteral("archive: unknown action '%1' (list, import, export, delete)").arg(a.action));
}

} // namespace kiro::cli
