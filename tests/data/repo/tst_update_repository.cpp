/*
 * Checks how an available app update is recognised, from parsing version names up to a full check
 * against a manifest served by a local fake server. The table tests at the start call the parsing,
 * comparison and platform key functions directly and leave the server alone. The later ones go
 * through UpdateRepository, which combines the installed version given by a fake source with the
 * manifest fetched through UpdateApi. They look at the answer and also at the side effects,
 * counting manifest requests and version reads. Those counts mean something only because the
 * server, API, repository and version source are set up afresh for each data row.
 */
#include "../db/db_test_util.h"
#include "core/config/app_config.h"
#include "core/platform/app_version_source.h"
#include "data/api/update_api.h"
#include "data/model/app_update.h"
#include "data/model/version_name.h"
#include "data/repo/update_repository.h"
#include "fake_messaging_server.h"
#include "fake_scheduler.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <memory>
#include <stdexcept>

using namespace tessaro;
using tessaro::test::awaitTask;
using tessaro::test::FakeClock;
using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeReply;
using tessaro::test::FakeScheduler;

// Lets TargetPlatform be used as a column type by addColumn and QFETCH; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(tessaro::TargetPlatform)

namespace {

// Replies are registered and requests are counted under this path, so it must equal the path of
// the URL that manifestUrlFor builds.
const QString kManifest = QStringLiteral("/update.json");

// Stands in for the platform's version lookup: it returns a settable version or throws, and counts
// how often it was asked.
class FixedVersion final : public AppVersionSource {
public:
    // Build 14 lies between the manifest builds 13 and 15 used below, so one installed version
    // serves both the older and the newer case.
    AppVersionInfo version{QStringLiteral("1.4.0"), 14};
    bool fails = false;
    int reads = 0;

    QCoro::Task<AppVersionInfo> read() override
    {
        // Counted before the possible throw, so a failed read is included.
        ++reads;
        if (fails)
            throw std::runtime_error("no version");
        co_return version;
    }
};

// The code is a QJsonValue so that a row can pass a number such as 15 or a string such as "0".
QJsonObject entry(const QString& version, const QJsonValue& code, const QString& url)
{
    return QJsonObject{{"version", version}, {"code", code}, {"url", url}, {"note", "fixes"}};
}

} // namespace

class TestUpdateRepository : public QObject {
    Q_OBJECT

    FakeClock clock_;
    // Constructed from clock_, which therefore has to stay declared above it.
    FakeScheduler scheduler_{clock_};
    std::unique_ptr<FakeMessagingServer> server_;
    std::unique_ptr<UpdateApi> api_;
    FixedVersion version_;
    std::unique_ptr<UpdateRepository> repo_;

private slots:
    // Qt Test runs this before each data row, so request records and read counts start from zero
    // every time.
    void init()
    {
        server_ = std::make_unique<FakeMessagingServer>();
        QVERIFY(server_->start());
        api_ = std::make_unique<UpdateApi>(
            UpdateApi::manifestUrlFor(AppConfig::resolve(server_->origin().toUtf8())), scheduler_);
        // Assigned in place, which clears the fails flag and read count left by an earlier row.
        version_ = FixedVersion{};
        repo_ = std::make_unique<UpdateRepository>(*api_, version_);
    }

    // Tears down in reverse order of construction, since repo_ was built from *api_.
    void cleanup()
    {
        repo_.reset();
        api_.reset();
        server_.reset();
    }

    // The name is split at the dots and each part gives its first run of digits, or 0 if it has
    // none: "v2.0-beta" splits into "v2" and "0-beta", giving 2 and 0.
    void versionParts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<qint64>>("parts");
        QTest::addRow("plain") << "1.2.10" << QList<qint64>{1, 2, 10};
        QTest::addRow("prefix and suffix") << "v2.0-beta" << QList<qint64>{2, 0};
        QTest::addRow("part without digits") << "1.x.3" << QList<qint64>{1, 0, 3};
        QTest::addRow("blanks around parts") << " 1 . 2 " << QList<qint64>{1, 2};
        QTest::addRow("digits after letters") << "rc7.beta12" << QList<qint64>{7, 12};
        QTest::addRow("only the leading digits") << "3a4.5" << QList<qint64>{3, 5};
        // An empty name still yields one part, 0, not an empty list.
        QTest::addRow("empty") << "" << QList<qint64>{0};
        QTest::addRow("empty part") << "1..2" << QList<qint64>{1, 0, 2};
    }

    void versionParts()
    {
        QFETCH(QString, name);
        QFETCH(QList<qint64>, parts);
        QCOMPARE(versionPartsOf(name), parts);
    }

    void compareNames_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("expected");
        // As text "1.2.10" would sort before "1.2.9"; as numbers the third part decides, 10
        // against 9.
        QTest::addRow("numeric, not textual") << "1.2.10"
                                              << "1.2.9" << 1;
        QTest::addRow("lower") << "1.2.9"
                               << "1.2.10" << -1;
        QTest::addRow("missing part is 0") << "1.2"
                                           << "1.2.0" << 0;
        QTest::addRow("longer and higher") << "1.2.0.1"
                                           << "1.2" << 1;
        QTest::addRow("prefix ignored") << "v2.0-beta"
                                        << "2.0" << 0;
        QTest::addRow("letters read as 0") << "1.x.3"
                                           << "1.0.3" << 0;
        QTest::addRow("first part decides") << "2.0"
                                            << "1.99.99" << 1;
    }

    void compareNames()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, expected);
        QCOMPARE(compareVersionNames(first, second), expected);
        // Swapping the arguments must flip the sign, and equal names must stay at 0.
        QCOMPARE(compareVersionNames(second, first), -expected);
    }

    // Build numbers decide when both are known; otherwise the names do.
    void newerByCodeOrName_data()
    {
        QTest::addColumn<qint64>("entryCode");
        QTest::addColumn<QString>("entryVersion");
        QTest::addColumn<qint64>("installedCode");
        QTest::addColumn<QString>("installedName");
        QTest::addColumn<bool>("newer");
        QTest::addRow("12 vs 11, names ignored")
            << qint64(12) << "1.0.0" << qint64(11) << "9.9.9" << true;
        // Equal builds are not newer, even though the entry's name is higher.
        QTest::addRow("11 vs 11") << qint64(11) << "2.0.0" << qint64(11) << "1.0.0" << false;
        QTest::addRow("11 vs 12") << qint64(11) << "2.0.0" << qint64(12) << "1.0.0" << false;
        QTest::addRow("entry code 0: 1.2.10 vs 1.2.9")
            << qint64(0) << "1.2.10" << qint64(5) << "1.2.9" << true;
        QTest::addRow("entry code 0: 1.2 vs 1.2.0")
            << qint64(0) << "1.2" << qint64(5) << "1.2.0" << false;
        // Build 30 would beat 0, but 0 counts as unknown, so the names decide and 1.0.0 is below
        // 1.0.1.
        QTest::addRow("installed code 0: names")
            << qint64(30) << "1.0.0" << qint64(0) << "1.0.1" << false;
        QTest::addRow("negative code: names")
            << qint64(-1) << "v2.0-beta" << qint64(3) << "1.9" << true;
    }

    void newerByCodeOrName()
    {
        QFETCH(qint64, entryCode);
        QFETCH(QString, entryVersion);
        QFETCH(qint64, installedCode);
        QFETCH(QString, installedName);
        QFETCH(bool, newer);
        AppUpdateInfo info;
        info.code = entryCode;
        info.version = entryVersion;
        QCOMPARE(info.isNewerThan(installedCode, installedName), newer);
    }

    void manifestKeys()
    {
        QCOMPARE(updateManifestKeyOf(TargetPlatform::android), QStringLiteral("android"));
        QCOMPARE(updateManifestKeyOf(TargetPlatform::ios), QStringLiteral("ios"));
        QCOMPARE(updateManifestKeyOf(TargetPlatform::windows), QStringLiteral("windows"));
        QCOMPARE(updateManifestKeyOf(TargetPlatform::macos), QStringLiteral("macos"));
        QCOMPARE(updateManifestKeyOf(TargetPlatform::linuxDesktop), QString());
        QCOMPARE(updateManifestKeyOf(TargetPlatform::other), QString());
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
        // Qt defines Q_OS_LINUX on Android too, hence the second condition around this check.
        QCOMPARE(runningTargetPlatform(), TargetPlatform::linuxDesktop);
#endif
    }

    void checkAgainstTheManifest_data()
    {
        QTest::addColumn<QJsonObject>("manifest");
        QTest::addColumn<TargetPlatform>("platform");
        QTest::addColumn<QString>("expectedUrl"); // "" = no update
        const QJsonObject manifest{
            {"windows", entry("1.5.0", 15, "https://dl.example/w.exe")},
            {"macos", entry("1.3.0", 13, "https://dl.example/m.dmg")},
            {"android", entry("1.5.0", 15, "   ")},
            {"ios", entry("1.4.1", "0", "https://dl.example/i")},
        };
        QTest::addRow("newer build")
            << manifest << TargetPlatform::windows << "https://dl.example/w.exe";
        QTest::addRow("older build") << manifest << TargetPlatform::macos << "";
        // Build 15 is newer than 14, yet an entry whose url is only spaces offers no update.
        QTest::addRow("blank url") << manifest << TargetPlatform::android << "";
        // The code "0" counts as unknown, so the names decide: 1.4.1 is above the installed 1.4.0.
        QTest::addRow("no code: newer name")
            << manifest << TargetPlatform::ios << "https://dl.example/i";
        // An entry that is not an object means no update, whereas a manifest that is not an object
        // raises an error, as failuresReachTheCaller shows.
        QTest::addRow("no entry") << QJsonObject{{"windows", "not a map"}}
                                  << TargetPlatform::windows << "";
    }

    void checkAgainstTheManifest()
    {
        QFETCH(QJsonObject, manifest);
        QFETCH(TargetPlatform, platform);
        QFETCH(QString, expectedUrl);
        server_->setReply(kManifest, FakeReply::json(manifest));
        const std::optional<AppUpdateInfo> found = awaitTask(repo_->check(platform));
        QCOMPARE(found ? found->url : QString(), expectedUrl);
        // One fetch and one version read are expected in every row, including those that end
        // without an update.
        QCOMPARE(server_->requestsTo(kManifest).size(), 1);
        QCOMPARE(version_.reads, 1);
    }

    // Linux has no key in the manifest: the answer is none and nothing is
    // fetched, however newer the other platforms' builds are.
    void aPlatformWithoutKeyFetchesNothing_data()
    {
        QTest::addColumn<TargetPlatform>("platform");
        QTest::addRow("linux") << TargetPlatform::linuxDesktop;
        QTest::addRow("other") << TargetPlatform::other;
    }

    void aPlatformWithoutKeyFetchesNothing()
    {
        QFETCH(TargetPlatform, platform);
        // The reply does hold a "linux" entry with build 99, so an answer of none comes from the
        // platform having no key, not from a lack of data.
        server_->setReply(
            kManifest, FakeReply::json(QJsonObject{{"linux", entry("9.0", 99, "https://x/l")},
                                                   {"windows", entry("9.0", 99, "https://x/w")}}));
        QVERIFY(!awaitTask(repo_->check(platform)).has_value());
        QVERIFY(server_->requests().isEmpty());
        QCOMPARE(version_.reads, 0);
    }

    void failuresReachTheCaller()
    {
        // Valid JSON, but with an array at the top level.
        server_->setReply(kManifest, FakeReply::json(QJsonArray{1, 2}));
        QVERIFY_THROWS_EXCEPTION(UpdateManifestFormatError,
                                 awaitTask(repo_->check(TargetPlatform::windows)));

        version_.fails = true;
        // Drops the request made by the first check, which would otherwise make the final isEmpty
        // fail.
        server_->clearRecords();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 awaitTask(repo_->check(TargetPlatform::windows)));
        // No request went out, which shows that the version is read before the manifest is
        // fetched.
        QVERIFY(server_->requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUpdateRepository)
#include "tst_update_repository.moc"
