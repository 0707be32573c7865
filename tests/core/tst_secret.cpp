// Stored GPRS passwords: values of the first scheme (a fixture written by
// its writer) still open, new values are libsodium secret boxes, and an
// altered value, a value of another key or a damaged one is refused with a
// message, never opened into garbage; the archive names the customer.
// The archive key: wrapped by the office passphrase, it opens with that
// passphrase only; a wrong passphrase and a damaged stored value are told
// apart; the key kept for the user lies in a file only the user can read.

#include "archive_fixture.h"
#include "core/model/archive.h"
#include "core/model/image.h"
#include "core/model/secret.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kiro;
using namespace kiro::test;

namespace {

QString fixture(const QString &name)
{
    return sourceDir() + QStringLiteral("/tests/core/data/secret-enc1/") + name;
}

// plain -> stored, from the fixture.
QList<QPair<QByteArray, QByteArray>> legacyValues()
{
    QList<QPair<QByteArray, QByteArray>> out;
    QFile f(fixture(QStringLiteral("values.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 2)
            out.append({parts[0], parts[1]});
    }
    return out;
}

QByteArray flipped(const QByteArray &stored, int at)
{
    QByteArray raw = QByteArray::fromBase64(stored.mid(5));
    raw[at % raw.size()] = char(raw[at % raw.size()] ^ 0x01);
    return stored.left(5) + raw.toBase64();
}

} // namespace

class TestSecret : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void legacyValuesOpen();
    void newValuesAreSecretBoxes();
    void refused_data();
    void refused();
    void archiveNamesTheCustomer();
    void wrappedKeyOpens_data();
    void wrappedKeyOpens();
    void archiveKeyValues();
    void archiveKeyKeptForTheUser();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSecret::init()
{
    SetLowPassphraseCostForTests(true);
    m_dir = std::make_unique<QTemporaryDir>();
    SetKeyringAllowed(false);
    // A copy of the fixture's key, so nothing writes beside the sources.
    const QString key = m_dir->filePath(QStringLiteral("archive.key"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("archive.key")), key));
    SetSecretKeyFile(key);
}

void TestSecret::legacyValuesOpen()
{
    const auto values = legacyValues();
    QCOMPARE(values.size(), 2);
    for (const auto &[plain, stored] : values) {
        QVERIFY(stored.startsWith("enc1:"));
        QVERIFY(IsProtectedSecret(stored));
        QByteArray back;
        QString error;
        QVERIFY2(UnprotectSecret(stored, &back, &error), qPrintable(error));
        QCOMPARE(back, plain);
        // Written again, it takes the new form only.
        QByteArray again;
        QVERIFY(ProtectSecret(back, &again, &error));
        QVERIFY(again.startsWith("enc2:"));
        QVERIFY(!again.contains(plain));
    }
}

void TestSecret::newValuesAreSecretBoxes()
{
    QByteArray a, b;
    QVERIFY(ProtectSecret("TopSecret123", &a, nullptr));
    QVERIFY(ProtectSecret("TopSecret123", &b, nullptr));
    QVERIFY(a.startsWith(SecretPrefix));
    QVERIFY(a != b);   // a fresh nonce per value
    // 24-byte nonce, 16-byte tag, the text.
    QCOMPARE(QByteArray::fromBase64(a.mid(5)).size(), 24 + 16 + 12);
    QByteArray plain;
    QVERIFY(UnprotectSecret(a, &plain, nullptr));
    QCOMPARE(plain, QByteArray("TopSecret123"));
    QByteArray empty = "x";
    QVERIFY(ProtectSecret("", &empty, nullptr));
    QVERIFY(empty.isEmpty());
}

void TestSecret::refused_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("otherKey");
    init();   // the fixture's key, as every row gets it
    QByteArray fresh;
    QVERIFY(ProtectSecret("abc", &fresh, nullptr));
    QByteArray plain;
    QVERIFY(UnprotectSecret(fresh, &plain, nullptr));   // untouched, it opens
    const QByteArray legacy = legacyValues().value(0).second;
    QTest::newRow("box: nonce altered") << flipped(fresh, 3) << false;
    QTest::newRow("box: tag altered") << flipped(fresh, 30) << false;
    QTest::newRow("box: text altered") << flipped(fresh, 41) << false;
    QTest::newRow("box: cut short") << QByteArray(fresh.left(20)) << false;
    QTest::newRow("box: not base64") << QByteArray("enc2:@@@@not*base64@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@") << false;
    QTest::newRow("box: prefix only") << QByteArray("enc2:") << false;
    QTest::newRow("box: another key") << fresh << true;
    QTest::newRow("first form: altered") << flipped(legacy, 20) << false;
    QTest::newRow("first form: tag altered") << flipped(legacy, 50) << false;
    QTest::newRow("first form: another key") << legacy << true;
    QTest::newRow("box bytes under the old prefix") << QByteArray("enc1:" + fresh.mid(5)) << false;
}

void TestSecret::refused()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, otherKey);
    if (otherKey)
        SetSecretKeyFile(m_dir->filePath(QStringLiteral("other.key")));   // created fresh on first use
    QByteArray dummy;
    if (otherKey)
        QVERIFY(ProtectSecret("x", &dummy, nullptr));
    QByteArray plain = "unchanged";
    QString error;
    QVERIFY(!UnprotectSecret(stored, &plain, &error));
    QCOMPARE(plain, QByteArray("unchanged"));
    QVERIFY(!error.isEmpty());
}

void TestSecret::archiveNamesTheCustomer()
{
    ProgramFolder program;
    program.load();
    const QString data = m_dir->filePath(QStringLiteral("Data"));
    Archive archive(data);
    Tag_Cliente c = makeCustomer(DeviceKiroG, "Rossi Impianti", "0042");
    auto img = std::make_unique<Tag_GlobalBuffer>();
    img->Pwd = "abc";
    QVERIFY(archive.SaveCustomer(c, *img, QString(), [] { return true; }).ok());
    // Another user's key: the value cannot be opened.
    SetSecretKeyFile(m_dir->filePath(QStringLiteral("other.key")));
    QByteArray dummy;
    QVERIFY(ProtectSecret("x", &dummy, nullptr));
    auto back = std::make_unique<Tag_GlobalBuffer>();
    back->Pwd = "before";
    Tag_Cliente loaded;
    // The load fails, naming the customer and what to do; nothing is replaced.
    const LoadResult l = archive.LoadCustomer(c.SerialCli, loaded, *back);
    QVERIFY(l.found);
    QVERIFY(!l.ok);
    QVERIFY2(l.error.contains(QStringLiteral("Rossi Impianti (code 0042")), qPrintable(l.error));
    QVERIFY2(l.error.contains(QStringLiteral("kiro-cli archive key create")), qPrintable(l.error));
    QCOMPARE(back->Pwd, FixedText<32>("before"));
}

void TestSecret::wrappedKeyOpens_data()
{
    QTest::addColumn<QByteArray>("passphrase");
    QTest::addColumn<QString>("damage");   // the field made wrong before the unwrap
    QTest::addColumn<int>("outcome");
    const QByteArray right = "correct horse battery";
    QTest::newRow("the passphrase") << right << QString() << int(UnwrapOutcome::Opened);
    QTest::newRow("a wrong passphrase") << QByteArray("correct horse battery.") << QString() << int(UnwrapOutcome::WrongPassphrase);
    QTest::newRow("empty passphrase") << QByteArray() << QString() << int(UnwrapOutcome::WrongPassphrase);
    QTest::newRow("wrapped value altered") << right << QStringLiteral("wrapped") << int(UnwrapOutcome::Damaged);
    QTest::newRow("salt altered") << right << QStringLiteral("salt") << int(UnwrapOutcome::Damaged);
    QTest::newRow("check value altered") << right << QStringLiteral("check") << int(UnwrapOutcome::Damaged);
    QTest::newRow("cost altered") << right << QStringLiteral("ops") << int(UnwrapOutcome::Damaged);
    QTest::newRow("key id altered") << right << QStringLiteral("id") << int(UnwrapOutcome::Damaged);
    QTest::newRow("wrapped value cut") << right << QStringLiteral("cut") << int(UnwrapOutcome::Damaged);
    // A row that holds together but asks for more memory than any machine has.
    QTest::newRow("forged cost") << right << QStringLiteral("forged cost") << int(UnwrapOutcome::Damaged);
    // Altered with its digest made again: only the authenticated wrap tells.
    QTest::newRow("wrapped value forged") << right << QStringLiteral("forged") << int(UnwrapOutcome::Damaged);
}

void TestSecret::wrappedKeyOpens()
{
    QFETCH(QByteArray, passphrase);
    QFETCH(QString, damage);
    QFETCH(int, outcome);
    const SecretKey key = SecretKey::Random();
    WrappedKey w;
    QString error;
    QVERIFY2(WrapArchiveKey(key, "correct horse battery", &w, &error), qPrintable(error));
    QCOMPARE(w.keyId, key.id());
    QCOMPARE(w.algorithm, QStringLiteral("argon2id13"));
    QVERIFY(!w.wrapped.contains(QByteArray(reinterpret_cast<const char *>(key.data()), 8)));
    auto flip = [](QByteArray &a, int at) { a[at] = char(a[at] ^ 0x01); };
    if (damage == QLatin1String("wrapped"))
        flip(w.wrapped, 30);
    else if (damage == QLatin1String("salt"))
        flip(w.salt, 0);
    else if (damage == QLatin1String("check"))
        flip(w.check, 5);
    else if (damage == QLatin1String("ops"))
        w.opsLimit += 1;
    else if (damage == QLatin1String("id"))
        w.keyId[0] = w.keyId[0] == u'0' ? u'1' : u'0';
    else if (damage == QLatin1String("cut"))
        w.wrapped.chop(1);
    else if (damage == QLatin1String("forged cost")) {
        w.memLimit = qint64(1) << 40;
        w.digest = WrappedKeyDigest(w);
    } else if (damage == QLatin1String("forged")) {
        flip(w.wrapped, 30);
        w.digest = WrappedKeyDigest(w);
    }
    SecretKey back;
    QCOMPARE(int(UnwrapArchiveKey(w, passphrase, &back)), outcome);
    QCOMPARE(back == key, outcome == int(UnwrapOutcome::Opened));
    if (outcome != int(UnwrapOutcome::Opened))
        QVERIFY(back.isNull());
}

void TestSecret::archiveKeyValues()
{
    const SecretKey key = SecretKey::Random();
    const QByteArray stored = ProtectSecretWith(key, "Office pass 9");
    QVERIFY(stored.startsWith(ArchiveSecretPrefix));
    QCOMPARE(FormOfSecret(stored), SecretForm::ArchiveKey);
    QVERIFY(!stored.contains("Office"));
    QByteArray plain;
    QString error;
    SecretFailure failure = SecretFailure::Damaged;
    QVERIFY2(UnprotectSecret(stored, &plain, &error, key, &failure), qPrintable(error));
    QCOMPARE(plain, QByteArray("Office pass 9"));
    QCOMPARE(failure, SecretFailure::None);
    // Locked: no archive key at hand; another key: a damaged value.
    plain = "unchanged";
    QVERIFY(!UnprotectSecret(stored, &plain, &error, SecretKey(), &failure));
    QCOMPARE(failure, SecretFailure::Locked);
    QCOMPARE(plain, QByteArray("unchanged"));
    QVERIFY(!UnprotectSecret(stored, &plain, &error, SecretKey::Random(), &failure));
    QCOMPARE(failure, SecretFailure::Damaged);
    // A value of the user's own key, and one of another user's.
    QByteArray own;
    QVERIFY(ProtectSecret("mine", &own, nullptr));
    QCOMPARE(FormOfSecret(own), SecretForm::UserKey);
    QVERIFY(UnprotectSecret(own, &plain, &error, key, &failure));
    QCOMPARE(plain, QByteArray("mine"));
    SetSecretKeyFile(m_dir->filePath(QStringLiteral("other.key")));
    QByteArray dummy;
    QVERIFY(ProtectSecret("x", &dummy, nullptr));
    QVERIFY(!UnprotectSecret(own, &plain, &error, key, &failure));
    QCOMPARE(failure, SecretFailure::OtherUser);
    QVERIFY(ProtectSecretWith(key, "").isEmpty());
}

void TestSecret::archiveKeyKeptForTheUser()
{
    // The user's key files in a folder that does not exist yet.
    SetSecretKeyFile(m_dir->filePath(QStringLiteral("home/Kiro/archive.key")));
    const SecretKey key = SecretKey::Random();
    QVERIFY(StoredArchiveKey(key.id()).isNull());
    QString where, error;
    QVERIFY2(StoreArchiveKey(key, &where, &error), qPrintable(error));
    QCOMPARE(where, ArchiveKeyFilePath(key.id()));
    QFile file(where);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(QByteArray(reinterpret_cast<const char *>(key.data()), 8)));
    file.close();
#ifdef Q_OS_UNIX
    QCOMPARE(QFileInfo(where).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QFileInfo folder(QFileInfo(where).path());
    QCOMPARE(folder.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
    // Read back by a fresh start (the cache forgotten), and only under its own id.
    SetSecretKeyFile(m_dir->filePath(QStringLiteral("home/Kiro/archive.key")));
    QVERIFY(StoredArchiveKey(key.id()) == key);
    const SecretKey other = SecretKey::Random();
    QVERIFY(QFile::copy(where, ArchiveKeyFilePath(other.id())));
    QVERIFY(StoredArchiveKey(other.id()).isNull());
    QVERIFY(StoredArchiveKey(QStringLiteral("../../etc/passwd")).isNull());
}

QTEST_GUILESS_MAIN(TestSecret)
#include "tst_secret.moc"
