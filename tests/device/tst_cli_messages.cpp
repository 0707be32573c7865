// kiro-cli prints every failure on one line, also when the message is made
// of language texts joined with line breaks (the "programming is locked"
// box, the output-condition question, the port-opening warning).

#include "core/app/lang.h"
#include "core/app/oneline.h"
#include "core/model/configfile.h"
#include "core/model/image.h"
#include "programrun.h"
#include "testpaths.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kiro;

namespace {

// kiro-sim as a child process; stopped (SIGTERM) when destroyed.
struct SimProcess {
    QProcess process;
    QString pty;
    explicit SimProcess(const QStringList &args)
    {
        process.start(kiro::test::simProgram(), args);
        if (process.waitForStarted(10000) && process.waitForReadyRead(10000)) {
            while (!process.canReadLine() && process.waitForReadyRead(2000)) {
            }
            pty = QString::fromLocal8Bit(process.readLine()).trimmed();
        }
    }
    ~SimProcess()
    {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
    }
};

QString configFile(const QTemporaryDir &dir, int deviceType, const QByteArray &firmware,
                   const std::function<void(Tag_GlobalBuffer &)> &edit = {})
{
    Tag_Cliente customer;
    customer.TipoCentrale = quint8(deviceType);
    customer.Rel_firmware = firmware;
    Tag_GlobalBuffer image;
    ResetImage(image, deviceType, NowDateTime());
    if (edit)
        edit(image);
    const QString path = dir.filePath(QStringLiteral("in-%1.json").arg(deviceType));
    QString error;
    WriteFileAtomically(path, WriteConfigurationJson(customer, image), &error);
    return path;
}

} // namespace

class TestCliMessages : public QObject
{
    Q_OBJECT

    std::unique_ptr<kiro::test::ProgramFolder> m_folder;

private slots:
    void initTestCase()
    {
        m_folder = std::make_unique<kiro::test::ProgramFolder>();
        m_folder->load(QStringLiteral("English"), DeviceKiroG);   // the KIRO-G texts hold 601 and 612
    }

    // The texts the program joins with breaks, and what one line makes of them.
    void joinedTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        const QString locked = LangText(601), unlock = LangText(612);
        QVERIFY(!locked.isEmpty() && !unlock.isEmpty());
        QTest::newRow("programming locked (CR)") << locked + QStringLiteral("!\r") + unlock
                                                 << locked + QStringLiteral("! ") + unlock;
        QTest::newRow("output question (CR LF)")
            << LangText(147) + QStringLiteral("\r\n") + LangText(148) + QStringLiteral("\r\n") + LangText(150)
            << LangText(147) + u' ' + LangText(148) + u' ' + LangText(150);
        QTest::newRow("port warning (LF)") << LangText(119) + QStringLiteral("\n/dev/ttyS9: no such port")
                                           << LangText(119) + QStringLiteral(" /dev/ttyS9: no such port");
        QTest::newRow("blank line between") << QStringLiteral("one\r\n\r\ntwo") << QStringLiteral("one two");
        QTest::newRow("blanks around the break") << QStringLiteral("one  \r\n  two") << QStringLiteral("one two");
        QTest::newRow("break at both ends") << QStringLiteral("\r\none\r\n") << QStringLiteral("one");
        QTest::newRow("unicode separators") << QStringLiteral("one\u2028two\u2029three")
                                            << QStringLiteral("one two three");
        QTest::newRow("no break") << QStringLiteral("a  b") << QStringLiteral("a  b");
        // Values from files: a terminal sequence is shown, not obeyed.
        QTest::newRow("escape sequence") << QStringLiteral("name \x1b[2J\x1b]0;title\x07 end")
                                         << QStringLiteral("name \\x1B[2J\\x1B]0;title\\x07 end");
        QTest::newRow("backspace and DEL") << QStringLiteral("ab\bc\x7f") << QStringLiteral("ab\\x08c\\x7F");
        QTest::newRow("C1 control") << QStringLiteral("a\u009bb") << QStringLiteral("a\\x9Bb");
        QTest::newRow("tab kept") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
    }
    void joinedTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(OneLine(text), line);
    }

    // Real failures of kiro-cli whose message holds a break: exactly one
    // line on stderr, carrying every part.
    void failuresAreOneLine_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("state");      // sim state JSON ("" for none)
        QTest::addColumn<QString>("command");    // load or send
        QTest::addColumn<QList<int>>("texts");   // language texts the line must hold
        QTest::addColumn<QStringList>("simExtra");
        QTest::addColumn<QStringList>("cliExtra");
        QTest::newRow("KIRO-G programming locked")
            << QStringLiteral("kiro-g") << QStringLiteral(R"({"model":"kiro-g","controller":{"status":2}})")
            << QStringLiteral("send") << QList<int>{601, 612} << QStringList() << QStringList();
        QTest::newRow("KIRO-A output question") << QStringLiteral("kiro-a") << QString() << QStringLiteral("send")
                                                << QList<int>{147, 148, 149} << QStringList() << QStringList();
        QTest::newRow("port that does not exist") << QStringLiteral("kiro-i") << QStringLiteral("none")
                                                  << QStringLiteral("load") << QList<int>{} << QStringList()
                                                  << QStringList();
        // The check after a fast Send lists every difference on the same line.
        QTest::newRow("KIRO-A fast send, a record dropped")
            << QStringLiteral("kiro-a") << QString() << QStringLiteral("send") << QList<int>{4500}
            << QStringList{QStringLiteral("--lose-write"), QStringLiteral("2")}
            << QStringList{QStringLiteral("--fast"), QStringLiteral("--assign-conditions"), QStringLiteral("yes")};
        QTest::newRow("KIRO-G fast send with --verify, a record dropped")
            << QStringLiteral("kiro-g") << QString() << QStringLiteral("send") << QList<int>{4500}
            << QStringList{QStringLiteral("--lose-write"), QStringLiteral("1")}
            << QStringList{QStringLiteral("--fast"), QStringLiteral("--verify")};
    }
    void failuresAreOneLine()
    {
        QFETCH(QString, model);
        QFETCH(QString, state);
        QFETCH(QString, command);
        QFETCH(QList<int>, texts);
        QFETCH(QStringList, simExtra);
        QFETCH(QStringList, cliExtra);
        QTemporaryDir dir;
        QStringList simArgs = QStringList{QStringLiteral("--model"), model} + simExtra;
        if (!state.isEmpty() && state != QLatin1String("none")) {
            const QString path = dir.filePath(QStringLiteral("state.json"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(state.toUtf8());
            f.close();
            simArgs << QStringLiteral("--state") << path;
        }
        std::unique_ptr<SimProcess> module;
        QString port = dir.filePath(QStringLiteral("no-such-port"));
        if (state != QLatin1String("none")) {
            module = std::make_unique<SimProcess>(simArgs);
            QVERIFY(!module->pty.isEmpty());
            port = module->pty;
        }
        const int type = model == QLatin1String("kiro-a") ? DeviceKiroA
                         : model == QLatin1String("kiro-g") ? DeviceKiroG
                                                            : DeviceKiroI;
        QStringList args{command,           QStringLiteral("--model"), model, QStringLiteral("--port"), port,
                         QStringLiteral("--timeout"), QStringLiteral("5"), QStringLiteral("--lang"), QStringLiteral("English")};
        if (command == QLatin1String("send"))
            args << QStringLiteral("-i")
                 << configFile(dir, type, type == DeviceKiroG ? "2.10" : "1.05", [](Tag_GlobalBuffer &im) {
                        for (Tag_Uscita &u : im.Uscite)
                            u = Tag_Uscita();
                    });
        args << cliExtra;
        const test::ProgramRun r = test::RunCli(args, 60000);
        QCOMPARE(r.code, 1);
        const QString err = QString::fromUtf8(r.err);
        QVERIFY2(err.endsWith(u'\n'), qPrintable(err));
        QCOMPARE(err.count(u'\n'), 1);
        QVERIFY2(!err.contains(u'\r'), qPrintable(err));
        for (int n : texts)
            QVERIFY2(err.contains(LangText(n)), qPrintable(QStringLiteral("text %1 missing in: %2").arg(n).arg(err)));
    }

    // kiro-cli send and load report what the module answered: a Send is
    // read back unless --no-verify says otherwise, an entry the modem
    // refused fails it, a SIM that wants its PIN takes KIRO_PIN.
    void resultFromTheModule_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("simExtra");
        QTest::addColumn<QStringList>("cliExtra");
        QTest::addColumn<QString>("pin");   // KIRO_PIN
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("word");  // on stderr
        const QStringList none;
        const QStringList lost{QStringLiteral("--lose-write"), QStringLiteral("3")};
        const QStringList locked{QStringLiteral("--pin"), QStringLiteral("1234")};
        QTest::newRow("send, read back") << QStringLiteral("kiro-i") << QStringLiteral("send") << none << none
                                         << QString() << 0 << QStringLiteral("written and checked");
        QTest::newRow("send, a message lost") << QStringLiteral("kiro-i") << QStringLiteral("send") << lost << none
                                              << QString() << 1 << QStringLiteral("checking what the module holds");
        QTest::newRow("send --no-verify, a message lost")
            << QStringLiteral("kiro-i") << QStringLiteral("send") << lost << QStringList{QStringLiteral("--no-verify")}
            << QString() << 0 << QStringLiteral("not read back");
        QTest::newRow("KIRO-A send, phone book refused")
            << QStringLiteral("kiro-a") << QStringLiteral("send")
            << QStringList{QStringLiteral("--error-on"), QStringLiteral("AT+CPBW")}
            << QStringList{QStringLiteral("--assign-conditions"), QStringLiteral("yes")} << QString() << 1
            << QStringLiteral("phone-book entry 1 not");
        QTest::newRow("load, SIM PIN from KIRO_PIN") << QStringLiteral("kiro-i") << QStringLiteral("load") << locked
                                                     << none << QStringLiteral("1234") << 0 << QString();
        QTest::newRow("load, SIM PIN not given") << QStringLiteral("kiro-i") << QStringLiteral("load") << locked
                                                 << none << QString() << 1 << QStringLiteral("PIN");
    }
    void resultFromTheModule()
    {
        QFETCH(QString, model);
        QFETCH(QString, command);
        QFETCH(QStringList, simExtra);
        QFETCH(QStringList, cliExtra);
        QFETCH(QString, pin);
        QFETCH(int, code);
        QFETCH(QString, word);
        QTemporaryDir dir;
        SimProcess module(QStringList{QStringLiteral("--model"), model} + simExtra);
        QVERIFY(!module.pty.isEmpty());
        const int type = model == QLatin1String("kiro-a") ? DeviceKiroA : DeviceKiroI;
        QStringList args{command, QStringLiteral("--model"), model, QStringLiteral("--port"), module.pty,
                         QStringLiteral("--timeout"), QStringLiteral("5")};
        if (command == QLatin1String("send"))
            args << QStringLiteral("-i") << configFile(dir, type, "1.05");
        else
            args << QStringLiteral("-o") << dir.filePath(QStringLiteral("out.json"));
        args << cliExtra;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("KIRO_PIN"));
        if (!pin.isEmpty())
            env.insert(QStringLiteral("KIRO_PIN"), pin);
        const test::ProgramRun r = test::RunCli(args, 90000, QString(), env);
        const QString err = QString::fromUtf8(r.err);
        QVERIFY2(r.code == code, qPrintable(QStringLiteral("exit %1: %2").arg(r.code).arg(err)));
        QVERIFY2(err.contains(word), qPrintable(err));
        if (command == QLatin1String("load"))
            QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("out.json"))), code == 0);
    }

    // kiro-cli load --verify reads the module twice: a byte the line loses
    // or changes inside a free text, which no rule of its field can see,
    // fails the Load naming the field and leaves no file; a clean line
    // loads and says that both reads were alike.
    void loadVerify_data()
    {
        QTest::addColumn<QStringList>("fault");   // kiro-sim's fault option
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("word");        // on stderr
        // The Load's answers reach the input's activation text (57
        // characters) at about byte 850 of the line, on either kind of exchange.
        QTest::newRow("clean line") << QStringList() << 0 << QStringLiteral("read twice, both reads alike");
        QTest::newRow("a byte dropped inside a message text")
            << QStringList{QStringLiteral("--drop-byte"), QStringLiteral("870")} << 1
            << QStringLiteral("Ingressi[0].SMSAttiv");
        QTest::newRow("a byte changed inside a message text")
            << QStringList{QStringLiteral("--corrupt-byte"), QStringLiteral("870")} << 1
            << QStringLiteral("Ingressi[0].SMSAttiv");
    }
    void loadVerify()
    {
        QFETCH(QStringList, fault);
        QFETCH(int, code);
        QFETCH(QString, word);
        QTemporaryDir dir;
        const QString state = dir.filePath(QStringLiteral("module.json"));
        const QStringList simArgs{QStringLiteral("--model"), QStringLiteral("kiro-i"), QStringLiteral("--maker"),
                                  QStringLiteral("ericsson"), QStringLiteral("--state"), state};
        auto device = [](const QString &pty) {
            return QStringList{QStringLiteral("--model"), QStringLiteral("kiro-i"), QStringLiteral("--port"), pty,
                               QStringLiteral("--timeout"), QStringLiteral("5"), QStringLiteral("--fast")};
        };
        {
            // The module the Load reads: phone numbers and an activation text, sent on a clean line.
            SimProcess module(simArgs);
            QVERIFY(!module.pty.isEmpty());
            const QString input = configFile(dir, DeviceKiroI, "1.00", [](Tag_GlobalBuffer &im) {
                for (int i = 0; i < 4; ++i) {
                    im.Numeri[size_t(i)].Numero = QByteArray("021234560") + QByteArray::number(i);
                    im.Numeri[size_t(i)].Descrizione = QByteArray("Entry ") + QByteArray::number(i);
                }
                im.Ingressi[0].SMSAttiv = "Front door opened in the shop, ground floor, zone one of 3";
            });
            const test::ProgramRun sent =
                test::RunCli(QStringList{QStringLiteral("send")} << device(module.pty) << QStringLiteral("-i") << input);
            QVERIFY2(sent.code == 0, sent.err.constData());
        }
        SimProcess module(simArgs + fault);
        QVERIFY(!module.pty.isEmpty());
        const QString output = dir.filePath(QStringLiteral("out.json"));
        const test::ProgramRun r = test::RunCli(QStringList{QStringLiteral("load")} << device(module.pty)
                                                                                    << QStringLiteral("--verify")
                                                                                    << QStringLiteral("-o") << output);
        const QString err = QString::fromUtf8(r.err);
        QVERIFY2(r.code == code, qPrintable(QStringLiteral("exit %1: %2").arg(r.code).arg(err)));
        QVERIFY2(err.contains(word), qPrintable(err));
        QCOMPARE(QFile::exists(output), code == 0);
    }
};

QTEST_GUILESS_MAIN(TestCliMessages)
#include "tst_cli_messages.moc"
