#include "call_network.h"
#include "call_screen_fixture.h"
#include "qml_harness.h"
#include "raw_ws_client.h"

#include "core/platform/desktop_window_service.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/router/app_router.h"
#include "core/util/spawn.h"
#include "domain/call/call_window_media_engine.h"
#include "domain/call/call_window_transport.h"
#include "domain/call/webrtc_call_media_engine.h"
#include "features/call/desktop_call_window_model.h"
#include "features/chat/chat_call_entry.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

const QString kCallPath = QStringLiteral("/message/call");

// What becomes of the call window the main window asks for.
enum class WindowFate { opens, cannotBeCreated, neverComesUp };

// The hub's windows as the call transport sees them, the call window's
// creation bent as the case asks.
class FatedPort final : public MultiWindowPort {
public:
    FatedPort(WindowHub& hub, Scheduler& scheduler, WindowFate fate)
        : hub_(hub, scheduler), fate_(fate)
    {}
    QList<WindowInfo> list() override { return hub_.list(); }
    bool show(int id) override { return hub_.show(id); }
    int create(const QString& argumentText) override
    {
        switch (fate_) {
        case WindowFate::cannotBeCreated:
            return -1;
        case WindowFate::neverComesUp:
            // An id no window of the hub has: nothing there ever answers.
            return 4242;
        case WindowFate::opens:
            break;
        }
        return hub_.create(argumentText);
    }
    QCoro::Task<QVariant> invoke(int id, const QString& channel, const QString& method,
                                 const QVariant& args, std::optional<qint64> timeoutMs) override
    {
        return hub_.invoke(id, channel, method, args, timeoutMs);
    }

private:
    HubMultiWindowPort hub_;
    WindowFate fate_;
};

// The main window's engine: the call window's, falling back to the
// in-process one on test patterns.
class WindowEngines final : public CallMediaEngineFactory {
public:
    explicit WindowEngines(WindowContainer& c) : c_(c) {}
    std::unique_ptr<CallMediaEngine> make() override
    {
        WindowContainer& c = c_;
        return std::make_unique<CallWindowMediaEngine>(
            c.read(callWindowTransportProvider),
            [&c] { return testPatternEngine(c.read(schedulerProvider)); });
    }

private:
    WindowContainer& c_;
};

// Ann's client with the call window path on (test patterns in the window
// and in the fall-back), and Bob online on a bare socket, so Ann's call
// rings on.
struct WindowPath {
    CallNetwork net;
    CallClient* ann = nullptr;
    std::unique_ptr<RawWsClient> bob;
    QString bobId;

    bool start(WindowFate fate)
    {
        if (!net.startServer())
            return false;
        ann = &net.add(QStringLiteral("ann"), QStringLiteral("Ann"));
        ann->setUpWindow = [fate](WindowContext& w) {
            WindowContainer& c = w.container();
            if (!w.isMain()) {
                c.overrideValue(callWindowEngineFactoryProvider,
                                CallWindowEngineFactory([](QJsonArray, WindowContainer& wc) {
                                    return testPatternEngine(wc.read(schedulerProvider));
                                }));
                return;
            }
            c.overrideValue(callWindowEnabledProvider, true);
            c.override<MultiWindowCallWindowTransport>(
                callWindowTransportProvider, [fate, &w](WindowContainer& wc) {
                    Scheduler& scheduler = wc.read(schedulerProvider);
                    return std::make_unique<MultiWindowCallWindowTransport>(
                        std::make_unique<FatedPort>(*w.hub(), scheduler, fate),
                        wc.read(clockProvider), scheduler);
                });
            c.override<CallMediaEngineFactory>(callMediaEngineProvider, [](WindowContainer& wc) {
                return std::make_unique<WindowEngines>(wc);
            });
        };
        bobId = net.sessions.addUser(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("Bob"));
        if (!ann->start(net.server.origin(), net.sessions, ann->userId, QStringLiteral("Ann")))
            return false;
        bob = std::make_unique<RawWsClient>(net.server);
        if (!bob->waitForInit())
            return false;
        bob->bind(bobId, net.sessions.issueToken(bobId));
        return net.waitFor([&] {
            return net.sessions.connectionsOf(ann->userId).size() == 1 &&
                   net.sessions.connectionsOf(bobId).size() == 1 && ann->router().currentPath() == u"/";
        });
    }

    void callBob()
    {
        ChatCallRequest request;
        request.peerId = bobId;
        request.peerName = QStringLiteral("Bob");
        request.type = 1;
        request.simpleChat = true;
        request.webrtc = true;
        spawn(ann->main->container().read(chatCallEntryProvider).start(request),
              QStringLiteral("test call"));
    }

    [[nodiscard]] CallWindowMediaEngine* engine() const
    {
        return dynamic_cast<CallWindowMediaEngine*>(&ann->controller().engine());
    }

    [[nodiscard]] WindowContext* callWindow() const
    {
        for (const WindowInfo& info : ann->harness.hub().list())
            if (WindowContext* w = ann->harness.hub().window(info.id); w && !w->isMain())
                return w;
        return nullptr;
    }

    [[nodiscard]] QQuickItem* sheet() const
    {
        return findItem(ann->window(), QStringLiteral("callDiagnosticsSheet"));
    }
};

} // namespace

class TestCallWindowPath : public QObject {
    Q_OBJECT

private slots:
    // A call of the main window runs in the call window while that window
    // works; when the window cannot be had, the call goes on in process and
    // the main window shows it on its own call page. The diagnostics open
    // over the main window either way.
    void callShownWhereItsMediaRun_data()
    {
        QTest::addColumn<int>("fate");
        QTest::newRow("window opens") << int(WindowFate::opens);
        QTest::newRow("window cannot be created") << int(WindowFate::cannotBeCreated);
        QTest::newRow("window never comes up") << int(WindowFate::neverComesUp);
    }

    void callShownWhereItsMediaRun()
    {
        QFETCH(int, fate);
        WindowPath path;
        QVERIFY(path.start(WindowFate(fate)));
        CallClient& ann = *path.ann;
        path.callBob();
        QVERIFY(path.net.waitFor([&] { return ann.phase() == CallPhase::outgoing; }));
        QVERIFY(path.engine());

        if (WindowFate(fate) == WindowFate::opens) {
            // The call window shows the call; its media are its own.
            QVERIFY(path.net.waitFor([&] {
                WindowContext* w = path.callWindow();
                return w && w->window() && w->window()->isVisible() &&
                       findItem(w->window(), QStringLiteral("callButton_hangup"));
            }));
            WindowContext* window = path.callWindow();
            QVERIFY(path.net.waitFor([&] { return ann.controller().state().hasLocalStream; }));
            QVERIFY(!path.engine()->usingFallback());
            QVERIFY(findItem(window->window(), QStringLiteral("desktopCallWindow")));
            // While Bob's phone rings, the window shows Ann's own camera.
            QQuickItem* ownVideo = findItem(window->window(), QStringLiteral("callBigVideo"));
            QVERIFY(ownVideo);
            QVERIFY(path.net.waitFor([&] {
                return ownVideo->isVisible() && ownVideo->property("frameSize").toSize().width() > 0;
            }));
            QCOMPARE(ann.phase(), CallPhase::outgoing);
            saveGrab(window->window(), QStringLiteral("call-window-outgoing-camera"));
            // The status line over the camera's light bars is on a shade.
            QQuickItem* status = findItem(window->window(), QStringLiteral("callStatusText"));
            QVERIFY(status && status->isVisible());
            const QImage grab = window->window()->grabWindow();
            const QColor behindStatus =
                colourAt(grab, status, QPointF(4, status->height() / 2));
            QVERIFY2(behindStatus.lightness() < 150, qPrintable(behindStatus.name()));
            // The signal went out from the main window: Bob's phone rings.
            QVERIFY(path.net.waitFor([&] { return !path.net.calls.posted().isEmpty(); }));
            path.net.pass(500);
            QVERIFY(ann.router().currentPath() != kCallPath);

            // The window's controls bar, held: the diagnostics open over the main window.
            QVERIFY(tapItem(findItem(window->window(), QStringLiteral("callControlsBar")),
                            Qt::RightButton));
            QVERIFY(path.net.waitFor([&] { return path.sheet() != nullptr; }));
            QQuickItem* subtitle = findItem(ann.window(), QStringLiteral("callDiagnosticsSubtitle"));
            QVERIFY(subtitle && subtitle->isVisible());
            QVERIFY(!subtitle->property("text").toString().isEmpty());
            ann.saveShot(QStringLiteral("call_window_diagnostics_500"));

            // Hanging up in the window ends the call, and the window goes.
            QTest::mouseClick(ann.window(), Qt::LeftButton, {}, QPoint(20, 20));
            QVERIFY(path.net.waitFor([&] { return path.sheet() == nullptr; }));
            QVERIFY(tapItem(findItem(window->window(), QStringLiteral("callButton_hangup"))));
            QVERIFY(path.net.waitFor([&] { return !ann.controller().state().isActive(); }));
            QVERIFY(path.net.waitFor([&] { return path.callWindow() == nullptr; }));
            QVERIFY(ann.router().currentPath() != kCallPath);
            return;
        }

        // No window to show the call: it runs in process, on the main window's page.
        QVERIFY(path.net.runUntil([&] { return ann.router().currentPath() == kCallPath; }, 100, 2000));
        QVERIFY(path.engine()->usingFallback());
        QVERIFY(path.callWindow() == nullptr);
        QVERIFY(path.net.waitFor([&] { return ann.controller().state().hasLocalStream; }));
        CallMediaStream* local = ann.controller().localStream();
        QVERIFY(local);
        QVERIFY(local->id() != QStringLiteral("tessaro-call-window-stream"));
        QVERIFY(path.net.waitFor([&] { return ann.inTop(QStringLiteral("callPhonePeer")) != nullptr; }));
        // The own camera's picture is drawn in the main window.
        QQuickItem* ownVideo = ann.inTop(QStringLiteral("callPhoneBigVideo"));
        QVERIFY(ownVideo && ownVideo->isVisible());
        QCOMPARE(ownVideo->property("stream").value<CallMediaStream*>(), local);
        QVERIFY(path.net.waitFor([&] { return ownVideo->property("frameSize").toSize().width() > 0; }));
        QCOMPARE(ann.phase(), CallPhase::outgoing);
        ann.saveShot(QStringLiteral("call_fallback_page_500"));

        // The page's own diagnostics, held on the peer block.
        QVERIFY(tapItem(ann.inTop(QStringLiteral("callPhonePeer")), Qt::RightButton));
        QVERIFY(path.net.waitFor([&] { return path.sheet() != nullptr; }));
        QQuickItem* subtitle = findItem(ann.window(), QStringLiteral("callDiagnosticsSubtitle"));
        QVERIFY(subtitle && subtitle->isVisible());
        QTest::mouseClick(ann.window(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(path.net.waitFor([&] { return path.sheet() == nullptr; }));

        // Hanging up on the page ends the call and takes the page away.
        QVERIFY(tapItem(ann.inTop(QStringLiteral("callControl_hangup"))));
        QVERIFY(path.net.waitFor([&] { return ann.phase() == CallPhase::idle; }));
        QVERIFY(path.net.waitFor([&] { return ann.router().currentPath() != kCallPath; }));
    }
};

QTEST_MAIN(TestCallWindowPath)
#include "tst_call_window_path.moc"
