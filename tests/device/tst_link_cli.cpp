// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-cli identify and doctor against the simulated module, the port given
// or the one saved.

#include "programrun.h"
#include "testpaths.h"

#include "simulator.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace sim = kiro::sim;

class TestLinkCli : public QObject
{
    Q_OBJECT

private slots:
    void identify_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("modelArg");
        QTest::addColumn<QString>("maker");
        QTest::newRow("KIRO-I") << int(sim::Model::KiroI) << "kiro-i" << "MOTOROLA";
        QTest::newRow("KIRO-G") << int(sim::Model::KiroG) << "kiro-g" << "MOTOROLA";
        QTest::newRow("KIRO-A") << int(sim::Model::KiroA) << "kiro-a" << "ERICSSON";
    }
    void identify()
    {
        QFETCH(int, model);
        QFETCH(QString, modelArg);
        QFETCH(QString, maker);
        sim::Options o;
        o.model = sim::Model(model);
        o.maker = maker == QLatin1String("MOTOROLA") ? sim::Maker::Motorola : sim::Maker::Ericsson;
        o.behaviour.replies = {{"AT+CGMM", {"1130802-BVGM47"}}};
        sim::Simulator module(o);
        QVERIFY(module.start());
        const kiro::test::ProgramRun r = kiro::test::RunCli({QStringLiteral("identify"), QStringLiteral("--model"),
                                                             modelArg, QStringLiteral("--port"), module.slavePath(),
                                                             QStringLiteral("--timeout"), QStringLiteral("10")});
        QVERIFY2(r.code == 0, r.err.constData());
        const QJsonObject o2 = QJsonDocument::fromJson(r.out).object();
        QCOMPARE(o2.value(QStringLiteral("Costruttore")).toString(), maker);
        QCOMPARE(o2.value(QStringLiteral("Seriale")).toString(), QString::fromLatin1(module.state().identity.imei));
        for (const char *key : {"Modello", "Revisione", "IdSim", "Operatore"})
            QVERIFY2(o2.contains(QLatin1String(key)), key);
        QVERIFY(!module.inPassThrough());
    }

    void identifyFailures()
    {
        sim::Options o;
        o.model = sim::Model::KiroI;
        o.faults.modeReply = 0xFD;
        sim::Simulator module(o);
        QVERIFY(module.start());
        kiro::test::ProgramRun r = kiro::test::RunCli(
            {QStringLiteral("identify"), QStringLiteral("--model"), QStringLiteral("kiro-i"), QStringLiteral("--port"),
             module.slavePath(), QStringLiteral("--timeout"), QStringLiteral("10")});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains("handshake") && r.err.count('\n') == 1, r.err.constData());

        r = kiro::test::RunCli({QStringLiteral("identify"), QStringLiteral("--port"), module.slavePath()});
        QCOMPARE(r.code, 2);
        r = kiro::test::RunCli({QStringLiteral("identify"), QStringLiteral("--model"), QStringLiteral("kiro-i"),
                                QStringLiteral("--port"), QStringLiteral("/dev/kiro-no-such-port")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("does not exist"), r.err.constData());
    }

    void doctor()
    {
        sim::Options o;
        o.model = sim::Model::KiroG;
        sim::Simulator module(o);
        QVERIFY(module.start());
        kiro::test::ProgramRun r =
            kiro::test::RunCli({QStringLiteral("doctor"), QStringLiteral("--port"), module.slavePath()});
        QVERIFY2(r.code == 0, r.out.constData());
        QVERIFY(r.out.contains("opens at 9600 baud"));

        r = kiro::test::RunCli(
            {QStringLiteral("doctor"), QStringLiteral("--port"), QStringLiteral("/dev/kiro-no-such-port")});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.contains("does not exist"));

        // Without --port: the port the window saved, named as such; then a
        // device command uses it too.
        QTemporaryDir config;
        {
            QSettings settings(config.filePath(QStringLiteral("Kiro/Kiro.conf")), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Communication/LocalPortName"), module.slavePath());
        }
        kiro::test::RunOptions options;
        options.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        r = kiro::test::RunProgram(kiro::test::cliProgram(), {QStringLiteral("doctor")}, options);
        QVERIFY2(r.code == 0, r.out.constData());
        QVERIFY2(r.out.contains(module.slavePath().toUtf8() + ", the saved port"), r.out.constData());
        QVERIFY(r.out.contains("opens at 9600 baud"));
        r = kiro::test::RunProgram(kiro::test::cliProgram(),
                                   {QStringLiteral("identify"), QStringLiteral("--model=kiro-g"), QStringLiteral("--timeout=10")},
                                   options);
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY(QJsonDocument::fromJson(r.out).object().contains(QStringLiteral("Costruttore")));
    }
};

QTEST_GUILESS_MAIN(TestLinkCli)
#include "tst_link_cli.moc"
