/*
 * Runs the call window's end of a two-way channel: commands from the main window drive a media
 * engine owned here, while engine callbacks and page controls go back as named messages. After
 * setUp has wired both directions, answerMain is the way in and send the way out. Two flags carry
 * the shutdown: closing_ says a teardown has begun on this side, and byeHeard_ with its wait list
 * lets a user's close pause until the main window has answered. Waits on the engine and the native
 * window go through OwnerGuard, since the model may be destroyed meanwhile.
 */
#include "features/call/desktop_call_window_model.h"

#include "core/platform/desktop_child_root.h"
#include "core/platform/desktop_window_native.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_channel_error.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/ui/velic_toast_layer.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "domain/call/call_diagnostics.h"
#include "domain/call/call_media_config.h"
#include "domain/call/call_window_codec.h"
#include "domain/call/call_window_transport.h"
#include "features/conversations/screen_basics.h"

#include <QJsonObject>
#include <QQmlEngine>

namespace tessaro {
namespace {

constexpr QStringView kCallWindowModelTag = u"[通话窗口]";
constexpr QStringView kMediaTag = u"[通话·媒体]";

// Anything that is not a map, a missing argument included, becomes an empty map, so later lookups
// just find no keys.
QVariantMap variantMapOf(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

// Strict on the type: the number 1, the string "true" and a missing key all count as false.
bool isTrue(const QVariant& value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

QString errorText(const std::exception_ptr& error)
{
    return callWindowErrorText(error);
}

} // namespace

const Provider<CallWindowEngineFactory> callWindowEngineFactoryProvider{
    QStringLiteral("callWindowEngineFactory"), [](WindowContainer&) {
        // The ICE list is copied into the lambda, so the engine can ask for it at any time without
        // reaching back to the model.
        return std::make_unique<CallWindowEngineFactory>(
            [](QJsonArray ice, WindowContainer& c) {
                return std::make_unique<WebrtcCallMediaEngine>([ice] { return ice; },
                                                               WebrtcCallMediaEngine::TurnSource{},
                                                               callMediaOptionsOf(c));
            });
    }};

DesktopCallWindowModel::DesktopCallWindowModel(QObject* parent)
    : QObject(parent), page_(new CallDesktopPageModel(this))
{
    // Apart from picture-in-picture, a pressed control changes nothing in this model: it is sent
    // on by name, and the view state follows when the main window pushes a new one.
    page_->setPipOffered(true);
    connect(page_, &CallDesktopPageModel::accept, this, [this] { sendAction(QStringLiteral("accept")); });
    connect(page_, &CallDesktopPageModel::hangup, this, [this] { sendAction(QStringLiteral("hangup")); });
    connect(page_, &CallDesktopPageModel::mic, this, [this] { sendAction(QStringLiteral("mic")); });
    connect(page_, &CallDesktopPageModel::camera, this, [this] { sendAction(QStringLiteral("camera")); });
    connect(page_, &CallDesktopPageModel::layout, this, [this] { sendAction(QStringLiteral("layout")); });
    connect(page_, &CallDesktopPageModel::diagnostics, this,
            [this] { sendAction(QStringLiteral("diagnostics")); });
    connect(page_, &CallDesktopPageModel::screenShare, this,
            [this](const QVariant& sourceId, bool withAudio) {
                sendAction(QStringLiteral("screenShare"),
                           {{QStringLiteral("sourceId"), sourceId},
                            {QStringLiteral("withAudio"), withAudio}});
            });
    connect(page_, &CallDesktopPageModel::pipRequested, this,
            [this] { spawn(togglePip(), kCallWindowModelTag.toString()); });
}

DesktopCallWindowModel::~DesktopCallWindowModel()
{
    // The window may outlive this model, so the handler is taken off it. If the window went first,
    // the QPointer is null and there is nothing to undo.
    if (window_)
        window_->removeChannelHandler(kCallWindowChannel.toString());
    // The view is torn down: the engine goes without waiting.
    if (engine_)
        spawn(engine_->close(), kCallWindowModelTag.toString());
}

// Without a WindowContext the model stays idle: no engine is made, and send returns early because
// window_ is null.
void DesktopCallWindowModel::componentComplete()
{
    if (WindowContext* window = WindowContext::of(qmlEngine(this)))
        setUp(*window);
}

// Gives the page something to show before the first "state" message. A caller with video starts as
// outgoing with type 1; someone called without video starts as incoming with type 0.
CallViewState DesktopCallWindowModel::initialState(const DesktopWindowArgs& args)
{
    CallViewState state;
    state.session.phase = args.caller ? CallPhase::outgoing : CallPhase::incoming;
    state.session.peerId = args.id;
    state.session.peerName = args.title;
    state.session.peerAvatar = args.avatar;
    state.session.type = args.video ? 1 : 0;
    state.session.isCaller = args.caller;
    return state;
}

// The order matters: args_ is read before engineOf builds the engine from its ICE list, the engine
// callbacks are set before the channel handler lets commands in, and "ready" goes last, when an
// immediate answer can already be received.
void DesktopCallWindowModel::setUp(WindowContext& window)
{
    // Only the first call counts, so the page signals, callbacks and handler are not wired twice.
    if (setUp_)
        return;
    setUp_ = true;
    window_ = &window;
    WindowContainer& c = window.container();
    args_ = c.read(desktopChildRootProvider).args();
    if (auto basics = windowServices<ScreenBasics>(this, kCallWindowModelTag.toString()))
        page_->setTranslate(basics->safeTranslate());
    // A child window listens to no notices: its toasts go to its own layer.
    page_->setToast([toasts = QPointer<VelicToastLayer>(&c.read(velicToastLayerProvider))](
                        const QString& text) {
        if (toasts)
            toasts->show(text, QString(), std::function<void()>());
    });
    page_->setViewState(initialState(args_));

    WebrtcCallMediaEngine& engine = engineOf();
    // The callbacks below hold a QPointer, because the engine, the native window or the channel
    // may call after the model has gone.
    const QPointer<DesktopCallWindowModel> self = this;
    // The stream passed in is ignored: showStreams reads both streams from the engine, so the page
    // gets the current pair.
    engine.onLocalStream = [self](CallMediaStream*) {
        if (!self)
            return;
        self->showStreams();
        self->sendEvent(QStringLiteral("local_stream"));
    };
    engine.onRemoteStream = [self](CallMediaStream*) {
        if (!self)
            return;
        self->showStreams();
        self->sendEvent(QStringLiteral("remote_stream"));
    };
    engine.onIceCandidate = [self](const QJsonObject& candidate) {
        if (self)
            self->sendEvent(QStringLiteral("ice_candidate"),
                            {{QStringLiteral("candidate"), candidate.toVariantMap()}});
    };
    engine.onConnected = [self] {
        if (self)
            self->sendEvent(QStringLiteral("connected"));
    };
    engine.onConnectionFailed = [self](const CallMediaException& e) {
        if (self)
            self->sendEvent(QStringLiteral("connection_failed"),
                            {{QStringLiteral("error"), e.toString()}});
    };
    engine.onReconnecting = [self](bool quiet) {
        if (self)
            self->sendEvent(QStringLiteral("reconnecting"), {{QStringLiteral("quiet"), quiet}});
    };
    engine.onSoundOutputFailed = [self] {
        if (self)
            self->sendEvent(QStringLiteral("sound_output_failed"));
    };

    // A close request only starts the orderly ending; the native close() is called at the end of
    // it, in closeMediaAndWindow.
    c.read(desktopWindowNativeProvider).onCloseRequested([self] {
        if (self)
            self->closeRequested();
    });
    // A failed registration is logged and set-up goes on: events can still be sent, though no
    // commands come in.
    try {
        window.setChannelHandler(kCallWindowChannel.toString(),
                                 [self](const QString& method, const QVariant& args)
                                     -> QCoro::Task<QVariant> {
                                     if (!self)
                                         throw WindowChannelError(
                                             WindowChannelError::Code::ChannelUnregistered,
                                             QStringLiteral("通话窗已经走了"));
                                     co_return co_await self->answerMain(method, args);
                                 });
    } catch (const std::exception& e) {
        logEvent(kCallWindowModelTag, QStringLiteral("主窗口那条线没挂上：") + QString::fromUtf8(e.what()));
    }
    // The connection ends with this model, its context object. With a hub but no main window there
    // is nothing to watch, and a send that still finds none logs its message as undelivered.
    if (WindowContext* main = window.hub() ? window.hub()->mainWindow() : nullptr)
        connect(main, &QObject::destroyed, this, [this] { mainWindowGone(); });
    sendCapabilities();
    sendEvent(QStringLiteral("ready"));
}

// Builds the engine on first use and returns the same one afterwards. window_ and args_ must be
// set before the first call, since both feed the factory.
WebrtcCallMediaEngine& DesktopCallWindowModel::engineOf()
{
    if (!engine_) {
        QJsonArray ice;
        for (const QJsonObject& entry : args_.ice)
            ice.append(entry);
        WindowContainer& c = window_->container();
        engine_ = c.read(callWindowEngineFactoryProvider)(ice, c);
    }
    return *engine_;
}

// Called again after a share starts or stops and after a close, because the engine's streams may
// have changed by then.
void DesktopCallWindowModel::showStreams()
{
    if (engine_)
        page_->setStreams(engine_->localStream(), engine_->remoteStream());
}

// Sent at set-up and again after "open", as opening the media may change whether there is local
// video.
void DesktopCallWindowModel::sendCapabilities()
{
    WebrtcCallMediaEngine& engine = engineOf();
    sendEvent(QStringLiteral("capabilities"),
              {{QStringLiteral("supportsScreenShare"), true},
               {QStringLiteral("hasLocalVideo"), engine.hasLocalVideo()},
               {QStringLiteral("iceServersDescription"), engine.iceServersDescription()}});
}

// Events and actions differ only in the method and in the key that holds the name: "connected"
// travels as media_event with event set to it, a pressed microphone as action with action set to
// "mic".
void DesktopCallWindowModel::sendEvent(const QString& event, QVariantMap fields)
{
    send(QStringLiteral("media_event"), QStringLiteral("event"), event, std::move(fields));
}

void DesktopCallWindowModel::sendAction(const QString& action, QVariantMap fields)
{
    send(QStringLiteral("action"), QStringLiteral("action"), action, std::move(fields));
}

// Fire and forget: the caller gets no result, and a failed delivery ends as a log line. The name
// and windowId are inserted last and replace fields with the same keys. From window 5, the event
// "reconnecting" with quiet true is sent as quiet true, event "reconnecting", windowId 5.
void DesktopCallWindowModel::send(const QString& method, const QString& nameKey,
                                  const QString& name, QVariantMap fields)
{
    if (!window_ || !window_->hub())
        return;
    WindowContext* main = window_->hub()->mainWindow();
    fields.insert(nameKey, name);
    // While it still closes, a next call may have a window of its own: the
    // main window tells the two apart by this.
    fields.insert(QStringLiteral("windowId"), window_->id());
    // Captures nothing on purpose: coroutine parameters are copied into the coroutine's frame,
    // while captures would live in the lambda object, which is gone once send returns.
    const auto run = [](QPointer<WindowContext> window, int target, QString method, QString name,
                        QVariantMap fields) -> QCoro::Task<> {
        try {
            // A target of -1 means there is no main window. Throwing here brings that case to the
            // same log line as a failed call.
            if (target < 0)
                throw WindowChannelError(WindowChannelError::Code::ChannelUnregistered,
                                         QStringLiteral("没有主窗口"));
            if (!window)
                co_return;
            co_await window->invokeWindow(target, kCallEventsChannel.toString(), method, fields);
        } catch (const OwnerGone&) {
            // Passed on to spawn, so that an owner going away is not logged as a lost message.
            throw;
        } catch (...) {
            const QString error = errorText(std::current_exception());
            logEvent(kCallWindowModelTag, method == u"action"
                               ? QStringLiteral("动作 ") + name + QStringLiteral(" 没送到：") + error
                               : QStringLiteral("报 ") + name + QStringLiteral(" 没送到：") + error);
        }
    };
    spawn(run(window_, main ? main->id() : -1, method, name, std::move(fields)), kCallWindowModelTag.toString());
}

// The arguments are taken by value because a media command can suspend this coroutine past the
// life of the caller's own. "state", "ping" and "bye" are answered without waiting, "media" once
// the engine is done, and an unknown method throws.
QCoro::Task<QVariant> DesktopCallWindowModel::answerMain(QString method, QVariant args)
{
    const QVariantMap ok{{QStringLiteral("ok"), true}};
    if (method == u"state") {
        const CallViewState state = callViewStateFrom(variantMapOf(args));
        page_->setViewState(state);
        page_->setScreenShareOffered(state.canShareScreen);
        co_return ok;
    }
    if (method == u"media") {
        const QVariantMap map = variantMapOf(args);
        // A command name that is not a string becomes empty, matches no command and ends in
        // runMedia's not-implemented error.
        const QVariant command = map.value(QStringLiteral("method"));
        co_return co_await runMedia(command.typeId() == QMetaType::QString ? command.toString()
                                                                           : QString(),
                                    variantMapOf(map.value(QStringLiteral("args"))));
    }
    if (method == u"ping")
        co_return QVariantMap{{QStringLiteral("kind"), QStringLiteral("call")},
                              {QStringLiteral("title"), args_.title}};
    if (method == u"bye") {
        // With closing_ set, a teardown is already running and will close the media and the window
        // itself. The bye then only wakes its waiter; starting bye() as well would close both a
        // second time.
        if (closing_) {
            byeHeard_ = true;
            byeWaiters_.wakeAll();
        } else {
            // Answered before the window goes: closed under its own answer,
            // the bye would reach the main window as a failure (the window
            // gone, or a time-out while the media close).
            const QPointer<DesktopCallWindowModel> self = this;
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self)
                        spawn(self->bye(), kCallWindowModelTag.toString());
                },
                Qt::QueuedConnection);
        }
        co_return ok;
    }
    throw WindowChannelError::notImplemented(QStringLiteral("通话窗不认识这个调用：") + method);
}

// Maps one command to one engine call and the engine's result to the answer; commands with nothing
// to report answer an empty QVariant. Missing arguments do not fail here: an absent "sdp" is
// passed as an empty string, an absent "video" as false.
QCoro::Task<QVariant> DesktopCallWindowModel::runMedia(QString command, QVariantMap args)
{
    // If the model is destroyed during a wait, the guard throws OwnerGone, so the code after the
    // wait does not touch a dead object.
    OwnerGuard guard(this);
    const bool video = isTrue(args.value(QStringLiteral("video")));
    const QVariant sdpValue = args.value(QStringLiteral("sdp"));
    const QString sdp = sdpValue.typeId() == QMetaType::QString ? sdpValue.toString() : QString();
    WebrtcCallMediaEngine& engine = engineOf();
    if (command == u"open") {
        co_await guard(engine.open(video));
        sendCapabilities();
        co_return QVariant();
    }
    if (command == u"createOffer")
        co_return QVariant(co_await guard(engine.createOffer(video)));
    if (command == u"acceptOffer")
        co_return QVariant(co_await guard(engine.acceptOffer(sdp, video)));
    if (command == u"applyAnswer") {
        co_await guard(engine.applyAnswer(sdp));
        co_return QVariant();
    }
    if (command == u"addIceCandidate") {
        const QVariant candidate = args.value(QStringLiteral("candidate"));
        // A candidate that is not a map is skipped, and the command is still answered as done.
        if (candidate.typeId() == QMetaType::QVariantMap)
            co_await guard(engine.addIceCandidate(QJsonObject::fromVariantMap(candidate.toMap())));
        co_return QVariant();
    }
    if (command == u"setMicrophoneEnabled") {
        engine.setMicrophoneEnabled(isTrue(args.value(QStringLiteral("enabled"))));
        co_return QVariant();
    }
    if (command == u"setCameraEnabled") {
        engine.setCameraEnabled(isTrue(args.value(QStringLiteral("enabled"))));
        co_return QVariant();
    }
    if (command == u"toggleCamera") {
        co_await guard(engine.toggleCamera());
        co_return QVariant();
    }
    if (command == u"setSpeakerEnabled") {
        co_await guard(engine.setSpeakerEnabled(isTrue(args.value(QStringLiteral("enabled")))));
        co_return QVariant();
    }
    if (command == u"requestScreenSharePermission")
        co_return QVariant(co_await guard(engine.requestScreenSharePermission()));
    if (command == u"startScreenShare") {
        const QVariant source = args.value(QStringLiteral("sourceId"));
        // A missing or non-string id becomes nullopt, meaning no particular source; an empty
        // string is passed on as it is.
        const std::optional<QString> sourceId =
            source.typeId() == QMetaType::QString ? std::optional(source.toString()) : std::nullopt;
        const ScreenShareAudioRoute route = co_await guard(
            engine.startScreenShare(sourceId, isTrue(args.value(QStringLiteral("withAudio")))));
        showStreams();
        co_return QVariant(screenShareAudioRouteName(route));
    }
    if (command == u"stopScreenShare") {
        co_await guard(engine.stopScreenShare());
        showStreams();
        co_return QVariant();
    }
    if (command == u"sampleStats") {
        // The main window gets the sample without its video counters; the
        // flow is logged here, where the counters are read.
        const CallMediaSample sample = co_await guard(engine.sampleStats());
        logEvent(kMediaTag, sample.logLine());
        co_return QVariant(callSamplePayload(sample));
    }
    if (command == u"close") {
        // Closes the media but keeps the engine object, so showStreams can still read it and a
        // later command reaches the same one.
        co_await guard(engine.close());
        showStreams();
        co_return QVariant();
    }
    throw WindowChannelError::notImplemented(QStringLiteral("通话窗不认识这条媒体指令：") + command);
}

// The ending asked for by the main window. The media are closed first, as closing the window may
// take this model with it.
QCoro::Task<> DesktopCallWindowModel::bye()
{
    OwnerGuard guard(this);
    if (engine_)
        co_await guard(engine_->close());
    if (window_)
        co_await guard(window_->container().read(desktopWindowNativeProvider).close());
}

void DesktopCallWindowModel::closeRequested()
{
    if (closing_)
        return;
    // Set before the coroutine is spawned, so three close requests in a row start one closeByUser
    // and send one "hangup" from it.
    closing_ = true;
    spawn(closeByUser(), kCallWindowModelTag.toString());
}

// Sends the hang-up, waits for the bye, then closes the media and the window. Each wait is bounded
// by 3000 ms, so with no bye and a hanging engine the window's close is still asked for after
// about 6 seconds.
QCoro::Task<> DesktopCallWindowModel::closeByUser()
{
    OwnerGuard guard(this);
    sendAction(QStringLiteral("hangup"));
    if (engine_ && window_) {
        // The main window says bye once its hang-up went out. Closed before
        // that, the media would drop first: the peer could end the call on
        // the lost connection and post a hang-up of its own back.
        try {
            co_await guard(withTimeout(window_->container().read(schedulerProvider), byeHeard(),
                                       kByeWaitMs));
        } catch (const OwnerGone&) {
            throw;
        } catch (const TimeoutError&) {
            logEvent(kCallWindowModelTag, QStringLiteral("主窗口没说再见，媒体照样关"));
        }
    }
    co_await closeMediaAndWindow();
}

void DesktopCallWindowModel::mainWindowGone()
{
    logEvent(kCallWindowModelTag, QStringLiteral("主窗口已经没了，媒体和通话窗一起收"));
    // A close by the user that waits for the bye waits no more.
    byeHeard_ = true;
    byeWaiters_.wakeAll();
    // When the user's close is under way, waking it is enough: closeByUser goes on to
    // closeMediaAndWindow by itself. Otherwise the teardown starts here, without a hang-up
    // message, as there is no main window to receive it.
    if (closing_)
        return;
    closing_ = true;
    spawn(closeMediaAndWindow(), kCallWindowModelTag.toString());
}

// The common last step of a user's close and of a lost main window. A media failure, time-out
// included, is logged and the window closes all the same; only OwnerGone stops it.
QCoro::Task<> DesktopCallWindowModel::closeMediaAndWindow()
{
    OwnerGuard guard(this);
    if (engine_ && window_) {
        // Bounded: a media close that hangs must not keep the window open.
        try {
            co_await guard(withTimeout(window_->container().read(schedulerProvider),
                                       engine_->close(), kCloseEngineMs));
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            logEvent(kCallWindowModelTag, QStringLiteral("✕ 收摊时放媒体没放干净（照样关窗）：") +
                               errorText(std::current_exception()));
        }
    }
    // Tested again because the window may have gone during the wait above.
    if (window_)
        co_await guard(window_->container().read(desktopWindowNativeProvider).close());
}

// The flag is tested before each wait, so a bye that came early returns at once and a wake without
// the flag waits again. Whoever wakes the list must set byeHeard_ first.
QCoro::Task<> DesktopCallWindowModel::byeHeard()
{
    while (!byeHeard_)
        co_await byeWaiters_.wait();
}

// The flag and the page change only after the native window reports success. If pip_ is false and
// setPip answers false, pip_ stays false and the next press asks for picture-in-picture again.
QCoro::Task<> DesktopCallWindowModel::togglePip()
{
    if (!window_)
        co_return;
    OwnerGuard guard(this);
    const bool wanted = !pip_;
    const bool done = co_await guard(window_->container().read(desktopWindowNativeProvider)
                                         .setPip(wanted, kPipSize.width(), kPipSize.height()));
    if (!done) {
        logEvent(kCallWindowModelTag, QStringLiteral("画中画这台机器上没做成（保持原样）"));
        co_return;
    }
    pip_ = wanted;
    page_->setPip(pip_);
}

// Drag calls are passed to the native window without waiting for a result, and do nothing once the
// window is gone.
void DesktopCallWindowModel::dragBegin()
{
    if (window_)
        spawn(window_->container().read(desktopWindowNativeProvider).dragBegin(), kCallWindowModelTag.toString());
}

void DesktopCallWindowModel::dragUpdate()
{
    if (window_)
        spawn(window_->container().read(desktopWindowNativeProvider).dragUpdate(), kCallWindowModelTag.toString());
}

void DesktopCallWindowModel::dragEnd()
{
    if (window_)
        spawn(window_->container().read(desktopWindowNativeProvider).dragEnd(), kCallWindowModelTag.toString());
}

} // namespace tessaro
