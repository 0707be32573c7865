// One value that does not fit, at every door: for each field of the field
// description and each model whose pages hold it to limits, a text one
// character too long (or a number one past its range) is refused or named
// by the page editor's validator, the whole-image check, the configuration
// file's reader and the archive's load. The table is made from the
// description itself, so a field added there is tested here.
#include "core/model/archive.h"
#include "core/model/configfile.h"
#include "core/model/fields.h"
#include "core/model/image.h"
#include "core/pages/check.h"
#include "core/remote/remotecompose.h"
#include "archive_backend.h"
#include "archive_fixture.h"
#include "testpaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>
#include <optional>

using namespace kiro;
using namespace kiro::test;

namespace {

// The value put into the field: a text or a number.
struct Unfit {
    bool text = false;
    QString value;
};

// One character the field takes, repeated one past its capacity; for a
// number, one past the top of its range (below the bottom when the top is
// the largest a file can carry).
std::optional<Unfit> unfitFor(const FieldInfo &f)
{
    if (f.kind == FieldKind::Text) {
        for (QChar ch : QStringLiteral("A1")) {
            if (FieldCharAllowed(f.chars, ch))
                return Unfit{true, QString(f.capacity + 1, ch)};
        }
        return std::nullopt;
    }
    if (f.kind != FieldKind::Number)
        return std::nullopt;
    if (f.max < std::numeric_limits<qint64>::max() / 2)
        return Unfit{false, QString::number(f.max + 1)};
    return Unfit{false, QString::number(f.min - 1)};
}

// "Numeri[].Numero" at the first row the model's pages edit: "image.Numeri[0].Numero".
QString concretePath(const FieldInfo &f)
{
    QString p = QStringLiteral("image.") + QLatin1String(f.path);
    return p.replace(QStringLiteral("[]"), QStringLiteral("[%1]").arg(f.pages.first));
}

// Puts the value into the image when its member can hold it; false when not.
bool putInImage(Tag_GlobalBuffer &g, int type, const QString &path, const Unfit &u)
{
    bool put = false;
    ForEachField(g, type, [&](const FieldAt &at, auto &value) {
        using T = std::remove_reference_t<decltype(value)>;
        if (at.path != path)
            return;
        if constexpr (IsFieldText<T>::value) {
            put = u.value.size() <= T::Capacity;
            if (put)
                value.setText(u.value);
        } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            const qint64 n = u.value.toLongLong();
            put = n >= qint64(std::numeric_limits<T>::min()) && n <= qint64(std::numeric_limits<T>::max());
            if (put)
                value = T(n);
        }
    });
    return put;
}

QJsonValue setAt(QJsonValue node, QStringList keys, const QJsonValue &value)
{
    const QString key = keys.takeFirst();
    if (node.isArray()) {
        QJsonArray a = node.toArray();
        a[key.toInt()] = keys.isEmpty() ? value : setAt(a[key.toInt()], keys, value);
        return a;
    }
    QJsonObject o = node.toObject();
    o[key] = keys.isEmpty() ? value : setAt(o[key], keys, value);
    return o;
}

// "image.ComDig.Eventi[3].CodiceUtente" -> image, ComDig, Eventi, 3, CodiceUtente.
QStringList jsonKeys(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('['), QLatin1Char('.')).remove(QLatin1Char(']'));
    return p.split(QLatin1Char('.'));
}

// Where a text field lies in the archive: table, column and, for a row of an
// array, its Progress.
struct Cell {
    QString table, column;
    int progress = -1;
};

Cell archiveCell(const QString &path)
{
    static const QList<std::pair<QString, QString>> arrays = {
        {QStringLiteral("image.Numeri["), QStringLiteral("NumTel")},
        {QStringLiteral("image.Ingressi["), QStringLiteral("Ingresso")},
        {QStringLiteral("image.Uscite["), QStringLiteral("Uscite")},
        {QStringLiteral("image.ComDig.Eventi["), QStringLiteral("Eventi")},
        {QStringLiteral("image.Messaggi["), QStringLiteral("Messaggi")},
        {QStringLiteral("image.TestiSms["), QStringLiteral("Sms")},
    };
    Cell c;
    for (const auto &[prefix, table] : arrays) {
        if (!path.startsWith(prefix))
            continue;
        c.table = table;
        c.progress = path.mid(prefix.size()).section(QLatin1Char(']'), 0, 0).toInt();
        c.column = path.endsWith(QLatin1Char(']')) ? QStringLiteral("Descrizione") : path.section(QLatin1Char('.'), -1);
        return c;
    }
    c.column = path.section(QLatin1Char('.'), -1);
    c.table = path.startsWith(QLatin1String("image.Opzioni.")) ? QStringLiteral("Opzioni")
        : path.startsWith(QLatin1String("image.ComDig."))     ? QStringLiteral("ComDig")
                                                              : QStringLiteral("GPRS");
    return c;
}

bool namesPath(const QStringList &lines, const QString &path)
{
    for (const QString &line : lines) {
        if (line.contains(path + QLatin1Char(':')) || line.contains(path + QLatin1String(" of customer")))
            return true;
    }
    return false;
}

} // namespace

class TestFieldLimits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { m_backend.dropAll(); }

    void sameUnfitValueAtEveryDoor_data();
    void sameUnfitValueAtEveryDoor();

    void editorInput_data();
    void editorInput();
    void moduleLabelLength();

private:
    ProgramFolder m_folder;
    ArchiveBackend m_backend;
    QTemporaryDir m_data;
    QString m_where;
};

void TestFieldLimits::initTestCase()
{
    m_folder.load();
    QString why;
    if (!m_backend.available(&why))
        QSKIP(qPrintable(why));
    m_where = m_backend.fresh(m_data.path());
    QVERIFY(!m_where.isEmpty());
}

void TestFieldLimits::sameUnfitValueAtEveryDoor_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("text");
    QTest::addColumn<QString>("value");
    for (const ModelInfo &m : AllModels()) {
        for (const FieldInfo &f : Fields()) {
            if (!(f.devices & DeviceBit(m.code)) || f.pages.count(m.code) == 0)
                continue;
            const std::optional<Unfit> u = unfitFor(f);
            if (!u)
                continue;
            const QString path = concretePath(f);
            QTest::addRow("%s %s", m.name, qPrintable(path)) << int(m.code) << path << u->text << u->value;
        }
    }
}

void TestFieldLimits::sameUnfitValueAtEveryDoor()
{
    QFETCH(int, type);
    QFETCH(QString, path);
    QFETCH(bool, text);
    QFETCH(QString, value);
    const Unfit unfit{text, value};
    static int row = 0;
    ++row;
    const Tag_Cliente customer = makeCustomer(type, "Limits " + QByteArray::number(row), QByteArray::number(1000 + row));
    auto image = std::make_unique<Tag_GlobalBuffer>();
    ResetImage(*image, type, 45000.5);
    QVERIFY(CheckImage(*image, customer).isEmpty());

    // The page editor's validator.
    QCOMPARE(CheckFieldInput(FieldForEditor(path, type), value), FieldInput::Invalid);

    // The whole-image check, when the image can hold the value at all.
    auto held = std::make_unique<Tag_GlobalBuffer>(*image);
    const bool inImage = putInImage(*held, type, path, unfit);
    if (inImage) {
        QStringList paths;
        for (const ImageProblem &p : CheckImage(*held, customer))
            paths << p.path;
        QVERIFY2(paths.contains(path), qPrintable(paths.join(u' ')));
    }

    // The configuration file: refused, or read with a note naming the field
    // (a cut, or a value beyond its limits; opening a file shows both).
    QJsonObject root = QJsonDocument::fromJson(WriteConfigurationJson(customer, *image)).object();
    const QJsonValue json = text ? QJsonValue(value) : QJsonValue(value.toLongLong());
    root = setAt(root, jsonKeys(path), json).toObject();
    Tag_Cliente readCustomer;
    auto readImage = std::make_unique<Tag_GlobalBuffer>();
    QString error;
    QStringList notes, faults;
    if (ReadConfigurationJson(QJsonDocument(root).toJson(), readCustomer, *readImage, &error, &notes, &faults))
        QVERIFY2(namesPath(notes + faults, path), qPrintable((notes + faults).join(u'\n')));
    else
        QVERIFY2(error.startsWith(path + QLatin1Char(':')), qPrintable(error));

    // The archive: the value saved with the image, or written into its
    // column behind the program's back; the load names the field. A number
    // beyond its member's type has no column that could hold it, and a field
    // the model's archive rows do not keep never reaches the archive.
    if ((!inImage && !text) || !ArchivedBy(*FindField(path, type), type))
        return;
    Archive archive(m_where);
    Tag_Cliente saved = customer;
    QVERIFY(archive.SaveCustomer(saved, inImage ? *held : *image, QString(), [] { return true; }).ok());
    if (!inImage) {
        const Cell cell = archiveCell(path);
        RawDb raw(m_where);
        QVERIFY(raw.exec(QStringLiteral("UPDATE %1 SET %2 = '%3' WHERE SerialCli = %4%5")
                             .arg(cell.table, cell.column, value)
                             .arg(saved.SerialCli)
                             .arg(cell.progress >= 0 ? QStringLiteral(" AND Progress = %1").arg(cell.progress) : QString())));
    }
    Tag_Cliente loaded;
    auto back = std::make_unique<Tag_GlobalBuffer>();
    const LoadResult l = archive.LoadCustomer(saved.SerialCli, loaded, *back);
    QVERIFY2(l.ok, qPrintable(l.error));
    QVERIFY2(namesPath(l.warnings + l.faults, path), qPrintable((l.warnings + l.faults).join(u'\n')));
    QVERIFY(archive.DeleteCustomer(saved.SerialCli, &error));
}

void TestFieldLimits::editorInput_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("fixed");
    const int A = DeviceKiroA, I = DeviceKiroI, G = DeviceKiroG;
    const int ok = int(FieldInput::Acceptable), mid = int(FieldInput::Intermediate), bad = int(FieldInput::Invalid);
    QTest::newRow("prefix of digits") << "Opzioni.Prefisso" << A << "0039" << ok << "0039";
    QTest::newRow("letter in a prefix") << "Opzioni.Prefisso" << A << "00a" << bad << "00";
    QTest::newRow("KIRO-A command text keeps spaces") << "Uscite[].Messaggio" << A << "GATE ON" << ok << "GATE ON";
    QTest::newRow("KIRO-I command text drops them") << "Uscite[].Messaggio" << I << "GATE ON" << bad << "GATEON";
    QTest::newRow("KIRO-I command text of 9") << "Uscite[].Messaggio" << I << "ABCDEFGHI" << bad << "ABCDEFGH";
    QTest::newRow("login without a space") << "APN" << G << "my apn" << bad << "myapn";
    QTest::newRow("login outside Windows-1252") << "UserName" << G << QString::fromUtf8("\u03a9x") << bad << "x";
    QTest::newRow("empty number while typing") << "Port" << G << "" << mid << "0";
    QTest::newRow("port in range") << "Port" << G << "8080" << ok << "8080";
    QTest::newRow("port above 65535") << "Port" << G << "70000" << bad << "65535";
    QTest::newRow("not a number") << "Opzioni.CifreRim" << A << "2x" << bad << "0";
}

void TestFieldLimits::editorInput()
{
    QFETCH(QString, path);
    QFETCH(int, type);
    QFETCH(QString, typed);
    const FieldInfo f = FieldForEditor(path, type);
    QTEST(int(CheckFieldInput(f, typed)), "verdict");
    QTEST(FixFieldInput(f, typed), "fixed");
}

void TestFieldLimits::moduleLabelLength()
{
    // The label length the module reported shrinks the field for the
    // editors and the remote commands, which refuse a longer label by name.
    ModuleCapacities module;
    QCOMPARE(FieldForEditor(u"Numeri[].Descrizione", DeviceKiroG, module).capacity, 20);
    module.phonebookLabel = 14;
    QCOMPARE(FieldForEditor(u"Numeri[].Descrizione", DeviceKiroG, module).capacity, 14);
    QCOMPARE(FieldForEditor(u"Numeri[].Numero", DeviceKiroG, module).capacity, 20);

    auto g = std::make_unique<Tag_GlobalBuffer>();
    ResetImage(*g, DeviceKiroG, 45000.5);
    g->Numeri[4].Descrizione = "Front door alarm";   // 16 characters
    QVERIFY(!CheckRemoteFields(*g, DeviceKiroG));
    const auto p = CheckRemoteFields(*g, DeviceKiroG, module);
    QVERIFY(p);
    QCOMPARE(p->field, QStringLiteral("Numeri[4].Descrizione"));
}

QTEST_GUILESS_MAIN(TestFieldLimits)
#include "tst_field_limits.moc"
