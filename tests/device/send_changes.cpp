// A Send of the changes only, on the simulated module of every model and
// maker: after it the module's store and phone book are exactly what a full
// Send of the same image leaves (record, phone entry, cleared entry, entry
// beyond the last in use, a text added or removed in the middle, a module
// changed since the Load); nothing to change writes nothing; a module that
// differs from the configuration loaded is named field by field; faults in
// the middle end with a summary that says what the module holds, and a full
// Send or a Load afterwards works.
//
// Run per model so that ctest runs the parts side by side:
//   tst_send_changes --part kiro-i [QtTest options]   (no --part: every model)

#include "core/app/settings.h"
#include "core/transfer/sendchanges.h"
#include "devicetest.h"
#include "fasttest.h"
#include "fullimage.h"
#include "testpaths.h"

#include <QtTest>

#include <functional>
#include <map>
#include <memory>

using namespace kiro;
using namespace kiro::test;

namespace {

QString g_part;   // "kiro-a", "kiro-i", "kiro-g"; empty: every model

bool inPart(sim::Model model)
{
    return g_part.isEmpty() || g_part == sim::modelName(model);
}

enum class Edit {
    Record,          // one record: KIRO-A IP record (prefix), KIRO-I/G O record
    MiddleRecord,    // KIRO-A SMS text 4 (message 11); KIRO-I/G free text of input 3
    PhoneEntry,
    ClearedEntry,
    EntryBeyond,     // a number added after the last one in use
    TextAdded,       // KIRO-A the last record; KIRO-I/G an empty free text in the middle filled (later messages move up)
    TextRemoved,     // a free text emptied in the middle (later messages move down)
    ModuleChanged,   // someone changed the module since the Load; one phone entry edited
};

// The configuration the module holds before the edit: every record, the
// phone book filled up to entry 6, and (KIRO-I/G) one free text in the
// middle left empty.
Tag_GlobalBuffer baseImage(int type)
{
    Tag_GlobalBuffer g = FullImage(type);
    const int entries = type == DeviceKiroA ? 8 : 95;
    for (int i = 6; i < entries; ++i)
        g.Numeri[size_t(i)].Numero.clear();
    if (type != DeviceKiroA)
        g.Ingressi[2].SMSRipr.clear();
    return g;
}

void applyEdit(Tag_GlobalBuffer &g, int type, Edit edit)
{
    const bool kiroA = type == DeviceKiroA;
    switch (edit) {
    case Edit::Record:
        if (kiroA)
            g.Opzioni.Prefisso = "41";
        else
            g.Uscite[1].MaskEventiKIRO_I = 0x81;
        break;
    case Edit::MiddleRecord:
        if (kiroA)
            g.TestiSms[4] = "Changed text 4";
        else
            g.Ingressi[2].SMSAttiv = "Zone 3 open";
        break;
    case Edit::PhoneEntry:
    case Edit::ModuleChanged:
        g.Numeri[2].Numero = "0399123";
        break;
    case Edit::ClearedEntry:
        g.Numeri[4].Numero.clear();
        break;
    case Edit::EntryBeyond:
        g.Numeri[kiroA ? 40 : 20].Numero = "0312345";
        break;
    case Edit::TextAdded:
        if (kiroA)
            g.TestiSms[8] = "Last text, new";
        else
            g.Ingressi[2].SMSRipr = "Zone 3 back";
        break;
    case Edit::TextRemoved:
        if (kiroA)
            g.TestiSms[1].clear();
        else
            g.Ingressi[1].SMSAttiv.clear();
        break;
    }
}

// What someone else did to the module after the Load: a phone number, a
// record and a message the module did not hold.
void changeModule(sim::SimState &s, sim::Model model, sim::Maker maker)
{
    if (model == sim::Model::KiroA) {
        AddSimEntry(s, 2, "0111", "TELNUM2");
        AddSimMessage(s, 6, "OR=11111;SC=##;CG=;");
        AddSimMessage(s, 30, "stray");
        return;
    }
    const bool motorola = maker == sim::Maker::Motorola;
    AddSimEntry(s, motorola ? 103 : 3, "0111", "Someone");
    AddSimEntry(s, motorola ? 150 : 50, "0222", "Extra");
    for (auto &[index, m] : s.messages) {
        if (m.text.startsWith("O1=L"))
            m.text.replace(0, 4, "O1=H");
    }
    AddSimMessage(s, 40, "stray");
}

// A fast Send (read back) of image, the changes only when changes is set;
// reference: the Load the edit started from; overwrite: the answer when
// the module holds another configuration.
LoadSendResult send(sim::Simulator &module, sim::Model model, const Tag_GlobalBuffer &image, bool changes,
                    const std::optional<Tag_GlobalBuffer> &reference = std::nullopt, bool overwrite = false)
{
    return run(module, model, image, false, TransferOptions{true, true}, std::nullopt,
               [&](LoadSendRequest &request, PresetLoadSendUi &ui) {
                   request.changesOnly = changes;
                   request.reference = reference;
                   ui.overwrite = overwrite;
               });
}

std::unique_ptr<sim::Simulator> moduleWith(sim::Model model, sim::Maker maker, const sim::SimState &state,
                                           const sim::Faults &faults = {})
{
    sim::Options o;
    o.model = model;
    o.maker = maker;
    o.faults = faults;
    auto module = std::make_unique<sim::Simulator>(o, state);
    if (!module->start())
        return nullptr;
    return module;
}

bool sameStore(const sim::SimState &a, const sim::SimState &b)
{
    return a.messages == b.messages && a.phonebook == b.phonebook;
}

struct ModuleRow {
    const char *name;
    sim::Model model;
    sim::Maker maker;
};
// Every model with every maker its module may hold.
const ModuleRow Modules[] = {{"KIRO-A MOTOROLA", sim::Model::KiroA, sim::Maker::Motorola},
                             {"KIRO-A ERICSSON", sim::Model::KiroA, sim::Maker::Ericsson},
                             {"KIRO-I MOTOROLA", sim::Model::KiroI, sim::Maker::Motorola},
                             {"KIRO-I ERICSSON", sim::Model::KiroI, sim::Maker::Ericsson},
                             {"KIRO-G MOTOROLA", sim::Model::KiroG, sim::Maker::Motorola}};

void addRows()
{
    QTest::addColumn<sim::Model>("model");
    QTest::addColumn<sim::Maker>("maker");
    for (const ModuleRow &m : Modules) {
        if (inPart(m.model))
            QTest::newRow(m.name) << m.model << m.maker;
    }
}

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestSendChanges : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgramFolder> m_folder;
    std::map<std::pair<sim::Model, sim::Maker>, std::pair<sim::SimState, Tag_GlobalBuffer>> m_programmed;

    // A module programmed with the base image by a full Send, and the image
    // a Load of it gives (made once per model and maker).
    const std::pair<sim::SimState, Tag_GlobalBuffer> &programmed(sim::Model model, sim::Maker maker)
    {
        auto &slot = m_programmed[{model, maker}];
        if (!slot.first.messages.empty())
            return slot;
        auto module = startModule(model, maker);
        if (!module)
            return slot;
        const LoadSendResult r = send(*module, model, baseImage(deviceTypeOf(model)), false);
        if (!r.ok)
            qWarning("base Send: %s", qPrintable(r.failureLine()));
        const LoadSendResult load =
            run(*module, model, baseImage(deviceTypeOf(model)), true, TransferOptions{true, true});
        if (!load.ok)
            qWarning("base Load: %s", qPrintable(load.failureLine()));
        slot = {module->state(), load.image};
        return slot;
    }

private slots:
    void initTestCase()
    {
        m_folder = std::make_unique<ProgramFolder>();
        m_folder->load();
        BeginFastWaits();
    }
    void cleanupTestCase() { EndFastWaits(); }
    void init() { ResetCommandFlags(); }

    // After the changes the module holds what a full Send of the same image leaves.
    void leavesWhatAFullSendLeaves_data()
    {
        QTest::addColumn<sim::Model>("model");
        QTest::addColumn<sim::Maker>("maker");
        QTest::addColumn<Edit>("edit");
        const std::pair<const char *, Edit> edits[] = {
            {"record", Edit::Record},          {"record in the middle", Edit::MiddleRecord},
            {"phone entry", Edit::PhoneEntry}, {"cleared entry", Edit::ClearedEntry},
            {"entry beyond the last", Edit::EntryBeyond}, {"text added", Edit::TextAdded},
            {"text removed", Edit::TextRemoved},          {"module changed since the Load", Edit::ModuleChanged}};
        for (const ModuleRow &m : Modules) {
            if (!inPart(m.model))
                continue;
            // KIRO-A keeps the same store with either maker: the other maker
            // runs the main cases only.
            const bool few = m.model == sim::Model::KiroA && m.maker == sim::Maker::Motorola;
            for (const auto &[name, edit] : edits) {
                if (!few || edit == Edit::Record || edit == Edit::PhoneEntry || edit == Edit::ModuleChanged)
                    QTest::addRow("%s, %s", m.name, name) << m.model << m.maker << edit;
            }
        }
    }
    void leavesWhatAFullSendLeaves()
    {
        QFETCH(sim::Model, model);
        QFETCH(sim::Maker, maker);
        QFETCH(Edit, edit);
        const int type = deviceTypeOf(model);
        sim::SimState before = programmed(model, maker).first;
        QVERIFY(!before.messages.empty());
        if (edit == Edit::ModuleChanged)
            changeModule(before, model, maker);
        Tag_GlobalBuffer edited = baseImage(type);
        applyEdit(edited, type, edit);

        auto viaChanges = moduleWith(model, maker, before);
        auto viaFull = moduleWith(model, maker, before);
        QVERIFY(viaChanges && viaFull);
        const LoadSendResult changes = send(*viaChanges, model, edited, true);
        QVERIFY2(changes.ok && changes.verified, qPrintable(changes.summary()));
        QVERIFY(changes.changesOnly && !changes.alreadyHeld);
        QVERIFY2(changes.summary().startsWith(QStringLiteral("Send of the changes complete")),
                 qPrintable(changes.summary()));
        const LoadSendResult full = send(*viaFull, model, edited, false);
        QVERIFY2(full.ok, qPrintable(full.summary()));
        QVERIFY2(sameStore(viaChanges->state(), viaFull->state()),
                 qPrintable(storeDifferences(viaChanges->state(), viaFull->state())));
        // Fewer writes than the full Send, and the next one has nothing to do.
        QVERIFY(changes.recordsDone < full.recordsDone || edit == Edit::TextRemoved || model == sim::Model::KiroA);
        const LoadSendResult again = send(*viaChanges, model, edited, true);
        QVERIFY2(again.ok && again.alreadyHeld, qPrintable(again.summary()));
        QVERIFY2(again.summary().startsWith(QStringLiteral("The module already holds this configuration")),
                 qPrintable(again.summary()));
    }

    // Against the configuration loaded: a module someone changed is named
    // field by field and left alone unless the installer agrees.
    void moduleChangedSinceTheLoad_data() { addRows(); }
    void moduleChangedSinceTheLoad()
    {
        QFETCH(sim::Model, model);
        QFETCH(sim::Maker, maker);
        const int type = deviceTypeOf(model);
        sim::SimState before = programmed(model, maker).first;
        const Tag_GlobalBuffer loaded = programmed(model, maker).second;
        Tag_GlobalBuffer edited = loaded;
        applyEdit(edited, type, Edit::Record);

        // Unchanged since the Load: the changes go through.
        auto same = moduleWith(model, maker, before);
        QVERIFY(same);
        const LoadSendResult ok = send(*same, model, edited, true, loaded);
        QVERIFY2(ok.ok && ok.moduleChanged.isEmpty(), qPrintable(ok.summary() + ok.moduleChanged.join(u';')));

        changeModule(before, model, maker);
        auto changed = moduleWith(model, maker, before);
        QVERIFY(changed);
        const LoadSendResult refused = send(*changed, model, edited, true, loaded);
        QVERIFY(!refused.ok);
        QVERIFY2(refused.moduleChanged.join(u';').contains(QStringLiteral("Numeri[")),
                 qPrintable(refused.moduleChanged.join(u';')));
        QVERIFY2(refused.summary().contains(QStringLiteral("nothing was written")), qPrintable(refused.summary()));
        QVERIFY(sameStore(changed->state(), before));

        const LoadSendResult overwritten = send(*changed, model, edited, true, loaded, true);
        QVERIFY2(overwritten.ok && overwritten.verified, qPrintable(overwritten.summary()));
        QVERIFY(!overwritten.moduleChanged.isEmpty());
    }

    // The wrong model is refused from the listing, before anything is written.
    void otherModelIsRefused()
    {
        if (!inPart(sim::Model::KiroI))
            QSKIP("a KIRO-I part");
        sim::SimState g = programmed(sim::Model::KiroG, sim::Maker::Motorola).first;
        sim::SimState i = sim::SimState::defaults(sim::Model::KiroI, sim::Maker::Motorola, QStringLiteral("1.00"));
        i.messages = g.messages;
        i.phonebook = g.phonebook;
        auto module = moduleWith(sim::Model::KiroI, sim::Maker::Motorola, i);
        QVERIFY(module);
        const LoadSendResult r = send(*module, sim::Model::KiroI, baseImage(DeviceKiroI), true);
        QVERIFY(!r.ok);
        QCOMPARE(r.otherModel, int(DeviceKiroG));
        QVERIFY2(r.summary().contains(QStringLiteral("nothing was written")), qPrintable(r.summary()));
        QVERIFY(sameStore(module->state(), i));
    }

    // Faults in the middle of the writes: the summary says what the module
    // holds and offers the full Send; a full Send and a Load afterwards work.
    void faultsSayWhatTheModuleHolds_data()
    {
        QTest::addColumn<sim::Model>("model");
        QTest::addColumn<sim::Maker>("maker");
        QTest::addColumn<QString>("fault");
        for (const ModuleRow &m : Modules) {
            // KIRO-A keeps the same store with either maker: one of them.
            if (!inPart(m.model) || (m.model == sim::Model::KiroA && m.maker == sim::Maker::Motorola))
                continue;
            for (const char *fault : {"silence", "ERROR to the store", "hang-up"})
                QTest::addRow("%s, %s", m.name, fault) << m.model << m.maker << QString::fromLatin1(fault);
        }
    }
    void faultsSayWhatTheModuleHolds()
    {
        QFETCH(sim::Model, model);
        QFETCH(sim::Maker, maker);
        QFETCH(QString, fault);
        const int type = deviceTypeOf(model);
        const sim::SimState before = programmed(model, maker).first;
        Tag_GlobalBuffer edited = baseImage(type);
        applyEdit(edited, type, Edit::PhoneEntry);
        applyEdit(edited, type, Edit::MiddleRecord);
        applyEdit(edited, type, Edit::Record);

        // Where the writes begin: after the commands of a Send with nothing to change.
        int listing = 0;
        {
            auto probe = moduleWith(model, maker, before);
            QVERIFY(probe);
            const LoadSendResult r = send(*probe, model, baseImage(type), true);
            QVERIFY2(r.ok && r.alreadyHeld, qPrintable(r.summary()));
            listing = probe->commandCount();
        }
        sim::Faults faults;
        if (fault == QLatin1String("silence")) {
            faults.silentAfter = listing + 1;
            faults.modemOnly = model != sim::Model::KiroA;
        } else if (fault == QLatin1String("hang-up")) {
            faults.hangupAfter = listing + 1;
        } else {
            faults.errorOn << QByteArray("+CMGW");
        }
        auto module = moduleWith(model, maker, before, faults);
        QVERIFY(module);
        const LoadSendResult r = send(*module, model, edited, true);
        QVERIFY(!r.ok);
        const QString summary = r.summary();
        QVERIFY2(summary.contains(QStringLiteral("the module now holds")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("full Send")), qPrintable(summary));
        if (fault == QLatin1String("ERROR to the store"))
            QVERIFY2(summary.contains(QStringLiteral("deleted and its new text not stored"))
                         || summary.contains(QStringLiteral("still hold their old")),
                     qPrintable(summary));
        if (module->hungUp()) {
            // The line is gone: the next run is on a module in the state it was left in.
            module = moduleWith(model, maker, module->state());
            QVERIFY(module);
        } else {
            module->clearFaults();
        }
        ResetCommandFlags();
        const LoadSendResult full = send(*module, model, edited, false);
        QVERIFY2(full.ok && full.verified, qPrintable(full.summary()));
        ResetCommandFlags();
        Tag_GlobalBuffer fresh;
        ResetImage(fresh, type, 0);
        const LoadSendResult load = run(*module, model, fresh, true, TransferOptions{true, true});
        QVERIFY2(load.ok, qPrintable(load.summary()));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--part"));
    if (at >= 0 && at + 1 < args.size()) {
        g_part = args.at(at + 1);
        args.remove(at, 2);
    }
    TestSendChanges test;
    return QTest::qExec(&test, args);
}

#include "send_changes.moc"
