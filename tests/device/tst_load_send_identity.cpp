// Load -> Send -> Load on the simulated module, for every model and maker:
// the second Load reads what the first one read, field by field, on a
// module that holds a full configuration and on a fresh one, with the
// controller's minute counters at 0 (a report due now) and counting; and
// `kiro-cli send` takes the file `kiro-cli load` just wrote without any
// option.
//
// The first-report dates are kept to the minute and come from minute
// counters: a run that crosses a minute boundary is run again once.

#include "core/app/settings.h"
#include "core/model/configfile.h"
#include "core/model/image.h"
#include "core/transfer/loadsend.h"
#include "devicetest.h"
#include "fasttest.h"
#include "fullimage.h"
#include "programrun.h"
#include "testpaths.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace kiro;
using namespace kiro::test;

namespace {

qint64 wallMinute()
{
    return QDateTime::currentSecsSinceEpoch() / 60;
}

std::unique_ptr<sim::Simulator> moduleWith(sim::Model model, sim::Maker maker, qint64 smsMinutes, qint64 testMinutes)
{
    sim::SimState s = sim::SimState::defaults(model, maker, QString::fromLatin1(firmwareOf(model)));
    if (model != sim::Model::KiroG) {
        s.controller.smsCounter = smsMinutes;
        s.controller.testCounter = testMinutes;
    }
    sim::Options o;
    o.model = model;
    o.maker = maker;
    auto module = std::make_unique<sim::Simulator>(o, s);
    if (!module->start())
        return nullptr;
    return module;
}

void addIdentityColumns()
{
    QTest::addColumn<sim::Model>("model");
    QTest::addColumn<sim::Maker>("maker");
    QTest::addColumn<bool>("full");
    QTest::addColumn<qint64>("smsMinutes");
    QTest::addColumn<qint64>("testMinutes");
}

struct ModuleRow {
    const char *name;
    sim::Model model;
    sim::Maker maker;
};
constexpr ModuleRow Modules[] = {
    {"KIRO-A ERICSSON", sim::Model::KiroA, sim::Maker::Ericsson},
    {"KIRO-A MOTOROLA", sim::Model::KiroA, sim::Maker::Motorola},
    {"KIRO-I MOTOROLA", sim::Model::KiroI, sim::Maker::Motorola},
    {"KIRO-I ERICSSON", sim::Model::KiroI, sim::Maker::Ericsson},
    {"KIRO-G MOTOROLA", sim::Model::KiroG, sim::Maker::Motorola},
};

// A configuration whose periodic message and test report are in use, so
// that their dates matter to the module.
Tag_GlobalBuffer periodicImage(int type)
{
    Tag_GlobalBuffer g = FullImage(type);
    g.Ingressi[size_t(type == DeviceKiroG ? 7 : 6)].SMSAttiv = QByteArray("Periodic");
    g.ComDig.Eventi[15].Invia = 1;
    const TDateTime tomorrow = std::floor((NowDateTime() + 1) * 1440.0) / 1440.0;
    g.Opzioni.SMSDataPrimo = g.Opzioni.SMSOraPrimo = tomorrow;
    g.ComDig.SegDataPrimo = g.ComDig.SegOraPrimo = tomorrow + 0.5;
    g.Opzioni.SMSDataOraPrimo = DateTimeToUnix(tomorrow);
    g.Opzioni.SegDataOraPrimo = DateTimeToUnix(tomorrow + 0.5);
    return g;
}

} // namespace

class TestLoadSendIdentity : public QObject
{
    Q_OBJECT

    FastDeviceTest m_setup;   // the program folder and the short waits

private slots:
    void init() { ResetCommandFlags(); }

    void loadSendLoad_data()
    {
        addIdentityColumns();
        for (const ModuleRow &m : Modules) {
            for (const bool full : {false, true}) {
                QTest::addRow("%s, %s, counters 0", m.name, full ? "full" : "fresh")
                    << m.model << m.maker << full << qint64(0) << qint64(0);
                // Only a KIRO-I Load reads the minute counters.
                if (m.model == sim::Model::KiroI)
                    QTest::addRow("%s, %s, counters counting", m.name, full ? "full" : "fresh")
                        << m.model << m.maker << full << qint64(90) << qint64(1500);
            }
        }
    }
    void loadSendLoad()
    {
        QFETCH(sim::Model, model);
        QFETCH(sim::Maker, maker);
        QFETCH(bool, full);
        QFETCH(qint64, smsMinutes);
        QFETCH(qint64, testMinutes);
        const int type = deviceTypeOf(model);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const qint64 minute = wallMinute();
            auto module = moduleWith(model, maker, smsMinutes, testMinutes);
            QVERIFY(module);
            if (full) {
                const LoadSendResult stored = run(*module, model, periodicImage(type), false, TransferOptions{});
                QVERIFY2(stored.ok, qPrintable(stored.failureLine()));
                module->control(QByteArray("counters ") + QByteArray::number(smsMinutes) + ' '
                                + QByteArray::number(testMinutes));
            }
            // What a fresh window or kiro-cli loads into: the defaults of the model.
            Tag_GlobalBuffer base;
            ResetImage(base, type, NowDateTime());
            const LoadSendResult first = run(*module, model, base, true, TransferOptions{});
            QVERIFY2(first.ok, qPrintable(first.failureLine()));
            QVERIFY2(first.warnings.isEmpty() || !full, qPrintable(first.warnings.join(u'\n')));
            if (!full && type != DeviceKiroA) {
                // No IP record: the credit check the defaults keep off stays off.
                QVERIFY(!first.image.Opzioni.ControlloCreditoAttivo);
            }
            const LoadSendResult sent = run(*module, model, first.image, false, TransferOptions{});
            QVERIFY2(sent.ok, qPrintable(sent.failureLine()));
            QVERIFY(!sent.imageChanged);
            // A second fresh start, as kiro-cli load makes: the Load alone
            // decides every field the module keeps.
            Tag_GlobalBuffer later;
            ResetImage(later, type, NowDateTime());
            const LoadSendResult second = run(*module, model, later, true, TransferOptions{});
            QVERIFY2(second.ok, qPrintable(second.failureLine()));
            if (wallMinute() != minute && attempt == 0)
                continue;   // the counters' minute moved under the run
            QVERIFY2(second.image == first.image, qPrintable(ImageDifferences(type, first.image, second.image)));
            return;
        }
    }

    // kiro-cli send of the file a Load just gave takes it with no option,
    // and the next Load (into the image the window then holds) gives the
    // same image, however long the Send took.
    void commandLineSendOfLoadedFile_data()
    {
        addIdentityColumns();
        // The model whose loaded dates a Send used to refuse; kiro-cli waits
        // on the line at full length, so the other models are left to the
        // table above.
        QTest::addRow("KIRO-I MOTOROLA, counters 0") << sim::Model::KiroI << sim::Maker::Motorola << true << qint64(0)
                                                     << qint64(0);
    }
    void commandLineSendOfLoadedFile()
    {
        QFETCH(sim::Model, model);
        QFETCH(sim::Maker, maker);
        const int type = deviceTypeOf(model);
        auto module = moduleWith(model, maker, 0, 0);
        QVERIFY(module);
        const LoadSendResult stored = run(*module, model, periodicImage(type), false, TransferOptions{});
        QVERIFY2(stored.ok, qPrintable(stored.failureLine()));
        module->control("counters 0 0");
        Tag_GlobalBuffer base;
        ResetImage(base, type, NowDateTime());
        const LoadSendResult first = run(*module, model, base, true, TransferOptions{});
        QVERIFY2(first.ok, qPrintable(first.failureLine()));

        // The file as kiro-cli load writes it.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("loaded.json"));
        Tag_Cliente customer;
        customer.TipoCentrale = quint8(type);
        customer.Rel_firmware = first.firmware.toLatin1();
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(WriteConfigurationJson(customer, first.image));
        f.close();
        const QStringList args = {QStringLiteral("send"), QStringLiteral("--model"),
                                  QString::fromLatin1(ModelOf(type).name).toLower(), QStringLiteral("--port"),
                                  module->slavePath(), QStringLiteral("--timeout"), QStringLiteral("5"),
                                  QStringLiteral("-i"), file};
        const ProgramRun sent = RunCli(args);
        QVERIFY2(sent.code == 0, sent.err.constData());
        QVERIFY2(sent.err.startsWith("kiro-cli: Send complete: "), sent.err.constData());

        const LoadSendResult second = run(*module, model, first.image, true, TransferOptions{});
        QVERIFY2(second.ok, qPrintable(second.failureLine()));
        QVERIFY2(second.image == first.image, qPrintable(ImageDifferences(type, first.image, second.image)));
    }
};

QTEST_GUILESS_MAIN(TestLoadSendIdentity)
#include "tst_load_send_identity.moc"
