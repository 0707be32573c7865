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

#include "cli/commands.h"

#include "core/app/oneline.h"
#include "core/base/boundedread.h"
#include "core/model/configfile.h"
#include "core/pages/check.h"

#include <cstdio>
#include <memory>

namespace kiro::cli {

namespace {

QByteArray problemLines(const QList<ImageProblem> &problems, const char *prefix)
{
    QByteArray out;
    for (const ImageProblem &p : problems)
        out += (QLatin1String(prefix) + EscapeControls(p.path + QStringLiteral(": ") + p.value + QStringLiteral(": ") + p.rule))
                   .toUtf8()
             + '\n';
    return out;
}

void put(FILE *f, const QByteArray &text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), f);
    std::fflush(f);
}

} // namespace

int RunCheck(const QStringList &args)
{
    QString input;
    QString output;
    bool fix = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--fix")) {
            fix = true;
            continue;
        }
        QString *into = a == QLatin1String("-i") ? &input : a == QLatin1String("-o") ? &output : nullptr;
        if (!into)
            return Fail(2, QStringLiteral("check: unknown argument '%1'").arg(a));
        if (i + 1 >= args.size())
            return Fail(2, QStringLiteral("check: %1 needs a value").arg(a));
        *into = args.at(++i);
    }
    if (input.isEmpty())
        return Fail(2, QStringLiteral("check: usage: kiro-cli check -i FILE [--fix] [-o FILE]"));
    if (!output.isEmpty() && !fix)
        return Fail(2, QStringLiteral("check: -o writes the repaired configuration and needs --fix"));

    QByteArray json;
    QString error;
    if (!ReadFileLimited(input, MaxConfigurationFileSize, QStringLiteral("configuration file"), &json, &error))
        return Fail(1, QStringLiteral("check: cannot read %1").arg(error));
    Tag_Cliente customer;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    if (!ReadConfigurationJson(json, customer, *image, &error))
        return Fail(1, QStringLiteral("check: %1: %2").arg(input, error));

    const QList<ImageProblem> problems = CheckImage(*image, customer);
    if (!fix) {
        put(stdout, problemLines(problems, ""));
        return problems.isEmpty() ? 0 : 1;
    }

    put(stderr, problemLines(problems, "found: "));
    NormaliseImage(*image, customer);
    json = WriteConfigurationJson(customer, *image);
    if (output.isEmpty()) {
        put(stdout, json);
    } else if (!WriteFileAtomically(output, json, &error)) {
        return Fail(1, QStringLiteral("check: %1").arg(error));
    }
    const QList<ImageProblem> left = CheckImage(*image, customer);
    put(stderr, problemLines(left, "not repaired: "));
    return left.isEmpty() ? 0 : 1;
}

} // namespace kiro::cli
