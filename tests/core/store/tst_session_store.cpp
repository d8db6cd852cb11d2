#include "core/store/session_store.h"
#include "core/store/state_error.h"
#include "log_capture.h"
#include "preference_fixture.h"
#include "task_probe.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using tessaro::test::LogCapture;
using tessaro::test::PreferenceFixture;

namespace {

UserInfo ann()
{
    return UserInfo::fromJson({{QStringLiteral("user_id"), 7},
                               {QStringLiteral("displayName"), QStringLiteral("Ann")},
                               {QStringLiteral("mobile"), QStringLiteral("13800000000")}});
}

UserInfo bob()
{
    return UserInfo::fromJson({{QStringLiteral("id"), QStringLiteral("9")},
                               {QStringLiteral("realname"), QStringLiteral("Bob")}});
}

const QString kNotStored = QStringLiteral("-");

} // namespace

class TestSessionStore : public QObject {
    Q_OBJECT

private slots:
    void copyWithKeepsWhatIsLeftOut_data()
    {
        QTest::addColumn<bool>("giveUser");
        QTest::addColumn<bool>("clearUser");
        QTest::addColumn<QString>("expectedUserId"); // "" = no user
        QTest::newRow("nothing given keeps the user") << false << false << QStringLiteral("7");
        QTest::newRow("user replaces") << true << false << QStringLiteral("9");
        QTest::newRow("clearUser drops") << false << true << QString();
        QTest::newRow("clearUser wins over user") << true << true << QString();
    }
    void copyWithKeepsWhatIsLeftOut()
    {
        QFETCH(bool, giveUser);
        QFETCH(bool, clearUser);
        QFETCH(QString, expectedUserId);
        SessionState before;
        before.user = ann();
        before.setting.circleAvatar = true;
        before.ready = true;
        before.hasToken = true;
        SessionState::Changes changes;
        if (giveUser)
            changes.user = bob();
        changes.clearUser = clearUser;
        const SessionState after = before.copyWith(changes);
        QCOMPARE(after.user ? after.user->id : QString(), expectedUserId);
        QCOMPARE(after.setting, before.setting);
        QCOMPARE(after.config, before.config);
        QCOMPARE(after.ready, true);
        QCOMPARE(after.hasToken, true);
        QCOMPARE(before.copyWith({}), before);
    }

    void restoresTheSnapshotFromTheStore_data()
    {
        QTest::addColumn<QString>("userInfo"); // stored text, "-" = nothing
        QTest::addColumn<QString>("token");    // "-" = nothing
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("userId"); // "" = no user
        QTest::addColumn<bool>("hasToken");
        QTest::addColumn<bool>("demoMode");
        QTest::addColumn<bool>("voiceStatus");

        const QString user = QStringLiteral("{\"user_id\":7,\"displayName\":\"Ann\"}");
        QTest::newRow("nothing stored") << kNotStored << kNotStored << kNotStored << kNotStored
                                        << QString() << false << false << true;
        QTest::newRow("signed in") << user << QStringLiteral("t") << kNotStored << kNotStored
                                   << QStringLiteral("7") << true << false << true;
        QTest::newRow("user is a list")
            << QStringLiteral("[{\"user_id\":7}]") << QStringLiteral("t") << kNotStored
            << kNotStored << QString() << true << false << true;
        QTest::newRow("user is not JSON")
            << QStringLiteral("user 7") << QStringLiteral("t") << kNotStored << kNotStored
            << QString() << true << false << true;
        QTest::newRow("empty token") << user << QString() << kNotStored << kNotStored
                                     << QStringLiteral("7") << false << false << true;
        QTest::newRow("empty config object") << kNotStored << kNotStored << QStringLiteral("{}")
                                             << kNotStored << QString() << false << false << true;
        QTest::newRow("stored config and setting")
            << kNotStored << kNotStored << QStringLiteral("{\"demon_mode\":true}")
            << QStringLiteral("{\"voiceStatus\":false}") << QString() << false << true << false;
        QTest::newRow("malformed config and setting")
            << kNotStored << kNotStored << QStringLiteral("{\"demon_mode\":")
            << QStringLiteral("[false]") << QString() << false << false << true;
    }
    void restoresTheSnapshotFromTheStore()
    {
        QFETCH(QString, userInfo);
        QFETCH(QString, token);
        QFETCH(QString, config);
        QFETCH(QString, setting);
        QFETCH(QString, userId);
        QFETCH(bool, hasToken);
        QFETCH(bool, demoMode);
        QFETCH(bool, voiceStatus);
        PreferenceFixture f;
        QJsonObject file;
        if (userInfo != kNotStored)
            file.insert(QStringLiteral("userInfo"), userInfo);
        if (config != kNotStored)
            file.insert(QStringLiteral("globalConfig"), config);
        if (setting != kNotStored)
            file.insert(QStringLiteral("appSetting"), setting);
        if (token != kNotStored)
            f.secrets->values.insert(QStringLiteral("authToken"), token);
        f.writeFile(QJsonDocument(file).toJson());

        auto credentials = f.openWindow();
        SessionStore store(*credentials);
        const SessionState& state = store.state();
        QCOMPARE(state.user ? state.user->id : QString(), userId);
        QCOMPARE(state.hasToken, hasToken);
        QCOMPARE(state.ready, false);
        QCOMPARE(state.config.demoMode, demoMode);
        QCOMPARE(state.setting.voiceStatus, voiceStatus);
        QCOMPARE(state.signedIn(), hasToken && !userId.isEmpty());
    }

    void buildingBeforeTheStoreIsOpenFails()
    {
        PreferenceFixture f;
        CredentialStore credentials(f.backend());
        try {
            SessionStore store(credentials);
            QFAIL("no state error");
        } catch (const StateError& e) {
            QCOMPARE(
                e.message(),
                QStringLiteral(
                    "CredentialStore 尚未初始化：请在 main() 中先 await CredentialStore.init()"));
        }
    }

    void signInPublishesAtOnceAndIsStored_data()
    {
        QTest::addColumn<bool>("withToken");
        QTest::newRow("sign-in with a token") << true;
        QTest::newRow("profile edit without a token") << false;
    }
    void signInPublishesAtOnceAndIsStored()
    {
        QFETCH(bool, withToken);
        PreferenceFixture f;
        f.secrets->values.insert(QStringLiteral("authToken"), QStringLiteral("old-token"));
        {
            auto credentials = f.openWindow();
            SessionStore store(*credentials);
            QSignalSpy spy(&store, &SessionStore::stateChanged);
            const quint64 generation = store.generation();
            LogCapture log;
            if (withToken)
                store.applyLogin(ann(), QStringLiteral("new-token"));
            else
                store.applyLogin(ann());

            QCOMPARE(spy.size(), 1);
            const auto previous = spy.at(0).at(0).value<SessionState>();
            const auto current = spy.at(0).at(1).value<SessionState>();
            QVERIFY(!previous.user && !previous.ready);
            QCOMPARE(current, store.state());
            QCOMPARE(current.user, ann());
            QVERIFY(current.ready && current.hasToken && current.signedIn());
            QCOMPARE(store.generation(), generation + (withToken ? 1 : 0));
            QCOMPARE(log.lines(), QStringList{QStringLiteral("[会话] 登录成功：7 / Ann")});
            // Visible to every reader at once, before anything reached the disk.
            QCOMPARE(credentials->authToken(),
                     withToken ? QStringLiteral("new-token") : QStringLiteral("old-token"));
            QCOMPARE(credentials->userInfo()->value(u"mobile").toString(),
                     QStringLiteral("13800000000"));
        }
        f.restart();
        auto credentials = f.openWindow();
        SessionStore reopened(*credentials);
        QCOMPARE(reopened.state().user, ann());
        QVERIFY(reopened.state().hasToken && !reopened.state().ready);
        QCOMPARE(f.secrets->values.value(QStringLiteral("authToken")),
                 withToken ? QStringLiteral("new-token") : QStringLiteral("old-token"));
    }

    void clearSessionSignsOutAndKeepsReady()
    {
        PreferenceFixture f;
        auto credentials = f.openWindow();
        SessionStore store(*credentials);
        store.applyLogin(ann(), QStringLiteral("tok"));
        store.applySetting(AppSetting{}.copyWith({.circleAvatar = true}));
        credentials->saveClientId(QStringLiteral("client-1"));
        credentials->saveLanguage(QStringLiteral("en"));
        const quint64 generation = store.generation();

        QSignalSpy spy(&store, &SessionStore::stateChanged);
        LogCapture log;
        store.clearSession();
        QCOMPARE(spy.size(), 1);
        const SessionState& state = store.state();
        QVERIFY(!state.user && !state.hasToken && !state.signedIn());
        QVERIFY(state.ready);
        QVERIFY(state.setting.circleAvatar);
        QCOMPARE(store.generation(), generation + 1);
        QCOMPARE(log.lines(), QStringList{QStringLiteral("[会话] 已清除本地会话")});
        QCOMPARE(credentials->authToken(), std::nullopt);
        QCOMPARE(credentials->userInfo(), std::nullopt);
        QCOMPARE(credentials->clientId(), std::nullopt);
        QCOMPARE(credentials->language(), QStringLiteral("en"));
        QVERIFY(credentials->appSetting().has_value());

        // Signing in again is a newer session still.
        store.applyLogin(bob(), QStringLiteral("tok-2"));
        QCOMPARE(store.generation(), generation + 2);
    }

    void configAndSettingChangeOnlyTheirField()
    {
        PreferenceFixture f;
        auto credentials = f.openWindow();
        SessionStore store(*credentials);
        store.applyLogin(ann(), QStringLiteral("tok"));
        const quint64 generation = store.generation();
        const SessionState before = store.state();

        const GlobalConfig config = GlobalConfig::fromJson({{QStringLiteral("demon_mode"), true}});
        store.applyConfig(config);
        QCOMPARE(store.state(), before.copyWith({.config = config}));
        QCOMPARE(credentials->globalConfig(), config.toJson());

        const AppSetting setting = AppSetting{}.copyWith({.vibrateStatus = false});
        store.applySetting(setting);
        QCOMPARE(store.state(), before.copyWith({.config = config, .setting = setting}));
        QCOMPARE(credentials->appSetting(), setting.toJson());
        QCOMPARE(store.generation(), generation);
    }

    void markReadyReturnsTheNewState()
    {
        PreferenceFixture f;
        auto credentials = f.openWindow();
        SessionStore store(*credentials);
        QSignalSpy spy(&store, &SessionStore::stateChanged);
        const SessionState& state = store.markReady();
        QVERIFY(state.ready);
        QVERIFY(!state.signedIn());
        QCOMPARE(spy.size(), 1);
    }

    void failedWritesDoNotReachTheCaller()
    {
        PreferenceFixture f;
        auto credentials = f.openWindow();
        SessionStore store(*credentials);
        f.secrets->failWrites = true;
        QVERIFY(QDir().mkpath(f.filePath())); // the file cannot be replaced either
        LogCapture log;
        store.applyLogin(ann(), QStringLiteral("tok"));
        store.applyConfig(GlobalConfig{});
        store.clearSession();
        f.settle();
        QVERIFY(!store.state().signedIn());
        QVERIFY(store.state().ready);
        // Each failure is one line of the preference store.
        QCOMPARE(log.linesContaining(QStringLiteral("[偏好]")).size(), 3);
        QVERIFY(log.linesContaining(QStringLiteral("tok")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSessionStore)
#include "tst_session_store.moc"
