/*
 * Brings up the application's main window against a fake server and drives it from a test. start()
 * prepares the server, secrets and preferences first, then runs appMain and waits for the first
 * frame; most other methods reach the window through main, which is set there and cleared by
 * stop(). startBound() adds a wait for the first chat synchronisation, and the chat helpers build
 * on that state. Waiting goes through runUntil() or runEventsUntil(), with the harness's scheduler
 * supplying fake time. The server, accounts and stored preferences survive stop(), so a later
 * start() acts as a restart.
 */
#include "main_window_rig.h"

#include "core/config/app_config.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/web_view_host.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/ui/notice_bus.h"
#include "core/ws/ws_service.h"
#include "data/repo/message_repository.h"
#include "domain/chat/chat_sync_service.h"
#include "domain/chat/live_chat_sync_service.h"
#include "data/model/message.h"
#include "features/chat/chat_view_model.h"
#include "main.h"
#include "qml_harness.h"
#include "task_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace tessaro::test {

// Looks the account up first, so start() and addPeople() can both call it in either order. userId
// is assigned when the account is created.
QString MainWindowRig::addAnn()
{
    if (const auto ann = session.userByAccount(QStringLiteral("ann")))
        return ann->id;
    userId = session.addUser(QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("Ann"));
    return userId;
}

bool MainWindowRig::start(bool signedIn, int width, const QJsonObject& config)
{
    // The server is started once and stays up, so a start() after stop() talks to the same one.
    if (!serverUp_ && !(serverUp_ = server.start()))
        return false;
    if (!config.isEmpty())
        session.setConfig(config);
    QJsonObject prefs{{QStringLiteral("language"), language}};
    if (signedIn) {
        const QString id = addAnn();
        harness.secrets().values.insert(QStringLiteral("authToken"), session.issueToken(id));
        QJsonObject user = storedUser.isEmpty()
                               ? QJsonObject{{QStringLiteral("displayName"), QStringLiteral("Ann")}}
                               : storedUser;
        // Inserted after the stored keys are copied, so this id replaces one that storedUser may
        // carry.
        user.insert(QStringLiteral("id"), id);
        // The user is stored as a string holding compact JSON, not as a nested object.
        prefs.insert(QStringLiteral("userInfo"),
                     QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
    }
    QDir().mkpath(harness.paths().config());
    // A restart keeps what the last run stored.
    QFile file(harness.paths().config() + QStringLiteral("/preferences.json"));
    // With the file present, the prefs built above are dropped: a language or storedUser changed
    // between two runs has no effect on the second.
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QJsonDocument(prefs).toJson());
        file.close();
    }

    const QString origin = server.origin();
    const bool wide = desktop;
    // Has to be in place before appMain creates the window. The flag, the origin and windowSetup
    // are captured by value, so changing desktop or windowSetup later counts from the next start()
    // on. The test's own setup runs last and can build on the overrides made here.
    harness.setWindowSetup([this, origin, wide, extra = windowSetup](WindowContext& w) {
        w.container().overrideValue(appConfigProvider, AppConfig::resolve(origin.toUtf8()));
        w.container().overrideInstance<WebViewHost>(webViewHostProvider, webViews);

        if (wide && w.isMain())
            w.container().overrideValue(desktopFeaturesProvider, true);
        if (extra)
            extra(w);
    });
    if (appMain(harness.hub(), {}) != 0)
        return false;
    main = harness.hub().mainWindow();
    // Comes before the wait below, which runs the start-up to its end; after it the splash could
    // no longer be observed.
    if (onShown && main && main->window())
        onShown(main->window());
    if (!waitForMainWindowStart(main))
        return false;
    main->container().read(noticeBusProvider).listen(nullptr, [this](const AppNotice& n) {
        if (const auto* toast = std::get_if<ToastNotice>(&n))
            toasts.append(toast->message);
    });
    window()->resize(width, 800);
    return waitForFirstFrame(window());
}

QQuickWindow* MainWindowRig::window() const
{
    // main is null before start() and after stop(), so this and the accessors built on it need a
    // started window.
    return main->window();
}

AppRouter& MainWindowRig::router() const
{
    return main->container().read(appRouterProvider);
}

QString MainWindowRig::path() const
{
    return router().currentPath();
}

bool MainWindowRig::settleOn(const QString& path)
{
    return runEventsUntil([&] { return router().currentPath() == path; }, 100000);
}

QQuickItem* MainWindowRig::top() const
{
    QQuickItem* stack = findItem(window(), QStringLiteral("routerStack"));
    return stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
}

QQuickItem* MainWindowRig::inTop(const QString& name) const
{
    QQuickItem* page = top();
    return page ? findItem(page, name) : nullptr;
}

int MainWindowRig::depth() const
{
    QQuickItem* stack = findItem(window(), QStringLiteral("routerStack"));
    return stack ? stack->property("depth").toInt() : -1;
}

void MainWindowRig::resize(int width)
{
    window()->resize(width, 800);
    QCoreApplication::processEvents();
    // Grabbing renders a frame, so the items are polished and laid out at the new width on return.
    window()->grabWindow();
}

void MainWindowRig::saveShot(const QString& name) const
{
    const QString folder = qEnvironmentVariable("TESSARO_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window()->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Tests done() before each turn, so a condition that already holds costs no turn and no fake time.
// At 10 ms for a quiet turn, maxTurns of 100 lets at most 1000 ms pass. The check after the loop
// catches a condition met by the last turn.
bool MainWindowRig::runUntil(const std::function<bool()>& done, int maxTurns)
{
    for (int turn = 0; turn < maxTurns; ++turn) {
        if (done())
            return true;
        if (runTurnFoundQuiet())
            harness.scheduler().advance(10);
    }
    return done();
}

void MainWindowRig::pass(qint64 ms)
{
    for (qint64 passed = 0; passed < ms; passed += 10) {
        // The last step is cut to what remains: pass(25) advances by 10, 10 and 5 ms.
        harness.scheduler().advance(std::min<qint64>(10, ms - passed));
        QCoreApplication::processEvents();
        // processEvents alone can leave objects given to deleteLater() alive, so their deletion is
        // forced at each step.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void MainWindowRig::addPeople()
{
    ann = addAnn();
    if (bob.isEmpty())
        bob = session.addUser(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("Bob"));
    if (carol.isEmpty())
        carol = session.addUser(QStringLiteral("carol"), QStringLiteral("pw"),
                                QStringLiteral("Carol"));
}

bool MainWindowRig::startBound(int width)
{
    if (!start(true, width))
        return false;
    auto* sync =
        dynamic_cast<LiveChatSyncService*>(&main->container().read(chatSyncServiceProvider));
    // The group list's request alone does not say the pass after it is
    // over: on a slow machine the pass (and its pages) may begin after the
    // test's own steps did. One pass must have ended, and no catch-up may
    // still run: the sign-in's and the connect's each make one, and the
    // second one's pass pages a chat again once the test's messages are in.
    // The connect's begins when this window's client sees the connection,
    // which may be after the server counted it.
    const int passes = sync ? sync->passesEnded() : 0;
    const WsService& ws = main->container().read(wsServiceProvider);
    return sync && runUntil([&] { return router().currentPath() == u"/"; }) &&
           runUntil([&] { return !session.connectionsOf(userId).isEmpty(); }) &&
           runUntil([&] {
               return !requestsSince(0, u"/enterprise/im/getGroupList").isEmpty() &&
                      ws.status() == WsStatus::connected && sync->passesEnded() > passes &&
                      sync->catchUpsRunning() == 0 && !sync->isCatchingUp();
           });
}

void MainWindowRig::stop()
{
    if (main)
        harness.hub().close(main->id());
    // main is cleared after this wait, because closing may need more turns of the event loop
    // before the hub lets the window go.
    runEventsUntil([&] { return harness.hub().mainWindow() == nullptr; }, 100000);
    main = nullptr;
}

void MainWindowRig::settle()
{
    int turns = 0;
    runEventsUntil(
        [&] {
            // The condition doubles as the turn counter. It turns true at count 3001, by which
            // time every twentieth count has advanced the clock, 150 ms in all.
            if (++turns % 20 == 0)
                harness.scheduler().advance(1);
            return turns > 3000;
        },
        100000);
}

MessageRepository& MainWindowRig::messages() const
{
    return main->container().read(messageRepositoryProvider);
}

QQuickItem* MainWindowRig::chatPage() const
{
    return findItem(window(), QStringLiteral("chatPage"));
}

ChatViewModel* MainWindowRig::chatModel() const
{
    QQuickItem* p = chatPage();
    return p ? qobject_cast<ChatViewModel*>(p->property("model").value<QObject*>()) : nullptr;
}

QQuickItem* MainWindowRig::chatList() const
{
    QQuickItem* p = chatPage();
    return p ? findItem(p, QStringLiteral("chatList")) : nullptr;
}

bool MainWindowRig::openChat(const QString& id)
{
    router().push(QStringLiteral("/message/chat?id=") + id);
    return runUntil([&] {
        ChatViewModel* m = chatModel();
        // The id is compared as well, so a ready model that still shows another chat does not end
        // the wait.
        return m && m->conversationId() == id && m->ready();
    });
}

bool MainWindowRig::store(const QList<FakeChatState::Message>& posted,
                          const QString& conversationId)
{
    for (const FakeChatState::Message& m : posted) {
        Message message = Message::fromServerJson(chat.messageMap(m, userId), conversationId);
        message.isRead = 1;
        auto probe = TaskProbe(messages().saveOne(message));
        // Each save ends before the next begins, which keeps the order of the list. A save that
        // does not finish stops the loop, with the earlier messages already stored.
        if (!runUntil([&] { return probe.done(); }))
            return false;
    }
    return true;
}

// userId must be filled before this call, as by addPeople(), since the friendship is made before
// the window starts. The messages are posted after startBound(), so its first catch-up cannot
// fetch them; store() then puts them in the local store directly.
bool MainWindowRig::startWithStoredChat(const QString& peer, int n)
{
    return chat.addFriends(userId, peer) && chat.openConversation(userId, peer) &&
           startBound() && store(postQuietly(peer, userId, n), peer);
}

QList<FakeChatState::Message> MainWindowRig::postQuietly(const QString& from, const QString& to,
                                                         int n, const QString& prefix)
{
    QList<FakeChatState::Message> posted;
    FakeChatState::Post post;
    post.push = false;
    // Each a little later than the last, and all of them together well
    // inside the connection's silence limit: a clock that jumped further
    // than that reads as a machine that slept, the heartbeat after it
    // reconnects, and that reconnect's catch-up pages the chat on its own.
    for (int i = 1; i <= n; ++i) {
        harness.clock().setNowMs(harness.clock().nowMs() + postGapMs);
        // A post that yields no message is skipped, so the result can be shorter than n.
        if (auto m = chat.postMessage(from, to, prefix + QString::number(i), post))
            posted.append(*m);
    }
    return posted;
}

QList<RecordedRequest> MainWindowRig::requestsSince(int index, QStringView path) const
{
    QList<RecordedRequest> found;
    for (const RecordedRequest& r : server.requests()) {
        // The index is inclusive, and the path must match exactly.
        if (r.index >= index && r.path == path)
            found.append(r);
    }
    return found;
}

void MainWindowRig::scrollToOffset(double offset) const
{
    QQuickItem* l = chatList();
    // The list places its rows when polished, and its origin and height
    // are estimates until the delegates near the new position exist: lay the
    // window out first, then aim again until the layout holds still there.
    l->window()->grabWindow();
    // How far the content's end lies below the view. With originY -200, contentHeight 2000, height
    // 600 and contentY 1100, it is 100.
    const auto distance = [l] {
        return l->property("originY").toDouble() + l->property("contentHeight").toDouble() -
               l->height() - l->property("contentY").toDouble();
    };
    // The target is worked out anew each round because rendering can change the origin and height.
    // Eight rounds are the limit, and a list that still moves then is left where it is without a
    // failure.
    for (int round = 0; round < 8; ++round) {
        l->setProperty("contentY", l->property("originY").toDouble() +
                                       l->property("contentHeight").toDouble() - l->height() -
                                       offset);
        QCoreApplication::processEvents();
        if (QQuickWindow* w = l->window())
            w->grabWindow();
        if (qAbs(distance() - offset) < 0.01)
            break;
    }
    QCoreApplication::processEvents();
}

void MainWindowRig::scrollToTop() const
{
    QQuickItem* l = chatList();
    l->window()->grabWindow();
    // The top is originY rather than 0, because a list view's origin can shift as rows are added
    // or estimated.
    l->setProperty("contentY", l->property("originY").toDouble());
    QCoreApplication::processEvents();
}

} // namespace tessaro::test
