/*
 * Runs whole call clients inside the test process and joins them through one fake server, so a
 * test can place calls between users and inspect what came of them. A client is first added to the
 * network, which registers its account, and then started, which writes its preferences, swaps
 * parts of each window's container and runs the application's entry function. Whatever changes a
 * client's setup has to come before that start. Fake time is shared: the waiting functions all
 * move the server clock and the started clients' schedulers by the same step.
 */
#include "call_network.h"

#include "core/audio/call_tones.h"
#include "core/config/app_config.h"
#include "core/platform/time_providers.h"
#include "core/platform/web_view_host.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/router/app_router.h"
#include "core/ui/notice_bus.h"
#include "core/util/spawn.h"
#include "domain/call/call_window_transport.h"
#include "domain/call/webrtc_call_media_engine.h"
#include "features/call/desktop_call_window_model.h"
#include "features/chat/chat_call_entry.h"
#include "main.h"
#include "qml_harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace tessaro::test {

namespace {

// Gives each make() call a new engine with the same settings. It keeps only a reference to the
// scheduler, which must therefore outlive the factory.
class TestPatternEngines final : public CallMediaEngineFactory {
public:
    TestPatternEngines(Scheduler& scheduler, bool broken, std::optional<PeerSilenceBounds> silence,
                       QString soundOutput)
        : scheduler_(scheduler), broken_(broken), silence_(silence),
          soundOutput_(std::move(soundOutput))
    {}

    std::unique_ptr<CallMediaEngine> make() override
    {
        return testPatternEngine(scheduler_, broken_, silence_, soundOutput_);
    }

private:
    Scheduler& scheduler_;
    bool broken_;
    std::optional<PeerSilenceBounds> silence_;
    QString soundOutput_;
};

} // namespace

std::unique_ptr<WebrtcCallMediaEngine> testPatternEngine(Scheduler& scheduler, bool broken,
                                                         std::optional<PeerSilenceBounds> silence,
                                                         const QString& soundOutput)
{
    WebrtcCallMediaOptions options;
    // The broken case names an element that does not exist, so the failure comes from opening the
    // source. Otherwise the pitch, 440 against 880 for the computer sound, tells the two sources
    // apart.
    options.sources.microphone = broken
                                     ? MediaSourceSpec::customSource(false, QStringLiteral("nosuchelement"))
                                     : MediaSourceSpec::tone(440, 0.2);
    options.sources.camera = MediaSourceSpec::picture(160, 120);
    options.sources.computerSound = MediaSourceSpec::tone(880, 0.2);
    // Ignores which screen was asked for and never returns nullopt, so every choice yields the
    // same picture.
    options.sources.screen = [](const std::optional<QString>&) -> std::optional<MediaSourceSpec> {
        return MediaSourceSpec::picture(320, 240, QStringLiteral("ball"));
    };
    options.localAddresses = {QStringLiteral("127.0.0.1")};
    options.scheduler = &scheduler;
    options.silence = silence;
    options.audioOutput = soundOutput;
    return std::make_unique<WebrtcCallMediaEngine>([] { return QJsonArray(); },
                                                   WebrtcCallMediaEngine::TurnSource{}, std::move(options));
}

bool CallClient::start(const QString& origin, FakeSessionState& sessions, const QString& user,
                       const QString& name, int width)
{
    userId = user;
    QJsonObject prefs{{QStringLiteral("language"), QStringLiteral("en")}};
    if (signedIn) {
        harness.secrets().values.insert(QStringLiteral("authToken"), sessions.issueToken(user));
        const QJsonObject userInfo{{QStringLiteral("id"), user},
                                   {QStringLiteral("displayName"), name}};
        // The user is stored as a string of compact JSON, not as a nested object, so it has to be
        // parsed a second time when read.
        prefs.insert(QStringLiteral("userInfo"),
                     QString::fromUtf8(QJsonDocument(userInfo).toJson(QJsonDocument::Compact)));
    }
    QDir().mkpath(harness.paths().config());
    QFile file(harness.paths().config() + QStringLiteral("/preferences.json"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(prefs).toJson());
    file.close();

    // Copied here and captured by value, so changing these fields after start() has no effect on
    // windows opened later. The web views and tones are reached through this instead, so the
    // client must stay at its address.
    const bool broken = brokenDevices;
    const std::optional<PeerSilenceBounds> silence = peerSilence;
    harness.setWindowSetup([this, origin, broken, silence, sound = soundOutput,
                            setUp = setUpWindow](WindowContext& w) {
        WindowContainer& c = w.container();
        c.overrideValue(appConfigProvider, AppConfig::resolve(origin.toUtf8()));
        c.overrideInstance<WebViewHost>(webViewHostProvider, webViews);
        c.overrideInstance<CallTones>(callTonesProvider, tones);
        // Each window's engines run on the scheduler of that window's own container.
        c.override<CallMediaEngineFactory>(callMediaEngineProvider, [broken, silence, sound](WindowContainer& wc) {
            return std::make_unique<TestPatternEngines>(wc.read(schedulerProvider), broken, silence,
                                                        sound);
        });
        // Has to stay last: useCallWindowsWithEngines() relies on replacing the engine override
        // made just above.
        if (setUp)
            setUp(w);
    });
    if (appMain(harness.hub(), {}) != 0)
        return false;
    // Until this assignment main is null, and advanceAll() passes the client over.
    main = harness.hub().mainWindow();
    if (!waitForMainWindowStart(main))
        return false;
    main->window()->resize(width, 800);
    if (!waitForFirstFrame(main->window()))
        return false;
    WindowContainer& c = main->container();
    c.read(noticeBusProvider).listen(main->window(), [this](const AppNotice& notice) {
        if (const auto* toast = std::get_if<ToastNotice>(&notice))
            toasts_ << toast->message;
    });
    return true;
}

// Needs main, so it is valid only once start() has set it; the same holds for router() and
// controller().
QQuickWindow* CallClient::window() const
{
    return main->window();
}

AppRouter& CallClient::router() const
{
    return main->container().read(appRouterProvider);
}

CallController& CallClient::controller() const
{
    return *main->container().read(callControllerProvider).current();
}

// Searches from the router's current page, not from the window, so an item of the same name on a
// covered page is not returned. Gives null when the stack, the page or the item is missing.
QQuickItem* CallClient::inTop(const QString& name) const
{
    QQuickItem* stack = findItem(window(), QStringLiteral("routerStack"));
    QQuickItem* page = stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
    return page ? findItem(page, name) : nullptr;
}

// Does nothing unless the environment variable names a folder. Clients share that folder, so two
// shots with one name end up in the same file.
void CallClient::saveShot(const QString& name) const
{
    const QString folder = qEnvironmentVariable("TESSARO_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window()->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Registers the account but does not start the client. The returned reference stays valid as more
// clients are added, because the vector holds pointers.
CallClient& CallNetwork::add(const QString& account, const QString& name, bool brokenDevices)
{
    const QString id = sessions.addUser(account, QStringLiteral("pw"), name);
    auto client = std::make_unique<CallClient>();
    client->userId = id;
    client->brokenDevices = brokenDevices;
    clients.push_back(std::move(client));
    return *clients.back();
}

void CallNetwork::advanceAll(qint64 ms)
{
    // The server clock moves first, so a client timer that fires during this step already sees the
    // new server time.
    serverClock->setNowMs(serverClock->nowMs() + ms);
    for (const auto& client : clients)
        if (client->main)
            client->harness.scheduler().advance(ms);
}

// The timeout counts real time, not fake time. Time moves before done() is asked, so even a
// condition that already holds costs 10 ms of fake time.
bool CallNetwork::waitFor(const std::function<bool()>& done, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            advanceAll(10);
            return done();
        },
        timeoutMs);
}

// The limit is a number of turns, not a real-time timeout: the defaults allow 20000 turns of 10
// ms, which is 200 s of fake time.
bool CallNetwork::runUntil(const std::function<bool()>& done, qint64 stepMs, int maxTurns)
{
    return runEventsUntil(
        [&] {
            advanceAll(stepMs);
            return done();
        },
        maxTurns);
}

// Rounds up to whole steps: pass(250, 100) counts 100, 200, 300 and stops after 300 ms. The
// division gives only 2 there, so the extra 10 turns keep the limit above the 3 needed. stepMs
// must not be zero.
void CallNetwork::pass(qint64 ms, qint64 stepMs)
{
    qint64 passed = 0;
    runUntil(
        [&] {
            passed += stepMs;
            return passed >= ms;
        },
        stepMs, int(ms / stepMs) + 10);
}

bool CallNetwork::waitAllHome()
{
    return waitFor([&] {
        // The connection count is tested first, so a client with no connection yet ends the check
        // before router() needs its main window. A second connection for the same user also keeps
        // the wait going.
        for (const auto& client : clients)
            if (sessions.connectionsOf(client->userId).size() != 1 ||
                client->router().currentPath() != u"/")
                return false;
        return true;
    });
}

bool useCallWindowsOnTestMedia(CallClient& client)
{
    return useCallWindowsWithEngines(client, {});
}

bool useCallWindowsWithEngines(
    CallClient& client, std::function<std::unique_ptr<WebrtcCallMediaEngine>(WindowContainer&)> windowEngine)
{
    QDir().mkpath(client.harness.paths().config());
    QFile settings(client.harness.paths().config() + QStringLiteral("/settings.json"));
    if (!settings.open(QIODevice::WriteOnly))
        return false;
    settings.write("{\"callTestMedia\": true}");
    settings.close();
    // Replaces any setUpWindow the client already had, so a test with its own setup has to combine
    // the two.
    client.setUpWindow = [windowEngine](WindowContext& w) {
        WindowContainer& c = w.container();
        if (!w.isMain()) {
            // An empty windowEngine leaves the call window's default engine factory in place.
            if (windowEngine)
                c.overrideValue(callWindowEngineFactoryProvider,
                                CallWindowEngineFactory([windowEngine](QJsonArray, WindowContainer& wc) {
                                    return windowEngine(wc);
                                }));
            return;
        }
        c.overrideValue(callWindowEnabledProvider, true);
        // Puts the provider's own factory back over the test pattern engines that start()
        // installed for the main window.
        c.override(callMediaEngineProvider, callMediaEngineProvider.factory());
    };
    return true;
}

// Takes the first listed window that is not the main one, so it presumes the client has no other
// secondary window open.
QQuickWindow* callWindowOf(CallClient& client)
{
    for (const WindowInfo& info : client.harness.hub().list())
        if (WindowContext* w = client.harness.hub().window(info.id); w && !w->isMain())
            return w->window();
    return nullptr;
}

// Returns without the outcome of the call, so follow it with waitFor() or runUntil(). The callee
// needs only its userId, which add() has already set.
void callFromChat(CallClient& from, const CallClient& to, const QString& name, bool video)
{
    ChatCallRequest request;
    request.peerId = to.userId;
    request.peerName = name;
    request.type = video ? 1 : 0;
    request.simpleChat = true;
    request.webrtc = true;
    spawn(from.main->container().read(chatCallEntryProvider).start(request),
          QStringLiteral("test call"));
}

// Keeps the order in which the relay lists the signals. A request without an event string matches
// only when no event is asked for.
QList<QJsonObject> postedBy(const CallNetwork& net, const QString& userId, const QString& event)
{
    QList<QJsonObject> out;
    for (const FakeCallState::Posted& p : net.calls.posted())
        if (p.fromUserId == userId &&
            (event.isEmpty() || p.request.value(u"event").toString() == event))
            out << p.request;
    return out;
}

// Matches text anywhere in a line, with case respected, and looks only at the events held at this
// moment.
bool timelineHas(const CallClient& client, const QString& text)
{
    for (const CallDiagnosticsEvent& e : client.controller().diagnostics().events)
        if (e.text.contains(text))
            return true;
    return false;
}

} // namespace tessaro::test
