// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "cli/streams.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/archive.h"
#include "core/model/configfile.h"
#include "core/report/configsheet.h"

#include <QRegularExpression>

#include <cstdio>
#include <memory>

namespace kiro::cli {

namespace {

// The archived customer (version 0: as it stands) and the version and date
// the sheet names. Returns 0 or the exit code with the message printed.
int readArchived(const Arguments &a, qint32 serial, qint32 version, QByteArray *json, SheetFacts *facts)
{
    Archive archive(ArchiveOf(a.value(QStringLiteral("archive")), a.value(QStringLiteral("data"))));
    if (const int rc = ArchivedConfiguration(archive, serial, version, json))
        return rc;
    // Every save keeps its configuration: the newest kept one is the customer as it stands.
    std::vector<HistoryEntry> history;
    QString error;
    if (!archive.ListHistory(serial, &history, &error)) {
        Warn(LangLine(7163, "report: the archive's versions of customer %1 cannot be read: %2").arg(serial).arg(error));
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

int runReport(const Arguments &a)
{
    const QString input = a.value(QStringLiteral("input"));
    SheetFacts facts;
    facts.installer = a.isSet(QStringLiteral("installer")) ? a.value(QStringLiteral("installer")).trimmed()
                                                           : Settings.InstallerName;
    facts.madeAt = QDateTime::currentDateTime();
    QByteArray json;
    QString error;
    static const QRegularExpression archived(QStringLiteral("^archive:([0-9]+)(?:@([0-9]+))?$"));
    if (const QRegularExpressionMatch m = archived.match(input); m.hasMatch()) {
        const qint32 serial = m.captured(1).toInt();
        if (serial <= 0)
            return Fail(2, LangLine(7164, "report: %1 names no customer").arg(input));
        if (const int rc = readArchived(a, serial, m.captured(2).toInt(), &json, &facts))
            return rc;
    } else if (!ReadConfigurationInput(input, &json, &error)) {
        return Fail(1, LangLine(7165, "report: cannot read %1").arg(error));
    }
    Tag_Cliente customer;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    if (!ReadConfigurationJson(json, customer, *image, &error))
        return Fail(1, QStringLiteral("report: %1: %2").arg(input, error));

    // KIRO-G captions come from its own language file.
    const bool ownTexts = ModelOf(customer.TipoCentrale).ownLanguageTexts;
    if (CurrentLanguageIsKiroG() != ownTexts)
        LoadLanguageFile(CurrentLanguage().isEmpty() ? Settings.Language : CurrentLanguage(), ownTexts);

    const QByteArray html = ConfigurationSheetHtml(customer, *image, facts).toUtf8();
    if (!WriteOutput(a.value(QStringLiteral("output"), QStringLiteral("-")), html, &error))
        return Fail(1, LangLine(7166, "report: writing %1").arg(error));
    return 0;
}

} // namespace

CommandDescription ReportCommand()
{
    CommandDescription c;
    c.name = QStringLiteral("report");
    c.summary = LangLine(7167, "the configuration sheet of a configuration, as self-contained HTML to print or hand "
                               "over");
    c.options = With({Required(Value({QStringLiteral("i"), QStringLiteral("input")},
                                     QStringLiteral("FILE|archive:SERIAL[@VERSION]"), ValueKind::File,
                                     LangLine(7168, "a configuration file (JSON; \"-\" is standard input), or "
                                                    "archive:SERIAL (an archived customer) or archive:SERIAL@VERSION "
                                                    "(a kept version)"))),
                      OutputOption(LangLine(7169, "write the sheet to FILE")),
                      Value({QStringLiteral("installer")}, QStringLiteral("NAME"), ValueKind::Text,
                            LangLine(7170, "the installer named on the sheet (default: the InstallerName setting)"))},
                     ArchiveOptions());
    c.notes = {LangLine(7171, "The sheet is in the language of the messages (--lang). The GPRS password and the "
                              "outputs code are shown as dots.")};
    c.examples = {QStringLiteral("kiro-cli report -i archive:12 -o shop-sheet.html --lang Italiano"),
                  QStringLiteral("kiro-cli report -i shop.json > shop-sheet.html")};
    c.exitCodes = ExitCodes(LangLine(7172, "the sheet was written"),
                            LangLine(7173, "the configuration cannot be read or the sheet not written"));
    c.run = runReport;
    return c;
}

} // namespace kiro::cli
