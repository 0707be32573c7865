// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-cli load and send for KIRO-A through the real programs: kiro-sim as
// a child process plays the module, kiro-cli writes a configuration file
// into it and reads it back.

#include "core/model/configfile.h"
#include "core/model/image.h"
#include "programrun.h"
#include "testpaths.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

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

QStringList device(const QString &pty)
{
    return {QStringLiteral("--model"), QStringLiteral("kiro-a"), QStringLiteral("--port"), pty,
            QStringLiteral("--timeout"), QStringLiteral("5")};
}

} // namespace

class TestKiroaCli : public QObject
{
    Q_OBJECT

private slots:
    void sendThenLoad()
    {
        QTemporaryDir dir;
        SimProcess module({QStringLiteral("--model"), QStringLiteral("kiro-a"), QStringLiteral("--firmware"),
                           QStringLiteral("1.12")});
        QVERIFY(!module.pty.isEmpty());

        Tag_Cliente customer;
        customer.TipoCentrale = DeviceKiroA;
        customer.Rel_firmware = "1.12";
        Tag_GlobalBuffer image;
        ResetImage(image, DeviceKiroA, 0);
        image.Numeri[0].Numero = "0212345678";
        image.Numeri[6].Numero = "3331234567";
        image.TestiSms[2] = "Burglary \xE8 zone 2";   // è in Windows-1252
        image.Opzioni.Prefisso = "0039";
        image.Opzioni.CodUscSms = "9876";
        image.Ingressi[2].MaskTel = 0x42;
        image.Uscite[3].Messaggio = "Gate";
        const QString input = dir.filePath(QStringLiteral("in.json"));
        QString error;
        QVERIFY2(WriteFileAtomically(input, WriteConfigurationJson(customer, image), &error), qPrintable(error));

        test::ProgramRun r =
            test::RunCli(QStringList{QStringLiteral("send")} << device(module.pty) << QStringLiteral("-i") << input);
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains("Send complete: 14 records") && r.err.count('\n') == 1, r.err.constData());

        const QString output = dir.filePath(QStringLiteral("out.json"));
        r = test::RunCli(QStringList{QStringLiteral("load")} << device(module.pty) << QStringLiteral("--firmware")
                                                             << QStringLiteral("1.10") << QStringLiteral("-o")
                                                             << output);
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY(r.out.isEmpty());
        QFile f(output);
        QVERIFY(f.open(QIODevice::ReadOnly));
        Tag_Cliente loadedCustomer;
        Tag_GlobalBuffer loaded;
        QVERIFY2(ReadConfigurationJson(f.readAll(), loadedCustomer, loaded, &error), qPrintable(error));
        QCOMPARE(loadedCustomer.TipoCentrale, quint8(DeviceKiroA));
        QCOMPARE(loadedCustomer.Rel_firmware.text(), QStringLiteral("1.12"));
        for (size_t k = 0; k < 8; ++k)
            QCOMPARE(loaded.Numeri[k].Numero.text(), image.Numeri[k].Numero.text());
        QCOMPARE(loaded.TestiSms[2].bytes(), image.TestiSms[2].bytes());
        QCOMPARE(loaded.Opzioni.Prefisso.text(), QStringLiteral("0039"));
        QCOMPARE(loaded.Opzioni.CodUscSms.text(), QStringLiteral("9876"));
        QCOMPARE(loaded.Ingressi[2].MaskTel, quint8(0x42));
        QCOMPARE(loaded.Uscite[3].Messaggio.text(), QStringLiteral("Gate"));
        QVERIFY(loaded.Uscite == image.Uscite);
    }

    void sendStopsAtAQuestionAndOnUsage()
    {
        QTemporaryDir dir;
        SimProcess module({QStringLiteral("--model"), QStringLiteral("kiro-a")});
        QVERIFY(!module.pty.isEmpty());
        Tag_Cliente customer;
        customer.Rel_firmware = "1.05";
        Tag_GlobalBuffer image;
        ResetImage(image, DeviceKiroA, 0);
        image.Uscite[1].FG = false;
        const QString input = dir.filePath(QStringLiteral("in.json"));
        QString error;
        QVERIFY(WriteFileAtomically(input, WriteConfigurationJson(customer, image), &error));

        test::ProgramRun r =
            test::RunCli(QStringList{QStringLiteral("send")} << device(module.pty) << QStringLiteral("-i") << input);
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains("No output is driven by this condition") && r.err.contains("(FG)")
                     && r.err.count('\n') == 1,
                 r.err.constData());

        r = test::RunCli(QStringList{QStringLiteral("send")} << device(module.pty));
        QCOMPARE(r.code, 2);
        r = test::RunCli({QStringLiteral("load"), QStringLiteral("--port"), module.pty});
        QCOMPARE(r.code, 2);
        r = test::RunCli(QStringList{QStringLiteral("send")} << device(module.pty) << QStringLiteral("-i") << input
                                                             << QStringLiteral("--assign-conditions")
                                                             << QStringLiteral("maybe"));
        QCOMPARE(r.code, 2);
    }
};

QTEST_GUILESS_MAIN(TestKiroaCli)
#include "tst_kiroa_cli.moc"
