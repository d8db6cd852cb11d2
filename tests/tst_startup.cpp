/*
 * Starts main and child windows with recording fakes in their containers and checks what the
 * start-up did, in which order, and what the window shows. startMain() has the harness install the
 * fakes before the start-up reads its services; they all append to one list, calls_, which the
 * tests compare after running the event loop. Preferences and a stored session must be on disk
 * before the window starts, because the start-up reads them. Further tests change the session
 * after the start, make steps fail or hang, and look at child windows, the text scale, the locale
 * and screenshots.
 */
#include "core/i18n/app_i18n.h"
#include "core/i18n/locale_controller.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/desktop_window_args.h"
#include "core/platform/orientation_adapter.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/router/session_guard.h"
#include "core/store/cleared_chats_store.h"
#include "core/store/completion.h"
#include "core/store/credential_store.h"
#include "core/store/melodeck_store.h"
#include "core/store/saved_accounts_store.h"
#include "core/store/session_store.h"
#include "core/theme/text_scale.h"
#include "core/ui/notice_handler.h"
#include "core/ui/velic_toast_layer.h"
#include "core/util/owner_guard.h"
#include "domain/call/call_sync_service.h"
#include "domain/chat/chat_sync_service.h"
#include "domain/group_call/group_call_presence_tracker.h"
#include "domain/group_call/group_call_session_host.h"
#include "domain/group_call/group_call_sync_service.h"
#include "domain/melodeck/melodeck_audio_service.h"
#include "domain/session/session_service.h"
#include "log_capture.h"
#include "main.h"
#include "main_window_startup.h"
#include "qml_harness.h"
#include "session_listener.h"
#include "tessaro_app_state.h"
#include "window_harness.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace tessaro;
using tessaro::test::WindowHarness;

namespace {

// Every call the fakes see, in order.
using CallLog = QStringList;

// Stands in for the first step of the start-up. It notes the request before it does anything else,
// so a test sees the call even when the lock then fails or never ends; ownerGone is looked at
// before hang and wins when both are set.
struct RecordingOrientation final : OrientationAdapter {
    CallLog& calls;
    bool hang = false;
    bool ownerGone = false;
    // Nothing here completes the gate, so a hanging lock ends only when the start-up stops waiting
    // for it.
    std::shared_ptr<Completion> gate = Completion::make();
    RecordingOrientation(CallLog& c, bool h, bool g) : calls(c), hang(h), ownerGone(g) {}
    QCoro::Task<> lockPortrait() override
    {
        calls.append(QStringLiteral("orientation"));
        // The function is a coroutine because of the co_await below, so this exception is kept in
        // the task and comes out where the caller awaits it, not at the call.
        if (ownerGone)
            throw OwnerGone{};
        if (hang)
            co_await awaitCompletion(gate);
    }
};

// Records which stores and translations were ready when the media session started.
struct RecordingAudio final : MelodeckAudioService {
    // The fakes hold the list by reference, so it has to outlive the container that owns them.
    CallLog& calls;
    WindowContainer& c;
    RecordingAudio(CallLog& log, WindowContainer& container) : calls(log), c(container) {}
    QCoro::Task<> init() override
    {
        // A snapshot taken at the moment of the call, flags written as 0 or 1. It asks whether the
        // stores are initialized or have changed at least once, because the mere fact that a store
        // can be read says nothing about its having been loaded.
        calls.append(QStringLiteral("audio.init prefs=%1 melodeck=%2 i18n=%3 saved=%4 cleared=%5")
                         .arg(c.read(credentialStoreProvider).isInitialized())
                         .arg(c.read(melodeckStoreProvider).isInitialized())
                         .arg(c.read(appI18nProvider).code())
                         .arg(c.read(savedAccountsStoreProvider).changes() > 0)
                         .arg(c.read(clearedChatsStoreProvider).changes() > 0));
        // Without a co_return the body would not be a coroutine and there would be no task to hand
        // back.
        co_return;
    }
};

// Plays the server side of the session start while the session store stays the real one, so that
// the guard and the session listener react as they do in the application.
struct RecordingSessionService final : SessionService {
    CallLog& calls;
    SessionStore& session;
    bool fail = false;
    RecordingSessionService(CallLog& c, SessionStore& s, bool f) : calls(c), session(s), fail(f) {}
    QCoro::Task<> bootstrap() override
    {
        calls.append(QStringLiteral("bootstrap"));
        // Thrown before markReady(), so after a failed bootstrap the session is not marked ready
        // and nothing that waits for that goes on.
        if (fail)
            throw std::runtime_error("server unreachable");
        // This change of the real store is what brings the "ready=1" guard line right after
        // "bootstrap" in the expected lists.
        session.markReady();
        co_return;
    }
    // The start-up only bootstraps; the screens call the rest.
    QCoro::Task<UserInfo> login(QString, QString, QString, bool) override { co_return UserInfo{}; }
    QCoro::Task<UserInfo> applyQrLogin(QJsonObject) override { co_return UserInfo{}; }
    QCoro::Task<QJsonObject> registerAccount(QString, QString, QString, QString, QString) override
    {
        co_return QJsonObject{};
    }
    QCoro::Task<QJsonObject> sendCode(QString, int) override { co_return QJsonObject{}; }
    QCoro::Task<> logout() override { co_return; }
    QCoro::Task<AccountSwitchResult> switchAccount(QString) override
    {
        co_return AccountSwitchResult::unknown;
    }
    QCoro::Task<GlobalConfig> refreshGlobalConfig() override { co_return GlobalConfig{}; }
};

// Notes the start, the catch-up and the sign-out call, which together show how the session
// listener reacted.
struct RecordingChatSync final : ChatSyncService {
    CallLog& calls;
    bool failCatchUp = false;
    RecordingChatSync(CallLog& c, bool f) : calls(c), failCatchUp(f) {}
    void start() override { calls.append(QStringLiteral("chatSync.start")); }
    // Not a coroutine itself: it passes on the task of done(). A refused catch-up therefore throws
    // out of the call, before there is a task to await, and the listener has to cope with that as
    // well.
    QCoro::Task<> catchUp() override
    {
        calls.append(QStringLiteral("catchUp"));
        if (failCatchUp)
            throw std::runtime_error("catch-up refused");
        return done();
    }
    QCoro::Task<> onLoggedOut() override
    {
        calls.append(QStringLiteral("onLoggedOut"));
        return done();
    }
    // Frames and group binding are not the start-up's business.
    QCoro::Task<bool> handleIncoming(WsEvent, bool) override { co_return false; }
    QCoro::Task<> bindGroupClient(QString) override { return done(); }
    // An empty coroutine. QCoro runs a task at once up to its first suspension, so this one is
    // finished when it is returned and an await on it does not wait.
    static QCoro::Task<> done() { co_return; }
};

struct RecordingCallSync final : CallSyncService {
    CallLog& calls;
    explicit RecordingCallSync(CallLog& c) : calls(c) {}
    void start() override { calls.append(QStringLiteral("callSync.start")); }
    QCoro::Task<> handlePushedCalling(QJsonObject) override { co_return; }
};
// Derives from the working service, built from an empty argument, and replaces start(), so the
// base's own start does not run.
struct RecordingGroupCallSync final : GroupCallSyncService {
    CallLog& calls;
    explicit RecordingGroupCallSync(CallLog& c) : GroupCallSyncService({}), calls(c) {}
    void start() override { calls.append(QStringLiteral("groupCallSync.start")); }
};
// Keeps the real tracker and adds a note to its reset.
struct RecordingPresence final : GroupCallPresenceTracker {
    CallLog& calls;
    RecordingPresence(CallLog& c, Scheduler& scheduler)
        : GroupCallPresenceTracker({}, scheduler), calls(c)
    {}
    void reset() override
    {
        calls.append(QStringLiteral("presence.reset"));
        // The base still clears its state; leaving this out would make the fake behave differently
        // from the tracker it stands for.
        GroupCallPresenceTracker::reset();
    }
};
// Here the base's end() is not called: the host was built from an empty argument and has no call
// to end, and the order of the step is all that is wanted.
struct RecordingSessionHost final : GroupCallSessionHost {
    CallLog& calls;
    explicit RecordingSessionHost(CallLog& c) : GroupCallSessionHost({}), calls(c) {}
    QCoro::Task<> end() override
    {
        calls.append(QStringLiteral("groupCall.end"));
        co_return;
    }
};
struct RecordingNoticeHandler final : NoticeHandler {
    CallLog& calls;
    explicit RecordingNoticeHandler(CallLog& c) : calls(c) {}
    void start() override { calls.append(QStringLiteral("noticeHandler.start")); }
};
// Answers with a fixed path and notes pushes. The path does not follow them: after a push,
// currentPath() still gives the one from the script.
struct RecordingRouter final : AppRouter {
    CallLog& calls;
    QString path;
    bool fail = false;
    RecordingRouter(CallLog& c, QString p, bool f) : calls(c), path(std::move(p)), fail(f) {}
    [[nodiscard]] QString currentPath() const override
    {
        // Thrown to whoever asks where the router is; currentLocation() goes through here too, so
        // both questions fail alike.
        if (fail)
            throw std::runtime_error("no navigator yet");
        return path;
    }
    [[nodiscard]] QString currentLocation() const override { return currentPath(); }
    void push(const QString& location, const QVariant&) override
    {
        // Leaves out the extra value passed along, so the expected entry is just the word and the
        // location, as in "push /melodeck/player".
        calls.append(QStringLiteral("push ") + location);
    }
    // The start-up itself only pushes.
    void go(const QString&, const QVariant&) override {}
    void replace(const QString&, const QVariant&) override {}
    bool pop() override { return false; }
    [[nodiscard]] bool canPop() const override { return false; }
    void pushPage(const QString&, const QVariantMap&) override {}
};

// How the fakes of one run behave.
struct Script {
    // The defaults describe a run in which each step succeeds at once; a test sets just the field
    // it is about.
    bool hangOrientation = false;
    bool orientationOwnerGone = false;
    bool failBootstrap = false;
    bool failCatchUp = false;
    QString routerPath;
    bool failRouter = false;
};

// Puts the recording fakes in every service slot of the window's container.
void installFakes(WindowContainer& c, CallLog& calls, const Script& script)
{
    // The factories may run long after this function has returned, so they keep their own copy of
    // script. The list is kept by reference, because the test reads what they append to it.
    c.override(orientationAdapterProvider, [&calls, script](WindowContainer&) {
        return std::make_unique<RecordingOrientation>(calls, script.hangOrientation,
                                                      script.orientationOwnerGone);
    });
    c.override<MelodeckAudioService>(melodeckAudioServiceProvider, [&calls](WindowContainer& w) {
        return std::make_unique<RecordingAudio>(calls, w);
    });
    // The guard is the real class with a listener attached, so its lines in the list show real
    // changes of login and readiness.
    c.override(sessionGuardProvider, [&calls](WindowContainer&) {
        auto guard = std::make_unique<SessionGuard>();
        // Taken before the guard is handed over, since the unique_ptr is moved away on return. The
        // guard is also the context of the connection, so the lambda cannot run after the guard is
        // gone.
        SessionGuard* g = guard.get();
        QObject::connect(g, &SessionGuard::changed, g, [&calls, g] {
            calls.append(QStringLiteral("guard in=%1 ready=%2").arg(g->loggedIn()).arg(g->ready()));
        });
        return guard;
    });
    // The session store is read from the same container, so markReady() reaches the listeners of
    // this very window.
    c.override<SessionService>(sessionServiceProvider, [&calls, script](WindowContainer& w) {
        return std::make_unique<RecordingSessionService>(calls, w.read(sessionStoreProvider),
                                                         script.failBootstrap);
    });
    c.override<ChatSyncService>(chatSyncServiceProvider, [&calls, script](WindowContainer&) {
        return std::make_unique<RecordingChatSync>(calls, script.failCatchUp);
    });
    c.override<CallSyncService>(callSyncServiceProvider, [&calls](WindowContainer&) {
        return std::make_unique<RecordingCallSync>(calls);
    });
    c.override<GroupCallSyncService>(groupCallSyncServiceProvider, [&calls](WindowContainer&) {
        return std::make_unique<RecordingGroupCallSync>(calls);
    });
    c.override<GroupCallPresenceTracker>(groupCallPresenceProvider,
                                         [&calls](WindowContainer& w) {
                                             return std::make_unique<RecordingPresence>(
                                                 calls, w.read(schedulerProvider));
                                         });
    c.override<GroupCallSessionHost>(groupCallSessionProvider, [&calls](WindowContainer&) {
        return std::make_unique<RecordingSessionHost>(calls);
    });
    c.override<NoticeHandler>(noticeHandlerProvider, [&calls](WindowContainer&) {
        return std::make_unique<RecordingNoticeHandler>(calls);
    });
    c.override<AppRouter>(appRouterProvider, [&calls, script](WindowContainer&) {
        return std::make_unique<RecordingRouter>(calls, script.routerPath, script.failRouter);
    });
}

// Writes plain preferences before the first window opens the store.
void writePreferences(const WindowHarness& harness, const QJsonObject& values)
{
    QDir().mkpath(harness.paths().config());
    QFile file(harness.paths().config() + QStringLiteral("/preferences.json"));
    // Opening for writing empties the file, so a second call replaces the earlier values instead
    // of adding to them. In a helper, QVERIFY marks the test as failed but returns from the helper
    // alone; the test's next lines still run.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(values).toJson());
}

// A stored session of user u1 (token in the credential store, user in the file).
void storeSession(WindowHarness& harness, const QString& userId = QStringLiteral("u1"))
{
    harness.secrets().values.insert(QStringLiteral("authToken"), QStringLiteral("tok-1"));
    // The user is JSON text inside a JSON string, not a nested object. The language is written
    // along with it because this call replaces the whole file, and the expected audio line says
    // i18n=en.
    writePreferences(harness,
                     {{QStringLiteral("language"), QStringLiteral("en")},
                      {QStringLiteral("userInfo"),
                       QStringLiteral(R"({"id":"%1","displayName":"Ann"})").arg(userId)}});
}

// Builds a session from a word of the table: "out" gives the default state, "u2" a signed-in u2,
// and any other word a signed-in u1. That includes "none", for which the caller passes no state at
// all instead.
SessionState stateOf(const QString& kind)
{
    SessionState s;
    if (kind == u"out")
        return s;
    s.hasToken = true;
    UserInfo user;
    user.id = kind == u"u2" ? QStringLiteral("u2") : QStringLiteral("u1");
    s.user = user;
    return s;
}

// A folder beside the one that holds the test program. It is made here because saving an image
// does not create missing folders.
QString screensDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screens");
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

void saveScreen(QQuickWindow* window, const QString& name)
{
    // The grab draws the window as it is now, so the caller must have brought it to the wanted
    // state; an empty image fails the test rather than leaving a blank picture.
    const QImage image = window->grabWindow();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(screensDir() + u'/' + name + QStringLiteral(".png")));
}

// The order counts: the tests compare whole lists, with these three steps in the middle or at the
// front.
const QStringList kSignOutSteps{QStringLiteral("onLoggedOut"), QStringLiteral("presence.reset"),
                                QStringLiteral("groupCall.end")};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // A member and not a local of each test: the windows live in a harness local to the test, so
    // the list is still there while their fakes are torn down.
    CallLog calls_;

    // Starts the main window with the fakes of script; the harness lives on.
    WindowContext* startMain(WindowHarness& harness, const Script& script = {},
                             const std::function<void(WindowContainer&)>& more = {})
    {
        // Set before appMain(), because the start-up reads its services from the container as soon
        // as it runs. more comes after the fakes, so a test can lay its own override on top of
        // them.
        harness.setWindowSetup([this, script, more](WindowContext& w) {
            installFakes(w.container(), calls_, script);
            if (more)
                more(w.container());
        });
        // A start that was refused comes back as null, which the callers check before they touch
        // the window.
        if (appMain(harness.hub(), {}) != 0)
            return nullptr;
        return harness.hub().mainWindow();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        // The start-up checks the standard folders: keep them out of the real home.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral("config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home_.filePath(QStringLiteral("cache"))));
    }
    // The list is shared by all tests, and each data row counts as a run of its own, so it starts
    // empty for every row.
    void init() { calls_.clear(); }

    void mainWindowStartsInOrder_data()
    {
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QStringList>("expected");
        // The same for both rows: by the time the media session starts, the stores and the
        // translations are ready whether or not anybody is signed in.
        const QString audio = QStringLiteral("audio.init prefs=1 melodeck=1 i18n=en saved=1 cleared=1");
        // With a stored session the guard speaks twice: first when the session is read (in=1
        // ready=0), then when the bootstrap marks it ready.
        QTest::newRow("restored session: one catch-up, no sign-out step")
            << true
            << QStringList{"orientation", audio, "guard in=1 ready=0", "bootstrap",
                           "guard in=1 ready=1", "chatSync.start", "catchUp", "callSync.start",
                           "groupCallSync.start", "noticeHandler.start"};
        // Nothing is read from disk here, so the guard has no change to tell before the bootstrap
        // and speaks once. The listener's first look at a signed-out session runs the sign-out
        // steps between the chat and the call services.
        QTest::newRow("no session: the sign-out steps once, no catch-up")
            << false
            << (QStringList{"orientation", audio, "bootstrap", "guard in=0 ready=1",
                            "chatSync.start"}
                + kSignOutSteps
                + QStringList{"callSync.start", "groupCallSync.start", "noticeHandler.start"});
    }
    // Follows one start from the splash to the pages and checks the order of the steps, the log
    // and the nesting of the page's hosts.
    void mainWindowStartsInOrder()
    {
        QFETCH(bool, restored);
        QFETCH(QStringList, expected);
        WindowHarness harness;
        if (restored)
            storeSession(harness);
        else
            writePreferences(harness, {{QStringLiteral("language"), QStringLiteral("en")}});
        test::LogCapture log;
        WindowContext* main = startMain(harness);
        QVERIFY(main);
        // The window shows its splash before any step has run.
        QPointer<QQuickWindow> shown = main->window();
        // Held through a QPointer, which turns null if the window is deleted; the later compare
        // then fails instead of reading a dead window.
        QVERIFY(shown && shown->isVisible());
        QVERIFY(test::findItem(shown, QStringLiteral("splashPage")));
        QVERIFY(!test::findItem(shown, QStringLiteral("rootView")));
        // Even the first step waits for the event loop, so appMain() returns with nothing called
        // yet.
        QCOMPARE(calls_, QStringList{});
        QVERIFY(test::waitForMainWindowStart(main));

        QCOMPARE(calls_, expected);
        // The same window, its splash replaced by the pages.
        QCOMPARE(main->window(), shown.data());
        QVERIFY(!test::findItem(shown, QStringLiteral("splashPage")));
        // This search and the next hit the same line, as the count after them leaves room for one
        // line besides the router's: both addresses are logged together.
        QCOMPARE(log.linesContaining(QStringLiteral("[启动] https://")).size(), 1);
        QVERIFY(log.linesContaining(QStringLiteral("/ wss://")).size() == 1);
        // Beside the router's own lines ("[路由] …"), one line.
        QCOMPARE(log.lines().size() - log.linesContaining(QStringLiteral("[路由]")).size(), 1);
        QQuickWindow* window = main->window();
        QCOMPARE(window->objectName(), QStringLiteral("mainWindow"));
        QCOMPARE(window->title(), QStringLiteral("Tessaro"));
        QVERIFY(window->isVisible());
        QVERIFY(!test::findItem(window, QStringLiteral("quitButton")));
        // The hosts wrap the page from the inside out.
        QStringList chain;
        // Climbs the visual parents from the innermost item and stops below rootView. If
        // routerStack is not found, the chain stays empty and the compare fails.
        for (QQuickItem* item = test::findItem(window, QStringLiteral("routerStack"));
             item && item->objectName() != u"rootView"; item = item->parentItem())
            chain.append(item->objectName());
        QCOMPARE(chain, (QStringList{"routerStack", "callHost", "groupCallMiniBarHost",
                                     "groupCallBannerHost", "groupCallPushHost", "callPushHost",
                                     "notificationHost", "desktopShellColumn",
                                     "desktopShell"}));
        QCOMPARE(main->container().read(sessionGuardProvider).ready(), true);
        QCOMPARE(main->container().read(sessionGuardProvider).loggedIn(), restored);
    }

    void sessionListenerTable_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QStringList>("expected");
        const QStringList catchUp{QStringLiteral("catchUp")};
        // "none" is the first look at the session, with no earlier state to compare. It differs
        // from "out", a known signed-out state: none to out runs the sign-out steps, out to out
        // does nothing.
        QTest::newRow("none to in") << "none" << "u1" << catchUp;
        QTest::newRow("none to out") << "none" << "out" << kSignOutSteps;
        QTest::newRow("in to out") << "u1" << "out" << kSignOutSteps;
        // Signing in also starts with the sign-out steps, so whatever an earlier user left is
        // cleared before the catch-up.
        QTest::newRow("out to in: the sign-out steps first") << "out" << "u1" << kSignOutSteps + catchUp;
        QTest::newRow("u1 to u2") << "u1" << "u2" << kSignOutSteps + catchUp;
        // stateOf() knows only that there is a token, not which one, so both sides are the same
        // signed-in u1 and no reaction is due.
        QTest::newRow("u1 to u1 with a new token") << "u1" << "u1" << QStringList{};
        QTest::newRow("out to out") << "out" << "out" << QStringList{};
    }
    void sessionListenerTable()
    {
        QFETCH(QString, previous);
        QFETCH(QString, next);
        QFETCH(QStringList, expected);
        // A bare container is enough: deciding on a reaction and running it need the services but
        // no window and no event loop.
        WindowContainer container;
        installFakes(container, calls_, {});
        const SessionState before = stateOf(previous);
        SessionState after = stateOf(next);
        after.ready = true; // a change of ready alone never counts
        // The decision is made from the two states alone and then carried out on the container. A
        // null pointer stands for "no earlier state"; for example, "none" and "u1" give just the
        // catch-up.
        runSessionReaction(container,
                           sessionReaction(previous == u"none" ? nullptr : &before, after));
        QCOMPARE(calls_, expected);
    }

    // A relogin that clears the session, then a new sign-in, through the real store.
    void sessionChangesAfterStartRunTheListener()
    {
        WindowHarness harness;
        storeSession(harness);
        WindowContext* main = startMain(harness);
        QVERIFY(main && test::waitForMainWindowStart(main));
        SessionStore& session = main->container().read(sessionStoreProvider);
        // Drops the calls of the start itself, so the lists below hold what the session changes
        // caused and nothing else.
        calls_.clear();

        session.clearSession();
        // Compared without turning the event loop: the guard and then the listener run inside
        // clearSession() itself.
        QCOMPARE(calls_, QStringList{"guard in=0 ready=1"} + kSignOutSteps);
        calls_.clear();
        UserInfo user;
        user.id = QStringLiteral("u1");
        session.applyLogin(user, QStringLiteral("tok-2"));
        // The user is u1 as before, but the session in between was signed out, so this counts as
        // out to in, with the sign-out steps ahead of the catch-up.
        QCOMPARE(calls_, QStringList{"guard in=1 ready=1"} + kSignOutSteps + QStringList{"catchUp"});
        calls_.clear();
        // The same user with a new token changes nothing.
        session.applyLogin(user, QStringLiteral("tok-3"));
        // Not even a guard line: logged in and ready are both what they were.
        QCOMPARE(calls_, QStringList{});
    }

    void aFailingListenerIsLoggedAndStartUpGoesOn()
    {
        WindowHarness harness;
        storeSession(harness);
        test::LogCapture log;
        Script script;
        // With a stored session the listener's first reaction is the catch-up, so this makes it
        // fail in the middle of the start-up.
        script.failCatchUp = true;
        WindowContext* main = startMain(harness, script);
        QVERIFY(main && test::waitForMainWindowStart(main));
        QCOMPARE(log.linesContaining(QStringLiteral("[启动] 会话监听出错")).size(), 1);
        // The line has to carry the text of the exception, not just say that the listener failed.
        QVERIFY(log.lines().first().contains(u"catch-up refused"));
        // The notice handler is the last step of the order, so finding it at the end shows that
        // the steps after the failure all ran.
        QVERIFY(calls_.endsWith(QStringLiteral("noticeHandler.start")));
        QCOMPARE(main->window()->objectName(), QStringLiteral("mainWindow"));
    }

    // Steps the harness's clock to just before the bound and then over it, so the result does not
    // depend on how fast the machine is.
    void orientationIsWaitedForAtMostTwoSeconds()
    {
        WindowHarness harness;
        Script script;
        script.hangOrientation = true;
        test::LogCapture log;
        WindowContext* main = startMain(harness, script);
        QVERIFY(main);
        // The request goes out once the splash is on screen.
        QVERIFY(test::runEventsUntil([&] { return !calls_.isEmpty(); }));
        QCOMPARE(calls_, QStringList{"orientation"});
        // One millisecond short of the bound, the start-up must still be waiting: no further step
        // may show in the list.
        harness.advance(kOrientationWaitMs - 1);
        QCOMPARE(calls_, QStringList{"orientation"});
        // Waiting, the window shows its splash.
        QVERIFY(main->window() && main->window()->isVisible());
        // The window's "started" property is false for as long as the splash stands in for the
        // pages.
        QVERIFY(!main->window()->property("started").toBool());
        QVERIFY(test::findItem(main->window(), QStringLiteral("splashPage")));
        // The last millisecond ends the wait. The lock itself never finished, so the start-up must
        // have gone on without it, with one line in the log.
        harness.advance(1);
        QVERIFY(test::waitForMainWindowStart(main));
        QCOMPARE(log.linesContaining(QStringLiteral("[启动] 没有界面可锁方向，先继续")).size(), 1);
        QVERIFY(calls_.contains(QStringLiteral("noticeHandler.start")));
    }

    // The orientation wait ends quietly with the window-closed signal: the
    // start-up stops there, with neither the "no orientation" line nor pages
    // in place of the splash.
    void theOrientationWaitLetsTheClosedSignalThrough()
    {
        WindowHarness harness;
        Script script;
        script.orientationOwnerGone = true;
        test::LogCapture log;
        WindowContext* main = startMain(harness, script);
        QVERIFY(main);
        // The condition never holds, so this simply runs the event loop until the limit is used
        // up. There is no event to wait for: the test is that nothing more happens, and the result
        // is of no interest.
        test::runEventsUntil([] { return false; }, 50);
        QCOMPARE(calls_, QStringList{"orientation"});
        QVERIFY(main->window());
        QVERIFY(!main->window()->property("started").toBool());
        QVERIFY(!test::findItem(main->window(), QStringLiteral("rootView")));
        // The closed signal is no failure, so it must not leave a line behind.
        QCOMPARE(log.lines(), QStringList{});
    }

    // Each row names the step to break and the start of the one line it must log; what follows
    // that start may differ.
    void aFailingStepShowsTheErrorScreen_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("logged");
        QTest::newRow("preference store") << "prefs" << "[启动] 偏好存储打不开：";
        QTest::newRow("translations") << "i18n" << "[启动] 翻译表加载失败：";
        QTest::newRow("session bootstrap") << "bootstrap" << "[启动] 会话启动失败：";
    }
    void aFailingStepShowsTheErrorScreen()
    {
        QFETCH(QString, step);
        QFETCH(QString, logged);
        WindowHarness harness;
        writePreferences(harness, {{QStringLiteral("language"), QStringLiteral("en")}});
        QTemporaryDir brokenTables;
        Script script;
        // Stays empty unless the translations are the step to break; startMain() calls it only
        // when it is set.
        std::function<void(WindowContainer&)> more;
        if (step == u"prefs") {
            // The preference file cannot be read: a folder stands in its place.
            QFile::remove(harness.paths().config() + QStringLiteral("/preferences.json"));
            QVERIFY(QDir().mkpath(harness.paths().config() + QStringLiteral("/preferences.json")));
        } else if (step == u"i18n") {
            // All seven languages get a bad table, so falling back from the chosen one to another
            // cannot save the start. The text is valid JSON but a list, not an object: the file
            // opens and parses, and still is no table.
            for (const char* code : {"zh-Hans", "zh-Hant", "en", "ja", "es", "fr", "de"}) {
                QFile table(brokenTables.filePath(QString::fromLatin1(code) + ".json"));
                QVERIFY(table.open(QIODevice::WriteOnly));
                table.write("[\"not a table\"]");
            }
            // Replaces just the translations, reading them from the temporary folder; the other
            // services keep the fakes from installFakes().
            more = [&brokenTables](WindowContainer& c) {
                c.override(appI18nProvider, [&brokenTables](WindowContainer&) {
                    return std::make_unique<AppI18n>(brokenTables.path() + u'/');
                });
            };
        } else {
            script.failBootstrap = true;
        }
        test::LogCapture log;
        WindowContext* main = startMain(harness, script, more);
        // The wait is over when the window shows its result, be it the pages or the error screen.
        QVERIFY(main && test::waitForMainWindowStart(main));

        QQuickWindow* window = main->window();
        QCOMPARE(window->objectName(), QStringLiteral("startupErrorScreen"));
        QVERIFY(window->isVisible());
        // One failure gives one line, so the error must not be logged a second time on its way up.
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith(logged), qPrintable(log.lines().first()));
        QVERIFY(!test::findItem(window, "startupError")->property("text").toString().isEmpty());
        // The last step is missing from the list: the start-up stopped and did not go on behind
        // the error screen.
        QVERIFY(!calls_.contains(QStringLiteral("noticeHandler.start")));
        if (step == u"prefs") {
            // Its first frame may be out already: shown in place of the splash.
            QVERIFY(test::runEventsUntil([&] { return window->isExposed(); }));
            // One picture is enough, since the rows share the same screen.
            saveScreen(window, QStringLiteral("startup-error"));
        }

        // Quit ends the window.
        QQuickItem* quit = test::findItem(window, QStringLiteral("quitButton"));
        QVERIFY(quit && quit->isVisible());
        // Emits the button's signal by name, so the test depends neither on where the button lies
        // nor on mouse events.
        QVERIFY(QMetaObject::invokeMethod(quit, "clicked"));
        // The window is taken from the hub later, through the event loop, so its absence is waited
        // for and not checked at once.
        QVERIFY(test::runEventsUntil([&] { return harness.hub().windows().isEmpty(); }));
    }

    // A child window loads its stores and translations but must stay clear of everything that
    // belongs to the session.
    void childWindowArgumentsTakeTheChildPath()
    {
        WindowHarness harness;
        storeSession(harness);
        // Set up by hand, because startMain() goes through appMain() and would open a main window.
        harness.setWindowSetup([this](WindowContext& w) { installFakes(w.container(), calls_, {}); });
        DesktopWindowArgs args;
        args.kind = DesktopWindowKind::Melodeck;
        // The arguments travel in encoded form, as the hub expects them; a negative id would mean
        // that no window was made.
        const int id = harness.hub().create(args.encode());
        QVERIFY(id >= 0);
        WindowContext* child = harness.hub().window(id);
        // The context is there at once, while its window appears only after the event loop has
        // run.
        QVERIFY(child && test::runEventsUntil([&] { return child->window() != nullptr; }));

        WindowContainer& c = child->container();
        QVERIFY(c.read(credentialStoreProvider).isInitialized());
        QVERIFY(c.read(melodeckStoreProvider).isInitialized());
        QCOMPARE(c.read(appI18nProvider).code(), QStringLiteral("en"));
        // These three values tell a child from the main window: the desktop features are off,
        // while the shell and the link window are on.
        QCOMPARE(c.read(desktopFeaturesProvider), false);
        QCOMPARE(c.read(desktopShellProvider), true);
        QCOMPARE(c.read(desktopLinkWindowProvider), true);
        // Never the session, the sync services or the notices.
        QVERIFY(!c.isCreated(sessionStoreProvider));
        // Asked with isCreated() and not read(), as reading a provider could itself create the
        // service the test wants absent.
        QVERIFY(!c.isCreated(sessionServiceProvider));
        QVERIFY(!c.isCreated(chatSyncServiceProvider));
        QVERIFY(!c.isCreated(noticeHandlerProvider));
        // The recording fakes were installed here too, so an empty list shows that none of them
        // was started.
        QCOMPARE(calls_, QStringList{});
        // A child alone does not take the place of the main window in the hub.
        QCOMPARE(harness.hub().mainWindow(), nullptr);
        // Its title comes from the translations it loaded.
        QVERIFY(test::runEventsUntil([&] { return child->window()->isVisible(); }));
        QCOMPARE(child->window()->title(), c.read(appI18nProvider).t(QStringLiteral("melodeck.title")));
        // If the table had no such entry, the title and the lookup could both be the bare key and
        // still be equal; this rules that out.
        QVERIFY(child->window()->title() != u"melodeck.title");
    }

    void aChildWindowWhoseStoreFailsClosesWithOneLine()
    {
        WindowHarness harness;
        // A folder under the preference file's name makes the file unreadable. It must be there
        // before the window is created, as the store opens during the start.
        QVERIFY(QDir().mkpath(harness.paths().config() + QStringLiteral("/preferences.json")));
        test::LogCapture log;
        DesktopWindowArgs args;
        args.kind = DesktopWindowKind::News;
        harness.hub().create(args.encode());
        // A child has no error screen to stay open for: it leaves the hub by itself, and the log
        // line is the one trace of it.
        QVERIFY(test::runEventsUntil([&] { return harness.hub().windows().isEmpty(); }));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith(u"[窗口] 子窗口起不来"));
    }

    // A tap opens the player unless it is already showing. The signal also comes with false, which
    // must not push anything.
    void mediaNotificationTapOpensThePlayer_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("tapped");
        QTest::addColumn<bool>("failRouter");
        QTest::addColumn<QStringList>("pushes");
        QTest::addColumn<int>("logged");
        QTest::newRow("elsewhere") << "/home" << true << false << QStringList{"push /melodeck/player"} << 0;
        QTest::newRow("player already showing") << "/melodeck/player" << true << false << QStringList{} << 0;
        QTest::newRow("not a tap") << "/home" << false << false << QStringList{} << 0;
        // The path is asked for before the push, so a router that throws there gets no push, and
        // the error ends in one log line.
        QTest::newRow("router fails") << "/home" << true << true << QStringList{} << 1;
    }
    void mediaNotificationTapOpensThePlayer()
    {
        QFETCH(QString, path);
        QFETCH(bool, tapped);
        QFETCH(bool, failRouter);
        QFETCH(QStringList, pushes);
        QFETCH(int, logged);
        WindowHarness harness;
        Script script;
        script.routerPath = path;
        script.failRouter = failRouter;
        WindowContext* main = startMain(harness, script);
        QVERIFY(main && test::waitForMainWindowStart(main));
        // The start-up has filled the list with its own steps; only the pushes of the tap are to
        // be compared.
        calls_.clear();
        test::LogCapture log;
        // Emitted straight from the service in the container. The receiver runs within the emit,
        // so the list can be compared on the next line without waiting.
        emit main->container().read(melodeckAudioServiceProvider).notificationTapped(tapped);
        QCOMPARE(calls_, pushes);
        QCOMPARE(log.linesContaining(QStringLiteral("[曲匣] 点通知回播放页失败：no navigator yet")).size(),
                 logged);
    }

    // The cap works from above only: 2.0 becomes 1.3, while 0.8 stays 0.8 and is not raised to
    // 1.0.
    void textScaleIsCappedAt1_3_data()
    {
        QTest::addColumn<double>("system");
        QTest::addColumn<double>("applied");
        QTest::newRow("2.0") << 2.0 << 1.3;
        QTest::newRow("1.3") << 1.3 << 1.3;
        QTest::newRow("1.0 (Linux)") << 1.0 << 1.0;
        QTest::newRow("no lower bound") << 0.8 << 0.8;
    }
    void textScaleIsCappedAt1_3()
    {
        QFETCH(double, system);
        QFETCH(double, applied);
        // First the function by itself, then the same pair through a whole window, which shows
        // that the root really uses the capped value.
        QCOMPARE(cappedTextScale(system), applied);

        WindowHarness harness;
        WindowContext* main = startMain(harness, {}, [system](WindowContainer& c) {
            // Puts the system's scale in by hand, so the result does not depend on the desktop the
            // test runs on.
            c.overrideValue(systemTextScaleProvider, system);
        });
        QVERIFY(main && test::waitForMainWindowStart(main));
        QCOMPARE(main->window()->property("textScale").toDouble(), applied);
    }

    void rootFollowsTheChosenLocale()
    {
        WindowHarness harness;
        writePreferences(harness, {{QStringLiteral("language"), QStringLiteral("zh-Hant")}});
        WindowContext* main = startMain(harness);
        QVERIFY(main && test::waitForMainWindowStart(main));
        // Compared by the toolkit's name for the locale, since the application's own code and the
        // name Qt gives a locale need not be spelled alike.
        QCOMPARE(main->window()->property("localeName").toString(),
                 LocaleController::toolkitLocaleOf(QStringLiteral("zh-Hant")).name());
        // Seven names, as many as there are tables in aFailingStepShowsTheErrorScreen, with
        // simplified Chinese leading the list.
        QCOMPARE(TessaroAppState::supportedLocaleNames().size(), 7);
        QCOMPARE(TessaroAppState::supportedLocaleNames().first(),
                 LocaleController::toolkitLocaleOf(QStringLiteral("zh-Hans")).name());
        QCOMPARE(main->container().read(appI18nProvider).code(), QStringLiteral("zh-Hant"));
    }

    // Pictures for people to look at: the main window at both widths with a
    // toast in its overlay.
    void writeScreens()
    {
        // A new harness for each width, so each picture comes from a fresh start with no toast
        // left from the one before.
        for (const int width : {900, 1200}) {
            WindowHarness harness;
            writePreferences(harness, {{QStringLiteral("language"), QStringLiteral("zh-Hans")}});
            WindowContext* main = startMain(harness);
            QVERIFY(main && test::waitForMainWindowStart(main));
            main->window()->resize(width, 700);
            VelicToastLayer& toasts = main->container().read(velicToastLayerProvider);
            toasts.show(QStringLiteral("已复制"), {}, std::function<void()>());
            // The toast is drawn in the root's overlay.
            QVERIFY(toasts.view());
            QCOMPARE(toasts.view()->window(), main->window());
            QVERIFY(test::waitForFirstFrame(main->window()));
            // Ends the fade-in at once, so the picture shows the toast in full and not at whatever
            // strength the animation had reached. A toast without such an animation is taken as it
            // is.
            if (QObject* fadeIn = test::findByName(toasts.view(), QStringLiteral("toastFadeIn")))
                QMetaObject::invokeMethod(fadeIn, "complete");
            // The width is part of the name, so the two pictures, startup-main-900 and
            // startup-main-1200, do not overwrite each other.
            saveScreen(main->window(), QStringLiteral("startup-main-%1").arg(width));
        }
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
