/*
 * Checks start-up code by comparing the exact sequence of calls it makes on its collaborators. A
 * rig owns one string journal, and the fake permission gateway, notification presenter and router
 * append to it through references, so calls across all three keep their relative order. Each test
 * sets the answers of the fakes, opens the rig to build a container around them, runs the prompt
 * or constructs a model, then compares journal and state. Preferences are real stored ones, which
 * lets a test reopen the rig and see what survives a restart.
 */
#include "core/notify/message_notification_presenter.h"
#include "core/platform/permission_gateway.h"
#include "core/platform/window_container.h"
#include "core/router/app_router.h"
#include "core/router/session_guard.h"
#include "core/store/completion.h"
#include "core/store/credential_store.h"
#include "features/home/home_tab_index.h"
#include "features/shell/desktop_frame_model.h"
#include "features/shell/first_launch_permission_prompt.h"
#include "features/shell/notification_host_model.h"
#include "log_capture.h"
#include "preference_fixture.h"
#include "recording_notification_presenter.h"
#include "task_probe.h"
#include "window_harness.h"

#include <QTest>
#include <stdexcept>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Answers a permission check with a status the test can set, unsupported unless changed. A request
// is answered with denied whatever that status is.
struct FakeGateway final : PermissionGateway {
    QStringList& journal;
    PermissionStatus status = PermissionStatus::unsupported;
    bool throws = false;
    explicit FakeGateway(QStringList& j) : journal(j) {}
    QCoro::Task<PermissionStatus> check(PermissionKind) override
    {
        journal.append(QStringLiteral("gateway.check"));
        // The journal entry is written before this throw, so a failed check still counts as a
        // call. Thrown inside a coroutine, the exception is kept in the task and reaches whoever
        // awaits it.
        if (throws)
            throw std::runtime_error("gateway broke");
        co_return status;
    }
    QCoro::Task<PermissionStatus> request(PermissionKind) override
    {
        journal.append(QStringLiteral("gateway.request"));
        co_return PermissionStatus::denied;
    }
};

// A presenter whose launch answer is held until the test gives it.
struct LaunchPresenter final : MessageNotificationPresenter {
    QStringList& journal;
    std::optional<QString> launchId;
    // The answer to enabled(). It matters to the prompt when the gateway reports unsupported,
    // because then the presenter is consulted instead.
    bool notificationsOn = true;
    // While set, initialize answers only once it completes.
    std::shared_ptr<Completion> launchGate;
    // With no gate set, initialize() answers without suspending. launchId starts as nullopt, which
    // means no notification launched the app.
    explicit LaunchPresenter(QStringList& j) : journal(j) {}
    QCoro::Task<std::optional<QString>> initialize() override
    {
        journal.append(QStringLiteral("initialize"));
        if (launchGate)
            co_await awaitCompletion(launchGate);
        co_return launchId;
    }
    QCoro::Task<bool> enabled() override
    {
        journal.append(QStringLiteral("enabled"));
        co_return notificationsOn;
    }
    QCoro::Task<bool> requestPermission() override
    {
        journal.append(QStringLiteral("requestPermission"));
        co_return true;
    }
    // The overrides from here on that do not touch the journal are inert: a call to one of them
    // would not show up in the exact journal comparisons.
    QCoro::Task<std::optional<QString>> takeLaunchIncomingCall() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> takeLaunchGroupCall() override { co_return std::nullopt; }
    QCoro::Task<> show(MessageNotification) override { co_return; }
    QCoro::Task<> cancelConversation(QString id) override
    {
        journal.append(QStringLiteral("cancelConversation ") + id);
        co_return;
    }
    QCoro::Task<> cancelAll() override { co_return; }
    QCoro::Task<> showIncomingCall(IncomingCallNotification) override { co_return; }
    QCoro::Task<> cancelIncomingCall() override { co_return; }
    QCoro::Task<> showGroupCallRing(IncomingCallNotification) override { co_return; }
    QCoro::Task<> cancelGroupCallRing() override { co_return; }
};

// A router that records what it is asked.
struct RecordingRouter final : AppRouter {
    QStringList& journal;
    explicit RecordingRouter(QStringList& j) : journal(j) {}
    QString currentPath() const override { return {}; }
    QString currentLocation() const override { return {}; }
    // Only the location is recorded, behind the verb; the extra argument is dropped. A test can
    // thus tell "go /" from "push /", but not what was passed along.
    void go(const QString& l, const QVariant&) override { journal.append(QStringLiteral("go ") + l); }
    void push(const QString& l, const QVariant&) override { journal.append(QStringLiteral("push ") + l); }
    void replace(const QString& l, const QVariant&) override { journal.append(QStringLiteral("replace ") + l); }
    bool pop() override { return false; }
    bool canPop() const override { return false; }
    void pushPage(const QString&, const QVariantMap&) override {}
};

// Member order matters. The journal comes before the fakes that hold references to it, and the
// store before the container that is given it, so destruction in reverse order removes the
// container first.
struct Rig {
    PreferenceFixture prefs;
    QStringList journal;
    FakeGateway gateway{journal};
    LaunchPresenter presenter{journal};
    RecordingRouter router{journal};
    std::unique_ptr<CredentialStore> store;
    std::unique_ptr<WindowContainer> c;

    // Builds a new store and container around the same fakes. Values set on the fakes therefore
    // carry over from one open() to the next.
    void open()
    {
        store = prefs.openWindow();
        c = std::make_unique<WindowContainer>();
        c->overrideInstance(credentialStoreProvider, *store);
        c->overrideInstance<PermissionGateway>(permissionGatewayProvider, gateway);
        c->overrideInstance<MessageNotificationPresenter>(messageNotificationPresenterProvider,
                                                          presenter);
        c->overrideInstance<AppRouter>(appRouterProvider, router);
    }
    // Runs the prompt to its end and returns whether it finished without an exception. A user's
    // refusal is not a failure: the denied row still expects true here.
    bool prompt()
    {
        TaskProbe<> run(runFirstLaunchPermissionPrompt(*c));
        // The preference write completes when the store writes its file.
        runEventsUntil([&] {
            prefs.settle();
            return run.done();
        });
        return run.succeeded();
    }
    // Imitates a new launch: the container goes before the store it refers to, pending preference
    // writes are settled, and only then are the preferences reopened. The journal is emptied so
    // that it shows the second launch alone.
    void restart()
    {
        c.reset();
        store.reset();
        prefs.settle();
        prefs.restart();
        journal.clear();
        open();
    }
};

} // namespace

// The first-launch prompt, the notification host and the desktop frame's
// rules, each over a container of fakes.
class TestShellStartupPieces : public QObject {
    Q_OBJECT

private slots:
    void promptRunsOnce()
    {
        Rig rig;
        rig.open();
        QVERIFY(rig.prompt());
        // Unsupported (the desktop): the presenter says notifications are on.
        QCOMPARE(rig.journal, QStringList({"gateway.check", "enabled"}));
        QVERIFY(rig.store->getBool(QString::fromLatin1(kFirstLaunchPermissionsAskedKey)));

        rig.restart();
        QVERIFY(rig.prompt());
        // An empty journal means the stored flag stops the prompt before it even checks the
        // gateway.
        QCOMPARE(rig.journal, QStringList());
    }

    void promptAsksOnceWhereNeeded_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("notificationsOn");
        QTest::addColumn<QStringList>("calls");
        // The status decides the path: unsupported asks the presenter and requests through it only
        // if notifications are off, granted stops after the check, and denied requests through the
        // gateway.
        QTest::newRow("unsupported, off") << int(PermissionStatus::unsupported) << false
                                          << QStringList{"gateway.check", "enabled", "requestPermission"};
        QTest::newRow("granted") << int(PermissionStatus::granted) << true
                                 << QStringList{"gateway.check"};
        QTest::newRow("denied") << int(PermissionStatus::denied) << true
                                << QStringList{"gateway.check", "gateway.request"};
    }
    void promptAsksOnceWhereNeeded()
    {
        QFETCH(int, status);
        QFETCH(bool, notificationsOn);
        QFETCH(QStringList, calls);
        Rig rig;
        // The enum travels through the data table as an int and is cast back here.
        rig.gateway.status = PermissionStatus(status);
        rig.presenter.notificationsOn = notificationsOn;
        rig.open();
        QVERIFY(rig.prompt());
        QCOMPARE(rig.journal, calls);
    }

    void aFailingGatewayLeavesTheFlagUnset()
    {
        Rig rig;
        rig.gateway.throws = true;
        rig.open();
        QVERIFY(!rig.prompt());
        // The flag must stay unset when the check fails, or the next launch would skip a question
        // that was never asked.
        QVERIFY(!rig.store->getBool(QString::fromLatin1(kFirstLaunchPermissionsAskedKey)));
    }

    void theLaunchConversationOpens_data()
    {
        QTest::addColumn<std::optional<QString>>("launch");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("none") << std::optional<QString>() << QStringList{"initialize"};
        // An id that is present but empty counts as no launch conversation: nothing is cancelled
        // or pushed.
        QTest::newRow("empty") << std::optional<QString>(QString()) << QStringList{"initialize"};
        // The id reaches the presenter raw but is percent-encoded in the route: the space becomes
        // %20 and the ampersand %26, giving g%201%262. Unescaped, the ampersand would end the id
        // parameter after "g 1".
        QTest::newRow("id") << std::optional<QString>(QStringLiteral("g 1&2"))
                            << QStringList{"initialize", "cancelConversation g 1&2",
                                           "push /message/chat?id=g%201%262"};
    }
    void theLaunchConversationOpens()
    {
        QFETCH(std::optional<QString>, launch);
        QFETCH(QStringList, calls);
        LogCapture log;
        Rig rig;
        rig.presenter.launchId = launch;
        rig.open();
        NotificationHostModel host(*rig.c);
        runEventsUntil([&] { return rig.journal.size() >= calls.size(); });
        // The wait above ends as soon as enough calls have arrived. One more turn of the event
        // loop lets a surplus call appear, which matters most for the rows that expect only
        // initialize.
        QTest::qWait(0);
        QCOMPARE(rig.journal, calls);
        // The log line is expected once when a conversation opens and not at all otherwise; only
        // the row with an id lists more than one call.
        QCOMPARE(log.linesContaining(QStringLiteral("冷启动带回来的会话")).size(),
                 calls.size() > 1 ? 1 : 0);
    }

    void aHostGoneBeforeTheAnswerOpensNothing()
    {
        Rig rig;
        rig.presenter.launchId = QStringLiteral("c1");
        rig.presenter.launchGate = Completion::make();
        rig.open();
        {
            // The host lives only for this inner scope, so it is destroyed while the gate is still
            // closed. The answer released afterwards must not make it navigate.
            NotificationHostModel host(*rig.c);
        }
        rig.presenter.launchGate->succeed();
        QTest::qWait(0);
        QVERIFY(!rig.journal.join(u'|').contains(u"push"));
    }

    void frameSelections()
    {
        Rig rig;
        rig.open();
        DesktopFrameModel frame(*rig.c);
        frame.setSection(QStringLiteral("message"));
        frame.setConversationId(QStringLiteral("X"));
        // Marks the frame as belonging to a routed page, which is what makes chooseTab navigate
        // further down.
        frame.setRouted(true);
        QCOMPARE(frame.selectedConversationId(), QStringLiteral("X"));
        QCOMPARE(frame.conversationHighlight(), QStringLiteral("X"));
        // Another row switches the pane without navigating.
        frame.selectConversation(QStringLiteral("Y"));
        QCOMPARE(frame.selectedConversationId(), QStringLiteral("Y"));
        QVERIFY(rig.journal.isEmpty());
        // The same screen shown for another conversation follows it.
        frame.setConversationId(QStringLiteral("Z"));
        QCOMPARE(frame.selectedConversationId(), QStringLiteral("Z"));
        // A rail tab from a routed frame goes home on that tab.
        frame.chooseTab(1);
        // The whole journal is compared, so this also proves that following conversation Z did not
        // navigate.
        QCOMPARE(rig.journal, QStringList{"go /"});
        QCOMPARE(rig.c->read(homeTabIndexProvider).index(), 1);
    }

    void frameTabs()
    {
        Rig rig;
        rig.open();
        rig.c->read(homeTabIndexProvider).setIndex(2);
        DesktopFrameModel frame(*rig.c);
        // No section: the last tab chosen.
        QCOMPARE(frame.currentKey(), QStringLiteral("compass"));
        // A section takes precedence over the shared tab index, which still holds 2 here.
        frame.setSection(QStringLiteral("contacts"));
        frame.setPaneId(QStringLiteral("newFriends"));
        frame.setHasPane(true);
        QCOMPARE(frame.currentKey(), QStringLiteral("contacts"));
        QCOMPARE(frame.contactHighlight(), QStringLiteral("newFriends"));
        // With a routed page the list picks nothing itself.
        frame.selectContact(QStringLiteral("u1"));
        QCOMPARE(frame.selectedContactId(), QString());

        // A second frame on the same container, with no section, pane or route set: it keeps its
        // own contact selection but shares the tab index with the first.
        DesktopFrameModel home(*rig.c);
        home.selectContact(QStringLiteral("u1"));
        QCOMPARE(home.contactHighlight(), QStringLiteral("u1"));
        home.closeContact();
        QCOMPARE(home.selectedContactId(), QString());
        // The home frame switches its body without navigating.
        home.chooseTab(0);
        // Choosing tab 0 replaces the index 2 set at the start, and with no section the key
        // follows it from compass to message.
        QCOMPARE(home.currentKey(), QStringLiteral("message"));
        QVERIFY(rig.journal.isEmpty());
    }
};

QTEST_MAIN(TestShellStartupPieces)
#include "tst_shell_startup_pieces.moc"
