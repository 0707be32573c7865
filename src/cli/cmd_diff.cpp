// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-cli diff A B [--data DIR | --archive URL]
//
// Compares two configurations field by field. A and B are configuration
// files or "archive:SERIAL" (the customer as archived) or
// "archive:SERIAL@N" (its kept version N). Prints one line per differing
// field: its caption, the value in A and the value in B, tab-separated.
// Exit codes: 0 equal; 1 different, or a configuration that cannot be read
// (a data failure, as in every command; the message on stderr tells them
// apart); 2 usage error.

#include "cli/archiveargs.h"
#include "cli/commands.h"
#include "cli/streams.h"

#include "core/app/oneline.h"
#include "core/model/archive.h"
#include "core/model/configdiff.h"
#include "core/app/lang.h"

#include <QRegularExpression>

#include <cstdio>
#include <memory>

namespace kiro::cli {

namespace {

// Reads one side ("-": standard input); 0 or the exit code (1) with the message printed.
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
            return Fail(2, LangLine(7068, "diff: %1 names no customer").arg(what));
        if (!archive)
            archive = std::make_unique<Archive>(ArchiveOf(archiveOption, dataOption));
        return ArchivedConfiguration(*archive, serial, version, json);
    }
    QString error;
    if (!ReadConfigurationInput(what, json, &error))
        return Fail(1, LangLine(7069, "diff: cannot read %1").arg(error));
    return 0;
}

int runDiff(const Arguments &args)
{
    const QStringList sides = args.positional();
    const QString archiveOption = args.value(QStringLiteral("archive"));
    const QString dataOption = args.value(QStringLiteral("data"));
    std::unique_ptr<Archive> archive;
    QByteArray a, b;
    if (const int code = readSide(sides[0], archiveOption, dataOption, archive, &a))
        return code;
    if (const int code = readSide(sides[1], archiveOption, dataOption, archive, &b))
        return code;
    std::vector<FieldDifference> diff;
    QString error;
    if (!DiffConfigurationJson(a, b, &diff, &error))
        return Fail(1, QStringLiteral("diff: %1").arg(error));
    QString out;
    for (const FieldDifference &d : diff)
        out += EscapeControls(d.caption) + u'\t' + EscapeControls(d.a) + u'\t' + EscapeControls(d.b) + u'\n';
    PrintText(out);
    return diff.empty() ? 0 : 1;
}

} // namespace

CommandDescription DiffCommand()
{
    CommandDescription c;
    c.name = QStringLiteral("diff");
    c.summary = LangLine(7070, "compares two configurations (files or archive:SERIAL[@VERSION]) field by field");
    const QString side = LangLine(7071, "a configuration file (\"-\": standard input), archive:SERIAL (the "
                                        "customer as archived) or archive:SERIAL@VERSION (a kept version)");
    c.arguments = {{QStringLiteral("A"), side, {ValueKind::File, {}, 0, 0}, false},
                   {QStringLiteral("B"), side, {ValueKind::File, {}, 0, 0}, false}};
    c.options = ArchiveOptions();
    c.notes = {LangLine(7072, "One line per difference: the field, the value in A and the value in B, separated "
                              "by tabs.")};
    c.examples = {QStringLiteral("kiro-cli diff archive:12@3 archive:12"),
                  QStringLiteral("kiro-cli diff old.json new.json")};
    c.exitCodes = ExitCodes(LangLine(7073, "the configurations are equal"),
                            LangLine(7074, "they differ, or one cannot be read (the reason on stderr)"));
    c.run = runDiff;
    return c;
}

} // namespace kiro::cli
