// A save refused because another installer saved the customer, answered in
// the customer form (overwrite, save as a new customer, cancel), and the
// history dialog restoring a kept version.

#include "core/app/lang.h"
#include "core/model/archive.h"
#include "core/model/image.h"
#include "core/model/secret.h"
#include "gui/model/archivedialogs.h"
#include "gui/model/customerform.h"
#include "testpaths.h"
#include "../core/archive_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace kiro;
using namespace kiro::gui;

namespace {

// Clicks the button captioned `caption` of the next message box, keeping
// its text and a picture of it.
struct ChoiceClick {
    explicit ChoiceClick(QString c) : caption(std::move(c)) { QTimer::singleShot(0, [this] { poll(); }); }
    void poll()
    {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            text = box->text();
            box->grab().save(QStringLiteral("/tmp/archive-conflict.png"));
            QAbstractButton *cancel = nullptr;
            for (QAbstractButton *b : box->buttons()) {
                if (!caption.isEmpty() && b->text() == caption) {
                    b->click();
                    return;
                }
                if (box->buttonRole(b) == QMessageBox::RejectRole)
                    cancel = b;
            }
            if (cancel)
                cancel->click();
            return;
        }
        if (++tries < 500)
            QTimer::singleShot(10, [this] { poll(); });
    }
    QString caption;
    QString text;
    int tries = 0;
};

} // namespace

class TestArchiveDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void conflictInCustomerForm_data();
    void conflictInCustomerForm();
    void historyDialogRestoresVersion();

private:
    test::ProgramFolder m_program;
    QTemporaryDir m_keys;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<Archive> m_archive;
};

void TestArchiveDialogs::initTestCase()
{
    m_program.load();
    SetKeyringAllowed(false);
    SetSecretKeyFile(m_keys.filePath(QStringLiteral("archive.key")));
}

void TestArchiveDialogs::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    m_archive = std::make_unique<Archive>(m_data->path());
}

void TestArchiveDialogs::cleanup()
{
    m_archive.reset();
    m_data.reset();
}

void TestArchiveDialogs::conflictInCustomerForm_data()
{
    QTest::addColumn<int>("choiceText");
    QTest::addColumn<int>("customers");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("overwrite") << 4602 << 1 << true;
    QTest::newRow("save as new") << 4603 << 2 << true;
    QTest::newRow("cancel") << 0 << 1 << false;
}

void TestArchiveDialogs::conflictInCustomerForm()
{
    QFETCH(int, choiceText);
    QFETCH(int, customers);
    QFETCH(bool, accepted);
    // This installer loads the customer ...
    Tag_Cliente c = test::makeCustomer(DeviceKiroI, "Shared", "0001");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    test::fillImage(*img, 1);
    QVERIFY(m_archive->SaveCustomer(c, *img, QString(), [] { return true; }).ok());
    const LoadResult l = m_archive->LoadCustomer(c.SerialCli, ClienteCorrente, ImmagineCorrente);
    QVERIFY(l.ok);
    ClienteVersione = l.version;
    // ... another saves it meanwhile ...
    {
        Archive other(m_data->path());
        Tag_Cliente o;
        auto oimg = std::make_unique<Tag_GlobalBuffer>();
        QVERIFY(other.LoadCustomer(c.SerialCli, o, *oimg).ok);
        test::fillImage(*oimg, 2);
        QVERIFY(other.SaveCustomer(o, *oimg, QStringLiteral("other"), [] { return true; }, 1).ok());
    }
    // ... and this one saves.
    test::fillImage(ImmagineCorrente, 3);
    CustomerForm form(nullptr, m_archive.get());
    form.show();
    ChoiceClick click(choiceText ? LangText(choiceText) : QString());
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    QVERIFY2(click.text.contains(QLatin1Char('@')), qPrintable(click.text));
    QCOMPARE(form.result() == QDialog::Accepted, accepted);

    std::vector<CustomerListEntry> list;
    QVERIFY(m_archive->ListCustomers(&list, ListOrder::ByName, nullptr));
    QCOMPARE(int(list.size()), customers);
    Tag_Cliente back;
    auto backImg = std::make_unique<Tag_GlobalBuffer>();
    const LoadResult now = m_archive->LoadCustomer(ClienteCorrente.SerialCli, back, *backImg);
    QVERIFY(now.ok);
    Tag_GlobalBuffer expected;
    test::fillImage(expected, accepted ? 3 : 2);
    QCOMPARE(test::archivedDifferences(DeviceKiroI, expected, *backImg), QStringList());
    if (choiceText == 4603) {
        QCOMPARE(back.Nome.text(), QStringLiteral("Shared (2)"));
        QVERIFY(back.SerialCli != c.SerialCli);
    }
    if (accepted)
        QCOMPARE(ClienteVersione, now.version);
}

void TestArchiveDialogs::historyDialogRestoresVersion()
{
    Tag_Cliente c = test::makeCustomer(DeviceKiroG, "History", "0001");
    std::vector<std::unique_ptr<Tag_GlobalBuffer>> images;
    qint32 version = 0;
    for (int s = 1; s <= 3; ++s) {
        images.push_back(std::make_unique<Tag_GlobalBuffer>());
        test::fillImage(*images.back(), 10 + s);
        const SaveResult r = m_archive->SaveCustomer(c, *images.back(), QString(), [] { return true; }, version);
        QVERIFY(r.ok());
        version = r.version;
    }
    QVERIFY(m_archive->LoadCustomer(c.SerialCli, ClienteCorrente, ImmagineCorrente).ok);
    HistoryDialog dialog(*m_archive);
    dialog.show();
    QCOMPARE(dialog.grid()->rowCount(), 3);
    QCOMPARE(dialog.grid()->item(0, 0)->text(), QStringLiteral("3"));
    QCoreApplication::processEvents();
    dialog.grab().save(QStringLiteral("/tmp/archive-history.png"));
    dialog.grid()->selectRow(1);
    QVERIFY(dialog.restoreSelected(false));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(ClienteCorrente.SerialCli, c.SerialCli);
    QCOMPARE(test::archivedDifferences(DeviceKiroG, *images[1], ImmagineCorrente), QStringList());
}

QTEST_MAIN(TestArchiveDialogs)
#include "tst_archivedialogs.moc"
