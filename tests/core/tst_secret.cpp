// Stored GPRS passwords: values of the first scheme (a fixture written by
// its writer) still open, new values are libsodium secret boxes, and an
// altered value, a value of another key or a damaged one is refused with a
// message, never opened into garbage; the archive names the customer.

#include "archive_fixture.h"
#include "core/model/archive.h"
#include "core/model/image.h"
#include "core/model/secret.h"
#include "testpaths.h"

#include <QFile>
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

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSecret::init()
{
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
    const LoadResult l = archive.LoadCustomer(c.SerialCli, loaded, *back);
    QVERIFY(l.ok);
    QCOMPARE(l.warnings.size(), 1);
    QVERIFY2(l.warnings.first().contains(QStringLiteral("Rossi Impianti (code 0042")), qPrintable(l.warnings.first()));
    QVERIFY(back->Pwd.isEmpty());
}

QTEST_GUILESS_MAIN(TestSecret)
#include "tst_secret.moc"
