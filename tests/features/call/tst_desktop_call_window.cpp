/*
 * Tests a call window running on its own beside a main window, from both ends of the channel
 * between them. MainSide builds a window hub with a fake scheduler, replaces the media engine
 * factory and the share picker's sources in each call window, and records the events and actions
 * that come back. Tests push states and commands through MainSide::call or a real transport, then
 * look at the window's model, its items, its native window and the captured log. Two clocks are in
 * play: qWaitFor spends real time on events and media, while timeouts of the code under test pass
 * only when a test advances the scheduler. A test therefore has to open the window, wait for what
 * it needs and only then move fake time.
 */
#include "call_screen_fixture.h"
#include "core/platform/desktop_window_service.h"
#include "core/webrtc/call_video_view.h"
#include "core/platform/native_window_side.h"
#include "core/platform/time_providers.h"
#include "core/util/spawn.h"
#include "core/platform/window_hub.h"
#include "domain/call/call_window_codec.h"
#include "domain/call/call_window_media_engine.h"
#include "domain/call/call_window_transport.h"
#include "features/call/desktop_call_window_model.h"
#include "features/call/screen_share_picker.h"
#include "log_capture.h"
#include "task_probe.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Upper bound in real milliseconds for one wait. A wait ends as soon as its condition holds, so
// the size costs time only when a test is failing; it has no bearing on the fake scheduler.
constexpr int kWait = 20000;

// Generated tones and pictures, so no microphone, camera or screen is needed. The camera is
// 320x240 and the screen 640x480 on purpose to differ: the loopback test tells by frame size which
// of the two it is being shown.
CallMediaSources testSources()
{
    CallMediaSources sources;
    sources.microphone = MediaSourceSpec::tone(440, 0.3);
    sources.camera = MediaSourceSpec::picture(320, 240);
    sources.computerSound = MediaSourceSpec::tone(1000, 0.5);
    // The source id is ignored, so whichever row the picker returns, the share yields the same
    // 640x480 picture.
    sources.screen = [](const std::optional<QString>&) -> std::optional<MediaSourceSpec> {
        return MediaSourceSpec::picture(640, 480, QStringLiteral("ball"));
    };
    return sources;
}

// Builds a real WebRTC engine bound to 127.0.0.1. The ICE list is captured by value in the
// callable, so it outlives the caller's copy; the scheduler is passed as a bare pointer and has to
// outlive the engine.
std::unique_ptr<WebrtcCallMediaEngine> loopbackEngine(QJsonArray ice, Scheduler* scheduler)
{
    WebrtcCallMediaOptions options;
    options.sources = testSources();
    options.localAddresses = {QStringLiteral("127.0.0.1")};
    options.scheduler = scheduler;
    return std::make_unique<WebrtcCallMediaEngine>([ice] { return ice; },
                                                   WebrtcCallMediaEngine::TurnSource{},
                                                   std::move(options));
}

// Two screens and a window to share, each with a picture of its own colour.
class TwoScreens final : public ScreenShareSources {
public:
    // The order matters to the tests: the picker's rows are numbered from 0, so screenShareRow_1
    // is screen-1 and screenShareRow_2 the window. The window's name carries markup so that a
    // label rendering it as rich text, or altering it, would show.
    QCoro::Task<QList<DesktopSource>> sources() override
    {
        co_return QList<DesktopSource>{
            {QStringLiteral("screen-0"), QStringLiteral("DP-1"), DesktopSource::Kind::screen},
            {QStringLiteral("screen-1"), QStringLiteral("HDMI-1"), DesktopSource::Kind::screen},
            {QStringLiteral("4194310"), QStringLiteral("Notes <b>draft</b>"), DesktopSource::Kind::window}};
    }
    // Hands back PNG bytes rather than a QImage, drawn at the requested size. Only screen-1 is
    // green; the other ids come out blue.
    QCoro::Task<QVariant> thumbnail(QString sourceId, QSize size) override
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(sourceId == u"screen-1" ? QColor(0x2E, 0x7D, 0x32) : QColor(0x15, 0x65, 0xC0));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        co_return bytes;
    }
};

// The main window's end of the call window: what it heard, and the listener.
struct MainSide {
    // Declared first, so it is destroyed last: the listener further down refers to a window that
    // this harness's hub created.
    WindowHarness harness;
    // Owned by the hub, not by this struct. It is valid until the hub closes that window, which
    // one test does on purpose.
    WindowContext* main = nullptr;
    // Names only; the fields of events[i] are in eventFields[i], and those of actions[i] in
    // actionFields[i]. Both lists of a pair are appended together, so an index found in one can be
    // used in the other.
    QStringList events;
    QStringList actions;
    QList<QVariantMap> actionFields;
    QList<QVariantMap> eventFields;
    // Optional hook, called after the event has been recorded; empty unless a test sets it.
    std::function<void(const QString&, const QVariantMap&)> onEvent;
    // Held by pointer so that a test can drop it before it closes the main window.
    std::unique_ptr<CallWindowListener> listener;
    LogCapture logs;
    // One entry for each engine the factory was asked for, so its size also tells how many engines
    // the call windows made.
    QList<QJsonArray> iceGiven;

    MainSide()
    {
        // Registered before the first createWindow, so the overrides are in a call window's
        // container before its model asks for an engine or for share sources.
        harness.setWindowSetup([this](WindowContext& w) {
            // The setup runs for the main window too, which keeps its normal providers.
            if (w.isMain())
                return;
            w.container().override<ScreenShareSources>(
                screenShareSourcesProvider, [](WindowContainer&) { return std::make_unique<TwoScreens>(); });
            w.container().overrideValue(
                callWindowEngineFactoryProvider,
                CallWindowEngineFactory([this](QJsonArray ice, WindowContainer& c) {
                    iceGiven.append(ice);
                    // The scheduler comes from the container of the window that asks, so the
                    // engine's timers follow the same fake time as that window.
                    return loopbackEngine(ice, &c.read(schedulerProvider));
                }));
        });
        main = harness.hub().createWindow({});
        listener = std::make_unique<CallWindowListener>(
            *main, CallWindowSink{[this](const QString& e, const QVariantMap& f) {
                                      events.append(e);
                                      eventFields.append(f);
                                      if (onEvent)
                                          onEvent(e, f);
                                  },
                                  [this](const QString& a, const QVariantMap& f) {
                                      actions.append(a);
                                      actionFields.append(f);
                                  }});
        // Attached here, before a test can open a call window, so the early capabilities and ready
        // messages are not missed.
        listener->attach();
    }

    // Opens the call window for spec, as the transport does, and waits until
    // it is up and has said it is ready.
    WindowContext* openWindow(const CallWindowSpec& spec)
    {
        // The spec travels as encoded arguments, not as an object, so what the window knows of the
        // call has passed through the codec.
        const int id = harness.hub().create(spec.toArgs().encode());
        WindowContext* window = harness.hub().window(id);
        // The event list is never emptied, so an earlier window's ready would satisfy this wait as
        // well. Open one call window per MainSide.
        if (!window || !QTest::qWaitFor([&] { return events.contains(QStringLiteral("ready")); }, kWait))
            return nullptr;
        return window;
    }

    // Sends a channel message from the main window and waits for the reply, good or bad. On a
    // timeout the outcome comes back with done still false and no value, so callers check the
    // outcome rather than assume an answer.
    std::shared_ptr<Outcome<QVariant>> call(WindowContext* window, const QString& method,
                                            const QVariant& args = {})
    {
        // Shared with the spawned task: a reply that arrives after the wait has given up still has
        // somewhere to settle.
        auto outcome = std::make_shared<Outcome<QVariant>>();
        spawn(tessaro::test::detail::settleInto(outcome, main->invokeWindow(window->id(),
                                                              kCallWindowChannel.toString(),
                                                              method, args)),
              QStringLiteral("test"));
        QTest::qWaitFor([&] { return outcome->done; }, kWait);
        return outcome;
    }

    [[nodiscard]] bool logged(const QString& text) const
    {
        return !logs.linesContaining(text).isEmpty();
    }
};

// A spec for one call, always with a TURN entry. Its credential is a recognisable word so that
// tests can check it reached the engine and search the log for it; an empty name exercises the
// window's fallback title.
CallWindowSpec specOf(bool caller, bool video, const QString& name = QStringLiteral("Bob"))
{
    CallWindowSpec s;
    s.peerId = QStringLiteral("u-bob");
    s.peerName = name;
    s.video = video;
    s.caller = caller;
    s.iceServers = {QJsonObject{{QStringLiteral("urls"), QStringLiteral("turn:127.0.0.1:3478")},
                                {QStringLiteral("username"), QStringLiteral("u1")},
                                {QStringLiteral("credential"), QStringLiteral("s3cret-cred")}}};
    return s;
}

// Finds the model through the root item's property. Gives null for a null window, for a context
// without a native window and when the root item is not there, so the result of openWindow can be
// passed in unchecked.
DesktopCallWindowModel* modelOf(WindowContext* window)
{
    QQuickItem* root = window && window->window()
                           ? findItem(window->window(), QStringLiteral("desktopCallWindow"))
                           : nullptr;
    return root ? root->property("model").value<DesktopCallWindowModel*>() : nullptr;
}

// A voice call's window, open with its media up and on screen; null when
// any of that failed.
WindowContext* openInVoiceCall(MainSide& side)
{
    // A failed openWindow needs no check of its own: modelOf turns its null into a null model.
    WindowContext* window = side.openWindow(specOf(true, false));
    DesktopCallWindowModel* model = modelOf(window);
    if (!model)
        return nullptr;
    // Media commands are wrapped: the channel method is "media", and the command's own name and
    // arguments sit inside the map.
    const QVariantMap open{{QStringLiteral("method"), QStringLiteral("open")},
                           {QStringLiteral("args"), QVariantMap{{QStringLiteral("video"), false}}}};
    // The reply alone would not prove that media exist, so the engine and its peer connection are
    // checked too. The order keeps the later checks from touching a null engine.
    if (!side.call(window, QStringLiteral("media"), open)->value || !model->engine() ||
        !model->engine()->peerConnection())
        return nullptr;
    return QTest::qWaitFor([&] { return window->window()->isVisible(); }, kWait) ? window : nullptr;
}

// Encodes the state with callStatePayload, the same function whose result the loopback test gives
// to the transport, so the window decodes the same form in both.
QVariantMap stateMap(CallPhase phase, bool video, qint64 callTime = 0)
{
    CallViewState state = callState(phase, video, callTime);
    state.session.peerName = QStringLiteral("Bob");
    return callStatePayload(state);
}

} // namespace

// Each test builds its own MainSide, so windows, recorded messages and fake time are not shared
// between tests. A slot ending in _data supplies the rows for the slot of the same name without
// that ending.
class TestDesktopCallWindow : public QObject {
    Q_OBJECT

private slots:
    // The window's side of the channel: what it says at start, how it answers
    // each message, good and bad, and its end when the user closes it.
    void windowAnswersTheMainWindow()
    {
        MainSide side;
        WindowContext* window = side.openWindow(specOf(false, false, QString()));
        QVERIFY(window);
        DesktopCallWindowModel* model = modelOf(window);
        QVERIFY(model);
        // Its own engine over the ICE list of its arguments; capabilities then ready.
        QCOMPARE(side.iceGiven.size(), 1);
        // The credential survived the trip through the encoded arguments to the engine factory;
        // the end of this test checks that it did not get into the log on the way.
        QCOMPARE(side.iceGiven[0].at(0).toObject().value(QStringLiteral("credential")).toString(),
                 QStringLiteral("s3cret-cred"));
        // Only the first two events are compared, so the window may send more later without
        // breaking this.
        QCOMPARE(side.events.mid(0, 2), (QStringList{"capabilities", "ready"}));
        QCOMPARE(side.eventFields[0].value(QStringLiteral("supportsScreenShare")), QVariant(true));
        QVERIFY(side.eventFields[0].value(QStringLiteral("iceServersDescription")).isValid());
        // Before any state: an incoming voice call to the callee; no peer name: "Tessaro".
        QCOMPARE(model->page()->viewState().session.phase, CallPhase::incoming);
        QVERIFY(QTest::qWaitFor([&] { return window->window()->isVisible(); }, kWait));
        QCOMPARE(window->window()->title(), QStringLiteral("Tessaro"));
        // The voice size; a video call opens at 600x700.
        QCOMPARE(window->window()->size(), QSize(420, 620));

        const auto ping = side.call(window, QStringLiteral("ping"));
        QCOMPARE(ping->value->toMap().value(QStringLiteral("kind")), QVariant(QStringLiteral("call")));
        // An unknown channel method is answered with NotImplemented and a message that names it,
        // so the caller gets an error and not silence. The text says that the call window does not
        // know this call.
        const auto dance = side.call(window, QStringLiteral("dance"), QVariantMap{});
        QCOMPARE(dance->code(), WindowChannelError::Code::NotImplemented);
        QCOMPARE(dance->channelError->message(), QStringLiteral("通话窗不认识这个调用：dance"));
        // Here the channel method is known and the command inside it is not, which gives a
        // different message from the one above.
        const auto fly = side.call(window, QStringLiteral("media"),
                                   QVariantMap{{QStringLiteral("method"), QStringLiteral("fly")}});
        QCOMPARE(fly->channelError->message(), QStringLiteral("通话窗不认识这条媒体指令：fly"));
        // A payload that is no map has no command name, so the message ends right after the colon.
        const auto noMethod = side.call(window, QStringLiteral("media"), QStringLiteral("junk"));
        QCOMPARE(noMethod->channelError->message(), QStringLiteral("通话窗不认识这条媒体指令："));
        // Arguments that are no map read as an empty one.
        const auto mic = side.call(window, QStringLiteral("media"),
                                   QVariantMap{{QStringLiteral("method"), QStringLiteral("setMicrophoneEnabled")},
                                               {QStringLiteral("args"), 7}});
        QVERIFY(mic->value);
        // Junk is accepted rather than refused: it reads as an empty state, whose phase is idle,
        // so the page leaves the incoming phase it started in.
        const auto junkState = side.call(window, QStringLiteral("state"), QStringLiteral("junk"));
        QVERIFY(junkState->value);
        QCOMPARE(model->page()->viewState().session.phase, CallPhase::idle);

        // The screen share control only while the pushed state allows it.
        QVariantMap connected = stateMap(CallPhase::connected, true, 5);
        QVERIFY(side.call(window, QStringLiteral("state"), connected)->value);
        // An invalid QVariant in the list would be a gap where a control was left out; the list
        // has to hold real buttons only.
        QVERIFY(!model->page()->buttons().toList().contains(QVariant()));
        // Reads the buttons anew on each call, because the list changes with the pushed state.
        const auto keys = [&] {
            QStringList out;
            for (const QVariant& b : model->page()->buttons())
                out.append(b.toMap().value(QStringLiteral("key")).toString());
            return out;
        };
        QVERIFY(!keys().contains(QStringLiteral("share")));
        // The rest of the map stays as it was, so the control's appearance can only come from this
        // key.
        connected.insert(QStringLiteral("canShareScreen"), true);
        QVERIFY(side.call(window, QStringLiteral("state"), connected)->value);
        QVERIFY(keys().contains(QStringLiteral("share")));

        // The user closes the window twice: one hang-up, and once the main
        // window said bye the window goes.
        const int id = window->id();
        window->window()->close();
        // Arrives while the first close is still waiting for the bye, and must not send a second
        // hang-up.
        window->window()->close();
        QVERIFY(QTest::qWaitFor([&] { return side.actions.contains(QStringLiteral("hangup")); }, kWait));
        // A value here also shows that the window was still there to answer after its user closed
        // it.
        QVERIFY(side.call(window, QStringLiteral("bye"))->value);
        QVERIFY(QTest::qWaitFor([&] { return side.harness.hub().window(id) == nullptr; }, kWait));
        // Counted after the window has gone, so that a late second hang-up would be included.
        QCOMPARE(side.actions.count(QStringLiteral("hangup")), 1);
        for (const QString& line : side.logs.lines())
            QVERIFY2(!line.contains(QStringLiteral("s3cret-cred")), qPrintable(line));
    }

    // The main window says bye to the window of a call that ended: the
    // window answers, and only then its media and the window go, so the
    // main window never hears of a window closed under its bye.
    void theByeIsAnsweredBeforeTheWindowGoes()
    {
        MainSide side;
        WindowContext* window = openInVoiceCall(side);
        QVERIFY(window);
        const int id = window->id();

        // Returns once the reply is in; the window's disappearance is waited for separately below.
        const auto bye = side.call(window, QStringLiteral("bye"));
        QVERIFY(bye->done);
        // If the window went before it had replied, the call would settle with an error instead of
        // a value, and that error is printed.
        QVERIFY2(bye->value && !bye->channelError,
                 qPrintable(bye->channelError ? bye->channelError->message() : bye->otherError));
        QVERIFY(QTest::qWaitFor([&] { return side.harness.hub().window(id) == nullptr; }, kWait));
        // The end came from the main window, so there is nothing to hang up.
        QCOMPARE(side.actions.count(QStringLiteral("hangup")), 0);
    }

    // The user closes the window during a call: its media stay up until the
    // main window says bye (its hang-up went out by then), or until the main
    // window has been silent for kByeWaitMs; then the media and the window go.
    void aWindowClosedByItsUserKeepsItsMediaUntilTheHangupWentOut_data()
    {
        // Both rows share the steps up to one millisecond before the deadline and part only there.
        QTest::addColumn<bool>("byeSaid");
        QTest::newRow("the main window says bye") << true;
        QTest::newRow("the main window stays silent") << false;
    }

    void aWindowClosedByItsUserKeepsItsMediaUntilTheHangupWentOut()
    {
        QFETCH(bool, byeSaid);
        MainSide side;
        WindowContext* window = openInVoiceCall(side);
        QVERIFY(window);
        DesktopCallWindowModel* model = modelOf(window);

        const int id = window->id();
        window->window()->close();
        QVERIFY(QTest::qWaitFor([&] { return side.actions.contains(QStringLiteral("hangup")); }, kWait));
        // One millisecond short of the limit: a wait that is too short, or no wait at all, would
        // already have closed the window.
        side.harness.scheduler().advance(DesktopCallWindowModel::kByeWaitMs - 1);
        // Lets queued events run first, so that a close wrongly set off by the advance would be
        // visible to the two checks below.
        QVERIFY(runEventsUntil([] { return true; }, 20));
        QVERIFY(side.harness.hub().window(id));
        // The peer connection is the sign that media are still up, not just the window.
        QVERIFY(model->engine()->peerConnection());

        // Either the bye ends the wait early, or the missing millisecond brings fake time to
        // exactly kByeWaitMs.
        if (byeSaid)
            QVERIFY(side.call(window, QStringLiteral("bye"))->value);
        else
            side.harness.scheduler().advance(1);
        QVERIFY(QTest::qWaitFor([&] { return side.harness.hub().window(id) == nullptr; }, kWait));
        // The message says that the main window did not say goodbye and the media are closed
        // anyway. It belongs to the timeout alone, so its presence tells which of the two paths
        // closed the window.
        QCOMPARE(side.logged(QStringLiteral("主窗口没说再见，媒体照样关")), !byeSaid);
        QCOMPARE(side.actions.count(QStringLiteral("hangup")), 1);
    }

    // The main window goes without a bye (its process part torn down): the
    // call window closes its media and itself at once, also while its
    // user's close waits for that bye, and sends nothing.
    void aWindowWhoseMainWindowWentClosesAtOnce_data()
    {
        // The second row has the wait for the bye already running when the main window goes, so
        // that wait has to be cut short.
        QTest::addColumn<bool>("closedByUser");
        QTest::newRow("in a call") << false;
        QTest::newRow("closed by its user, waiting for the bye") << true;
    }

    void aWindowWhoseMainWindowWentClosesAtOnce()
    {
        QFETCH(bool, closedByUser);
        MainSide side;
        WindowContext* window = openInVoiceCall(side);
        QVERIFY(window);
        if (closedByUser) {
            window->window()->close();
            QVERIFY(QTest::qWaitFor([&] { return side.actions.contains(QStringLiteral("hangup")); }, kWait));
        }

        const int id = window->id();
        // The listener was built on the main window's context, so it goes before that window is
        // closed.
        side.listener.reset();
        QVERIFY(side.harness.hub().close(side.main->id()));
        // Fake time stands still: nothing waits for a bye that cannot come.
        QVERIFY(QTest::qWaitFor([&] { return side.harness.hub().window(id) == nullptr; }, kWait));
        // The message says that the main window is gone and that media and call window close
        // together. With the next check it separates this path from the bye timeout, which also
        // ends with the window closed.
        QVERIFY(side.logged(QStringLiteral("主窗口已经没了，媒体和通话窗一起收")));
        QVERIFY(!side.logged(QStringLiteral("主窗口没说再见")));
        // In the second row the one hang-up was sent before the main window went; its going adds
        // none in either row.
        QCOMPARE(side.actions.count(QStringLiteral("hangup")), closedByUser ? 1 : 0);
    }

    // The window's own native side: picture-in-picture shrinks the call
    // window to the small size, frameless and above the others, with the
    // small layout; the bar's restore brings the full window back where it
    // was, with its frame.
    void pipShrinksTheWindowAndBringsItBack()
    {
        MainSide side;
        WindowContext* window = side.openWindow(specOf(true, true));
        QVERIFY(window);
        DesktopCallWindowModel* model = modelOf(window);
        QVERIFY(model);
        QQuickWindow* w = window->window();
        // Size and visibility are awaited together, because the geometry read below serves as the
        // reference for the way back.
        QVERIFY(QTest::qWaitFor([&] { return w->isVisible() && w->size() == QSize(600, 700); }, kWait));
        QVERIFY(side.call(window, QStringLiteral("state"), stateMap(CallPhase::connected, true, 9))->value);
        const QRect full = w->geometry();
        const Qt::WindowFlags flags = w->flags();
        // Neither flag may be set beforehand, or finding them after the shrink would prove
        // nothing.
        QVERIFY(!flags.testAnyFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));

        QVERIFY(tapItem(findItem(w, QStringLiteral("callButton_pip"))));
        // The model's flag and the native size are both required: the flag alone would not show
        // that the window itself shrank.
        QVERIFY(QTest::qWaitFor([&] { return model->pip() && w->size() == QSize(320, 180); }, kWait));
        QVERIFY(w->flags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(w->flags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(QTest::qWaitFor([&] {
            QQuickItem* pip = findItem(w, QStringLiteral("callDesktopPip"));
            return pip && pip->isVisible() && pip->width() == 320 && pip->height() == 180;
        }, kWait));
        QVERIFY(runEventsUntil([] { return true; }, 20));
        saveGrab(w, QStringLiteral("call-window-in-pip"));

        QVERIFY(tapItem(findItem(w, QStringLiteral("callPipButton_pip"))));
        // Compares the whole rectangle, so a window restored at the right size in the wrong place
        // fails.
        QVERIFY(QTest::qWaitFor([&] { return !model->pip() && w->geometry() == full; }, kWait));
        QCOMPARE(w->flags(), flags);
        QCOMPARE(model->page()->presentation(), QStringLiteral("full"));
        QVERIFY(runEventsUntil([] { return true; }, 20));
        saveGrab(w, QStringLiteral("call-window-back-from-pip"));
    }

    // Where the native side grants picture-in-picture, the shrunk window is
    // dragged through that side by pans on its page, and its bar brings the
    // full window back.
    void pipWindowIsDraggedByItsPage()
    {
        MainSide side;
        WindowContext* window = side.openWindow(specOf(true, true));
        QVERIFY(window);
        DesktopCallWindowModel* model = modelOf(window);
        QVERIFY(model);
        QVERIFY(QTest::qWaitFor([&] { return window->window()->isVisible(); }, kWait));
        QVERIFY(side.call(window, QStringLiteral("state"), stateMap(CallPhase::connected, true, 9))->value);
        // The native side from here on: it grants picture-in-picture and
        // notes every call.
        QStringList native;
        // Runs parallel to native: nativeArgs[i] belongs to the call native[i].
        QList<QVariant> nativeArgs;
        // Replaces the window's real native side, so from here on nothing resizes or moves the
        // window by itself; calls are only written down.
        window->nativeEndpoint().setHandler(
            nativechannel::childWindow.toString(),
            [&](const QString& method, const QVariant& args) -> QCoro::Task<QVariant> {
                native.append(method);
                nativeArgs.append(args);
                // True grants picture-in-picture; the other methods get an empty answer.
                co_return method == u"setPip" ? QVariant(true) : QVariant();
            });

        QVERIFY(tapItem(findItem(window->window(), QStringLiteral("callButton_pip"))));
        QVERIFY(QTest::qWaitFor([&] { return model->pip(); }, kWait));
        // Exactly one native call for one tap, carrying the small size of 320x180.
        QCOMPARE(native, QStringList{QStringLiteral("setPip")});
        QCOMPARE(nativeArgs[0].toMap().value(QStringLiteral("on")), QVariant(true));
        QCOMPARE(nativeArgs[0].toMap().value(QStringLiteral("w")).toInt(), 320);
        QCOMPARE(nativeArgs[0].toMap().value(QStringLiteral("h")).toInt(), 180);
        // The handler above grants the request without resizing, so the test does it, and the page
        // can lay itself out for the small window.
        window->window()->resize(320, 180);
        QVERIFY(QTest::qWaitFor([&] {
            QQuickItem* pip = findItem(window->window(), QStringLiteral("callDesktopPip"));
            return pip && pip->isVisible() && pip->width() == 320;
        }, kWait));
        QVERIFY(runEventsUntil([] { return true; }, 20));
        saveGrab(window->window(), QStringLiteral("call-window-pip"));

        native.clear();
        // Each step goes 10 left and 4 down, so the eighth ends at (160, 72), still inside the
        // 320x180 window. Moving in steps gives the page a start, updates in between and an end to
        // report.
        const QPoint from(240, 40);
        QTest::mousePress(window->window(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 8; ++i)
            QTest::mouseMove(window->window(), from - QPoint(10 * i, -4 * i));
        QTest::mouseRelease(window->window(), Qt::LeftButton, {}, from - QPoint(80, -32));
        QVERIFY(QTest::qWaitFor([&] { return native.contains(QStringLiteral("dragEnd")); }, kWait));
        // The list was emptied before the press, so the drag has to open with dragBegin, and no
        // setPip may slip in ahead of it.
        QCOMPARE(native.first(), QStringLiteral("dragBegin"));
        QVERIFY(native.contains(QStringLiteral("dragUpdate")));
        QCOMPARE(native.count(QStringLiteral("dragBegin")), 1);
        QCOMPARE(native.count(QStringLiteral("dragEnd")), 1);
        // A drag must not be taken for a tap that restores the window.
        QVERIFY(model->pip());

        // The bar's restore button leaves picture-in-picture.
        native.clear();
        nativeArgs.clear();
        QVERIFY(tapItem(findItem(window->window(), QStringLiteral("callPipButton_pip"))));
        QVERIFY(QTest::qWaitFor([&] { return !model->pip(); }, kWait));
        QCOMPARE(native, QStringList{QStringLiteral("setPip")});
        QCOMPARE(nativeArgs[0].toMap().value(QStringLiteral("on")), QVariant(false));
        QCOMPARE(model->page()->presentation(), QStringLiteral("full"));
    }

    // The window drawn for each pushed phase before the media start.
    void windowInEachPhase_data()
    {
        QTest::addColumn<QString>("shot");
        QTest::addColumn<bool>("caller");
        QTest::addColumn<bool>("video");
        // An int rather than a CallPhase so that -1 can mean that no state is pushed; the window
        // then shows what its arguments alone tell it.
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("reconnecting");

        QTest::newRow("outgoing") << "call-window-outgoing" << true << true << -1
                                  << "Waiting for Bob to answer…" << false;
        QTest::newRow("incoming") << "call-window-incoming" << false << true << -1
                                  << "Bob invites you to a video call" << false;
        // Once connected the status text is empty; the next row differs in it through the
        // reconnecting flag, with the phase still connected.
        QTest::newRow("connected voice") << "call-window-voice" << true << false
                                         << int(CallPhase::connected) << "" << false;
        QTest::newRow("a quiet peer") << "call-window-reconnecting" << true << true
                                      << int(CallPhase::connected) << "Reconnecting to Bob…" << true;
    }

    void windowInEachPhase()
    {
        QFETCH(QString, shot);
        QFETCH(bool, caller);
        QFETCH(bool, video);
        QFETCH(int, phase);
        QFETCH(QString, status);
        QFETCH(bool, reconnecting);
        MainSide side;
        WindowContext* window = side.openWindow(specOf(caller, video));
        QVERIFY(window);
        if (phase >= 0) {
            QVariantMap state = stateMap(CallPhase(phase), video, 75);
            // Set on the encoded map, after stateMap has built it.
            state.insert(QStringLiteral("reconnecting"), reconnecting);
            QVERIFY(side.call(window, QStringLiteral("state"), state)->value);
        }
        QVERIFY(QTest::qWaitFor([&] { return window->window()->isVisible(); }, kWait));
        QVERIFY(waitForFirstFrame(window->window()));
        // Lets pending events run before the picture is saved.
        QVERIFY(runEventsUntil([] { return true; }, 20));
        saveGrab(window->window(), shot);
        QCOMPARE(findItem(window->window(), QStringLiteral("callStatusText"))->property("text").toString(),
                 status);
        // The size follows the kind of call, not its phase.
        QCOMPARE(window->window()->size(), video ? QSize(600, 700) : QSize(420, 620));
        QVERIFY(findItem(window->window(), QStringLiteral("callButton_hangup"))->isVisible());
    }

    // The main window's engine runs a loopback call whose media live in the
    // call window: state pushes reach it, its actions reach the main window,
    // and closing it ends the call once.
    void loopbackCallLivesInTheWindow()
    {
        MainSide side;
        Scheduler& scheduler = side.harness.scheduler();
        // The real transport over the test's hub, with the fake clock and scheduler: its timeouts
        // pass only while finish or a test step advances time.
        MultiWindowCallWindowTransport transport(
            std::make_unique<HubMultiWindowPort>(side.harness.hub(), scheduler),
            side.harness.clock(), scheduler);
        // Counts how often the engine asks for media outside the call window. It has to stay 0, or
        // the test would be exercising the wrong engine.
        int fallbacks = 0;
        CallWindowMediaEngine engine(transport, [&] {
            ++fallbacks;
            return std::unique_ptr<CallMediaEngine>(loopbackEngine({}, &scheduler));
        });
        int lost = 0;
        engine.onWindowLost = [&] { ++lost; };
        // Passes the window's events on to the main window's engine, except ready, which MainSide
        // has already recorded.
        side.onEvent = [&](const QString& event, const QVariantMap& fields) {
            if (event != u"ready")
                engine.handleEvent(event, fields);
        };
        // The other party: an ordinary engine living in the test itself, with no window.
        auto peer = loopbackEngine({}, &scheduler);
        int connected = 0;
        // Both sides raise the same counter, so one report from each brings it to the 2 awaited
        // below.
        engine.onConnected = [&] { ++connected; };
        peer->onConnected = [&] { ++connected; };
        // Candidates are handed straight across in place of signalling. Both hooks are set before
        // either side opens, because candidates may appear as soon as negotiation begins.
        engine.onIceCandidate = [&](const QJsonObject& c) { TaskProbe<> p(peer->addIceCandidate(c)); };
        peer->onIceCandidate = [&](const QJsonObject& c) { TaskProbe<> p(engine.addIceCandidate(c)); };

        // Loopback only: no STUN or TURN in this call's list.
        CallWindowSpec spec = specOf(true, true);
        spec.iceServers.clear();
        // Gives the transport the arguments for the window before engine.open needs it.
        transport.plan(spec);
        // Moves fake time by 10 on each poll while real time passes for the media, since an
        // operation may depend on both. It tells only that the task ended, so success is checked
        // separately wherever it matters.
        const auto finish = [&](const auto& probe) {
            return QTest::qWaitFor(
                [&] {
                    side.harness.advance(10);
                    return probe.done();
                },
                kWait);
        };
        TaskProbe<> open(engine.open(true));
        QVERIFY(finish(open));
        QVERIFY2(open.succeeded(), qPrintable(open.errorText()));
        TaskProbe<> peerOpen(peer->open(true));
        QVERIFY(finish(peerOpen));
        // The usual order of a call: offer from this side, answer from the peer, then the answer
        // applied here. Each step needs the text produced by the one before it.
        TaskProbe<QString> offer(engine.createOffer(true));
        QVERIFY(finish(offer));
        QVERIFY2(offer.succeeded(), qPrintable(offer.errorText()));
        TaskProbe<QString> answer(peer->acceptOffer(offer.value(), true));
        QVERIFY(finish(answer));
        TaskProbe<> applied(engine.applyAnswer(answer.value()));
        QVERIFY(finish(applied));
        QVERIFY(QTest::qWaitFor([&] { return connected == 2; }, kWait));
        QCOMPARE(fallbacks, 0);
        QVERIFY(!engine.usingFallback());
        // The main window holds only stand-ins; the pictures are in the window.
        QVERIFY(QTest::qWaitFor([&] { return engine.remoteStream() != nullptr; }, kWait));
        QCOMPARE(engine.remoteStream()->id(), QStringLiteral("tessaro-call-window-stream"));

        WindowContext* window = side.harness.hub().window(*transport.window());
        DesktopCallWindowModel* model = modelOf(window);
        QVERIFY(model);
        // The call time of 42 serves as a marker: when the page shows it, this very push has
        // arrived. The same object is changed and pushed again further down.
        CallViewState state = callState(CallPhase::connected, true, 42);
        state.session.peerName = QStringLiteral("Bob");
        state.hasLocalStream = true;
        state.hasRemoteStream = true;
        state.remoteBig = true;
        state.canShareScreen = true;
        transport.pushState(callStatePayload(state));
        QVERIFY(QTest::qWaitFor(
            [&] { return model->page()->viewState().session.callTime == 42; }, kWait));
        // The item is kept and reused after the share starts, when it has to show another stream.
        QQuickItem* big = findItem(window->window(), QStringLiteral("callBigVideo"));
        // A width above 0 means that a frame has arrived, which a stream being set would not show.
        QVERIFY(QTest::qWaitFor([&] { return big->property("frameSize").toSize().width() > 0; },
                                kWait));
        QVERIFY(runEventsUntil([] { return true; }, 20));
        saveGrab(window->window(), QStringLiteral("call-window-video"));
        // The peer's test pattern fills the middle of the window: not the dark background.
        const QImage grab = window->window()->grabWindow();
        const QColor middle = grab.pixelColor(grab.width() / 2, grab.height() / 2);
        QVERIFY2(middle.lightness() > 60, qPrintable(middle.name()));

        // Sharing: the window's picker lists the screens and windows; the
        // second screen with its sound goes to the main window, whose
        // controller has the window's engine share it; the page shows it.
        QVERIFY(tapItem(findItem(window->window(), QStringLiteral("callButton_share"))));
        // Filled in by the wait below. A visible thumbnail shows that the picture bytes were
        // fetched and decoded, not just that the row exists.
        QQuickItem* secondScreen = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                secondScreen = findItem(window->window(), QStringLiteral("screenShareRow_1"));
                QQuickItem* thumb = secondScreen ? findItem(secondScreen, QStringLiteral("screenShareThumbnail"))
                                                 : nullptr;
                return thumb && thumb->isVisible();
            },
            kWait));
        // A screen is labelled by its place in the list, not by its connector name; a window keeps
        // its own title, markup characters included.
        QCOMPARE(secondScreen->property("rowLabel").toString(), QStringLiteral("Entire screen 2"));
        QCOMPARE(findItem(window->window(), QStringLiteral("screenShareRow_2"))->property("rowLabel").toString(),
                 QStringLiteral("Notes <b>draft</b>"));
        // Switched before the row is tapped, because that tap makes the choice and closes the
        // picker.
        QVERIFY(tapItem(findItem(window->window(), QStringLiteral("screenShareAudioSwitch"))));
        QVERIFY(runEventsUntil([] { return true; }, 20));
        saveGrab(window->window(), QStringLiteral("call-window-picker"));
        QVERIFY(tapItem(secondScreen));
        QVERIFY(QTest::qWaitFor([&] { return side.actions.contains(QStringLiteral("screenShare")); }, kWait));
        // The index of the action's name finds its fields, as the two lists grow together.
        const QVariantMap chosen = side.actionFields.at(side.actions.indexOf(QStringLiteral("screenShare")));
        QCOMPARE(chosen.value(QStringLiteral("sourceId")), QVariant(QStringLiteral("screen-1")));
        QCOMPARE(chosen.value(QStringLiteral("withAudio")), QVariant(true));
        QVERIFY(QTest::qWaitFor([&] { return !findItem(window->window(), QStringLiteral("screenSharePicker")); },
                                kWait));
        // The window has only asked. The test now plays the main window's controller and sends the
        // command that makes the window's engine share.
        TaskProbe<ScreenShareAudioRoute> share(
            engine.startScreenShare(chosen.value(QStringLiteral("sourceId")).toString(), true));
        QVERIFY(finish(share));
        QVERIFY2(share.succeeded(), qPrintable(share.errorText()));
        QCOMPARE(share.value(), ScreenShareAudioRoute::separate);
        state.screenSharing = true;
        state.remoteBig = false;
        transport.pushState(callStatePayload(state));
        QVERIFY(QTest::qWaitFor([&] { return model->page()->viewState().screenSharing; }, kWait));
        // The shared screen is the big picture now.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Compares the stream's address with that of the window's own engine, so an
                // equal-looking stream from elsewhere would not pass.
                return big->property("stream").value<CallMediaStream*>() == model->engine()->screenStream();
            },
            kWait));
        // The shared screen, contained, with the peer small at the top right;
        // the camera rests while the share button offers to stop.
        QVERIFY(QTest::qWaitFor([&] { return big->property("frameSize").toSize() == QSize(640, 480); },
                                kWait));
        QVERIFY(runEventsUntil([] { return true; }, 20));
        saveGrab(window->window(), QStringLiteral("call-window-sharing"));
        QCOMPARE(big->property("fit").toInt(), int(CallVideoView::Contain));
        QQuickItem* small = findItem(window->window(), QStringLiteral("callSmallVideo"));
        QVERIFY(small->isVisible());
        QCOMPARE(small->property("stream").value<CallMediaStream*>(), model->engine()->remoteStream());
        QQuickItem* camera = findItem(window->window(), QStringLiteral("callButton_camera"));
        // Dimmed while a screen is shared; in the small layout below the same control is back at
        // full opacity.
        QCOMPARE(camera->opacity(), 0.35);
        QCOMPARE(findItem(window->window(), QStringLiteral("callButton_share"))->property("label").toString(),
                 QStringLiteral("Stop sharing"));

        // In the picture-in-picture layout (where the native side grants it),
        // the shared screen fills the small window and the camera works again.
        model->page()->setPip(true);
        window->window()->resize(320, 180);
        QVERIFY(QTest::qWaitFor(
            [&] { return findItem(window->window(), QStringLiteral("callDesktopPip"))->width() == 320; },
            kWait));
        QVERIFY(runEventsUntil([] { return true; }, 20));
        saveGrab(window->window(), QStringLiteral("call-window-sharing-pip"));
        QQuickItem* pipCamera = findItem(window->window(), QStringLiteral("callPipButton_camera"));
        QVERIFY(pipCamera && pipCamera->isVisible());
        QCOMPARE(pipCamera->opacity(), 1.0);
        QVERIFY(tapItem(pipCamera));
        QVERIFY(QTest::qWaitFor([&] { return side.actions.contains(QStringLiteral("camera")); }, kWait));
        // Back to the full layout first, since the microphone button tapped next is the full
        // page's own.
        model->page()->setPip(false);
        window->window()->resize(600, 700);
        QVERIFY(QTest::qWaitFor([&] { return window->window()->contentItem()->width() == 600; }, kWait));

        // A control in the window reaches the main window.
        QVERIFY(tapItem(findItem(window->window(), QStringLiteral("callButton_mic"))));
        QVERIFY(QTest::qWaitFor([&] { return side.actions.contains(QStringLiteral("mic")); }, kWait));

        // The user closes the window: one hang-up, and the next command
        // finds the window lost, reported once.
        window->window()->close();
        window->window()->close();
        QVERIFY(QTest::qWaitFor([&] { return side.actions.count(QStringLiteral("hangup")) == 1; },
                                kWait));
        const int id = window->id();
        // No bye is sent in this test, so the whole wait has to pass before the window goes.
        side.harness.scheduler().advance(DesktopCallWindowModel::kByeWaitMs);
        QVERIFY(QTest::qWaitFor([&] { return side.harness.hub().window(id) == nullptr; }, kWait));
        // The engine learns of the loss from a command that no longer finds its window; the error
        // names the command, and onWindowLost fires once.
        TaskProbe<> stop(engine.stopScreenShare());
        QVERIFY(finish(stop));
        QCOMPARE(stop.errorText(), QStringLiteral("CallWindowLost(stopScreenShare)"));
        QCOMPARE(lost, 1);
        QCOMPARE(side.actions.count(QStringLiteral("hangup")), 1);
        // Closing after the loss still has to come to an end rather than wait for a window that is
        // gone.
        TaskProbe<> close(engine.close());
        QVERIFY(finish(close));
        TaskProbe<> peerClose(peer->close());
        QVERIFY(finish(peerClose));
        for (const QString& line : side.logs.lines())
            QVERIFY2(!line.contains(QStringLiteral("s3cret-cred")), qPrintable(line));
    }
};

// Supplies main and runs the slots. The class with Q_OBJECT lives in this .cpp, so the generated
// moc code is included after it.
QTEST_MAIN(TestDesktopCallWindow)
#include "tst_desktop_call_window.moc"
