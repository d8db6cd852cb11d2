/*
 * Runs AppPaths::prepare() against real folders, each test under a QTemporaryDir of its own, so
 * nothing carries over between tests. The outcome comes back as an optional: nullopt when the
 * folders are ready, otherwise a text that must not be empty. One test starts from nothing, one
 * from a temp folder that is too open, and the table-driven one puts something unusable in the way
 * first.
 */
#include "core/util/app_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;

class TestAppPaths : public QObject {
    Q_OBJECT
private slots:
    void prepareCreatesPrivateTemp()
    {
        QTemporaryDir root;
        const AppPaths paths = AppPaths::under(root.path());
        QCOMPARE(paths.prepare(), std::nullopt);
        QVERIFY(QFileInfo(paths.documents()).isDir());
        QVERIFY(QFileInfo(paths.config()).isDir());
        const QFileInfo temp(paths.temp());
        QVERIFY(temp.isDir());
        QCOMPARE(temp.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                       QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
        QCOMPARE(paths.settingsFile(), paths.config() + QStringLiteral("/settings.json"));
        // Again on existing folders: still fine.
        QCOMPARE(paths.prepare(), std::nullopt);
    }

    void openTempIsTightened()
    {
        QTemporaryDir root;
        const AppPaths paths = AppPaths::under(root.path());
        QVERIFY(QDir().mkpath(paths.temp()));
        // Qt keeps one hex digit each for owner, user, group and other, so 0x7777 opens the folder
        // to everyone. It has to exist beforehand, since this is about prepare() tightening a
        // folder it did not create.
        QFile::setPermissions(paths.temp(), QFile::Permissions(0x7777));
        QCOMPARE(paths.prepare(), std::nullopt);
        QVERIFY(!(QFileInfo(paths.temp()).permissions() & QFile::WriteOther));
    }

    void unusableFoldersGiveAReason_data()
    {
        QTest::addColumn<QString>("blocked");  // which folder is made unusable
        QTest::newRow("documents is a file") << "documents";
        QTest::newRow("config under a file") << "config";
        QTest::newRow("temp is a symlink") << "temp";
    }
    void unusableFoldersGiveAReason()
    {
        QFETCH(QString, blocked);
        QTemporaryDir root;
        AppPaths paths = AppPaths::under(root.path());
        if (blocked == u"documents") {
            QFile f(paths.documents());
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (blocked == u"config") {
            // An ordinary file cannot have children, so creating blocker/config fails whatever
            // rights the test runs with.
            QFile f(root.filePath(QStringLiteral("blocker")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            paths = AppPaths(paths.documents(), paths.temp(), paths.downloads(),
                             root.filePath(QStringLiteral("blocker/config")));
        } else {
            QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("elsewhere"))));
            QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("cache"))));
            // The link leads to a real folder, so a check that merely followed it would see
            // nothing wrong. QFile::link creates no missing parents, hence the mkpath calls before
            // it.
            QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere")), paths.temp()));
        }
        const auto error = paths.prepare();
        QVERIFY(error.has_value());
        QVERIFY(!error->isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_app_paths.moc"
