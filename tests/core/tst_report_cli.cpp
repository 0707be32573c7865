// kiro-cli report: the configuration sheet of a file or an archived
// customer is HTML an HTML5 parser (html5lib, strict) takes without an error, holds no
// script and no reference to another file, shows every value escaped, the
// installer of the settings or of --installer, and never the GPRS password;
// and the failures with their exit codes.

#include "fullimage.h"
#include "programrun.h"
#include "testpaths.h"

#include "core/model/configfile.h"
#include "core/model/image.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

using namespace kiro;
using namespace kiro::test;

namespace {

const QByteArray kPassword = "Pw-Secret-77";

} // namespace

class TestReportCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_program.load();
        // The installer's name as the window keeps it.
        QSettings settings(m_home.filePath(QStringLiteral("Kiro/Kiro.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Miscellaneous/InstallerName"), QStringLiteral("Anna Rossi"));
        QFile junk(m_home.filePath(QStringLiteral("junk.json")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("{\"format\": \"something else\"}");
    }

    void sheet_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("archived");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("section");   // a caption of the language
        QTest::newRow("KIRO-A file") << int(DeviceKiroA) << false << "English" << "Phone book";
        QTest::newRow("KIRO-I file, Italian") << int(DeviceKiroI) << false << "Italiano" << "Scheda di configurazione";
        QTest::newRow("KIRO-G archived") << int(DeviceKiroG) << true << "English" << "GPRS reporting";
    }
    void sheet()
    {
        QFETCH(int, type);
        QFETCH(bool, archived);
        QFETCH(QString, language);
        QFETCH(QString, section);
        Tag_Cliente customer;
        customer.TipoCentrale = quint8(type);
        customer.Rel_firmware = type == DeviceKiroG ? "2.10" : "1.10";
        customer.Nome = QStringLiteral("Bar \"Sport\" <b>&</b> %1").arg(type).toLatin1();
        customer.CodiceCliente = QByteArray::number(1000 + type);
        auto image = std::make_unique<Tag_GlobalBuffer>(FullImage(type));
        image->Pwd = kPassword;
        image->Numeri[0].Descrizione = "<script>x";
        const QString file = m_home.filePath(QStringLiteral("config-%1.json").arg(type));
        QString error;
        QVERIFY2(WriteConfigurationFile(file, customer, *image, &error), qPrintable(error));

        QString input = file;
        if (archived) {
            const ProgramRun imported = run({QStringLiteral("archive"), QStringLiteral("import"), QStringLiteral("-i"), file,
                                            QStringLiteral("--data"), m_data.path()});
            QVERIFY2(imported.code == 0, imported.err.constData());
            input = QStringLiteral("archive:") + QString::fromLatin1(imported.out.trimmed());
        }
        const QString sheet = m_home.filePath(QStringLiteral("sheet-%1.html").arg(type));
        const ProgramRun r = run({QStringLiteral("report"), QStringLiteral("-i"), input, QStringLiteral("-o"), sheet,
                                 QStringLiteral("--data"), m_data.path(), QStringLiteral("--lang"), language});
        QVERIFY2(r.code == 0, r.err.constData());
        QFile f(sheet);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());

        QVERIFY2(html.contains(section), qPrintable(section));
        QVERIFY(html.contains(QLatin1String("Anna Rossi")));
        QVERIFY(!html.contains(QLatin1String("<script"), Qt::CaseInsensitive));
        QVERIFY(html.contains(QLatin1String("&lt;script&gt;x")));
        QVERIFY(html.contains(QStringLiteral("Bar &quot;Sport&quot; &lt;b&gt;&amp;&lt;/b&gt; %1").arg(type)));
        QVERIFY(!html.contains(QString::fromLatin1(kPassword)));
        // Nothing outside the file: no link, picture, style sheet or frame.
        static const QRegularExpression outside(QStringLiteral("<(link|img|iframe|object|embed)\\b|\\b(src|href)\\s*=|url\\("),
                                                QRegularExpression::CaseInsensitiveOption);
        QVERIFY2(!outside.match(html).hasMatch(), qPrintable(outside.match(html).captured()));
        if (archived)
            QVERIFY2(html.contains(QLatin1String("<th scope=\"row\" width=\"32%\">Archive version</th><td>1</td>")), qPrintable(html.left(3000)));
        else
            QVERIFY(html.contains(QLatin1String("not archived")) || html.contains(QLatin1String("non in archivio")));

        // An HTML5 parser takes it without a single parse error.
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                 : QStandardPaths::findExecutable(QStringLiteral("python3"));
        QProcess parser;
        parser.start(python, {QStringLiteral("-c"),
                              QStringLiteral("import sys, html5lib\n"
                                             "html5lib.HTMLParser(strict=True).parse(open(sys.argv[1], 'rb').read())\n"),
                              sheet});
        QVERIFY(parser.waitForFinished(60000));
        const QByteArray said = parser.readAllStandardError();
        if (said.contains("No module named"))
            QSKIP("html5lib is not installed (apt-get install python3-html5lib)");
        QVERIFY2(parser.exitStatus() == QProcess::NormalExit && parser.exitCode() == 0, said.constData());
    }

    // --installer names someone else; standard output without -o; "-i -".
    void installerAndStreams()
    {
        Tag_Cliente customer;
        customer.TipoCentrale = DeviceKiroI;
        auto image = std::make_unique<Tag_GlobalBuffer>(FullImage(DeviceKiroI));
        const QByteArray json = WriteConfigurationJson(customer, *image);
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setWorkingDirectory(m_program.path());
        p.start(cliProgram(), {QStringLiteral("report"), QStringLiteral("-i"), QStringLiteral("-"), QStringLiteral("--installer"),
                               QStringLiteral("Carlo & Co")});
        QVERIFY(p.waitForStarted());
        p.write(json);
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QString html = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY(html.startsWith(QLatin1String("<!DOCTYPE html>")));
        QVERIFY(html.contains(QLatin1String("Carlo &amp; Co")));
        QVERIFY(!html.contains(QLatin1String("Anna Rossi")));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("no input") << QStringList{QStringLiteral("report")} << 2 << "-i FILE";
        QTest::newRow("unknown option") << QStringList{QStringLiteral("report"), QStringLiteral("-i"), QStringLiteral("x.json"),
                                                       QStringLiteral("--pdf")}
                                        << 2 << "--pdf";
        QTest::newRow("missing file") << QStringList{QStringLiteral("report"), QStringLiteral("-i"), QStringLiteral("/nonexistent/x.json")}
                                      << 1 << "cannot read";
        QTest::newRow("not a configuration") << QStringList{QStringLiteral("report"), QStringLiteral("-i"), QStringLiteral("%JUNK%")}
                                             << 1 << "report:";
        QTest::newRow("no such customer") << QStringList{QStringLiteral("report"), QStringLiteral("-i"), QStringLiteral("archive:999")}
                                          << 1 << "999";
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, says);
        args.replaceInStrings(QStringLiteral("%JUNK%"), m_home.filePath(QStringLiteral("junk.json")));
        const ProgramRun r = run(args + QStringList{QStringLiteral("--data"), m_data.path()});
        QCOMPARE(r.code, code);
        QVERIFY2(QString::fromUtf8(r.err).contains(says), r.err.constData());
        QVERIFY(r.out.isEmpty());
    }

private:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path());   // settings
        env.insert(QStringLiteral("KIRO_KEYRING"), QStringLiteral("0"));
        return env;
    }
    ProgramRun run(const QStringList &args) { return RunCli(args, 60000, m_program.path(), environment()); }

    ProgramFolder m_program;
    QTemporaryDir m_home;
    QTemporaryDir m_data;
};

QTEST_GUILESS_MAIN(TestReportCli)
#include "tst_report_cli.moc"
