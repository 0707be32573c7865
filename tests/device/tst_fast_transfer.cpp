// Fast transfers against the simulated module: a fast Send stores exactly
// what a compatible one stores (the simulator states are compared) and a
// fast Load reads the same image, for every model and maker.

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/transfer/kiroa_transfer.h"
#include "core/transfer/loadsend.h"
#include "devicetest.h"
#include "fasttest.h"
#include "fullimage.h"
#include "testpaths.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

using namespace kiro;
using namespace kiro::test;

class TestFastTransfer : public QObject
{
    Q_OBJECT

    FastDeviceTest m_setup;   // the program folder and the short waits

private slots:
    void init() { ResetCommandFlags(); }

    void fastRoundTripMatchesCompatible_data() { addModelRows(); }
    void fastRoundTripMatchesCompatible()
    {
        QFETCH(sim::Model, model);
        QFETCH(sim::Maker, maker);
        const Tag_GlobalBuffer image = test::FullImage(deviceTypeOf(model));
        auto compatible = startModule(model, maker);
        auto fast = startModule(model, maker);
        QVERIFY(compatible && fast);

        // The compatible Send with the check asked for: it passes on a sound module.
        const LoadSendResult sentCompatible = run(*compatible, model, image, false, TransferOptions{false, true});
        QVERIFY2(sentCompatible.ok, qPrintable(sentCompatible.failureLine()));
        QVERIFY(sentCompatible.verified);
        QVERIFY(sentCompatible.differences.isEmpty());
        const LoadSendResult sentFast = run(*fast, model, image, false, TransferOptions{true, false});
        QVERIFY2(sentFast.ok, qPrintable(sentFast.failureLine()));
        QVERIFY(sentFast.verified);   // fast mode always reads back
        QCOMPARE(sentFast.recordsDone, sentCompatible.recordsDone);
        QCOMPARE(sentFast.phoneEntries, sentCompatible.phoneEntries);

        const sim::SimState a = compatible->state();
        const sim::SimState b = fast->state();
        QVERIFY2(a.messages == b.messages && a.phonebook == b.phonebook, qPrintable(storeDifferences(a, b)));
        QVERIFY(!b.messages.empty());

        // Loading each back: the same image in both modes.
        Tag_GlobalBuffer base;
        ResetImage(base, deviceTypeOf(model), 0);
        const LoadSendResult loadCompatible = run(*compatible, model, base, true, TransferOptions{});
        QVERIFY2(loadCompatible.ok, qPrintable(loadCompatible.failureLine()));
        const LoadSendResult loadFast = run(*fast, model, base, true, TransferOptions{true, false});
        QVERIFY2(loadFast.ok, qPrintable(loadFast.failureLine()));
        QVERIFY2(loadFast.image == loadCompatible.image,
                 qPrintable(test::ImageDifferences(deviceTypeOf(model), loadCompatible.image, loadFast.image)));
        QCOMPARE(loadFast.warnings, loadCompatible.warnings);
        QVERIFY(!fast->inPassThrough());
    }

};

QTEST_GUILESS_MAIN(TestFastTransfer)
#include "tst_fast_transfer.moc"
