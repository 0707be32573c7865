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
#include "cli/progressline.h"

#include "core/app/lang.h"
#include "core/app/oneline.h"
#include "core/app/settings.h"
#include "core/model/archive.h"
#include "core/model/paradoxtable.h"
#include "core/model/tableimport.h"

#include <QTextStream>

#include <cstdio>

namespace kiro::cli {

int RunImportTables(const QStringList &args)
{
    static const QString usage =
        QStringLiteral("usage: kiro-cli archive import-tables DIR [--data DIR | --archive URL]");
    QString folder, data, archiveUrl;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--data") || a == QLatin1String("--archive")) {
            if (i + 1 >= args.size())
                return Fail(2, usage);
            (a == QLatin1String("--data") ? data : archiveUrl) = args.at(++i);
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return Fail(2, QStringLiteral("archive import-tables: unknown option '%1'").arg(a));
        } else if (folder.isEmpty()) {
            folder = a;
        } else {
            return Fail(2, usage);
        }
    }
    if (folder.isEmpty())
        return Fail(2, usage);
    if (!ParadoxSupported())
        return Fail(1, LangText(4810));

    Archive archive(ArchiveOf(archiveUrl, data));
    archive.setHistoryRetention(Settings.ArchiveHistoryKeep);
    const bool terminal = StderrIsTerminal();
    const TableImportReport report = ImportTableArchive(folder, archive, [terminal](int done, int total) {
        if (terminal)
            std::fprintf(stderr, "\rkiro-cli: customer %d of %d", done + 1, total);
        return true;
    });
    if (terminal && report.customers > 0)
        std::fprintf(stderr, "\n");
    QTextStream out(stdout);
    for (const QString &line : report.lines())
        out << EscapeControls(line) << '\n';
    out.flush();
    if (!report.failedTable.isEmpty())
        return Fail(1, QStringLiteral("table %1 cannot be read; nothing was imported").arg(report.failedTable));
    if (!report.ok)
        return Fail(1, report.error);
    return 0;
}

} // namespace kiro::cli
