// kiro-cli diff A B [--data DIR | --archive URL]
//
// Compares two configurations field by field. A and B are configuration
// files or "archive:SERIAL" (the customer as archived) or
// "archive:SERIAL@N" (its kept version N). Prints one line per differing
// field: its caption, the value in A and the value in B, tab-separated.
// Exit codes: 0 equal; 1 different; 2 usage error or a configuration that
// cannot be read (as diff(1) does, so that 1 always means "different").

#include "cli/archiveargs.h"
#include "cli/commands.h"

#include "core/app/oneline.h"
#include "core/base/boundedread.h"
#include "core/model/archive.h"
#include "core/model/configdiff.h"

#include <QRegularExpression>

#include <cstdio>
#include <memory>

namespace kiro::cli {

namespace {

// Reads one side; 0 or the exit code (2) with the message printed.
int readSide(const QString &what, const QString &archiveOption, const QString &dataOption,
             std::unique_ptr<Archive> &archive, QByteArray *json)
{
    static const QRegularExpression archived(QStringLiteral("^archive:([0-9]+)(?:@([0-9]+))?$"));
    const QRegularExpressionMatch m = archived.match(what);
    if (m.hasMatch()) {
        bool ok = false;
        const qint32 serial = m.captured(1).toInt(&ok);
        const qint32 version = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
        if (!ok || serial <= 0)
            return Fail(2, QStringLiteral("diff: %1 names no customer").arg(what));
        if (!archive)
            archive = std::make_unique<Archive>(ArchiveOf(archiveOption, dataOption));
        return ArchivedConfiguration(*archive, serial, version, json) ? 2 : 0;
    }
    QString error;
    if (!ReadFileLimited(what, MaxConfigurationFileSize, QStringLiteral("configuration file"), json, &error))
        return Fail(2, QStringLiteral("diff: cannot read %1").arg(error));
    return 0;
}

} // namespace

int RunDiff(const QStringList &args)
{
    QStringList sides;
    QString archiveOption, dataOption;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--archive") || a == QLatin1String("--data")) {
            if (i + 1 >= args.size())
                return Fail(2, QStringLiteral("%1 needs a value").arg(a));
            (a == QLatin1String("--archive") ? archiveOption : dataOption) = args.at(++i);
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return Fail(2, QStringLiteral("diff: unknown option '%1'").arg(a));
        } else {
            sides << a;
        }
    }
    if (sides.size() != 2)
        return Fail(2, QStringLiteral("usage: kiro-cli diff A B [--data DIR | --archive URL]"
                                      " (A, B: a configuration file, archive:SERIAL or archive:SERIAL@VERSION)"));
    std::unique_ptr<Archive> archive;
    QByteArray a, b;
    if (const int code = readSide(sides[0], archiveOption, dataOption, archive, &a))
        return code;
    if (const int code = readSide(sides[1], archiveOption, dataOption, archive, &b))
        return code;
    std::vector<FieldDifference> diff;
    QString error;
    if (!DiffConfigurationJson(a, b, &diff, &error))
        return Fail(2, QStringLiteral("diff: %1").arg(error));
    for (const FieldDifference &d : diff)
        std::printf("%s\t%s\t%s\n", qPrintable(EscapeControls(d.caption)), qPrintable(EscapeControls(d.a)),
                    qPrintable(EscapeControls(d.b)));
    return diff.empty() ? 0 : 1;
}

} // namespace kiro::cli
