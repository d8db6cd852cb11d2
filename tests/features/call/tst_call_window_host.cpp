#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/util/spawn.h"
#include "domain/call/call_controller.h"
#include "domain/call/call_window_media_engine.h"
#include "fake_call_media_engine.h"
#include "fake_scheduler.h"
#include "features/call/call_route_host.h"
#include "features/call/call_window_host.h"
#include "gate.h"
#include "log_capture.h"
#include "window_harness.h"

#include <QJsonArray>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

const QString kMe = QStringLiteral("u-me");

// What the call window makes of the media commands it is sent.
enum class WindowMedia {
    answers,
    // The window never comes up: the call falls back to the main window.
    unreachable,
    // The window answers, then is closed under the call (seen at the
    // microphone's toggle).
    lostAtMicrophone,
};

// The main window's transport as the host drives it: every plan, state,
// close (the window forgotten) and "bye" recorded; media commands answer at
// once, or fail as `media` says.
class RecordingTransport final : public CallWindowTransport {
public:
    QList<CallWindowSpec> plans;
    QList<QVariantMap> states;
    int closes = 0;
    int byes = 0;
    WindowMedia media = WindowMedia::answers;
    void plan(CallWindowSpec spec) override { plans.append(spec); }
    void pushState(QVariantMap state) override { states.append(state); }
    QCoro::Task<QVariant> invokeMedia(QString method, QVariantMap) override
    {
        if (media == WindowMedia::unreachable)
            throw CallMediaException(QStringLiteral("no call window"));
        if (media == WindowMedia::lostAtMicrophone && method == u"setMicrophoneEnabled")
            throw CallWindowLost(method);
        if (method == u"createOffer" || method == u"acceptOffer")
            co_return QVariant(QStringLiteral("v=0"));
        co_return QVariant();
    }
    QCoro::Task<bool> alive() override { co_return true; }
    QCoro::Task<> closeWindow(std::function<QCoro::Task<>()> beforeBye,
                              std::function<void()> gone) override
    {
        ++closes;
        if (beforeBye)
            co_await beforeBye();
        ++byes;
        if (gone)
            gone();
    }
    void clearAnswered() override {}
    [[nodiscard]] std::optional<int> window() const override { return std::nullopt; }
};

// The main window's pages as its call host moves them. Closing the call
// page resets the controller, as the page itself does.
class PageStack final : public AppRouter {
public:
    QStringList pages{QStringLiteral("/")};
    // Every call page pushed so far.
    int callPages = 0;
    std::function<void()> callPageClosed;

    [[nodiscard]] QString currentPath() const override { return pages.last(); }
    [[nodiscard]] QString currentLocation() const override { return pages.last(); }
    void go(const QString& location, const QVariant&) override { pages = {location}; }
    void push(const QString& location, const QVariant&) override
    {
        pages << location;
        if (location == CallRouteHost::callPath)
            ++callPages;
    }
    void replace(const QString& location, const QVariant&) override { pages.last() = location; }
    bool pop() override
    {
        if (pages.size() < 2)
            return false;
        if (pages.takeLast() == CallRouteHost::callPath && callPageClosed)
            callPageClosed();
        return true;
    }
    [[nodiscard]] bool canPop() const override { return pages.size() > 1; }
    void pushPage(const QString&, const QVariantMap&) override {}
};

struct Rig {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeCallTones tones;
    RecordingTransport transport;
    QList<QJsonObject> sent;
    bool windowEngine = true;
    std::unique_ptr<CallControllerSlot> slot;
    CallWindowHost host;
    LogCapture logs;
    // TURN answers wait for this gate when set.
    std::shared_ptr<Gate> turnGate;
    // Set: the next hang-up's post waits here before the server answers.
    Gate* hangupGate = nullptr;

    Rig()
    {
        slot = std::make_unique<CallControllerSlot>(
            [this](const QString& user) {
                CallControllerParts p;
                if (windowEngine) {
                    p.engine = std::make_unique<CallWindowMediaEngine>(
                        transport, [] { return std::make_unique<FakeCallMediaEngine>(); });
                } else {
                    p.engine = std::make_unique<FakeCallMediaEngine>();
                }
                p.tones = &tones;
                p.scheduler = &scheduler;
                p.clock = &clock;
                p.toast = [](const QString&) {};
                p.settingsToast = [](const QString&) {};
                p.waitForSocket = [](qint64) -> QCoro::Task<bool> { co_return true; };
                p.sendSignal = [this](QJsonObject request) -> QCoro::Task<QJsonObject> {
                    sent << request;
                    if (request.value(QStringLiteral("event")).toString() == u"hangup" && hangupGate)
                        co_await std::exchange(hangupGate, nullptr)->wait();
                    co_return QJsonObject{{QStringLiteral("msg_id"), QStringLiteral("record-1")}};
                };
                return std::make_unique<CallController>(user, std::move(p));
            },
            kMe);
    }

    void start()
    {
        CallWindowHost::IceSources ice;
        ice.site = [] {
            return QJsonArray{QJsonObject{{QStringLiteral("urls"), QStringLiteral("stun:site.example")}}};
        };
        ice.turn = [this]() -> QCoro::Task<QJsonArray> {
            if (turnGate)
                co_await turnGate->wait();
            co_return QJsonArray{QJsonObject{{QStringLiteral("urls"), QStringLiteral("turn:relay.example")},
                                             {QStringLiteral("username"), QStringLiteral("u")},
                                             {QStringLiteral("credential"), QStringLiteral("c")}}};
        };
        host.start(*slot, transport, nullptr, std::move(ice));
    }

    CallController& c() { return *slot->current(); }

    void run(QCoro::Task<> task)
    {
        spawn(std::move(task), QStringLiteral("test"));
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            scheduler.runDue();
            runEventsUntil([] { return true; }, 3);
        }
    }
    // The main window's call page host beside the window host, as the main
    // window places them.
    void showPagesOn(PageStack& pages, CallRouteHost& routes)
    {
        routes.windowServes = [this](const CallViewState& state) { return host.serves(state); };
        routes.attach(*slot, pages);
        pages.callPageClosed = [this] { spawn(c().reset(), QStringLiteral("call page closed")); };
    }
    [[nodiscard]] CallWindowMediaEngine* engine() const
    {
        return dynamic_cast<CallWindowMediaEngine*>(&slot->current()->engine());
    }
    void ring(const QString& callId)
    {
        CallSignal s;
        s.event = QStringLiteral("calling");
        s.id = callId;
        s.msgId = QStringLiteral("record-") + callId;
        s.fromId = QStringLiteral("u-bob");
        s.fromName = QStringLiteral("Bob");
        s.code = 901;
        s.status = 3;
        s.type = 1;
        run(c().remote(s, false));
    }
    void call(const QString& peer = QStringLiteral("u-bob"), qint64 type = 1)
    {
        CallStart start;
        start.peerId = peer;
        start.peerName = QStringLiteral("Bob");
        start.type = type;
        run(c().start(start));
    }
    [[nodiscard]] QStringList events() const
    {
        QStringList out;
        for (const QJsonObject& s : sent)
            out << s.value(QStringLiteral("event")).toString();
        return out;
    }
    [[nodiscard]] QString lastPhase() const
    {
        return transport.states.isEmpty()
                   ? QString()
                   : transport.states.last().value(QStringLiteral("phase")).toString();
    }
};

} // namespace

Q_DECLARE_METATYPE(WindowMedia)

class TestCallWindowHost : public QObject {
    Q_OBJECT

private slots:
    // A call served by the window: planned once with the whole ICE list,
    // every state pushed, planned again on "ready", closed at the end; the
    // next call is planned afresh.
    void servesTheCallInTheWindow()
    {
        Rig rig;
        rig.start();
        rig.call();
        QCOMPARE(rig.transport.plans.size(), 1);
        const CallWindowSpec spec = rig.transport.plans[0];
        QCOMPARE(spec.peerId, QStringLiteral("u-bob"));
        QVERIFY(spec.video && spec.caller);
        QCOMPARE(spec.iceServers.size(), 2);
        QCOMPARE(spec.iceServers[1].value(QStringLiteral("urls")).toString(),
                 QStringLiteral("turn:relay.example"));
        QCOMPARE(rig.lastPhase(), QStringLiteral("outgoing"));
        QVERIFY(rig.host.servedByWindow());
        QVERIFY(rig.host.serves(rig.c().state()));

        const qsizetype pushes = rig.transport.states.size();
        rig.c().toggleMicrophone();
        rig.settle();
        QVERIFY(rig.transport.states.size() > pushes);
        QCOMPARE(rig.transport.states.last().value(QStringLiteral("microphoneEnabled")), QVariant(false));
        QCOMPARE(rig.transport.plans.size(), 1);

        rig.host.windowEvent(QStringLiteral("ready"), {});
        QCOMPARE(rig.transport.plans.size(), 2);
        QCOMPARE(rig.transport.plans[1], spec);

        rig.run(rig.c().hangup());
        QCOMPARE(rig.transport.closes, 1);
        QVERIFY(!rig.host.servedByWindow());
        QVERIFY(!rig.host.serves(rig.c().state()));
        // A "ready" after the end pushes nothing and plans nothing.
        const qsizetype after = rig.transport.states.size();
        rig.host.windowEvent(QStringLiteral("ready"), {});
        QCOMPARE(rig.transport.states.size(), after);
        QCOMPARE(rig.transport.plans.size(), 2);

        rig.run(rig.c().reset());
        rig.call();
        QCOMPARE(rig.transport.plans.size(), 3);
    }

    // The window carries the call's media: it is let go at the end of its
    // call (a next call gets a window of its own), and told "bye" once the
    // hang-up that ended the call was posted, or after the bound when the
    // post hangs, so the peer is told of the end before it loses the
    // connection.
    void theWindowClosesAfterTheHangupWasPosted_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("post answered") << true;
        QTest::newRow("post never answered") << false;
    }

    void theWindowClosesAfterTheHangupWasPosted()
    {
        QFETCH(bool, answered);
        Rig rig;
        rig.start();
        rig.call();
        Gate server;
        rig.hangupGate = &server;
        rig.run(rig.c().hangup());
        QVERIFY(!rig.host.servedByWindow());
        QCOMPARE(rig.events().count(QStringLiteral("hangup")), 1);
        QCOMPARE(rig.transport.closes, 1);
        rig.scheduler.advance(CallController::endSignalBoundMs - 1);
        rig.settle();
        QCOMPARE(rig.transport.byes, 0);
        if (answered)
            server.release();
        else
            rig.scheduler.advance(1);
        rig.settle();
        QCOMPARE(rig.transport.byes, 1);
        server.release();
        rig.scheduler.advance(CallController::endSignalBoundMs);
        rig.settle();
        QCOMPARE(rig.transport.closes, 1);
        QCOMPARE(rig.transport.byes, 1);
        QCOMPARE(rig.events().count(QStringLiteral("hangup")), 1);
    }

    // The call ends while the TURN entries are still on their way: no window.
    void planDroppedWhenTheCallEndsFirst()
    {
        Rig rig;
        rig.turnGate = std::make_shared<Gate>();
        rig.start();
        rig.call();
        QCOMPARE(rig.transport.plans.size(), 0);
        rig.run(rig.c().hangup());
        rig.turnGate->release();
        rig.settle();
        QCOMPARE(rig.transport.plans.size(), 0);
    }

    // The window's actions reach the controller, the diagnostics the main
    // window's screens; unknown ones are logged.
    void windowActionsReachTheController()
    {
        Rig rig;
        rig.start();
        rig.call();
        QSignalSpy diagnostics(&rig.host, &CallWindowHost::diagnosticsRequested);
        rig.host.windowAction(QStringLiteral("diagnostics"), {});
        QCOMPARE(diagnostics.count(), 1);
        rig.host.windowAction(QStringLiteral("mic"), {});
        rig.host.windowAction(QStringLiteral("layout"), {});
        rig.settle();
        QVERIFY(!rig.c().state().microphoneEnabled);
        rig.host.windowAction(QStringLiteral("juggle"), {});
        QVERIFY(!rig.logs.linesContaining(QStringLiteral("[通话窗口] 不认识的动作：juggle")).isEmpty());
        rig.host.windowAction(QStringLiteral("hangup"), {});
        rig.settle();
        QVERIFY(!rig.c().state().isActive());
        QCOMPARE(rig.events().count(QStringLiteral("hangup")), 1);
    }

    // A lost window hangs the call up once, however often it is reported.
    void lostWindowHangsUpOnce()
    {
        Rig rig;
        rig.start();
        rig.call();
        auto* engine = dynamic_cast<CallWindowMediaEngine*>(&rig.c().engine());
        QVERIFY(engine);
        engine->onWindowLost();
        engine->onWindowLost();
        rig.settle();
        QCOMPARE(rig.events().count(QStringLiteral("hangup")), 1);
        QVERIFY(!rig.logs.linesContaining(QStringLiteral("[通话窗口] 通话窗被关掉了，按挂断收尾")).isEmpty());
    }

    // After a call the window could not carry (it fell back to the main
    // window's own engine, or the window was closed under it), the next call
    // shows in one place only: the call window, from its first ringing
    // state on, with no call page in the main window.
    void nextCallAfterAFallBackShowsOnlyInTheWindow_data()
    {
        QTest::addColumn<WindowMedia>("firstCall");
        QTest::newRow("window unreachable") << WindowMedia::unreachable;
        QTest::newRow("window closed mid-call") << WindowMedia::lostAtMicrophone;
    }

    void nextCallAfterAFallBackShowsOnlyInTheWindow()
    {
        QFETCH(WindowMedia, firstCall);
        Rig rig;
        rig.start();
        PageStack pages;
        CallRouteHost routes;
        rig.showPagesOn(pages, routes);

        rig.transport.media = firstCall;
        rig.call();
        if (firstCall == WindowMedia::unreachable) {
            // Nothing to show it in but the main window's page.
            QVERIFY(rig.engine()->usingFallback());
            QCOMPARE(pages.callPages, 1);
            rig.run(rig.c().hangup());
        } else {
            QCOMPARE(pages.callPages, 0);
            rig.c().toggleMicrophone();
            rig.settle();
            QCOMPARE(rig.events().count(QStringLiteral("hangup")), 1);
        }
        QCOMPARE(rig.c().state().session.phase, CallPhase::idle);
        QVERIFY(!pages.pages.contains(CallRouteHost::callPath.toString()));
        const int pagesBefore = pages.callPages;
        const qsizetype plansBefore = rig.transport.plans.size();

        // Bob calls; the window is back.
        rig.transport.media = WindowMedia::answers;
        rig.ring(QStringLiteral("call-2"));
        QCOMPARE(rig.c().state().session.phase, CallPhase::incoming);
        QVERIFY(rig.host.serves(rig.c().state()));
        QVERIFY(rig.host.servedByWindow());
        QCOMPARE(rig.transport.plans.size(), plansBefore + 1);
        QVERIFY(!rig.transport.plans.last().caller);
        QCOMPARE(rig.lastPhase(), QStringLiteral("incoming"));
        for (int second = 0; second < 40; ++second) {
            rig.scheduler.advance(1000);
            QCOMPARE(rig.c().state().session.phase, CallPhase::incoming);
            QCOMPARE(pages.callPages, pagesBefore);
        }

        rig.run(rig.c().accept());
        QVERIFY(rig.c().state().isActive());
        QVERIFY(!rig.engine()->usingFallback());
        QVERIFY(rig.host.servedByWindow());
        QCOMPARE(pages.callPages, pagesBefore);

        // Its end closes the window and readies the controller for the next.
        const int closes = rig.transport.closes;
        rig.run(rig.c().hangup());
        QVERIFY(rig.transport.closes > closes);
        QCOMPARE(rig.c().state().session.phase, CallPhase::idle);
        QCOMPARE(pages.callPages, pagesBefore);
    }

    // A new controller (another user) closes the open window.
    void newControllerClosesTheWindow()
    {
        Rig rig;
        rig.start();
        rig.call();
        rig.slot->setUser(QStringLiteral("u-other"));
        rig.settle();
        QCOMPARE(rig.transport.closes, 1);
    }

    // Placed by QML in a window that runs under tests: no window path.
    void madeByQml()
    {
        WindowHarness harness;
        WindowContext* window = harness.hub().createWindow({});
        QQmlComponent component(window->engine());
        component.setData("import QtQuick\nimport Tessaro\nItem { CallWindowHost { objectName: \"host\" } }",
                          QUrl(QStringLiteral("qrc:/test/Host.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
    }

    // Without a window engine there is no window path.
    void inProcessEngineHasNoWindowPath()
    {
        Rig rig;
        rig.windowEngine = false;
        rig.slot->setUser(QStringLiteral("u-two"));
        rig.start();
        rig.call();
        QVERIFY(rig.transport.plans.isEmpty());
        QVERIFY(rig.transport.states.isEmpty());
        QVERIFY(!rig.host.servedByWindow());
        QVERIFY(!rig.host.serves(rig.c().state()));
    }
};

QTEST_MAIN(TestCallWindowHost)
#include "tst_call_window_host.moc"
