// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-cli check -i FILE [--fix] [-o FILE]
//
// Applies the rules of the editing pages to a configuration file and lists
// each fault on stdout, one per line: "path: value: rule". Exit 1 when any
// is found, 0 when none.
//
// With --fix the configuration is written as the pages would leave it
// (faults repaired the way the pages repair them, then what opening and
// closing each page does) to -o FILE, or to stdout; the faults found are
// listed on stderr then. Exit 0 when the configuration written passes the
// check, 1 when a fault remains that cannot be repaired without a value
// only the installer knows (it is listed).
//
// Exit 2 for a usage error; 1 when the file cannot be read or written.
// "-" is standard input for -i, standard output for -o.

#include "cli/commands.h"
#include "cli/streams.h"

#include "core/app/oneline.h"
#include "core/model/configfile.h"
#include "core/pages/check.h"
#include "core/app/lang.h"

#include <cstdio>
#include <memory>

namespace kiro::cli {

namespace {

QString problemLines(const QList<ImageProblem> &problems, const char *prefix)
{
    QString out;
    for (const ImageProblem &p : problems)
        out += QLatin1String(prefix) + EscapeControls(p.path + QStringLiteral(": ") + p.value + QStringLiteral(": ") + p.rule)
             + u'\n';
    return out;
}

void printErrors(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
}

int runCheck(const Arguments &args)
{
    const QString input = args.value(QStringLiteral("input"));
    const QString output = args.value(QStringLiteral("output"));
    const bool fix = args.isSet(QStringLiteral("fix"));
    if (args.isSet(QStringLiteral("output")) && !fix)
        return Fail(2, LangLine(7060, "check: -o writes the repaired configuration and needs --fix"));

    QByteArray json;
    QString error;
    if (!ReadConfigurationInput(input, &json, &error))
        return Fail(1, LangLine(7061, "check: cannot read %1").arg(error));
    Tag_Cliente customer;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    QStringList notes;
    if (!ReadConfigurationJson(json, customer, *image, &error, &notes))
        return Fail(1, QStringLiteral("check: %1: %2").arg(input, error));
    for (const QString &note : notes)
        Warn(QStringLiteral("check: %1: %2").arg(input, note));

    const QList<ImageProblem> problems = CheckImage(*image, customer);
    if (!fix) {
        PrintText(problemLines(problems, ""));
        return problems.isEmpty() ? 0 : 1;
    }

    printErrors(problemLines(problems, "found: "));
    NormaliseImage(*image, customer);
    if (!WriteOutput(output.isEmpty() ? QStringLiteral("-") : output, WriteConfigurationJson(customer, *image), &error))
        return Fail(1, QStringLiteral("check: %1").arg(error));
    const QList<ImageProblem> left = CheckImage(*image, customer);
    printErrors(problemLines(left, "not repaired: "));
    return left.isEmpty() ? 0 : 1;
}

} // namespace

CommandDescription CheckCommand()
{
    CommandDescription c;
    c.name = QStringLiteral("check");
    c.summary = LangLine(7062, "lists what a configuration file holds that the editing pages would refuse; --fix "
                               "repairs it");
    c.options = {
        InputOption(LangLine(7027, "the configuration file (JSON)")),
        Flag({QStringLiteral("fix")}, LangLine(7063, "write the configuration as the editing pages would leave it; "
                                                     "the faults found go to stderr")),
        OutputOption(LangLine(7064, "with --fix: write the repaired configuration to FILE")),
    };
    c.notes = {LangLine(7065, "Each fault is one line: \"path: value: rule\". A GPRS password at fault is named, "
                              "never printed; a control character in a value is shown as an escape (\\x1B).")};
    c.examples = {QStringLiteral("kiro-cli check -i shop.json"),
                  QStringLiteral("kiro-cli check -i shop.json --fix -o shop-fixed.json")};
    c.exitCodes = ExitCodes(LangLine(7066, "no fault (with --fix: none is left)"),
                            LangLine(7067, "a fault was found (with --fix: one remains that only the installer can "
                                         "repair), or the file cannot be read or written"));
    c.run = runCheck;
    return c;
}

} // namespace kiro::cli
