// kiro-cli report -i FILE|archive:SERIAL[@VERSION] [-o FILE] [--installer NAME]
//                 [--data DIR | --archive URL]
//
// The configuration sheet of a configuration file or an archived customer
// (its current or a kept version), as self-contained HTML, in the language
// of the messages. The installer's name comes from the InstallerName
// setting unless --installer gives one. "-i -" reads standard input, "-o -"
// (or no -o) writes standard output; a file is written atomically.
// Exit codes: 0 written; 1 the configuration cannot be read or the sheet
// not written; 2 usage error.

#include "cli/archiveargs.h"
#include "cli/commands.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/base/boundedread.h"
#include "core/model/archive.h"
#include "core/model/configfile.h"
#include "core/report/configsheet.h"

#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <memory>

namespace kiro::cli {

namespace {

struct ReportArgs {
    QString input, output, installer, data, archive;
    bool installerGiven = false;
};

int parseReportArgs(const QStringList &args, ReportArgs *a)
{
    const QString usage = QStringLiteral("usage: kiro-cli report -i FILE|archive:SERIAL[@VERSION] [-o FILE] [--installer NAME]"
                                         " [--data DIR | --archive URL]");
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &opt = args.at(i);
        QString *target = opt == QLatin1String("-i") || opt == QLatin1String("--input")    ? &a->input
                          : opt == QLatin1String("-o") || opt == QLatin1String("--output") ? &a->output
                          : opt == QLatin1String("--installer")                           ? &a->installer
                          : opt == QLatin1String("--data")                                ? &a->data
                          : opt == QLatin1String("--archive")                             ? &a->archive
                                                                                          : nullptr;
        if (!target)
            return Fail(2, QStringLiteral("report: unexpected argument '%1' (%2)").arg(opt, usage));
        if (i + 1 >= args.size())
            return Fail(2, QStringLiteral("report: %1 needs a value (%2)").arg(opt, usage));
        *target = args.at(++i);
        a->installerGiven = a->installerGiven || target == &a->installer;
    }
    if (a->input.isEmpty())
        return Fail(2, QStringLiteral("report: -i FILE or -i archive:SERIAL is required (%1)").arg(usage));
    return 0;
}

// A configuration file, or standard input for "-".
bool readInput(const QString &path, QByteArray *json, QString *error)
{
    if (path != QLatin1String("-"))
        return ReadFileLimited(path, MaxConfigurationFileSize, QStringLiteral("configuration file"), json, error);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        *error = QStringLiteral("standard input: %1").arg(in.errorString());
        return false;
    }
    *json = in.read(MaxConfigurationFileSize + 1);
    if (json->size() > MaxConfigurationFileSize) {
        *error = QStringLiteral("standard input: larger than %1, not a configuration file").arg(SizeInWords(MaxConfigurationFileSize));
        return false;
    }
    return true;
}

// The archived customer (version 0: as it stands) and the version and date
// the sheet names. Returns 0 or the exit code with the message printed.
int readArchived(const ReportArgs &a, qint32 serial, qint32 version, QByteArray *json, SheetFacts *facts)
{
    Archive archive(ArchiveOf(a.archive, a.data));
    if (const int rc = ArchivedConfiguration(archive, serial, version, json))
        return rc;
    // Every save keeps its configuration: the newest kept one is the customer as it stands.
    std::vector<HistoryEntry> history;
    QString error;
    if (!archive.ListHistory(serial, &history, &error)) {
        Warn(QStringLiteral("report: the archive's versions of customer %1 cannot be read: %2").arg(serial).arg(error));
        return 0;
    }
    for (const HistoryEntry &h : history) {
        if (version == 0 || h.version == version) {
            facts->archiveVersion = h.version;
            facts->archiveSavedAt = h.savedAt;
            break;
        }
    }
    return 0;
}

} // namespace

int RunReport(const QStringList &args)
{
    ReportArgs a;
    if (const int rc = parseReportArgs(args, &a))
        return rc;

    SheetFacts facts;
    facts.installer = a.installerGiven ? a.installer.trimmed() : Settings.InstallerName;
    facts.madeAt = QDateTime::currentDateTime();
    QByteArray json;
    QString error;
    static const QRegularExpression archived(QStringLiteral("^archive:([0-9]+)(?:@([0-9]+))?$"));
    if (const QRegularExpressionMatch m = archived.match(a.input); m.hasMatch()) {
        const qint32 serial = m.captured(1).toInt();
        if (serial <= 0)
            return Fail(2, QStringLiteral("report: %1 names no customer").arg(a.input));
        if (const int rc = readArchived(a, serial, m.captured(2).toInt(), &json, &facts))
            return rc;
    } else if (!readInput(a.input, &json, &error)) {
        return Fail(1, QStringLiteral("report: cannot read %1").arg(error));
    }
    Tag_Cliente customer;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    if (!ReadConfigurationJson(json, customer, *image, &error))
        return Fail(1, QStringLiteral("report: %1: %2").arg(a.input, error));

    // KIRO-G captions come from its own language file.
    const bool kiroG = customer.TipoCentrale == DeviceKiroG;
    if (CurrentLanguageIsKiroG() != kiroG)
        LoadLanguageFile(CurrentLanguage().isEmpty() ? Settings.Language : CurrentLanguage(), kiroG);

    const QByteArray html = ConfigurationSheetHtml(customer, *image, facts).toUtf8();
    if (a.output.isEmpty() || a.output == QLatin1String("-")) {
        std::fwrite(html.constData(), 1, size_t(html.size()), stdout);
        std::fflush(stdout);
        return 0;
    }
    if (!WriteFileAtomically(a.output, html, &error))
        return Fail(1, QStringLiteral("report: writing %1: %2").arg(a.output, error));
    return 0;
}

} // namespace kiro::cli
