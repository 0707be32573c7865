// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-cli archive ACTION: the archive of customers from the command line
// (list, import, export, delete, history, copy, import-tables, key; each
// action is described in ArchiveCommand() below, key in cmd_archivekey.cpp).
// An import never replaces an existing customer: a name or code already
// held fails with a message. A password that cannot be read fails an
// export, unless --without-secrets leaves every password empty on purpose.

#include "cli/archiveargs.h"
#include "cli/commands.h"
#include "cli/streams.h"

#include "core/app/settings.h"
#include "core/model/archive.h"
#include "core/model/configfile.h"
#include "core/app/lang.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <memory>

namespace kiro::cli {

namespace {

// The archive an action works on: --archive, else --data, else the settings.
std::unique_ptr<Archive> openArchive(const Arguments &a)
{
    auto archive = std::make_unique<Archive>(ArchiveOf(a.value(QStringLiteral("archive")), a.value(QStringLiteral("data"))));
    archive->setHistoryRetention(Settings.ArchiveHistoryKeep);
    return archive;
}

qint32 serialOf(const Arguments &a)
{
    return qint32(a.positional().value(0).toLongLong());
}

int runList(const Arguments &a)
{
    const std::unique_ptr<Archive> opened = openArchive(a);
    Archive &archive = *opened;
    std::vector<CustomerListEntry> list;
    QString error;
    if (!archive.ListCustomers(&list, ListOrder::ByName, &error))
        return Fail(1, LangLine(7000, "cannot list the customers: %1").arg(error));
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
    PrintBytes(QJsonDocument(array).toJson(QJsonDocument::Indented));
    return 0;
}

int runImport(const Arguments &a)
{
    const std::unique_ptr<Archive> opened = openArchive(a);
    Archive &archive = *opened;
    const QString input = a.value(QStringLiteral("input"));
    QByteArray json;
    QString error;
    if (!ReadConfigurationInput(input, &json, &error))
        return Fail(1, LangLine(7001, "cannot read %1").arg(error));
    Tag_Cliente customer;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    QStringList notes;
    if (!ReadConfigurationJson(json, customer, *image, &error, &notes))
        return Fail(1, QStringLiteral("%1: %2").arg(input, error));
    for (const QString &note : notes)
        Warn(QStringLiteral("%1: %2").arg(input, note));
    if (!IsKnownDeviceType(customer.TipoCentrale))
        return Fail(1, LangLine(7002, "%1: customer.TipoCentrale %2 is not a device type (21, 22 or 19)")
                           .arg(input)
                           .arg(customer.TipoCentrale));
    customer.SerialCli = 0;
    customer.NotaPresente = false;
    const SaveResult r = archive.SaveCustomer(customer, *image, QString(), [] { return false; });
    switch (r.outcome) {
    case SaveOutcome::Written:
        PrintText(QStringLiteral("%1\n").arg(customer.SerialCli));
        return 0;
    case SaveOutcome::Declined:
        return Fail(1, LangLine(7003, "a customer named \"%1\" is already in the archive").arg(customer.Nome.text()));
    default:
        return Fail(1, LangLine(7004, "the customer was not saved: %1").arg(r.message));
    }
}

int runExport(const Arguments &a)
{
    const std::unique_ptr<Archive> opened = openArchive(a);
    Archive &archive = *opened;
    const bool withoutSecrets = a.isSet(QStringLiteral("without-secrets"));
    QByteArray json;
    if (const int code = ArchivedConfiguration(archive, serialOf(a), qint32(a.number(QStringLiteral("version"))), &json,
                                               -1, withoutSecrets ? LoadSecrets::Omitted : LoadSecrets::Required))
        return code;
    if (withoutSecrets)
        Warn(LangLine(7005, "customer %1 exported without its passwords: the GPRS password in the file is empty on purpose")
                 .arg(serialOf(a)));
    QString error;
    if (!WriteOutput(a.value(QStringLiteral("output"), QStringLiteral("-")), json, &error))
        return Fail(1, LangLine(7006, "cannot write %1").arg(error));
    return 0;
}

int runHistory(const Arguments &a)
{
    const std::unique_ptr<Archive> opened = openArchive(a);
    Archive &archive = *opened;
    const qint32 serial = serialOf(a);
    std::vector<HistoryEntry> list;
    QString error;
    if (!archive.ListHistory(serial, &list, &error))
        return Fail(1, LangLine(7007, "cannot read the history of customer %1: %2").arg(serial).arg(error));
    QJsonArray array;
    for (const HistoryEntry &e : list) {
        array.append(QJsonObject{
            {QStringLiteral("version"), e.version},
            {QStringLiteral("saved"), e.savedAt},
            {QStringLiteral("machine"), e.machine},
            {QStringLiteral("user"), e.user},
        });
    }
    PrintBytes(QJsonDocument(array).toJson(QJsonDocument::Indented));
    return 0;
}

int runCopy(const Arguments &a)
{
    const QString from = a.value(QStringLiteral("from")), to = a.value(QStringLiteral("to"));
    WarnOfPasswordInAddress(from);
    WarnOfPasswordInAddress(to);
    Archive source(from), target(to);
    if (source.filePath() == target.filePath())
        return Fail(2, LangLine(7008, "archive copy: --from and --to name the same archive"));
    if (!source.exists())
        return Fail(1, LangLine(7009, "%1 holds no archive").arg(source.filePath()));
    QString error;
    std::vector<qint32> serials, already;
    if (!source.ListSerials(&serials, &error))
        return Fail(1, LangLine(7010, "cannot read %1: %2").arg(source.filePath(), error));
    if (!target.ListSerials(&already, &error))
        return Fail(1, LangLine(7010, "cannot read %1: %2").arg(target.filePath(), error));
    if (!already.empty())
        return Fail(1, LangLine(7011, "%1 already holds %2 customers; copy only into an empty archive")
                           .arg(target.filePath())
                           .arg(already.size()));
    // Every password must open here and be protected there: checked before
    // anything is copied, so a refused copy leaves the target empty.
    if (!source.SecretsReadable(&error))
        return Fail(1, LangLine(7012, "nothing was copied: %1").arg(error));
    if (!target.CanProtectSecrets(&error))
        return Fail(1, LangLine(7012, "nothing was copied: %1").arg(error));
    for (qint32 serial : serials) {
        if (!target.CopyCustomerFrom(source, serial, &error))
            return Fail(1, LangLine(7013, "customer %1 was not copied: %2").arg(serial).arg(error));
    }
    // The check: the same rows in every table, and every customer reads back
    // the same from both.
    std::vector<std::pair<QString, qint64>> countsA, countsB;
    if (!source.CountRows(&countsA, &error) || !target.CountRows(&countsB, &error))
        return Fail(1, LangLine(7014, "the copy cannot be checked: %1").arg(error));
    for (size_t i = 0; i < countsA.size(); ++i) {
        if (i >= countsB.size() || countsA[i] != countsB[i])
            return Fail(1, LangLine(7015, "the copy differs: table %1 has %2 rows in %3 and %4 in %5")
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
            return Fail(1, LangLine(7016, "the copy differs: customer %1 reads back differently").arg(serial));
    }
    PrintText(QStringLiteral("%1\n").arg(serials.size()));
    Note(LangLine(7017, "%1 customers copied from %2 to %3 and checked")
             .arg(serials.size())
             .arg(source.filePath(), target.filePath()));
    return 0;
}

int runDelete(const Arguments &a)
{
    const std::unique_ptr<Archive> opened = openArchive(a);
    Archive &archive = *opened;
    const qint32 serial = serialOf(a);
    QString error;
    bool found = false;
    if (!archive.DeleteCustomer(serial, &error, &found))
        return Fail(1, LangLine(7018, "cannot delete customer %1: %2").arg(serial).arg(error));
    if (!found)
        return Fail(1, LangLine(7019, "no customer with serial %1 in %2").arg(serial).arg(archive.filePath()));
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
            return Fail(1, LangLine(7020, "cannot read version %1 of customer %2: %3").arg(version).arg(serial).arg(error));
        return Fail(1, LangLine(7021, "customer %1 has no kept version %2 in %3").arg(serial).arg(version).arg(archive.filePath()));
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
        return Fail(1, LangLine(7019, "no customer with serial %1 in %2").arg(serial).arg(archive.filePath()));
    if (!r.ok)
        return Fail(1, LangLine(7022, "cannot read customer %1: %2").arg(serial).arg(r.error));
    for (const QString &w : r.warnings)
        Warn(w);
    *json = WriteConfigurationJson(customer, *image);
    return 0;
}

void WarnOfPasswordInAddress(const QString &where)
{
    ArchiveLocation location;
    if (ArchiveLocation::Parse(where, &location, nullptr) && !location.password.isEmpty())
        Warn(LangLine(7023, "the archive address %1 holds a password, which other users of this computer can see in "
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

CommandDescription ArchiveCommand()
{
    const ArgumentDescription serial{QStringLiteral("SERIAL"), LangLine(7024, "the customer's serial (SerialCli)"),
                              {ValueKind::Number, {}, 1, 2147483647}, false};
    CommandDescription list;
    list.name = QStringLiteral("list");
    list.summary = LangLine(7025, "the archived customers, as a JSON array of their headers, by name");
    list.options = ArchiveOptions();
    list.examples = {QStringLiteral("kiro-cli archive list --data ~/kiro/Data")};
    list.run = runList;

    CommandDescription import;
    import.name = QStringLiteral("import");
    import.summary = LangLine(7026, "saves a configuration file as a new customer and prints its serial");
    import.options = With({InputOption(LangLine(7027, "the configuration file (JSON)"))}, ArchiveOptions());
    import.notes = {LangLine(7028, "An import never replaces a customer: a name or code the archive holds already "
                                   "fails with a message.")};
    import.examples = {QStringLiteral("kiro-cli archive import -i shop.json")};
    import.run = runImport;

    CommandDescription exportAction;
    exportAction.name = QStringLiteral("export");
    exportAction.summary = LangLine(7029, "one customer's configuration file, or one of its kept versions");
    exportAction.arguments = {serial};
    exportAction.options = With({Number({QStringLiteral("version")}, QStringLiteral("N"), 0, 2147483647,
                                        LangLine(7030, "the kept version N (archive history lists them; 0, the "
                                                       "default: the configuration as it stands); here --version is "
                                                       "this option, not the program's version")),
                                 OutputOption(LangLine(7031, "write the configuration to FILE")),
                                Flag({QStringLiteral("without-secrets")},
                                     LangLine(7032, "leave every password empty on purpose (said on stderr); without "
                                                    "it a password that cannot be read fails the export"))},
                                ArchiveOptions());
    exportAction.examples = {QStringLiteral("kiro-cli archive export 12 -o shop.json"),
                             QStringLiteral("kiro-cli archive export 12 --version=3")};
    exportAction.run = runExport;

    // An action on one customer, named by its serial, with the archive options only.
    auto customerAction = [&serial](const QString &name, const QString &summary, int (*run)(const Arguments &)) {
        return CommandDescription{.name = name,
                                  .summary = summary,
                                  .arguments = {serial},
                                  .options = ArchiveOptions(),
                                  .examples = {QStringLiteral("kiro-cli archive %1 12").arg(name)},
                                  .run = run};
    };
    const CommandDescription remove =
        customerAction(QStringLiteral("delete"), LangLine(7033, "deletes a customer and all its rows"), runDelete);
    const CommandDescription history = customerAction(
        QStringLiteral("history"), LangLine(7034, "the kept versions of a customer's configuration, newest first, as JSON"),
        runHistory);

    CommandDescription copy;
    copy.name = QStringLiteral("copy");
    copy.summary = LangLine(7035, "copies every customer of one archive into an empty one and checks the copy");
    copy.options = {
        Required(Value({QStringLiteral("from")}, QStringLiteral("ARCHIVE"), ValueKind::Archive,
                       LangLine(7036, "the archive copied: a data folder or a postgresql:// URL"))),
        Required(Value({QStringLiteral("to")}, QStringLiteral("ARCHIVE"), ValueKind::Archive,
                       LangLine(7037, "the empty archive it is copied into"))),
    };
    copy.notes = {LangLine(7038, "The copy is checked: the same rows in every table, every customer read back the "
                                 "same. The number of customers copied goes to stdout. Passwords are opened with the "
                                 "source's key and protected again with the target's; when one cannot be, nothing "
                                 "is copied.")};
    copy.examples = {QStringLiteral("kiro-cli archive copy --from ~/kiro/Data --to postgresql://office/kiro")};
    copy.run = runCopy;

    CommandDescription archive;
    archive.name = QStringLiteral("archive");
    archive.summary = LangLine(7039, "lists, imports, exports, deletes and copies archived customers and their "
                                     "history");
    archive.actions = {list, import, exportAction, remove, history, copy, ImportTablesCommand(), ArchiveKeyCommand()};
    archive.notes = {LangLine(7040, "The archive is --archive (a data folder, a postgresql://user@host:port/db?"
                                    "sslmode=...&sslrootcert=... URL or postgresql:///?service=NAME), else --data DIR, "
                                    "else the ArchiveUrl setting, else the DataPath setting. The server's password "
                                    "comes from the keyring, ~/.pgpass, PGPASSWORD or the service file.")};
    return archive;
}

} // namespace kiro::cli
