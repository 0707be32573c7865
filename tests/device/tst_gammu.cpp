// A generic AT client can use the simulated KIRO-A modem: Debian's gammu,
// configured for an AT modem on the simulator's pseudo-terminal, identifies
// the modem, lists the SIM phone book and reads the whole message store
// (a received identification message and stored records). Skipped where
// gammu is missing.

#include "simulator.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace kiro::sim;

class TestGammu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void identifyAndPhonebook();
    void messageStore();

private:
    // gammu's configuration for an AT modem on the simulator's line, written
    // into dir; empty when it cannot be written.
    static QString writeConfig(const QTemporaryDir &dir, const Simulator &sim);
    QByteArray gammu(const QString &rc, const QStringList &args, int *exitCode);
    QString m_gammu;
};

void TestGammu::initTestCase()
{
    m_gammu = QStandardPaths::findExecutable(QStringLiteral("gammu"));
    if (m_gammu.isEmpty())
        QSKIP("gammu is not installed (apt-get install gammu)");
}

QString TestGammu::writeConfig(const QTemporaryDir &dir, const Simulator &sim)
{
    const QString rc = dir.filePath(QStringLiteral("gammurc"));
    QFile f(rc);
    if (!f.open(QIODevice::WriteOnly)
        || f.write("[gammu]\ndevice = " + sim.slavePath().toLocal8Bit() + "\nconnection = at\n") < 0)
        return QString();
    return rc;
}

QByteArray TestGammu::gammu(const QString &rc, const QStringList &args, int *exitCode)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(m_gammu, QStringList{QStringLiteral("-c"), rc} + args);
    if (!p.waitForFinished(25000)) {
        p.kill();
        p.waitForFinished();
        *exitCode = -1;
        return p.readAll();
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAll();
}

void TestGammu::identifyAndPhonebook()
{
    Options o;
    o.model = Model::KiroA;
    o.maker = Maker::Ericsson;
    SimState s = SimState::defaults(o.model, o.maker);
    s.identity.imei = "351111222333444";
    s.phonebook[1] = {"0123456", 129, "TELNUM1"};
    s.phonebook[3] = {"+393331234567", 145, "TELNUM3"};
    Simulator sim(o, s);
    QVERIFY(sim.start());

    QTemporaryDir dir;
    const QString rc = writeConfig(dir, sim);
    QVERIFY(!rc.isEmpty());

    int code = 0;
    const QByteArray id = gammu(rc, {QStringLiteral("identify")}, &code);
    QVERIFY2(code == 0, id.constData());
    QVERIFY2(id.contains("351111222333444"), id.constData());
    QVERIFY2(id.contains("GM47"), id.constData());

    const QByteArray book = gammu(rc, {QStringLiteral("getallmemory"), QStringLiteral("SM")}, &code);
    QVERIFY2(code == 0, book.constData());
    QVERIFY2(book.contains("\"0123456\""), book.constData());
    QVERIFY2(book.contains("\"+393331234567\""), book.constData());
    QVERIFY2(book.contains("TELNUM3"), book.constData());
    QVERIFY2(!book.contains("Location 2"), book.constData());
}

void TestGammu::messageStore()
{
    Options o;
    o.model = Model::KiroA;
    o.maker = Maker::Ericsson;
    SimState s = SimState::defaults(o.model, o.maker, QStringLiteral("1.12"));
    s.messages[2] = {"STO UNSENT", "", "AV1=110100000;"};
    s.messages[3] = {"STO UNSENT", "", "OS1=FP;"};
    Simulator sim(o, s);
    QVERIFY(sim.start());

    QTemporaryDir dir;
    const QString rc = writeConfig(dir, sim);
    QVERIFY(!rc.isEmpty());

    int code = 0;
    const QByteArray all = gammu(rc, {QStringLiteral("getallsms")}, &code);
    QVERIFY2(code == 0, all.constData());
    QVERIFY2(all.contains("KIRO-A rev. 1.12"), all.constData());
    QVERIFY2(all.contains("AV1=110100000;"), all.constData());
    QVERIFY2(all.contains("OS1=FP;"), all.constData());
    // The module's state is what it was: reading changes nothing.
    QCOMPARE(sim.state().messages.size(), size_t(3));
}

QTEST_GUILESS_MAIN(TestGammu)
#include "tst_gammu.moc"
