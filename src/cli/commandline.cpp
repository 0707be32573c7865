// SPDX-License-Identifier: GPL-3.0-or-later
// The parser made from the command descriptions (commandline.h).

#include "cli/commandline.h"
#include "core/app/lang.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace kiro::cli {

QString OptionDescription::key() const
{
    for (const QString &n : names) {
        if (n.size() > 1)
            return n;
    }
    return names.value(0);
}

QString OptionDescription::synopsis() const
{
    QStringList forms;
    for (const QString &n : names)
        forms << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    QString text = forms.join(QStringLiteral(", "));
    if (!valueName.isEmpty())
        text += u' ' + valueName;
    return text;
}

QString OptionDescription::display() const
{
    QString name = key();
    for (const QString &n : names) {
        if (n.size() == 1)
            name = n;
    }
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

OptionDescription Flag(const QStringList &names, const QString &help)
{
    return OptionDescription{names, QString(), help, {ValueKind::Flag, {}, 0, 0}, false};
}

OptionDescription Value(const QStringList &names, const QString &valueName, ValueKind kind, const QString &help)
{
    return OptionDescription{names, valueName, help, {kind, {}, 0, 0}, false};
}

OptionDescription Choice(const QStringList &names, const QString &valueName, const QStringList &choices, const QString &help)
{
    return OptionDescription{names, valueName, help, {ValueKind::Choice, choices, 0, 0}, false};
}

OptionDescription Number(const QStringList &names, const QString &valueName, qint64 minimum, qint64 maximum,
                  const QString &help)
{
    return OptionDescription{names, valueName, help, {ValueKind::Number, {}, minimum, maximum}, false};
}

OptionDescription Required(OptionDescription option)
{
    option.required = true;
    return option;
}

QString Arguments::value(const QString &key, const QString &fallback) const
{
    const auto it = m_values.constFind(key);
    return it == m_values.cend() || it->isEmpty() ? fallback : it->constLast();
}

qint64 Arguments::number(const QString &key, qint64 fallback) const
{
    bool ok = false;
    const qint64 n = value(key).toLongLong(&ok);
    return ok ? n : fallback;
}

const std::vector<OptionDescription> &GlobalOptions()
{
    // In the language of the messages, described again when it changes.
    static std::vector<OptionDescription> options;
    static QString language;
    if (!options.empty() && language == CurrentLanguage())
        return options;
    language = CurrentLanguage();
    options = {
        Value({QStringLiteral("lang")}, QStringLiteral("NAME"), ValueKind::Text,
              LangLine(7221, "the language of the messages (one of the installed ones; default: the "
                             "Language setting)")),
        Value({QStringLiteral("log")}, QStringLiteral("FILE"), ValueKind::File,
              LangLine(7222, "append the exchanges with the module to FILE (PINs and passwords masked), for "
                             "support")),
        Flag({QStringLiteral("q"), QStringLiteral("quiet")},
             LangLine(7223, "no progress, summaries or warnings on stderr; failures only")),
        Flag({QStringLiteral("h"), QStringLiteral("help")}, LangLine(7224, "this help; with a command: its help")),
        Flag({QStringLiteral("version")}, LangLine(7225, "the program's version")),
    };
    return options;
}

std::vector<OptionDescription> GlobalOptionsOf(const CommandDescription *command)
{
    std::vector<OptionDescription> list;
    for (const OptionDescription &g : GlobalOptions()) {
        bool shadowed = false;
        for (const OptionDescription &o : command ? command->options : std::vector<OptionDescription>()) {
            for (const QString &n : g.names)
                shadowed = shadowed || o.names.contains(n);
        }
        if (!shadowed)
            list.push_back(g);
    }
    return list;
}

std::vector<OptionDescription> AcceptedOptions(const CommandDescription *command)
{
    std::vector<OptionDescription> all = command ? command->options : std::vector<OptionDescription>();
    const std::vector<OptionDescription> globals = GlobalOptionsOf(command);
    all.insert(all.end(), globals.begin(), globals.end());
    return all;
}

const CommandDescription *FindCommand(const QStringList &words)
{
    const std::vector<CommandDescription> *level = &Commands();
    const CommandDescription *found = nullptr;
    for (const QString &w : words) {
        found = nullptr;
        for (const CommandDescription &c : *level) {
            if (c.name == w)
                found = &c;
        }
        if (!found)
            return nullptr;
        level = &found->actions;
    }
    return found;
}

namespace {

// Checks a value against its rule; the value of a choice comes back in lower case.
bool checkValue(const ValueRule &rule, QString *value, QString *why)
{
    switch (rule.kind) {
    case ValueKind::Number: {
        bool ok = false;
        const qint64 n = value->toLongLong(&ok);
        if (ok && n >= rule.minimum && n <= rule.maximum)
            return true;
        *why = LangLine(7226, "needs a whole number from %1 to %2, not '%3'").arg(rule.minimum).arg(rule.maximum).arg(*value);
        return false;
    }
    case ValueKind::Choice: {
        const QString lower = value->toLower();
        if (rule.choices.contains(lower)) {
            *value = lower;
            return true;
        }
        *why = LangLine(6558, "takes %1, not '%2'").arg(rule.choices.join(QStringLiteral(", ")), *value);
        return false;
    }
    case ValueKind::Flag:
        return true;
    default:
        if (!value->isEmpty())
            return true;
        *why = LangLine(6559, "needs a value");
        return false;
    }
}

const CommandDescription *findIn(const std::vector<CommandDescription> &list, const QString &name)
{
    for (const CommandDescription &c : list) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

QCommandLineOption qtOption(const OptionDescription &o)
{
    return o.valueName.isEmpty() ? QCommandLineOption(o.names, o.help) : QCommandLineOption(o.names, o.help, o.valueName);
}

} // namespace

// Builds the Qt parser of one command and turns its result into Arguments.
struct Parser {
    Invocation result;

    // True when args[i] is a global option whose value is the next word.
    static bool takesNext(const QString &arg)
    {
        for (const OptionDescription &g : GlobalOptions()) {
            if (g.valueName.isEmpty())
                continue;
            for (const QString &n : g.names) {
                if (arg == (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n)
                    return true;
            }
        }
        return false;
    }

    const CommandDescription *current = nullptr;   // the command read so far

    bool fail(const QString &path, const QString &why)
    {
        result.action = Invocation::UsageError;
        result.error = path.isEmpty() ? why : path + QStringLiteral(": ") + why;
        const QString hint = current && !current->usageHint.isEmpty() ? current->usageHint + QStringLiteral("; ") : QString();
        result.error += LangLine(7227, " (%1see kiro-cli %2--help)").arg(hint, path.isEmpty() ? QString() : path + u' ');
        return false;
    }

    // Parses words with the options of command (null: the globals only)
    // into *out; the global options found are kept in result.
    bool parse(const CommandDescription *command, const QString &path, const QStringList &words, Arguments *out)
    {
        QCommandLineParser p;
        p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
        const std::vector<OptionDescription> all = AcceptedOptions(command);
        for (const OptionDescription &o : all)
            p.addOption(qtOption(o));
        if (!p.parse(QStringList{QStringLiteral("kiro-cli")} + words)) {
            // The option as it was typed; Qt's other texts ("Missing value
            // after '--log'.") as a clause of the one-line message.
            if (!p.unknownOptionNames().isEmpty()) {
                const QString name = p.unknownOptionNames().first();
                return fail(path, LangLine(7228, "unknown option '%1%2'")
                                      .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name));
            }
            static const QRegularExpression missing(QStringLiteral("^Missing value after '(.+)'\\.?$"));
            static const QRegularExpression unexpected(QStringLiteral("^Unexpected value after '(.+)'\\.?$"));
            if (const auto m = missing.match(p.errorText()); m.hasMatch())
                return fail(path, LangLine(6565, "missing value after '%1'").arg(m.captured(1)));
            if (const auto m = unexpected.match(p.errorText()); m.hasMatch())
                return fail(path, LangLine(6566, "unexpected value after '%1'").arg(m.captured(1)));
            QString why = p.errorText().remove(QRegularExpression(QStringLiteral("\\.$")));
            why[0] = why[0].toLower();
            return fail(path, why);
        }
        for (const OptionDescription &o : all) {
            if (!p.isSet(o.names.first()))
                continue;
            QStringList values = o.valueName.isEmpty() ? QStringList{QString()} : p.values(o.names.first());
            for (QString &v : values) {
                QString why;
                if (!checkValue(o.rule, &v, &why))
                    return fail(path, QStringLiteral("%1 %2").arg(o.display(), why));
            }
            out->m_values.insert(o.key(), values);
        }
        out->m_positional = p.positionalArguments();
        // The globals, wherever they stood (the later one wins).
        const auto take = [&](const QString &key, auto apply) {
            if (out->m_values.contains(key)) {
                apply(out->value(key));
                out->m_values.remove(key);
            }
        };
        for (const OptionDescription &g : GlobalOptionsOf(command)) {
            if (g.key() == QLatin1String("lang"))
                take(g.key(), [&](const QString &v) { result.lang = v; });
            else if (g.key() == QLatin1String("log"))
                take(g.key(), [&](const QString &v) { result.log = v; });
            else if (g.key() == QLatin1String("quiet"))
                take(g.key(), [&](const QString &) { result.quiet = true; });
            else if (g.key() == QLatin1String("help"))
                take(g.key(), [&](const QString &) { result.action = Invocation::Help; });
            else if (g.key() == QLatin1String("version"))
                take(g.key(), [&](const QString &) {
                    if (result.action != Invocation::Help)
                        result.action = Invocation::Version;
                });
        }
        return true;
    }

    // The words from `from` up to the first that is not a global option
    // (or its value); returns the index of that word.
    static qsizetype leadingGlobals(const QStringList &args, qsizetype from, QStringList *globals)
    {
        qsizetype i = from;
        while (i < args.size() && args.at(i).startsWith(u'-') && args.at(i) != QLatin1String("-")) {
            if (args.at(i) == QLatin1String("--"))
                return i + 1;
            *globals << args.at(i);
            if (takesNext(args.at(i)) && i + 1 < args.size())
                *globals << args.at(++i);
            ++i;
        }
        return i;
    }

    bool run(const QStringList &args)
    {
        result.action = Invocation::Run;
        QStringList globals;
        qsizetype i = leadingGlobals(args, 0, &globals);
        Arguments ignored;
        if (!parse(nullptr, QString(), globals, &ignored))
            return false;
        if (i >= args.size()) {
            if (result.action == Invocation::Help || result.action == Invocation::Version)
                return true;
            return fail(QString(), LangLine(7229, "a command is needed"));
        }
        // The command, then its action (and the action's action).
        const CommandDescription *command = findIn(Commands(), args.at(i));
        if (!command)
            return fail(QString(), LangLine(7230, "unknown command '%1'").arg(args.at(i)));
        current = command;
        QString path = command->name;
        ++i;
        QStringList between;
        while (!command->actions.empty()) {
            i = leadingGlobals(args, i, &between);
            if (i >= args.size()) {
                if (!parse(nullptr, path, between, &ignored))
                    return false;
                result.command = command;
                result.arguments.m_command = path;
                if (result.action == Invocation::Help || result.action == Invocation::Version)
                    return true;
                return fail(path, LangLine(7231, "needs an action; usage: %1").arg(CommandUsage(*command, path)));
            }
            const CommandDescription *action = findIn(command->actions, args.at(i));
            if (!action) {
                if (parse(nullptr, path, between, &ignored) && result.action == Invocation::Help) {
                    result.command = command;
                    result.arguments.m_command = path;
                    return true;
                }
                return fail(path, LangLine(7232, "unknown action '%1'; usage: %2").arg(args.at(i), CommandUsage(*command, path)));
            }
            command = action;
            current = action;
            path += u' ' + action->name;
            ++i;
        }
        result.command = command;
        result.arguments.m_command = path;
        if (!parse(command, path, between + args.mid(i), &result.arguments))
            return false;
        if (result.action != Invocation::Run)
            return true;
        return checkArguments(*command, path);
    }

    bool checkArguments(const CommandDescription &command, const QString &path)
    {
        Arguments &a = result.arguments;
        for (const OptionDescription &o : command.options) {
            if (o.required && !a.isSet(o.key()))
                return fail(path, LangLine(7233, "%1 %2 is required").arg(o.display(), o.valueName).trimmed());
        }
        qsizetype least = 0;
        for (const ArgumentDescription &arg : command.arguments)
            least += arg.optional ? 0 : 1;
        if (a.m_positional.size() < least)
            return fail(path, LangLine(7234, "%1 is missing").arg(command.arguments.at(a.m_positional.size()).name));
        const bool repeats = !command.arguments.empty() && command.arguments.back().repeats;
        if (!repeats && a.m_positional.size() > qsizetype(command.arguments.size()))
            return fail(path, LangLine(7235, "unexpected argument '%1'").arg(a.m_positional.at(command.arguments.size())));
        for (qsizetype k = 0; k < a.m_positional.size(); ++k) {
            const ArgumentDescription &argument = command.arguments.at(std::min<size_t>(size_t(k), command.arguments.size() - 1));
            QString why;
            if (!checkValue(argument.rule, &a.m_positional[k], &why))
                return fail(path, QStringLiteral("%1 %2").arg(argument.name, why));
        }
        return true;
    }
};

Invocation ParseCommandLine(const QStringList &args)
{
    Parser p;
    p.run(args);
    return p.result;
}

} // namespace kiro::cli
