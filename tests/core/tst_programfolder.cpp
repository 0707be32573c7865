// Where the programs find their folders: a program folder made current, the
// build tree's runtime folder beside the executable, or an installation's
// <prefix>/share/kiro; and where an installation keeps each user's archive.

#include "core/app/programfolder.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace kiro;

class TestProgramFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void locate_data()
    {
        QTest::addColumn<QStringList>("withLanguage");   // of "cwd", "exe", "share"
        QTest::addColumn<QString>("expected");           // one of them, or empty
        QTest::newRow("current folder first") << QStringList{"cwd", "exe", "share"} << "cwd";
        QTest::newRow("build tree: beside the executable") << QStringList{"exe"} << "exe";
        QTest::newRow("beside the executable before the installation") << QStringList{"exe", "share"} << "exe";
        QTest::newRow("installation") << QStringList{"share"} << "share";
        QTest::newRow("none") << QStringList{} << QString();
    }

    void locate()
    {
        QFETCH(QStringList, withLanguage);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QHash<QString, QString> folders = {
            {QStringLiteral("cwd"), root.filePath(QStringLiteral("work"))},
            {QStringLiteral("exe"), root.filePath(QStringLiteral("usr/bin"))},
            {QStringLiteral("share"), root.filePath(QStringLiteral("usr/share/kiro"))},
        };
        for (const QString &f : folders)
            QVERIFY(QDir().mkpath(f));
        for (const QString &name : withLanguage)
            QVERIFY(QDir().mkpath(folders.value(name) + QStringLiteral("/LANGUAGE")));

        const QString found = LocateProgramFolder(folders.value(QStringLiteral("cwd")), folders.value(QStringLiteral("exe")));
        if (expected.isEmpty())
            QVERIFY2(found.isEmpty(), qPrintable(found));
        else
            QCOMPARE(QDir(found).canonicalPath(), QDir(folders.value(expected)).canonicalPath());
    }

    void dataFolder()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString exe = root.filePath(QStringLiteral("usr/bin"));
        const QString installed = root.filePath(QStringLiteral("usr/share/kiro"));
        const QString buildTree = root.filePath(QStringLiteral("build/bin"));
        for (const QString &f : {exe, installed + QStringLiteral("/LANGUAGE"), buildTree + QStringLiteral("/LANGUAGE")})
            QVERIFY(QDir().mkpath(f));
        const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QVERIFY(!userData.isEmpty());

        // An installation is shared and read-only: each user's archive lives in the user's data folder.
        QCOMPARE(QDir::fromNativeSeparators(DefaultDataFolder(installed, exe)), userData + QStringLiteral("/kiro/Data"));
        // The same folder reached another way (a relative step, a link) is still the installation.
        QCOMPARE(QDir::fromNativeSeparators(DefaultDataFolder(exe + QStringLiteral("/../share/kiro"), exe)),
                 userData + QStringLiteral("/kiro/Data"));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("usr")), root.filePath(QStringLiteral("usrlink"))));
        QCOMPARE(QDir::fromNativeSeparators(DefaultDataFolder(installed, root.filePath(QStringLiteral("usrlink/bin")))),
                 userData + QStringLiteral("/kiro/Data"));
        // Any other program folder keeps its own Data folder.
        QCOMPARE(QDir::fromNativeSeparators(DefaultDataFolder(buildTree, buildTree)), buildTree + QStringLiteral("/Data"));
        QCOMPARE(QDir::fromNativeSeparators(DefaultDataFolder(installed, buildTree)), installed + QStringLiteral("/Data"));
        QCOMPARE(QDir::fromNativeSeparators(DefaultDataFolder(installed, QString())), installed + QStringLiteral("/Data"));
    }
};

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
