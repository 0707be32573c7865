// SPDX-License-Identifier: GPL-3.0-or-later
// The help texts and the bash completion, made from the command
// descriptions (commandline.h). help2man reads the help texts: the usage
// line, then paragraphs, then "Heading:" lines with indented "-x, --xx VALUE
// help" rows (packaging/cli-commands-h2m.sh).

#include "cli/commandline.h"
#include "core/app/lang.h"

namespace kiro::cli {

namespace {

constexpr int LineWidth = 79;
constexpr int HelpColumn = 24;

// Words of text filled into lines of at most LineWidth, each starting with indent spaces.
QString fill(const QString &text, int indent)
{
    QString out;
    QString line = QString(indent, u' ');
    bool empty = true;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (!empty && line.size() + 1 + word.size() > LineWidth) {
            out += line + u'\n';
            line = QString(indent, u' ');
            empty = true;
        }
        line += (empty ? QString() : QStringLiteral(" ")) + word;
        empty = false;
    }
    return out + line + u'\n';
}

// "  left                help, filled" (the help on the next line when left is long).
QString row(const QString &left, const QString &help)
{
    const QString head = QStringLiteral("  ") + left;
    if (head.size() + 2 > HelpColumn)
        return head + u'\n' + fill(help, HelpColumn);
    return head.leftJustified(HelpColumn) + fill(help, HelpColumn).mid(HelpColumn);
}

QString optionRows(const std::vector<OptionDescription> &options)
{
    QString out;
    for (const OptionDescription &o : options) {
        QString help = o.help;
        if (o.required)
            help += LangLine(7274, " (required)");
        out += row(o.synopsis(), help);
    }
    return out;
}

QString exitRows(const std::vector<ExitCode> &codes)
{
    QString out;
    for (const ExitCode &e : codes)
        out += row(QString::number(e.code), e.meaning);
    return out;
}

const std::vector<ExitCode> &usualExitCodes()
{
    static const std::vector<ExitCode> codes = {
        {0, LangLine(7275, "success")},
        {1, LangLine(7254, "a device or data failure: the module, the port, the archive, or a file that cannot "
                           "be read, written or used")},
        {2, LangLine(7255, "a usage error (an unknown option, a missing or wrong value)")},
    };
    return codes;
}

// Usage form of an option: the short name when it has one.
QString usageForm(const OptionDescription &o)
{
    QString name = o.names.first();
    for (const QString &n : o.names) {
        if (n.size() == 1)
            name = n;
    }
    QString text = (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    if (!o.valueName.isEmpty())
        text += u' ' + o.valueName;
    return o.required ? text : u'[' + text + u']';
}

} // namespace

QString CommandUsage(const CommandDescription &command, const QString &path)
{
    QString usage = QStringLiteral("kiro-cli ") + path;
    if (!command.actions.empty()) {
        QStringList names;
        for (const CommandDescription &a : command.actions)
            names << a.name;
        return usage + u' ' + names.join(u'|') + QStringLiteral(" ...");
    }
    for (const ArgumentDescription &a : command.arguments) {
        const QString name = a.repeats ? a.name + QStringLiteral("...") : a.name;
        usage += u' ' + (a.optional ? u'[' + name + u']' : name);
    }
    for (const OptionDescription &o : command.options) {
        if (o.required)
            usage += u' ' + usageForm(o);
    }
    for (const OptionDescription &o : command.options) {
        if (!o.required)
            usage += u' ' + usageForm(o);
    }
    return usage;
}

QString ProgramHelp()
{
    QString text = LangLine(7276, "Usage:") + QStringLiteral(" kiro-cli [OPTIONS] COMMAND [ARGUMENTS] [OPTIONS]\n\n");
    text += fill(LangLine(7256, "Programs, reads back and checks KIRO-A, KIRO-I and KIRO-G communicator modules over "
                                "a serial cable, and keeps their archive: the engine of the desktop program kiro, for "
                                "scripts and for servicing many modules in a row."),
                 0);
    text += QStringLiteral("\n%1\n").arg(LangLine(7277, "Commands:"));
    for (const CommandDescription &c : Commands())
        text += row(c.name, c.summary);
    text += QStringLiteral("\n%1\n").arg(LangLine(7278, "Options:")) + optionRows(GlobalOptions());
    text += u'\n'
        + fill(LangLine(7257, "These options stand before or after the command. Every option takes \"--opt value\" "
                              "or \"--opt=value\". \"-\" names standard input "
                              "for -i and standard output for -o. Results go to standard output as UTF-8 text "
                              "(JSON where a command says so); messages, progress and summaries go to standard "
                              "error. \"kiro-cli COMMAND --help\" or \"kiro-cli help COMMAND\" shows a command's "
                              "options, examples and exit codes."),
               0);
    text += QStringLiteral("\n%1\n").arg(LangLine(7279, "Exit status:")) + exitRows(usualExitCodes())
        + row(QStringLiteral("130"), LangLine(7258, "a device command stopped by Ctrl+C (143: by SIGTERM)"));
    return text;
}

QString CommandHelp(const CommandDescription &command, const QString &path)
{
    QString text = QStringLiteral("kiro-cli %1: %2\n\n").arg(path, command.summary);
    text += LangLine(7276, "Usage:") + QLatin1Char(' ') + CommandUsage(command, path) + u'\n';
    if (!command.actions.empty()) {
        text += QStringLiteral("\n%1\n").arg(LangLine(7280, "Actions:"));
        for (const CommandDescription &a : command.actions)
            text += row(a.name, a.summary);
    }
    if (!command.arguments.empty()) {
        text += QStringLiteral("\n%1\n").arg(LangLine(7281, "Arguments:"));
        for (const ArgumentDescription &a : command.arguments)
            text += row(a.name, a.help);
    }
    if (!command.options.empty())
        text += QStringLiteral("\n%1\n").arg(LangLine(7278, "Options:")) + optionRows(command.options);
    QStringList forms;
    for (const OptionDescription &g : GlobalOptionsOf(&command))
        forms << g.synopsis();
    text += u'\n' + fill(LangLine(7259, "And the options of every command (kiro-cli --help): %1.").arg(forms.join(QStringLiteral(", "))), 0);
    for (const QString &note : command.notes)
        text += u'\n' + fill(note, 0);
    if (!command.actions.empty())
        text += u'\n' + fill(LangLine(7260, "\"kiro-cli %1 ACTION --help\" shows an action's arguments and options.").arg(path), 0);
    QStringList examples = command.examples;
    for (const CommandDescription &a : command.actions) {
        if (!a.examples.isEmpty())
            examples << a.examples.first();
    }
    if (!examples.isEmpty()) {
        text += QStringLiteral("\n%1\n").arg(LangLine(7282, "Examples:"));
        for (const QString &e : examples)
            text += QStringLiteral("  ") + e + u'\n';
    }
    text += QStringLiteral("\n%1\n").arg(LangLine(7279, "Exit status:")) + exitRows(command.exitCodes.empty() ? usualExitCodes() : command.exitCodes);
    return text;
}

namespace {

// Bash words: a list quoted for a case pattern or a compgen word list.
QString shellWords(const QStringList &words)
{
    return words.join(u' ');
}

QString completionKind(const ValueRule &rule)
{
    switch (rule.kind) {
    case ValueKind::Choice: return QStringLiteral("choice:") + rule.choices.join(u' ');
    case ValueKind::File: return QStringLiteral("file");
    case ValueKind::Folder:
    case ValueKind::Archive: return QStringLiteral("folder");
    case ValueKind::Port: return QStringLiteral("port");
    case ValueKind::Command: return QStringLiteral("command");
    default: return QStringLiteral("none");
    }
}

struct CompletionTables {
    QString actions, options, values, arguments;

    // The actions and options of a command path ("" and null: the program itself).
    void add(const QString &path, const std::vector<CommandDescription> &actionList, const CommandDescription *command)
    {
        QStringList actionNames;
        for (const CommandDescription &a : actionList)
            actionNames << a.name;
        if (!actionNames.isEmpty())
            actions += QStringLiteral("        '%1') words='%2' ;;\n").arg(path, shellWords(actionNames));
        QStringList words;
        for (const OptionDescription &o : AcceptedOptions(command)) {
            for (const QString &n : o.names) {
                const QString form = (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
                words << form;
                if (!o.valueName.isEmpty())
                    values += QStringLiteral("        '%1|%2') kind='%3' ;;\n").arg(path, form, completionKind(o.rule));
            }
        }
        options += QStringLiteral("        '%1') words='%2' ;;\n").arg(path, shellWords(words));
    }

    void addCommand(const QString &path, const CommandDescription &c)
    {
        add(path, c.actions, &c);
        for (size_t k = 0; k < c.arguments.size(); ++k) {
            arguments += QStringLiteral("        '%1|%2') kind='%3' ;;\n").arg(path).arg(k).arg(completionKind(c.arguments[k].rule));
            // A repeating last argument stands for every later one too ("PATH|*").
            if (c.arguments[k].repeats)
                arguments += QStringLiteral("        '%1|*') kind='%2' ;;\n").arg(path, completionKind(c.arguments[k].rule));
        }
        for (const CommandDescription &a : c.actions)
            addCommand(path + u' ' + a.name, a);
    }
};

} // namespace

QString BashCompletion()
{
    CompletionTables t;
    t.add(QString(), Commands(), nullptr);
    for (const CommandDescription &c : Commands())
        t.addCommand(c.name, c);
    QStringList commandNames;
    for (const CommandDescription &c : Commands())
        commandNames << c.name;

    QString script = QStringLiteral(
        "# bash completion for kiro-cli, written by \"kiro-cli completion bash\" from the\n"
        "# program's own description of its commands: what it completes is what the\n"
        "# program accepts.\n"
        "\n"
        "# The actions of a command path (\"\" for the commands).\n"
        "_kiro_cli_actions()\n"
        "{\n"
        "    local words=''\n"
        "    case $1 in\n");
    script += t.actions;
    script += QStringLiteral(
        "    esac\n"
        "    echo \"$words\"\n"
        "}\n"
        "\n"
        "# The options of a command path.\n"
        "_kiro_cli_options()\n"
        "{\n"
        "    local words=''\n"
        "    case $1 in\n");
    script += t.options;
    script += QStringLiteral(
        "    esac\n"
        "    echo \"$words\"\n"
        "}\n"
        "\n"
        "# What the value of an option (\"PATH|--opt\") or of an argument (\"PATH|N\",\n"
        "# \"PATH|*\" for any later one) is: none, file, folder, port, command or\n"
        "# choice:WORDS. Empty: a flag.\n"
        "_kiro_cli_kind()\n"
        "{\n"
        "    local kind=''\n"
        "    case $1 in\n");
    script += t.values + t.arguments;
    script += QStringLiteral(
        "    esac\n"
        "    echo \"$kind\"\n"
        "}\n"
        "\n"
        "_kiro_cli_values()\n"
        "{\n"
        "    local kind=$1 cur=$2\n"
        "    case $kind in\n"
        "        choice:*) COMPREPLY=($(compgen -W \"${kind#choice:}\" -- \"$cur\")) ;;\n"
        "        command) COMPREPLY=($(compgen -W \"%1\" -- \"$cur\")) ;;\n"
        "        file) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
        "        folder) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- \"$cur\")) ;;\n"
        "        port) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"${cur:-/dev/tty}\")) ;;\n"
        "        *) COMPREPLY=() ;;\n"
        "    esac\n"
        "}\n"
        "\n"
        "_kiro_cli()\n"
        "{\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    local path='' i w skip=0 npos=0 kind actions\n"
        "    COMPREPLY=()\n"
        "    # The command path so far (\"archive export\"), skipping options and\n"
        "    # their values (\"--opt value\", \"--opt=value\", \"--opt = value\").\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        w=${COMP_WORDS[i]}\n"
        "        if [[ $w == = ]]; then skip=1; continue; fi\n"
        "        if ((skip)); then skip=0; continue; fi\n"
        "        case $w in\n"
        "            --*=*) ;;\n"
        "            -?*) [[ -n $(_kiro_cli_kind \"$path|$w\") ]] && skip=1 ;;\n"
        "            *)\n"
        "                actions=\" $(_kiro_cli_actions \"$path\") \"\n"
        "                if ((npos == 0)) && [[ $actions == *\" $w \"* ]]; then\n"
        "                    path=${path:+$path }$w\n"
        "                else\n"
        "                    ((npos++))\n"
        "                fi ;;\n"
        "        esac\n"
        "    done\n"
        "    # A value: after \"--opt\", \"--opt=\" or \"--opt =\".\n"
        "    if [[ $cur == --*=* ]]; then\n"
        "        kind=$(_kiro_cli_kind \"$path|${cur%%=*}\")\n"
        "        local prefix=${cur%%=*}=\n"
        "        _kiro_cli_values \"$kind\" \"${cur#*=}\"\n"
        "        COMPREPLY=(\"${COMPREPLY[@]/#/$prefix}\")\n"
        "        return\n"
        "    fi\n"
        "    if [[ $cur == = ]]; then\n"
        "        _kiro_cli_values \"$(_kiro_cli_kind \"$path|$prev\")\" ''\n"
        "        return\n"
        "    fi\n"
        "    if ((skip)); then\n"
        "        [[ $prev == = ]] && prev=${COMP_WORDS[COMP_CWORD-2]}\n"
        "        _kiro_cli_values \"$(_kiro_cli_kind \"$path|$prev\")\" \"$cur\"\n"
        "        return\n"
        "    fi\n"
        "    if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$(_kiro_cli_options \"$path\")\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    actions=$(_kiro_cli_actions \"$path\")\n"
        "    if [[ -n $actions ]] && ((npos == 0)); then\n"
        "        COMPREPLY=($(compgen -W \"$actions\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    kind=$(_kiro_cli_kind \"$path|$npos\")\n"
        "    [[ -n $kind ]] || kind=$(_kiro_cli_kind \"$path|*\")\n"
        "    _kiro_cli_values \"$kind\" \"$cur\"\n"
        "}\n"
        "complete -F _kiro_cli kiro-cli\n")
                  .arg(shellWords(commandNames));
    return script;
}

} // namespace kiro::cli
