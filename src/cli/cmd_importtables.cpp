// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-cli archive import-tables DIR [--data DIR | --archive URL]
//
// Imports an archive kept in Paradox tables (Clienti.DB with Clienti.MB in
// DIR, the nine configuration tables in DIR/KIRO or in DIR too) into the
// archive. Prints the report on stdout: customers imported, skipped with
// the reason, rows that belong to no customer. Exit codes: 0 the import ran
// (skipped customers are in the report); 1 a table cannot be read (nothing
// was imported), the archive failed or the program has no Paradox reader;
// 2 usage error.

#include "cli/archiveargs.h"
#include "cli/commands.h"
#include "cli/streams.h"

#include "core/app/lang.h"
#include "core/app/oneline.h"
#include "core/app/settings.h"
#include "core/model/archive.h"
#include "core/model/paradoxtable.h"
#include "core/model/tableimport.h"

#include <cstdio>

namespace kiro::cli {

namespace {

int runImportTables(const Arguments &args)
{
    const QString folder = args.positional().value(0);
    if (!ParadoxSupported())
        return Fail(1, LangText(4810));

    Archive archive(ArchiveOf(args.value(QStringLiteral("archive")), args.value(QStringLiteral("data"))));
    archive.setHistoryRetention(Settings.ArchiveHistoryKeep);
    const bool terminal = ShowProgress();
    const TableImportReport report = ImportTableArchive(folder, archive, [terminal](int done, int total) {
        if (terminal)
            std::fprintf(stderr, "\rkiro-cli: customer %d of %d", done + 1, total);
        return true;
    });
    if (terminal && report.customers > 0)
        std::fprintf(stderr, "\n");
    QString out;
    for (const QString &line : report.lines())
        out += EscapeControls(line) + u'\n';
    PrintText(out);
    if (!report.failedTable.isEmpty())
        return Fail(1, LangLine(7114, "table %1 cannot be read; nothing was imported").arg(report.failedTable));
    if (!report.ok)
        return Fail(1, report.error);
    return 0;
}

} // namespace

CommandDescription ImportTablesCommand()
{
    CommandDescription c;
    c.name = QStringLiteral("import-tables");
    c.summary = LangLine(7115, "imports an archive kept in Paradox tables (Clienti.DB and KIRO/*.DB)");
    c.arguments = {{QStringLiteral("DIR"),
                    LangLine(7116, "the old data folder: Clienti.DB and Clienti.MB, the nine configuration tables "
                                   "in its KIRO subfolder (or beside Clienti.DB)"),
                    {ValueKind::Folder, {}, 0, 0}, false}};
    c.options = ArchiveOptions();
    c.notes = {LangLine(6525, "kiro-cli import-tables and kiro-cli archive import-tables are the same command."),
               LangLine(7117, "Every customer is saved as a new one, each in its own transaction; a name or code "
                              "the archive holds already is skipped, never overwritten. A damaged table stops the "
                              "import before anything is saved. The report goes to stdout.")};
    c.examples = {QStringLiteral("kiro-cli import-tables /media/usb/DATA --data ~/kiro/Data"),
                  QStringLiteral("kiro-cli archive import-tables /media/usb/DATA")};
    c.exitCodes = ExitCodes(LangLine(7118, "the import ran (skipped customers are in the report)"),
                            LangLine(7119, "a table cannot be read (nothing was imported), the archive failed, or this "
                                         "build has no Paradox reader"));
    c.run = runImportTables;
    return c;
}

} // namespace kiro::cli
