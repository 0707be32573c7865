// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-cli's command descriptions and what is made from them agree: every
// option the parser of a command accepts is in the command's --help, in
// its section of the manual page and in the bash completion; every example
// of a help text parses; --help and --version of the three programs answer
// without touching a port, a file or a display.

#include "cli/commandline.h"
#include "programrun.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

using namespace kiro::test;
using namespace kiro::cli;

namespace {

// Every command and action path: "load", "archive", "archive export", ...
QStringList commandPaths()
{
    QStringList paths;
    const std::function<void(const QString &, const std::vector<CommandDescription> &)> walk =
        [&](const QString &prefix, const std::vector<CommandDescription> &list) {
            for (const CommandDescription &c : list) {
                const QString path = prefix.isEmpty() ? c.name : prefix + u' ' + c.name;
                paths << path;
                walk(path, c.actions);
            }
        };
    walk(QString(), Commands());
    return paths;
}

// The forms an option is written in: "-i", "--input".
QStringList formsOf(const OptionDescription &o)
{
    QStringList forms;
    for (const QString &n : o.names)
        forms << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    return forms;
}

bool containsWord(const QString &text, const QString &word)
{
    return text.contains(QRegularExpression(QStringLiteral("(^|[\\s,(\\[])%1(?=[\\s,.=)\\]]|$)")
                                                .arg(QRegularExpression::escape(word))));
}

// The words of an example line up to the shell's own (a pipe, a
// redirection), without the program name.
QStringList exampleWords(const QString &line)
{
    QStringList words;
    for (const QString &w : line.split(u' ', Qt::SkipEmptyParts).mid(1)) {
        if (QStringList{QStringLiteral("|"), QStringLiteral(">"), QStringLiteral(">>"), QStringLiteral("<")}.contains(w))
            break;
        words << w;
    }
    return words;
}

} // namespace

class TestCliHelp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void commandHelp_data();
    void commandHelp();
    void optionsAgree_data();
    void optionsAgree();
    void examplesParse_data();
    void examplesParse();
    void versions_data();
    void versions();

private:
    QString m_completion;   // the script kiro-cli completion bash prints
    QString m_manual;       // kiro-cli(1), roff escapes undone
};

void TestCliHelp::initTestCase()
{
    const ProgramRun r = RunCli({QStringLiteral("completion"), QStringLiteral("bash")}, 30000);
    QVERIFY2(r.code == 0, r.err.constData());
    m_completion = QString::fromUtf8(r.out);
#ifdef KIRO_CLI_MANPAGE
    QFile page(QStringLiteral(KIRO_CLI_MANPAGE));
    QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
    // The text as a reader sees it: no font changes, minus signs as dashes.
    m_manual = QString::fromUtf8(page.readAll())
                   .remove(QRegularExpression(QStringLiteral("\\\\(f[BIRP]|[,/&])")))
                   .replace(QStringLiteral("\\-"), QStringLiteral("-"));
#endif
}

void TestCliHelp::commandHelp_data()
{
    QTest::addColumn<QString>("form");
    // Each command of the table, asked in the three ways.
    for (const QString &form : {QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("help")})
        QTest::newRow(qPrintable(form)) << form;
}

void TestCliHelp::commandHelp()
{
    QFETCH(QString, form);
    for (const QString &path : commandPaths()) {
        const QStringList words = path.split(u' ');
        // Required options left out on purpose: help comes first.
        const QStringList args = form == QLatin1String("help") ? QStringList{form} + words : words + QStringList{form};
        const ProgramRun r = RunCli(args, 30000);
        const QString out = QString::fromUtf8(r.out);
        QVERIFY2(r.code == 0, qPrintable(path + QStringLiteral(": ") + QString::fromUtf8(r.err)));
        QVERIFY2(out.startsWith(QStringLiteral("kiro-cli %1: ").arg(path)), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("Usage: kiro-cli %1").arg(path)), qPrintable(out));
        // At least one example, of this very command.
        const QRegularExpression example(QStringLiteral("\nExamples:\n(  .*\n)*  kiro-cli (\\S+ )*%1( |\n)")
                                             .arg(QRegularExpression::escape(words.last())));
        QVERIFY2(out.contains(example), qPrintable(path + QStringLiteral(" has no example:\n") + out));
        QVERIFY2(out.contains(QStringLiteral("\nExit status:\n  0 ")), qPrintable(out));
        QVERIFY(r.err.isEmpty());
    }
}

void TestCliHelp::optionsAgree_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("(before the command)") << QString();
    for (const QString &path : commandPaths())
        QTest::newRow(qPrintable(path)) << path;
}

void TestCliHelp::optionsAgree()
{
    QFETCH(QString, path);
    const QStringList words = path.isEmpty() ? QStringList() : path.split(u' ');
    const CommandDescription *command = path.isEmpty() ? nullptr : FindCommand(words);
    QVERIFY(path.isEmpty() || command);
    const std::vector<OptionDescription> accepted = AcceptedOptions(command);
    QVERIFY(!accepted.empty());

    const ProgramRun help = RunCli(words + QStringList{QStringLiteral("--help")}, 30000);
    QCOMPARE(help.code, 0);
    const QString helpText = QString::fromUtf8(help.out);

    // The command's section of the manual page: from its heading to the next.
    QString section;
    if (!m_manual.isEmpty()) {
        // Before the command: what comes before the commands' sections.
        const QString heading = path.isEmpty() ? QStringLiteral(".SH NAME") : QStringLiteral(".SS \"%1\"\n").arg(path);
        const qsizetype from = m_manual.indexOf(heading);
        QVERIFY2(from >= 0, qPrintable(QStringLiteral("kiro-cli(1) has no section for '%1'").arg(path)));
        const qsizetype to = path.isEmpty()
            ? m_manual.indexOf(QStringLiteral("\n.SH COMMANDS"))
            : m_manual.indexOf(QRegularExpression(QStringLiteral("\n\\.S[SH] ")), from + heading.size());
        section = m_manual.mid(from, to < 0 ? -1 : to - from);
    }

    // The completion's words after the command path and a dash.
    QProcess bash;
    const QStringList script{QStringLiteral("-c"),
                             QStringLiteral("eval \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
                                            "_kiro_cli; printf '%s\\n' \"${COMPREPLY[@]}\""),
                             QStringLiteral("bash"), m_completion, QStringLiteral("kiro-cli")};
    bash.start(QStringLiteral("bash"), script + words + QStringList{QStringLiteral("-")});
    QVERIFY(bash.waitForFinished(30000));
    const QStringList completed = QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

    for (const OptionDescription &o : accepted) {
        for (const QString &form : formsOf(o)) {
            QVERIFY2(containsWord(helpText, form), qPrintable(QStringLiteral("%1: %2 is not in --help").arg(path, form)));
            if (!m_manual.isEmpty())
                QVERIFY2(containsWord(section, form),
                         qPrintable(QStringLiteral("%1: %2 is not in the manual page").arg(path, form)));
            QVERIFY2(completed.contains(form), qPrintable(QStringLiteral("%1: %2 does not complete (%3)")
                                                              .arg(path, form, completed.join(u' '))));
            // And the parser takes it, in both value forms.
            if (command) {
                const QString value = o.rule.kind == ValueKind::Number  ? QString::number(o.rule.minimum)
                    : o.rule.kind == ValueKind::Choice                  ? o.rule.choices.value(0)
                                                                        : QStringLiteral("x");
                const QStringList spelled = o.valueName.isEmpty() ? QStringList{form}
                    : form.startsWith(QLatin1String("--"))        ? QStringList{form + u'=' + value}
                                                                  : QStringList{form, value};
                const Invocation call = ParseCommandLine(words + spelled);
                QVERIFY2(!call.error.contains(QLatin1String("unknown option")), qPrintable(call.error));
            }
        }
    }
    // What completes is what the parser takes: no word of the completion is unknown to it.
    for (const QString &word : completed) {
        bool known = false;
        for (const OptionDescription &o : accepted)
            known = known || formsOf(o).contains(word);
        QVERIFY2(known, qPrintable(QStringLiteral("%1: the completion offers %2").arg(path, word)));
    }
}

void TestCliHelp::examplesParse_data()
{
    QTest::addColumn<QString>("example");
    QStringList seen;   // an action's example is its parent's too
    for (const QString &path : QStringList{QString()} + commandPaths()) {
        const ProgramRun r = RunCli(path.split(u' ', Qt::SkipEmptyParts) + QStringList{QStringLiteral("--help")}, 30000);
        const QString text = QString::fromUtf8(r.out);
        const qsizetype at = text.indexOf(QStringLiteral("\nExamples:\n"));
        if (at < 0)
            continue;
        for (const QString &line : text.mid(at + 11).split(u'\n')) {
            if (!line.startsWith(QLatin1String("  kiro-cli ")))
                break;
            if (!seen.contains(line.trimmed()))
                QTest::newRow(qPrintable(line.trimmed())) << line.trimmed();
            seen << line.trimmed();
        }
    }
}

void TestCliHelp::examplesParse()
{
    QFETCH(QString, example);
    const Invocation call = ParseCommandLine(exampleWords(example));
    QVERIFY2(call.action == Invocation::Run, qPrintable(call.error));
    QVERIFY(call.command && call.command->run);
}

void TestCliHelp::versions_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");   // a pattern of stdout
    const QString version = QStringLiteral(" \\d+\\.\\d+\\.\\d+\n$");
    QTest::newRow("kiro-cli --version") << cliProgram() << QStringList{QStringLiteral("--version")}
                                        << QStringLiteral("^kiro-cli") + version;
    QTest::newRow("kiro-cli --help") << cliProgram() << QStringList{QStringLiteral("--help")}
                                     << QStringLiteral("^Usage: kiro-cli ");
    QTest::newRow("kiro-sim --version") << simProgram() << QStringList{QStringLiteral("--version")}
                                        << QStringLiteral("^kiro-sim") + version;
#ifdef KIRO_GUI_PROGRAM
    QTest::newRow("kiro --version") << QStringLiteral(KIRO_GUI_PROGRAM) << QStringList{QStringLiteral("--version")}
                                    << QStringLiteral("^Kiro") + version;
    QTest::newRow("kiro --help") << QStringLiteral(KIRO_GUI_PROGRAM) << QStringList{QStringLiteral("--help")}
                                 << QStringLiteral("^Usage: .*kiro .*--port <PATH>");
#endif
}

void TestCliHelp::versions()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    if (!QFile::exists(program))
        QSKIP("the program is not part of this build");
    // No display at all: the answer comes before any window system is needed.
    RunOptions options;
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        options.environment.remove(QString::fromLatin1(name));
    const ProgramRun r = RunProgram(program, args, options, 30000);
    QVERIFY2(r.code == 0, qPrintable(QStringLiteral("exit %1: %2").arg(r.code).arg(QString::fromUtf8(r.err))));
    const QString out = QString::fromUtf8(r.out);
    QVERIFY2(out.contains(QRegularExpression(expected, QRegularExpression::DotMatchesEverythingOption)), qPrintable(out));
}

QTEST_GUILESS_MAIN(TestCliHelp)
#include "tst_cli_help.moc"
