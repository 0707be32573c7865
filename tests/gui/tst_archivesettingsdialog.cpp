// Settings > Archive...: "Test connection" says in plain words what failed
// (server unreachable, wrong password, a password needed, no such database,
// schema too new) or that it works; the server's password never reaches the
// settings file; a locked archive is unlocked with the office passphrase
// from the dialog, a wrong passphrase said and asked again; the window's
// customer load asks for it, and fails naming the customer without it. The server rows
// use the throwaway PostgreSQL server of the tests (KIRO_TEST_POSTGRES_URL;
// skipped without it), whose role "kiro_pw" must give its password.

#include "gui/model/archivesettingsdialog.h"
#include "gui/model/customerlist.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/archive.h"
#include "core/model/image.h"
#include "core/model/secret.h"
#include "modalanswer.h"
#include "testpaths.h"

#include <QComboBox>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using namespace kiro;
using namespace kiro::gui;

namespace {

const char RightPassword[] = "Kiro-pw-right-77";

// The test server's socket folder and port, from KIRO_TEST_POSTGRES_URL.
bool testServer(QString *socket, int *port)
{
    const QUrl url(qEnvironmentVariable("KIRO_TEST_POSTGRES_URL"));
    const QUrlQuery query(url);
    *socket = query.queryItemValue(QStringLiteral("host"));
    *port = query.queryItemValue(QStringLiteral("port")).toInt();
    return !socket->isEmpty() && *port > 0;
}

// Makes the role "kiro_pw" with RightPassword (it may exist from another test).
bool makePasswordRole()
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("role-maker"));
        QString socket;
        int port = 0;
        testServer(&socket, &port);
        db.setHostName(socket);
        db.setPort(port);
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setUserName(QStringLiteral("kiro"));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("DO $$ BEGIN CREATE ROLE kiro_pw LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$"))
              && q.exec(QStringLiteral("ALTER ROLE kiro_pw PASSWORD '%1'").arg(QLatin1String(RightPassword)));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("role-maker"));
    return ok;
}

// Types the given passphrases, one into each passphrase prompt, in order.
class PassphraseTyper
{
public:
    explicit PassphraseTyper(QStringList passphrases) : m_left(std::move(passphrases))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *input = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!input || m_left.isEmpty())
                return;
            input->setTextValue(m_left.takeFirst());
            input->accept();
        });
        m_timer.start(30);
    }
    bool allTyped() const { return m_left.isEmpty(); }

private:
    QTimer m_timer;
    QStringList m_left;
};

} // namespace

class TestArchiveSettingsDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> m_folder;
    QTemporaryDir m_keys;
    QTemporaryDir m_scratch;
    bool m_server = false;
    QString m_socket;
    int m_port = 0;

private slots:
    void initTestCase();
    void cleanupTestCase() { SetSettingsFile(QString()); }
    void testConnection_data();
    void testConnection();
    void passwordKeptOutOfTheSettingsFile();
    void lockedArchiveUnlocked();
    void customerLoadAsksForThePassphrase_data();
    void customerLoadAsksForThePassphrase();

private:
    QString probe(ArchiveSettingsDialog &dialog);
};

void TestArchiveSettingsDialog::initTestCase()
{
    m_folder = std::make_unique<test::ProgramFolder>();
    m_folder->load();
    SetSettingsFile(m_folder->settingsFile());
    SetKeyringAllowed(false);
    SetSecretKeyFile(m_keys.filePath(QStringLiteral("archive.key")));
    SetLowPassphraseCostForTests(true);
    // Nothing of the person running the tests answers for the server.
    qunsetenv("PGPASSWORD");
    qputenv("PGPASSFILE", m_scratch.filePath(QStringLiteral("no-pgpass")).toLocal8Bit());
    m_server = testServer(&m_socket, &m_port) && makePasswordRole();
}

QString TestArchiveSettingsDialog::probe(ArchiveSettingsDialog &dialog)
{
    QSignalSpy done(&dialog, &ArchiveSettingsDialog::testFinished);
    dialog.testButton()->click();
    if (!dialog.testing() && done.isEmpty())
        return QStringLiteral("<no test started>");
    if (done.isEmpty() && !done.wait(60000))
        return QStringLiteral("<no answer>");
    return dialog.resultLabel()->text();
}

void TestArchiveSettingsDialog::testConnection_data()
{
    QTest::addColumn<bool>("server");       // an office server, else a folder
    QTest::addColumn<QString>("host");      // "socket": the test server's
    QTest::addColumn<int>("port");          // 0: the test server's
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("folder");    // a folder row: "fresh" or "newer"
    QTest::addColumn<int>("text");          // the language text the result shows
    // Nothing listens on port 1: refused at once.
    QTest::newRow("unreachable port") << true << QStringLiteral("127.0.0.1") << 1 << QStringLiteral("kiro")
                                      << QStringLiteral("kiro") << QString() << QString() << 4920;
    QTest::newRow("wrong password") << true << QStringLiteral("socket") << 0 << QStringLiteral("postgres")
                                    << QStringLiteral("kiro_pw") << QStringLiteral("not-the-password") << QString() << 4921;
    QTest::newRow("no password") << true << QStringLiteral("socket") << 0 << QStringLiteral("postgres")
                                 << QStringLiteral("kiro_pw") << QString() << QString() << 4922;
    QTest::newRow("no such database") << true << QStringLiteral("socket") << 0 << QStringLiteral("kiro_no_such_db")
                                      << QStringLiteral("kiro") << QString() << QString() << 4923;
    QTest::newRow("right password, empty database") << true << QStringLiteral("socket") << 0 << QStringLiteral("postgres")
                                                    << QStringLiteral("kiro_pw") << QString::fromLatin1(RightPassword)
                                                    << QString() << 4943;
    QTest::newRow("new folder") << false << QString() << 0 << QString() << QString() << QString() << QStringLiteral("fresh")
                                << 4943;
    QTest::newRow("archive of a newer program") << false << QString() << 0 << QString() << QString() << QString()
                                                << QStringLiteral("newer") << 4924;
}

void TestArchiveSettingsDialog::testConnection()
{
    QFETCH(bool, server);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, database);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, folder);
    QFETCH(int, text);
    if (host == QLatin1String("socket") && !m_server)
        QSKIP("no test server (KIRO_TEST_POSTGRES_URL), or its role kiro_pw cannot be made");
    // Every failed connection closes cleanly.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use")));
    ArchiveSettingsDialog dialog;
    if (server) {
        dialog.serverButton()->setChecked(true);
        dialog.hostEdit()->setText(host == QLatin1String("socket") ? m_socket : host);
        dialog.portBox()->setValue(port == 0 ? m_port : port);
        dialog.databaseEdit()->setText(database);
        dialog.userEdit()->setText(user);
        dialog.passwordEdit()->setText(password);
        dialog.tlsBox()->setCurrentIndex(dialog.tlsBox()->findData(QStringLiteral("disable")));
    } else {
        const QString where = m_scratch.filePath(QStringLiteral("folder-%1").arg(folder));
        if (folder == QLatin1String("newer")) {
            QVERIFY(QDir().mkpath(where));
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
                db.setDatabaseName(QDir(where).filePath(Archive::FileName()));
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = 9")));
                QVERIFY(q.exec(QStringLiteral("CREATE TABLE Clienti (SerialCli INTEGER)")));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("newer"));
        }
        dialog.localButton()->setChecked(true);
        dialog.folderEdit()->setText(where);
    }
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString shown = probe(dialog);
    QString expected = LangText(text);
    if (text == 4921)
        expected = expected.arg(user);
    else if (text == 4923)
        expected = expected.arg(database);
    QCOMPARE(shown, expected);
    QVERIFY(!shown.contains(QStringLiteral("%1")));
    if (!password.isEmpty())
        QVERIFY(!shown.contains(password));
    dialog.grab().save(QStringLiteral("/tmp/tst_archivesettingsdialog_%1.png").arg(QTest::currentDataTag()).replace(u' ', u'_'));
}

void TestArchiveSettingsDialog::passwordKeptOutOfTheSettingsFile()
{
    const QString secret = QStringLiteral("S3cret-server-pw-91");
    ArchiveSettingsDialog dialog;
    dialog.serverButton()->setChecked(true);
    dialog.hostEdit()->setText(QStringLiteral("archive.office.example"));
    dialog.portBox()->setValue(5433);
    dialog.databaseEdit()->setText(QStringLiteral("kiro"));
    dialog.userEdit()->setText(QStringLiteral("installer"));
    dialog.passwordEdit()->setText(secret);
    dialog.tlsBox()->setCurrentIndex(dialog.tlsBox()->findData(QStringLiteral("verify-full")));
    dialog.rootCertEdit()->setText(QStringLiteral("/etc/kiro/office-ca.pem"));
    QVERIFY(dialog.rootCertEdit()->isEnabled());
    test::ModalAnswer kept(QMessageBox::Ok);   // no keyring here: kept for this session
    dialog.accept();
    QVERIFY(kept.answered());
    QCOMPARE(kept.text(), LangText(4938));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(Settings.ArchiveUrl, QStringLiteral("postgresql://installer@archive.office.example:5433/kiro"
                                                 "?sslmode=verify-full&sslrootcert=/etc/kiro/office-ca.pem"));
    QFile file(m_folder->settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY2(stored.contains("archive.office.example"), stored.constData());
    QVERIFY(!stored.contains(secret.toUtf8()));
    ArchiveLocation loc;
    QString error;
    QVERIFY(ArchiveLocation::Parse(Settings.ArchiveUrl, &loc, &error));
    QCOMPARE(StoredServerPassword(loc.display()), secret);

    // Shown again from the settings, without the password.
    ArchiveSettingsDialog again;
    QVERIFY(again.serverButton()->isChecked());
    QCOMPARE(again.hostEdit()->text(), QStringLiteral("archive.office.example"));
    QCOMPARE(again.portBox()->value(), 5433);
    QCOMPARE(again.tlsBox()->currentData().toString(), QStringLiteral("verify-full"));
    QCOMPARE(again.rootCertEdit()->text(), QStringLiteral("/etc/kiro/office-ca.pem"));
    QVERIFY(again.passwordEdit()->text().isEmpty());
    QCOMPARE(again.chosenArchive(), Settings.ArchiveUrl);
    Settings.ArchiveUrl.clear();
}

void TestArchiveSettingsDialog::lockedArchiveUnlocked()
{
    // An archive whose office key another installer made.
    const QString where = m_scratch.filePath(QStringLiteral("office"));
    SetSecretKeyFile(m_scratch.filePath(QStringLiteral("other/archive.key")));
    {
        Archive archive(where);
        const ArchiveKeyResult made = archive.CreateKey("the office passphrase");
        QVERIFY2(made.ok, qPrintable(made.message));
    }
    SetSecretKeyFile(m_keys.filePath(QStringLiteral("archive.key")));
    ArchiveSettingsDialog dialog;
    dialog.localButton()->setChecked(true);
    dialog.folderEdit()->setText(where);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(probe(dialog), LangText(4919).arg(0));
    QCOMPARE(dialog.keyLabel()->text(), LangText(4929));
    QVERIFY(dialog.unlockButton()->isEnabled());
    dialog.grab().save(QStringLiteral("/tmp/tst_archivesettingsdialog_locked.png"));

    PassphraseTyper typer({QStringLiteral("not the passphrase"), QStringLiteral("the office passphrase")});
    test::BoxAnswerer boxes;
    dialog.unlockButton()->click();
    QVERIFY(typer.allTyped());
    QCOMPARE(boxes.texts(), QStringList({LangText(4934), LangText(4936)}));
    QCOMPARE(dialog.keyLabel()->text(), LangText(4928));
    QVERIFY(!dialog.unlockButton()->isEnabled());
    QCOMPARE(Archive(where).keyState(), ArchiveKeyState::Unlocked);
}

void TestArchiveSettingsDialog::customerLoadAsksForThePassphrase_data()
{
    QTest::addColumn<bool>("given");
    QTest::newRow("passphrase given") << true;
    QTest::newRow("prompt cancelled") << false;
}

void TestArchiveSettingsDialog::customerLoadAsksForThePassphrase()
{
    QFETCH(bool, given);
    // A customer with a password, saved by the installer who made the key.
    const QString where = m_scratch.filePath(QStringLiteral("shop-%1").arg(given));
    const QString otherKeys = m_scratch.filePath(QStringLiteral("maker-%1/archive.key").arg(given));
    SetSecretKeyFile(otherKeys);
    qint32 serial = 0;
    {
        Archive archive(where);
        QVERIFY(archive.CreateKey("shop passphrase 5").ok);
        Tag_Cliente c;
        c.TipoCentrale = DeviceKiroG;
        c.Nome = "Negozio Verdi";
        c.CodiceCliente = "0777";
        auto img = std::make_unique<Tag_GlobalBuffer>();
        ResetImage(*img, DeviceKiroG, NowDateTime());
        img->Pwd = "shop-gprs-pw";
        QVERIFY(archive.SaveCustomer(c, *img, QString(), [] { return true; }).ok());
        serial = c.SerialCli;
    }
    SetSecretKeyFile(m_keys.filePath(QStringLiteral("user-%1.key").arg(given)));
    Settings.ArchiveUrl.clear();
    Settings.DataPath = where;
    QString error;
    bool loaded = false;
    if (given) {
        PassphraseTyper typer({QStringLiteral("shop passphrase 5")});
        test::BoxAnswerer boxes;
        loaded = LoadArchivedCustomer(serial, &error);
        QVERIFY(typer.allTyped());
        QCOMPARE(boxes.texts(), QStringList{LangText(4936)});
    } else {
        test::ModalAnswer cancel([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
        loaded = LoadArchivedCustomer(serial, &error);
        QVERIFY(cancel.answered());
        QVERIFY(cancel.title() == LangText(4932));
    }
    QCOMPARE(loaded, given);
    if (given) {
        QCOMPARE(ClienteCorrente.Nome.text(), QStringLiteral("Negozio Verdi"));
        QCOMPARE(ImmagineCorrente.Pwd, FixedText<32>("shop-gprs-pw"));
    } else {
        QVERIFY2(error.contains(QLatin1String("Negozio Verdi")) && error.contains(QLatin1String("kiro-cli archive key unlock")),
                 qPrintable(error));
    }
}

QTEST_MAIN(TestArchiveSettingsDialog)
#include "tst_archivesettingsdialog.moc"
