// The language dialog and the language command: the folders present are
// listed, Cancel keeps the language, OK stores and loads the chosen one.

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/image.h"
#include "gui/app/languagedialog.h"
#include "testpaths.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace kiro;
using namespace kiro::gui;

namespace {

// Runs `act` on the language dialog once it is up (modal, inside exec()).
void whenDialogShows(std::function<void(LanguageDialog *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto *dialog = qobject_cast<LanguageDialog *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

QString storedLanguage(const test::ProgramFolder &pf)
{
    QSettings s(pf.settingsFile(), QSettings::IniFormat);
    return s.value(QStringLiteral("Miscellaneous/Language")).toString();
}

} // namespace

class TestLanguageDialog : public QObject
{
    Q_OBJECT

private slots:
    void listsLanguageFolders();
    void cancelKeepsLanguage();
    void okChangesAndSaves_data();
    void okChangesAndSaves();
    void sameLanguageIsNoChange();
};

void TestLanguageDialog::listsLanguageFolders()
{
    test::ProgramFolder pf;
    pf.load(QStringLiteral("Italiano"));
    LanguageDialog dialog(Settings.Language);
    auto *list = dialog.findChild<QListWidget *>();
    QVERIFY(list);
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    QVERIFY(names.contains(QStringLiteral("English")));
    QVERIFY(names.contains(QStringLiteral("Italiano")));
    QCOMPARE(dialog.selectedLanguage(), QStringLiteral("Italiano"));
    QCOMPARE(dialog.windowTitle(), StripMenuChars(LangText(58)));
    auto *box = dialog.findChild<QDialogButtonBox *>();
    QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), LangText(95));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.grab().save(QStringLiteral("/tmp/kiro_languagedialog.png"));
}

void TestLanguageDialog::cancelKeepsLanguage()
{
    test::ProgramFolder pf;
    pf.load(QStringLiteral("English"));
    SaveSettings(0);
    const QString before = LangText(95);
    whenDialogShows([](LanguageDialog *d) {
        d->selectLanguage(QStringLiteral("Italiano"));
        d->reject();
    });
    QVERIFY(!ChangeLanguage(nullptr));
    QCOMPARE(Settings.Language, QStringLiteral("English"));
    QCOMPARE(storedLanguage(pf), QStringLiteral("English"));
    QCOMPARE(LangText(95), before);
}

void TestLanguageDialog::okChangesAndSaves_data()
{
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("file");
    QTest::newRow("KIRO-A") << int(DeviceKiroA) << "Italiano.ln3";
    QTest::newRow("KIRO-G") << int(DeviceKiroG) << "Italiano.ln6";
}

void TestLanguageDialog::okChangesAndSaves()
{
    QFETCH(int, tipo);
    QFETCH(QString, file);
    test::ProgramFolder pf;
    pf.load(QStringLiteral("English"), tipo);
    ClienteCorrente.TipoCentrale = quint8(tipo);
    whenDialogShows([](LanguageDialog *d) {
        d->selectLanguage(QStringLiteral("Italiano"));
        d->accept();
    });
    QVERIFY(ChangeLanguage(nullptr));
    QCOMPARE(Settings.Language, QStringLiteral("Italiano"));
    QCOMPARE(storedLanguage(pf), QStringLiteral("Italiano"));
    QCOMPARE(CurrentLanguage(), QStringLiteral("Italiano"));
    QCOMPARE(CurrentLanguageIsKiroG(), tipo == DeviceKiroG);

    // Text 521 is numbered differently per file: it shows which file is loaded.
    QFile f(Folder.Language + QStringLiteral("Italiano/") + file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QString expected;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("00521="))
            expected = QString::fromLatin1(line.mid(6).trimmed());
    }
    QVERIFY(!expected.isEmpty());
    QCOMPARE(LangText(521), expected);
}

void TestLanguageDialog::sameLanguageIsNoChange()
{
    test::ProgramFolder pf;
    pf.load(QStringLiteral("Italiano"));
    whenDialogShows([](LanguageDialog *d) { d->accept(); });
    QVERIFY(!ChangeLanguage(nullptr));
    QCOMPARE(Settings.Language, QStringLiteral("Italiano"));
}

QTEST_MAIN(TestLanguageDialog)
#include "tst_languagedialog.moc"
