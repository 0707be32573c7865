// kiro-cli --help, COMMAND --help, help COMMAND and --version: every command
// of the table answers with its usage, options and one example, and exits 0
// without touching a port or a file.

#include "programrun.h"

#include <QRegularExpression>
#include <QtTest>

using namespace kiro::test;

class TestCliHelp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void commandHelp_data();
    void commandHelp();
    void version();

private:
    QStringList m_commands;
};

void TestCliHelp::initTestCase()
{
    const ProgramRun r = RunCli({QStringLiteral("--help")}, 30000);
    QCOMPARE(r.code, 0);
    // "Commands:" then one "  name  summary" line per command.
    const QString text = QString::fromUtf8(r.out);
    const qsizetype at = text.indexOf(QStringLiteral("Commands:\n"));
    QVERIFY(at >= 0);
    for (const QString &line : text.mid(at + 10).split(u'\n')) {
        if (line.trimmed().isEmpty())
            break;
        m_commands << line.trimmed().section(u' ', 0, 0);
    }
    QVERIFY2(m_commands.contains(QStringLiteral("send")), qPrintable(text));
}

void TestCliHelp::commandHelp_data()
{
    QTest::addColumn<QStringList>("form");
    // Each command of the table, asked in the three ways.
    for (const QString &form : {QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("help")})
        QTest::newRow(qPrintable(form)) << QStringList{form};
}

void TestCliHelp::commandHelp()
{
    QFETCH(QStringList, form);
    for (const QString &name : std::as_const(m_commands)) {
        // Required options left out on purpose: help comes first.
        const QStringList args = form.first() == QLatin1String("help") ? QStringList{QStringLiteral("help"), name}
                                                                        : QStringList{name, form.first()};
        const ProgramRun r = RunCli(args, 30000);
        const QString out = QString::fromUtf8(r.out);
        QVERIFY2(r.code == 0, qPrintable(name + QStringLiteral(": ") + QString::fromUtf8(r.err)));
        QVERIFY2(out.startsWith(QStringLiteral("kiro-cli %1: ").arg(name)), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("Usage: kiro-cli %1").arg(name)), qPrintable(out));
        QVERIFY2(out.contains(QRegularExpression(QStringLiteral("\n  --?[a-z]"))), qPrintable(out));
        // One example, of this very command.
        const qsizetype example = out.indexOf(QStringLiteral("Example:\n  kiro-cli %1 ").arg(name));
        QVERIFY2(example > 0, qPrintable(name + QStringLiteral(" has no example:\n") + out));
        QVERIFY(r.err.isEmpty());
    }
}

void TestCliHelp::version()
{
    const ProgramRun r = RunCli({QStringLiteral("--version")}, 30000);
    QCOMPARE(r.code, 0);
    QVERIFY2(QString::fromUtf8(r.out).contains(QRegularExpression(QStringLiteral("^kiro-cli \\d+\\.\\d+\\.\\d+\n$"))),
             r.out.constData());
}

QTEST_GUILESS_MAIN(TestCliHelp)
#include "tst_cli_help.moc"
