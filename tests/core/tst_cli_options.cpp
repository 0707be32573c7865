// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-cli as a script writer uses it, without a module: "-" for standard
// input and output, "--opt=value" and "--opt value", the global options
// before and after the command, --lang checked against the installed
// languages, one exit code per cause in every command, text on stdout in
// UTF-8, the saved port as the default, and doctor's advice on a port the
// user may not open.

#include "cli/doctor.h"
#include "core/base/cp1252.h"
#include "core/model/configfile.h"
#include "core/model/image.h"
#include "programrun.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace kiro;
using namespace kiro::test;

class TestCliOptions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void standardStreams_data();
    void standardStreams();
    void optionForms_data();
    void optionForms();
    void languages_data();
    void languages();
    void unreadableFile_data();
    void unreadableFile();
    void remoteLinesAreText();
    void savedPort_data();
    void savedPort();
    void doctorAdvice_data();
    void doctorAdvice();

private:
    QString file(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // kiro-cli with settings of its own (the saved port of the test).
    ProgramRun cli(const QStringList &args, const QByteArray &input = QByteArray());

    QTemporaryDir m_dir;
    QByteArray m_json;        // a KIRO-I configuration whose texts hold "°€é"
    QByteArray m_records;     // what "records" prints for it
};

void TestCliOptions::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Tag_Cliente customer;
    customer.TipoCentrale = DeviceKiroI;
    customer.Rel_firmware = "1.00";
    auto image = std::make_unique<Tag_GlobalBuffer>();
    ResetImage(*image, DeviceKiroI, NowDateTime());
    image->Ingressi[0].SMSAttiv = "Porta \xb0\x80\xe9";   // Windows-1252, as the image holds it
    m_json = WriteConfigurationJson(customer, *image);
    QString error;
    QVERIFY(WriteFileAtomically(file("shop.json"), m_json, &error));
    image->Ingressi[0].SMSAttiv = "Porta";
    QVERIFY(WriteFileAtomically(file("old.json"), WriteConfigurationJson(customer, *image), &error));
    {
        QSettings settings(file("config/Kiro/Kiro.conf"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Communication/LocalPortName"), file("saved-port"));
    }
    const ProgramRun r = cli({QStringLiteral("records"), QStringLiteral("--model"), QStringLiteral("kiro-i"),
                              QStringLiteral("-i"), file("shop.json")});
    QVERIFY2(r.code == 0, r.err.constData());
    m_records = r.out;
    QVERIFY(!m_records.isEmpty());
}

ProgramRun TestCliOptions::cli(const QStringList &args, const QByteArray &input)
{
    RunOptions options;
    options.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), file("config"));
    options.input = input;
    return RunProgram(cliProgram(), args, options, 60000);
}

void TestCliOptions::standardStreams_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("feedInput");     // the configuration on standard input
    QTest::addColumn<QString>("written");    // a file that must hold the configuration afterwards
    QTest::addColumn<bool>("onStdout");      // the configuration (or its records) on stdout
    const QString model = QStringLiteral("--model=kiro-i");
    QTest::newRow("records -i -") << QStringList{QStringLiteral("records"), model, QStringLiteral("-i"), QStringLiteral("-")}
                                  << true << QString() << true;
    QTest::newRow("check -i - --fix (stdout by default)")
        << QStringList{QStringLiteral("check"), QStringLiteral("-i"), QStringLiteral("-"), QStringLiteral("--fix")} << true
        << QString() << true;
    QTest::newRow("check --fix -o -") << QStringList{QStringLiteral("check"), QStringLiteral("-i"), file("shop.json"),
                                                     QStringLiteral("--fix"), QStringLiteral("-o"), QStringLiteral("-")}
                                      << false << QString() << true;
    QTest::newRow("check --fix -o /dev/stdout")
        << QStringList{QStringLiteral("check"), QStringLiteral("--input=") + file("shop.json"), QStringLiteral("--fix"),
                       QStringLiteral("--output=/dev/stdout")}
        << false << QString() << true;
    QTest::newRow("check --fix -o FILE, stdin read") << QStringList{QStringLiteral("check"), QStringLiteral("-i-"),
                                                                    QStringLiteral("--fix"), QStringLiteral("-o"), file("fixed.json")}
                                                     << true << file("fixed.json") << false;
    QTest::newRow("diff - FILE") << QStringList{QStringLiteral("diff"), QStringLiteral("-"), file("shop.json")} << true
                                 << QString() << false;
}

void TestCliOptions::standardStreams()
{
    QFETCH(QStringList, args);
    QFETCH(bool, feedInput);
    QFETCH(QString, written);
    QFETCH(bool, onStdout);
    QFile::remove(written);
    const ProgramRun r = cli(args, feedInput ? m_json : QByteArray());
    QVERIFY2(r.code == 0, r.err.constData());
    if (args.first() == QLatin1String("records"))
        QCOMPARE(r.out, m_records);
    else if (onStdout)
        QVERIFY2(r.out.startsWith("{") && r.out.contains("\"SMSAttiv\": \"Porta \u00b0\u20ac\u00e9\""), r.out.constData());
    else
        QVERIFY(r.out.isEmpty());
    if (!written.isEmpty()) {
        QFile f(written);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("Porta \u00b0\u20ac\u00e9"));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("-"))));
    }
    // Nothing named "-" was written anywhere.
    QVERIFY(!QFile::exists(runtimeDir() + QStringLiteral("/-")));
}

void TestCliOptions::optionForms_data()
{
    // Each row prints the same records as "records --model kiro-i -i FILE".
    QTest::addColumn<QStringList>("args");
    const QString records = QStringLiteral("records");
    const QString in = file("shop.json");
    QTest::newRow("--opt=value") << QStringList{records, QStringLiteral("--model=kiro-i"), QStringLiteral("--input=") + in};
    QTest::newRow("long name, value apart") << QStringList{records, QStringLiteral("--model"), QStringLiteral("kiro-i"),
                                                           QStringLiteral("--input"), in};
    QTest::newRow("value joined to -i") << QStringList{records, QStringLiteral("--model"), QStringLiteral("KIRO-I"),
                                                       QStringLiteral("-i") + in};
    QTest::newRow("globals before the command")
        << QStringList{QStringLiteral("--lang"), QStringLiteral("Italiano"), QStringLiteral("-q"),
                       QStringLiteral("--log=") + file("before.log"), records, QStringLiteral("--model"),
                       QStringLiteral("kiro-i"), QStringLiteral("-i"), in};
    QTest::newRow("globals after the command")
        << QStringList{records, QStringLiteral("--model"), QStringLiteral("kiro-i"), QStringLiteral("-i"), in,
                       QStringLiteral("--quiet"), QStringLiteral("--lang=english"), QStringLiteral("--log"), file("after.log")};
    QTest::newRow("-- ends the options") << QStringList{records, QStringLiteral("--model"), QStringLiteral("kiro-i"),
                                                        QStringLiteral("-i"), in, QStringLiteral("--")};
}

void TestCliOptions::optionForms()
{
    QFETCH(QStringList, args);
    const ProgramRun r = cli(args);
    QVERIFY2(r.code == 0, r.err.constData());
    QCOMPARE(r.out, m_records);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
}

void TestCliOptions::languages_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");   // part of stderr
    const QStringList check{QStringLiteral("check"), QStringLiteral("-i"), file("shop.json")};
    QTest::newRow("unknown, before the command") << QStringList{QStringLiteral("--lang"), QStringLiteral("Klingon")} + check
                                                 << 2 << QStringLiteral("no language 'Klingon' is installed (installed: English, Italiano)");
    QTest::newRow("unknown, after the command") << check + QStringList{QStringLiteral("--lang=Klingon")} << 2
                                                << QStringLiteral("installed: English, Italiano");
    QTest::newRow("installed, any case") << QStringList{QStringLiteral("--lang=italiano")} + check << 0 << QString();
    QTest::newRow("no value") << check + QStringList{QStringLiteral("--lang")} << 2
                              << QStringLiteral("missing value after '--lang'");
    // The messages, usage errors included, come in the language chosen.
    QTest::newRow("Italian failure") << QStringList{QStringLiteral("--lang=Italiano"), QStringLiteral("check"), QStringLiteral("-i"),
                                                    file("missing.json")}
                                     << 1 << QStringLiteral("check: impossibile leggere");
    QTest::newRow("Italian usage error") << QStringList{QStringLiteral("--lang"), QStringLiteral("Italiano"), QStringLiteral("--frobnicate")}
                                         << 2 << QStringLiteral("opzione sconosciuta '--frobnicate'");
    QTest::newRow("Italian missing value") << QStringList{QStringLiteral("--lang=Italiano")} + check + QStringList{QStringLiteral("--log")}
                                           << 2 << QStringLiteral("manca il valore dopo '--log'");
}

void TestCliOptions::languages()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    const ProgramRun r = cli(args);
    QCOMPARE(r.code, code);
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    QVERIFY(code == 0 || r.err.count('\n') == 1);
}

void TestCliOptions::unreadableFile_data()
{
    // A file that cannot be read is a data failure (1) in every command.
    QTest::addColumn<QStringList>("args");
    const QString missing = file("missing.json");
    const QString model = QStringLiteral("--model=kiro-i");
    QTest::newRow("records") << QStringList{QStringLiteral("records"), model, QStringLiteral("-i"), missing};
    QTest::newRow("check") << QStringList{QStringLiteral("check"), QStringLiteral("-i"), missing};
    QTest::newRow("diff") << QStringList{QStringLiteral("diff"), file("shop.json"), missing};
    QTest::newRow("send") << QStringList{QStringLiteral("send"), model, QStringLiteral("-i"), missing};
    QTest::newRow("remote") << QStringList{QStringLiteral("remote"), model, QStringLiteral("-i"), missing,
                                           QStringLiteral("--all"), QStringLiteral("--dry-run")};
    QTest::newRow("archive import") << QStringList{QStringLiteral("archive"), QStringLiteral("import"), QStringLiteral("-i"),
                                                   missing, QStringLiteral("--data"), m_dir.path()};
    QTest::newRow("a folder as the file") << QStringList{QStringLiteral("check"), QStringLiteral("-i"), m_dir.path()};
}

void TestCliOptions::unreadableFile()
{
    QFETCH(QStringList, args);
    const ProgramRun r = cli(args);
    QCOMPARE(r.code, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.count('\n') == 1 && r.err.contains("cannot read"), r.err.constData());
}

void TestCliOptions::remoteLinesAreText()
{
    // The command lines carry the record texts; on stdout they are UTF-8
    // text like every result, never the Windows-1252 bytes of the SMS.
    const ProgramRun r = cli({QStringLiteral("remote"), QStringLiteral("--model"), QStringLiteral("kiro-i"),
                              QStringLiteral("-i"), file("shop.json"), QStringLiteral("--reference"), file("old.json"),
                              QStringLiteral("--dry-run")});
    QVERIFY2(r.code == 0, r.err.constData());
    QVERIFY2(r.out.contains("Porta \u00b0\u20ac\u00e9"), r.out.constData());
    QVERIFY(!r.out.contains("\xb0\x80\xe9"));
    QCOMPARE(QString::fromUtf8(r.out).toUtf8(), r.out);
    QCOMPARE(r.out.count('\n'), 1);
}

void TestCliOptions::savedPort_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("stream");   // where the saved port is named: "out" or "err"
    QTest::newRow("doctor") << QStringList{QStringLiteral("doctor")} << QStringLiteral("out");
    QTest::newRow("identify") << QStringList{QStringLiteral("identify"), QStringLiteral("--model"), QStringLiteral("kiro-i"),
                                             QStringLiteral("--timeout=5")}
                              << QStringLiteral("err");
    QTest::newRow("load, quiet") << QStringList{QStringLiteral("-q"), QStringLiteral("load"), QStringLiteral("--model=kiro-g"),
                                                QStringLiteral("--timeout=5")}
                                 << QStringLiteral("err");
}

void TestCliOptions::savedPort()
{
    // The port the window saved, when --port is not given (here one that does not exist).
    QFETCH(QStringList, args);
    QFETCH(QString, stream);
    const ProgramRun r = cli(args);
    QCOMPARE(r.code, 1);
    const QByteArray text = stream == QLatin1String("out") ? r.out : r.err;
    QVERIFY2(text.contains(file("saved-port").toUtf8()), text.constData());
    if (args.first() == QLatin1String("doctor"))
        QVERIFY2(r.out.contains("the saved port"), r.out.constData());
}

void TestCliOptions::doctorAdvice_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("advice");    // part of the advice
    QTest::addColumn<QString>("never");     // not part of it
    QTest::newRow("dialout") << QStringLiteral("dialout") << false << QStringLiteral("sudo usermod -aG dialout $USER")
                             << QStringLiteral("udev");
    QTest::newRow("uucp, listed already") << QStringLiteral("uucp") << true << QStringLiteral("newgrp uucp")
                                          << QStringLiteral("usermod");
    QTest::newRow("root") << QStringLiteral("root") << false << QStringLiteral("GROUP=\"dialout\", MODE=\"0660\"")
                          << QStringLiteral("usermod");
    QTest::newRow("tty") << QStringLiteral("tty") << true << QStringLiteral("sudo chmod a+rw /dev/ttyUSB0")
                         << QStringLiteral("newgrp");
    QTest::newRow("owner unknown") << QString() << false << QStringLiteral("KERNEL==\"ttyUSB0\"")
                                   << QStringLiteral("usermod");
}

void TestCliOptions::doctorAdvice()
{
    QFETCH(QString, group);
    QFETCH(bool, listed);
    QFETCH(QString, advice);
    QFETCH(QString, never);
    const QString text = cli::PermissionAdvice(QStringLiteral("/dev/ttyUSB0"), group, QStringLiteral("0600"), listed);
    QVERIFY2(text.contains(advice), qPrintable(text));
    QVERIFY2(!text.contains(never), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_cli_options.moc"
