// kiro-cli archive list|import|export|delete|history|copy [--data DIR | --archive URL]
//
//   list                     JSON array of the customer headers, by name
//   import -i FILE           saves a configuration file as a new customer;
//                            prints the new SerialCli
//   export SERIAL [--version N] [-o FILE] [--without-secrets]
//                            the customer's configuration file (or a kept
//                            version); a password that cannot be read fails
//                            the export, unless --without-secrets leaves
//                            every password empty on purpose
//   delete SERIAL            removes the customer and all its rows
//   history SERIAL           JSON array of the kept versions, newest first
//   copy --from A --to B     copies every customer of archive A into the
//                            empty archive B (folders or postgresql:// URLs)
//                            and checks the copy: row counts and every customer
//                            (passwords are opened with the source's key and
//                            protected again with the target's)
//   key create|unlock|change the archive's office key (cmd_archivekey.cpp)
//
// --data DIR selects the data folder, --archive a folder or a PostgreSQL URL
// (default: the ArchiveUrl setting, else the DataPath setting). An
// import never replaces an existing customer: a name or code already held
// fails with a message. Exit codes: 0 done; 1 archive or file failure; 2
// usage error.

#include "cli/archiveargs.h"
#include "cli/commands.h"
#include "core/base/boundedread.h"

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
    QString archive;
    QString input;
    QString output;
    QString version;
    QString from, to;
    QStringList positional;
    bool withoutSecrets = false;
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
        } else if (a == QLatin1String("--archive")) {
            if (!value(&out->archive))
                return Fail(2, QStringLiteral("--archive needs a postgresql:// URL or a data folder"));
        } else if (a == QLatin1String("--version")) {
            if (!value(&out->version))
                return Fail(2, QStringLiteral("--version needs a number"));
        } else if (a == QLatin1String("--from")) {
            if (!value(&out->from))
                return Fail(2, QStringLiteral("--from needs an archive"));
        } else if (a == QLatin1String("--to")) {
            if (!value(&out->to))
                return Fail(2, QStringLiteral("--to needs an archive"));
        } else if (a == QLatin1String("-i") || a == QLatin1String("--input")) {
            if (!value(&out->input))
                return Fail(2, QStringLiteral("%1 needs a file name").arg(a));
        } else if (a == QLatin1String("-o") || a == QLatin1String("--output")) {
            if (!value(&out->output))
                return Fail(2, QStringLiteral("%1 needs a file name").arg(a));
        } else if (a == QLatin1String("--without-secrets") && out->action == QLatin1String("export")) {
            out->withoutSecrets = true;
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
    QByteArray json;
    QString error;
    if (!ReadFileLimited(a.input, MaxConfigurationFileSize, QStringLiteral("configuration file"), &json, &error))
        return Fail(1, QStringLiteral("cannot read %1").arg(error));
    Tag_Cliente customer;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    if (!ReadConfigurationJson(json, customer, *image, &error))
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
    bool versionOk = true;
    const qint32 version = a.version.isEmpty() ? 0 : a.version.toInt(&versionOk);
    if (!parseSerial(a, &serial) || !a.input.isEmpty() || !versionOk || version < 0)
        return Fail(2, QStringLiteral("usage: kiro-cli archive export SERIAL [--version N] [-o FILE] [--without-secrets]"
                                      " [--data DIR | --archive URL]"));
    QByteArray json;
    if (const int code = ArchivedConfiguration(archive, serial, version, &json, -1,
                                               a.withoutSecrets ? LoadSecrets::Omitted : LoadSecrets::Required))
        return code;
    if (a.withoutSecrets)
        Warn(QStringLiteral("customer %1 exported without its passwords: the GPRS password in the file is empty on purpose")
                 .arg(serial));
    if (a.output.isEmpty()) {
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        return 0;
    }
    QString error;
    if (!WriteFileAtomically(a.output, json, &error))
        return Fail(1, QStringLiteral("cannot write %1: %2").arg(a.output, error));
    return 0;
}

int runHistory(Archive &archive, const ArchiveArgs &a)
{
    qint32 serial = 0;
    if (!parseSerial(a, &serial) || !a.input.isEmpty() || !a.output.isEmpty())
        return Fail(2, QStringLiteral("usage: kiro-cli archive history SERIAL [--data DIR | --archive URL]"));
    std::vector<HistoryEntry> list;
    QString error;
    if (!archive.ListHistory(serial, &list, &error))
        return Fail(1, QStringLiteral("cannot read the history of customer %1: %2").arg(serial).arg(error));
    QJsonArray array;
    for (const HistoryEntry &e : list) {
        array.append(QJsonObject{
            {QStringLiteral("version"), e.version},
            {QStringLiteral("saved"), e.savedAt},
            {QStringLiteral("machine"), e.machine},
            {QStringLiteral("user"), e.user},
        });
    }
    const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}

int runCopy(const ArchiveArgs &a)
{
    if (a.from.isEmpty() || a.to.isEmpty() || !a.positional.isEmpty() || !a.input.isEmpty() || !a.output.isEmpty())
        return Fail(2, QStringLiteral("usage: kiro-cli archive copy --from ARCHIVE --to ARCHIVE"));
    WarnOfPasswordInAddress(a.from);
    WarnOfPasswordInAddress(a.to);
    Archive source(a.from), target(a.to);
    if (source.filePath() == target.filePath())
        return Fail(2, QStringLiteral("archive copy: --from and --to name the same archive"));
    if (!source.exists())
        return Fail(1, QStringLiteral("%1 holds no archive").arg(source.filePath()));
    QString error;
    std::vector<qint32> serials, already;
    if (!source.ListSerials(&serials, &error))
        return Fail(1, QStringLiteral("cannot read %1: %2").arg(source.filePath(), error));
    if (!target.ListSerials(&already, &error))
        return Fail(1, QStringLiteral("cannot read %1: %2").arg(target.filePath(), error));
    if (!already.empty())
        return Fail(1, QStringLiteral("%1 already holds %2 customers; copy only into an empty archive")
                           .arg(target.filePath())
                           .arg(already.size()));
    // Every password must open here and be protected there: checked before
    // anything is copied, so a refused copy leaves the target empty.
    if (!source.SecretsReadable(&error))
        return Fail(1, QStringLiteral("nothing was copied: %1").arg(error));
    if (!target.CanProtectSecrets(&error))
        return Fail(1, QStringLiteral("nothing was copied: %1").arg(error));
    for (qint32 serial : serials) {
        if (!target.CopyCustomerFrom(source, serial, &error))
            return Fail(1, QStringLiteral("customer %1 was not copied: %2").arg(serial).arg(error));
    }
    // The check: the same rows in every table, and every customer reads back
    // the same from both.
    std::vector<std::pair<QString, qint64>> countsA, countsB;
    if (!source.CountRows(&countsA, &error) || !target.CountRows(&countsB, &error))
        return Fail(1, QStringLiteral("the copy cannot be checked: %1").arg(error));
    for (size_t i = 0; i < countsA.size(); ++i) {
        if (i >= countsB.size() || countsA[i] != countsB[i])
            return Fail(1, QStringLiteral("the copy differs: table %1 has %2 rows in %3 and %4 in %5")
                               .arg(countsA[i].first)
                               .arg(countsA[i].second)
                               .arg(source.filePath())
                               .arg(i < countsB.size() ? countsB[i].second : 0)
                               .arg(target.filePath()));
    }
    for (qint32 serial : serials) {
        QByteArray ja, jb;
        // Fields no table keeps are the defaults of one fixed moment on both sides.
        if (ArchivedConfiguration(source, serial, 0, &ja, 45000.0) || ArchivedConfiguration(target, serial, 0, &jb, 45000.0))
            return 1;
        QString noteA, noteB;
        source.LoadNote(serial, &noteA, nullptr);
        target.LoadNote(serial, &noteB, nullptr);
        if (ja != jb || noteA != noteB)
            return Fail(1, QStringLiteral("the copy differs: customer %1 reads back differently").arg(serial));
    }
    std::printf("%d\n", int(serials.size()));
    std::fprintf(stderr, "kiro-cli: %d customers copied from %s to %s and checked\n", int(serials.size()),
                 qPrintable(source.filePath()), qPrintable(target.filePath()));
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

int ArchivedConfiguration(Archive &archive, qint32 serial, qint32 version, QByteArray *json, TDateTime resetTime,
                          LoadSecrets secrets)
{
    if (version > 0) {
        QString error;
        if (archive.LoadHistoryVersion(serial, version, json, &error, secrets))
            return 0;
        if (!error.isEmpty())
            return Fail(1, QStringLiteral("cannot read version %1 of customer %2: %3").arg(version).arg(serial).arg(error));
        return Fail(1, QStringLiteral("customer %1 has no kept version %2 in %3").arg(serial).arg(version).arg(archive.filePath()));
    }
    // First read learns the device type; the second reads over that type's
    // defaults, as the program does when it loads a customer.
    Tag_Cliente customer;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    LoadResult r = archive.LoadCustomer(serial, customer, *image, secrets);
    if (r.ok) {
        ResetImage(*image, customer.TipoCentrale, resetTime < 0 ? NowDateTime() : resetTime);
        r = archive.LoadCustomer(serial, customer, *image, secrets);
    }
    if (!r.found && r.error.isEmpty())
        return Fail(1, QStringLiteral("no customer with serial %1 in %2").arg(serial).arg(archive.filePath()));
    if (!r.ok)
        return Fail(1, QStringLiteral("cannot read customer %1: %2").arg(serial).arg(r.error));
    for (const QString &w : r.warnings)
        Warn(w);
    *json = WriteConfigurationJson(customer, *image);
    return 0;
}

void WarnOfPasswordInAddress(const QString &where)
{
    ArchiveLocation location;
    if (ArchiveLocation::Parse(where, &location, nullptr) && !location.password.isEmpty())
        Warn(QStringLiteral("the archive address %1 holds a password, which other users of this computer can see in "
                            "the list of processes; keep it in ~/.pgpass, in PGPASSWORD or in the keyring "
                            "(kiro: Settings > Archive...) instead")
                 .arg(location.display()));
}

QString ArchiveOf(const QString &archiveOption, const QString &dataOption)
{
    if (!archiveOption.isEmpty()) {
        WarnOfPasswordInAddress(archiveOption);
        return archiveOption;
    }
    if (!dataOption.isEmpty())
        return dataOption;
    return Settings.ArchiveUrl.isEmpty() ? Settings.DataPath : Settings.ArchiveUrl;
}

int RunImportTables(const QStringList &args);   // cmd_importtables.cpp
int RunArchiveKey(const QStringList &args);     // cmd_archivekey.cpp

int RunArchive(const QStringList &args)
{
    if (!args.isEmpty() && args.first() == QLatin1String("import-tables"))
        return RunImportTables(args.mid(1));
    if (!args.isEmpty() && args.first() == QLatin1String("key"))
        return RunArchiveKey(args.mid(1));
    ArchiveArgs a;
    if (const int code = parseArgs(args, &a))
        return code;
    if (a.action == QLatin1String("copy"))
        return runCopy(a);
    Archive archive(ArchiveOf(a.archive, a.data));
    archive.setHistoryRetention(Settings.ArchiveHistoryKeep);
    if (a.action == QLatin1String("list"))
        return runList(archive, a);
    if (a.action == QLatin1String("import"))
        return runImport(archive, a);
    if (a.action == QLatin1String("export"))
        return runExport(archive, a);
    if (a.action == QLatin1String("delete"))
        return runDelete(archive, a);
    if (a.action == QLatin1String("history"))
        return runHistory(archive, a);
    return Fail(2, QStringLiteral("archive: unknown action '%1' (list, import, export, delete, history, copy, key)").arg(a.action));
}

} // namespace kiro::cli
