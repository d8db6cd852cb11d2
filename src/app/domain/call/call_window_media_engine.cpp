/*
 * Runs a call's media in a separate call window through a transport, and in an engine of the main
 * window when that window cannot be reached. Most commands go through send(), which takes a method
 * name for the window and a function doing the same on the fallback; usingFallback_ decides
 * between them, and open() and close() reset it. sampleStats() and close() talk to the transport
 * themselves. Events return through handleEvent() or the fallback's callbacks and end in the same
 * handlers of this engine. CallWindowListener answers the window's calls on the events channel and
 * passes them to a sink.
 */
#include "domain/call/call_window_media_engine.h"

#include "core/platform/window_channel_error.h"
#include "core/platform/window_context.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "domain/call/call_window_codec.h"

#include <QJsonDocument>

#include <stdexcept>

namespace tessaro {
namespace {

// The empty sample of a window that did not answer: it counted nothing
// here, least of all the video that may flow there.
CallMediaSample windowlessSample()
{
    CallMediaSample sample;
    sample.videoCounted = false;
    return sample;
}

constexpr QStringView kCallWindowEngineTag = u"[通话窗口]";

// Throws on a reply that is not text, so a broken answer does not pass for an empty SDP; an empty
// text itself is accepted.
QString textReply(const QVariant& reply)
{
    if (reply.typeId() != QMetaType::QString)
        throw std::runtime_error("通话窗的回复不是文本");
    return reply.toString();
}

// Matches the reply against the names of three routes; an unknown name and a non-text reply both
// end as off.
ScreenShareAudioRoute routeNamed(const QVariant& reply)
{
    const QString name = reply.typeId() == QMetaType::QString ? reply.toString() : QString();
    for (ScreenShareAudioRoute route :
         {ScreenShareAudioRoute::separate, ScreenShareAudioRoute::microphone,
          ScreenShareAudioRoute::unavailable}) {
        if (screenShareAudioRouteName(route) == name)
            return route;
    }
    return ScreenShareAudioRoute::off;
}

QVariantMap withVideo(bool video)
{
    return {{QStringLiteral("video"), video}};
}

} // namespace

CallWindowMediaEngine::CallWindowMediaEngine(CallWindowTransport& transport,
                                             FallbackFactory fallbackFactory, QObject* parent)
    : QObject(parent), transport_(transport), fallbackFactory_(std::move(fallbackFactory))
{}

CallWindowMediaEngine::~CallWindowMediaEngine() = default;

// Creates the main window's engine on first use and keeps it for later calls, with its callbacks
// wired once. The wrappers read this engine's handlers at the moment of each event, so a handler
// replaced later still takes effect.
CallMediaEngine& CallWindowMediaEngine::useFallback()
{
    if (fallback_)
        return *fallback_;
    fallback_ = fallbackFactory_();
    if (!fallback_)
        throw CallMediaException(QStringLiteral("主窗口里没有可用的媒体引擎"));
    const QPointer<CallWindowMediaEngine> self = this;
    fallback_->onLocalStream = [self](CallMediaStream* stream) {
        if (!self)
            return;
        self->lastLocal_ = stream;
        if (self->onLocalStream)
            self->onLocalStream(stream);
    };
    fallback_->onRemoteStream = [self](CallMediaStream* stream) {
        if (!self)
            return;
        self->lastRemote_ = stream;
        if (self->onRemoteStream)
            self->onRemoteStream(stream);
    };
    fallback_->onIceCandidate = [self](const QJsonObject& candidate) {
        if (self && self->onIceCandidate)
            self->onIceCandidate(candidate);
    };
    fallback_->onConnected = [self] {
        if (self && self->onConnected)
            self->onConnected();
    };
    fallback_->onConnectionFailed = [self](const CallMediaException& e) {
        if (self && self->onConnectionFailed)
            self->onConnectionFailed(e);
    };
    fallback_->onReconnecting = [self](bool quiet) {
        if (self && self->onReconnecting)
            self->onReconnecting(quiet);
    };
    fallback_->onSoundOutputFailed = [self] {
        if (self && self->onSoundOutputFailed)
            self->onSoundOutputFailed();
    };
    return *fallback_;
}

// Runs one command in the window or, failing that, on the fallback, and gives the reply of
// whichever ran it. local is held by value in this coroutine's frame, so the values its lambda
// captured stay alive while its own task is awaited.
QCoro::Task<QVariant> CallWindowMediaEngine::send(QString method, QVariantMap args, Local local)
{
    OwnerGuard guard(this);
    if (usingFallback_)
        co_return co_await guard(local(useFallback()));
    // The exception is carried out of the catch block because C++ forbids co_await inside a
    // handler.
    std::exception_ptr error;
    try {
        co_return co_await guard(transport_.invokeMedia(method, args));
    } catch (const OwnerGone&) {
        // Rethrown before the broader handlers, which would otherwise touch members of an engine
        // that is gone.
        throw;
    } catch (const CallWindowLost&) {
        // A lost window ends the call: the command is not run again on the fallback, and the
        // caller sees the error.
        reportWindowLost(method);
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    // Errors that do not mean an unreachable window reach the caller unchanged and leave the call
    // in the window.
    if (!isCallWindowUnreachable(error))
        std::rethrow_exception(error);
    logEvent(kCallWindowEngineTag, QStringLiteral("媒体指令 ") + method + QStringLiteral(" 失败，退回主窗口里的引擎：") +
                       callWindowErrorText(error));
    // Set before the retry, so commands that follow go straight to the fallback. Two commands that
    // fail together both pass here and share the one engine useFallback() keeps.
    usingFallback_ = true;
    spawn(transport_.closeWindow(), kCallWindowEngineTag.toString());
    co_return co_await guard(local(useFallback()));
}

// Marks the window as done, has it closed, and tells the owner last, when the state is settled.
// With usingFallback_ set, the close() of this call no longer sends anything to a window.
void CallWindowMediaEngine::reportWindowLost(const QString& method)
{
    logEvent(kCallWindowEngineTag, QStringLiteral("那颗窗已经被关掉了（") + method +
                       QStringLiteral("）：这一通按结束收尾"));
    usingFallback_ = true;
    spawn(transport_.closeWindow(), kCallWindowEngineTag.toString());
    if (onWindowLost)
        onWindowLost();
}

QCoro::Task<> CallWindowMediaEngine::open(bool video)
{
    usingFallback_ = false;
    transport_.clearAnswered();
    co_await send(QStringLiteral("open"), withVideo(video),
                  [video](CallMediaEngine& e) -> QCoro::Task<QVariant> {
                      co_await e.open(video);
                      co_return QVariant();
                  });
}

QCoro::Task<QString> CallWindowMediaEngine::createOffer(bool video)
{
    const QVariant reply = co_await send(QStringLiteral("createOffer"), withVideo(video),
                                         [video](CallMediaEngine& e) -> QCoro::Task<QVariant> {
                                             co_return QVariant(co_await e.createOffer(video));
                                         });
    co_return textReply(reply);
}

QCoro::Task<QString> CallWindowMediaEngine::acceptOffer(QString sdp, bool video)
{
    QVariantMap args = withVideo(video);
    args.insert(QStringLiteral("sdp"), sdp);
    const QVariant reply =
        co_await send(QStringLiteral("acceptOffer"), args,
                      [sdp, video](CallMediaEngine& e) -> QCoro::Task<QVariant> {
                          co_return QVariant(co_await e.acceptOffer(sdp, video));
                      });
    co_return textReply(reply);
}

QCoro::Task<> CallWindowMediaEngine::applyAnswer(QString sdp)
{
    co_await send(QStringLiteral("applyAnswer"), {{QStringLiteral("sdp"), sdp}},
                  [sdp](CallMediaEngine& e) -> QCoro::Task<QVariant> {
                      co_await e.applyAnswer(sdp);
                      co_return QVariant();
                  });
}

QCoro::Task<> CallWindowMediaEngine::addIceCandidate(QJsonObject candidate)
{
    // The candidate crosses to the window as a variant map, while the fallback takes the JSON
    // object as it came; handleEvent() does the reverse for candidates from the window.
    co_await send(QStringLiteral("addIceCandidate"),
                  {{QStringLiteral("candidate"), candidate.toVariantMap()}},
                  [candidate](CallMediaEngine& e) -> QCoro::Task<QVariant> {
                      co_await e.addIceCandidate(candidate);
                      co_return QVariant();
                  });
}

void CallWindowMediaEngine::fire(const QString& method, bool enabled)
{
    // Captures nothing and takes its values as parameters: a coroutine copies parameters into its
    // frame, but captures live in the closure, which is destroyed when fire() returns.
    const auto run = [](QPointer<CallWindowMediaEngine> self, QString method,
                        bool enabled) -> QCoro::Task<> {
        if (!self)
            co_return;
        try {
            co_await self->send(method, {{QStringLiteral("enabled"), enabled}},
                                [method, enabled](CallMediaEngine& e) -> QCoro::Task<QVariant> {
                                    // Two names arrive here, from the two setters below; a third
                                    // would be taken for the camera.
                                    if (method == u"setMicrophoneEnabled")
                                        e.setMicrophoneEnabled(enabled);
                                    else
                                        e.setCameraEnabled(enabled);
                                    co_return QVariant();
                                });
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            logEvent(kCallWindowEngineTag, method + QStringLiteral(" 没送到：") +
                               callWindowErrorText(std::current_exception()));
        }
    };
    spawn(run(this, method, enabled), kCallWindowEngineTag.toString());
}

void CallWindowMediaEngine::setMicrophoneEnabled(bool enabled)
{
    fire(QStringLiteral("setMicrophoneEnabled"), enabled);
}

void CallWindowMediaEngine::setCameraEnabled(bool enabled)
{
    fire(QStringLiteral("setCameraEnabled"), enabled);
}

QCoro::Task<> CallWindowMediaEngine::toggleCamera()
{
    co_await send(QStringLiteral("toggleCamera"), {},
                  [](CallMediaEngine& e) -> QCoro::Task<QVariant> {
                      co_await e.toggleCamera();
                      co_return QVariant();
                  });
}

QCoro::Task<> CallWindowMediaEngine::setSpeakerEnabled(bool enabled)
{
    co_await send(QStringLiteral("setSpeakerEnabled"), {{QStringLiteral("enabled"), enabled}},
                  [enabled](CallMediaEngine& e) -> QCoro::Task<QVariant> {
                      co_await e.setSpeakerEnabled(enabled);
                      co_return QVariant();
                  });
}

QCoro::Task<bool> CallWindowMediaEngine::requestScreenSharePermission()
{
    const QVariant reply =
        co_await send(QStringLiteral("requestScreenSharePermission"), {},
                      [](CallMediaEngine& e) -> QCoro::Task<QVariant> {
                          co_return QVariant(co_await e.requestScreenSharePermission());
                      });
    // Without this test a missing reply would convert to false and look like a refused permission.
    if (reply.typeId() != QMetaType::Bool)
        throw std::runtime_error("通话窗的回复不是真假值");
    co_return reply.toBool();
}

QCoro::Task<ScreenShareAudioRoute>
CallWindowMediaEngine::startScreenShare(std::optional<QString> sourceId, bool withAudio)
{
    // An unset source keeps its key with an invalid value, which differs from an empty id.
    const QVariantMap args{{QStringLiteral("sourceId"), sourceId ? QVariant(*sourceId) : QVariant()},
                           {QStringLiteral("withAudio"), withAudio}};
    const QVariant reply =
        co_await send(QStringLiteral("startScreenShare"), args,
                      [sourceId, withAudio](CallMediaEngine& e) -> QCoro::Task<QVariant> {
                          // The route is turned into its name here as well, so that routeNamed()
                          // can read either engine's reply.
                          co_return QVariant(screenShareAudioRouteName(
                              co_await e.startScreenShare(sourceId, withAudio)));
                      });
    co_return routeNamed(reply);
}

QCoro::Task<> CallWindowMediaEngine::stopScreenShare()
{
    co_await send(QStringLiteral("stopScreenShare"), {},
                  [](CallMediaEngine& e) -> QCoro::Task<QVariant> {
                      co_await e.stopScreenShare();
                      co_return QVariant();
                  });
}

// Goes around send(), so a failed reading from the window does not move the call to the fallback;
// apart from OwnerGone, such a failure is logged and gives an empty sample.
QCoro::Task<CallMediaSample> CallWindowMediaEngine::sampleStats()
{
    if (usingFallback_ && fallback_)
        co_return co_await fallback_->sampleStats();
    OwnerGuard guard(this);
    try {
        const QVariant reply =
            co_await guard(transport_.invokeMedia(QStringLiteral("sampleStats"), {}));
        if (reply.typeId() == QMetaType::QVariantMap)
            co_return callSampleFrom(reply.toMap());
        co_return windowlessSample();
    } catch (const OwnerGone&) {
        throw;
    } catch (const CallWindowLost&) {
        reportWindowLost(QStringLiteral("sampleStats"));
        logEvent(kCallWindowEngineTag, QStringLiteral("取统计失败（当空采样）：") +
                           callWindowErrorText(std::current_exception()));
    } catch (...) {
        logEvent(kCallWindowEngineTag, QStringLiteral("取统计失败（当空采样）：") +
                           callWindowErrorText(std::current_exception()));
    }
    co_return windowlessSample();
}

QCoro::Task<> CallWindowMediaEngine::close()
{
    if (usingFallback_) {
        // The fall-back served this call only: the next one starts in the
        // window again, from its first state on, whether or not this close
        // went well.
        usingFallback_ = false;
        if (fallback_)
            co_await fallback_->close();
        co_return;
    }
    // A window let go at the end of its call closes its media on its "bye":
    // nothing is left to close here, and a close that waited for a window
    // would reach the next call's and close that call's media.
    if (!transport_.window())
        co_return;
    OwnerGuard guard(this);
    try {
        // A failed close is only logged, so ending a call does not fail on a window that has
        // already gone.
        co_await guard(transport_.invokeMedia(QStringLiteral("close"), {}));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logEvent(kCallWindowEngineTag, QStringLiteral("关媒体没送到（窗口那边可能已经关了）：") +
                           callWindowErrorText(std::current_exception()));
    }
}

// During a fallback call the fallback's own servers win; otherwise the list the window last
// reported, and without one the fallback's, if it was ever created.
QStringList CallWindowMediaEngine::iceServersDescription() const
{
    if (usingFallback_)
        return fallback_ ? fallback_->iceServersDescription() : windowIce_;
    if (!windowIce_.isEmpty())
        return windowIce_;
    return fallback_ ? fallback_->iceServersDescription() : QStringList();
}

CallMediaStream* CallWindowMediaEngine::localStream() const
{
    // A stream held by the fallback comes first. lastLocal_ is a QPointer, so it reads as null
    // once its stream has been deleted.
    if (fallback_ && fallback_->localStream())
        return fallback_->localStream();
    return lastLocal_;
}

CallMediaStream* CallWindowMediaEngine::remoteStream() const
{
    if (fallback_ && fallback_->remoteStream())
        return fallback_->remoteStream();
    return lastRemote_;
}

bool CallWindowMediaEngine::supportsScreenShare() const
{
    if (usingFallback_ && fallback_)
        return true;
    return windowScreenShare_;
}

// Gives this side a stream object to hand to handlers while the real media stays in the window.
// Each stream event gets a new object made from the fixed id.
CallMediaStream* CallWindowMediaEngine::placeholder(QPointer<CallMediaStream>& slot)
{
    // The slot may also hold a stream of the fallback, which is not this engine's to delete: only
    // one with the fixed id and this parent goes. deleteLater() waits for the event loop, so a
    // caller up the stack can finish with the old pointer.
    if (slot && slot->id() == kCallWindowStreamId && slot->parent() == this)
        slot->deleteLater();
    slot = new CallMediaStream(kCallWindowStreamId.toString(), this);
    return slot;
}

// Turns a window event into the matching handler call; streams and capabilities are recorded even
// when no handler is set.
void CallWindowMediaEngine::handleEvent(const QString& event, const QVariantMap& fields)
{
    if (event == u"local_stream") {
        CallMediaStream* stream = placeholder(lastLocal_);
        if (onLocalStream)
            onLocalStream(stream);
    } else if (event == u"remote_stream") {
        CallMediaStream* stream = placeholder(lastRemote_);
        if (onRemoteStream)
            onRemoteStream(stream);
    } else if (event == u"ice_candidate") {
        const QVariant candidate = fields.value(QStringLiteral("candidate"));
        if (candidate.typeId() == QMetaType::QVariantMap && onIceCandidate)
            onIceCandidate(QJsonObject::fromVariantMap(candidate.toMap()));
    } else if (event == u"connected") {
        if (onConnected)
            onConnected();
    } else if (event == u"connection_failed") {
        if (onConnectionFailed) {
            const QVariant error = fields.value(QStringLiteral("error"));
            onConnectionFailed(CallMediaException(
                error.isValid() && !error.isNull() ? error.toString()
                                                   : QStringLiteral("通话窗报告连接失败")));
        }
    } else if (event == u"reconnecting") {
        const QVariant quiet = fields.value(QStringLiteral("quiet"));
        if (onReconnecting)
            onReconnecting(quiet.typeId() == QMetaType::Bool && quiet.toBool());
    } else if (event == u"sound_output_failed") {
        if (onSoundOutputFailed)
            onSoundOutputFailed();
    } else if (event == u"capabilities") {
        // A capabilities event without this field turns screen sharing off, whereas one without a
        // list below keeps the servers known so far.
        windowScreenShare_ = fields.value(QStringLiteral("supportsScreenShare")) == QVariant(true);
        const QVariant ice = fields.value(QStringLiteral("iceServersDescription"));
        if (ice.typeId() == QMetaType::QVariantList || ice.typeId() == QMetaType::QStringList) {
            QStringList texts;
            for (const QVariant& item : ice.toList()) {
                // toString() gives an empty text for a map or list, so nested entries are written
                // as compact JSON, such as {"urls":"stun:host"}.
                const bool nested = item.typeId() == QMetaType::QVariantList ||
                                    item.typeId() == QMetaType::QVariantMap;
                texts.append(nested ? QString::fromUtf8(QJsonDocument::fromVariant(item).toJson(
                                          QJsonDocument::Compact))
                                    : item.toString());
            }
            windowIce_ = texts;
        }
    } else {
        logEvent(kCallWindowEngineTag, QStringLiteral("不认识的事件：") + event);
    }
}

CallWindowListener::CallWindowListener(WindowContext& window, CallWindowSink sink, QObject* parent)
    : QObject(parent), window_(&window), sink_(std::move(sink))
{}

void CallWindowListener::attach()
{
    if (!window_)
        return;
    // The window stores the handler and may call it after this listener is gone, hence the
    // QPointer. The caller then gets a NoHandler error and not a reply that looks like success.
    const QPointer<CallWindowListener> self = this;
    window_->setChannelHandler(kCallEventsChannel.toString(),
                               [self](const QString& method, const QVariant& args)
                                   -> QCoro::Task<QVariant> {
                                   if (!self)
                                       throw WindowChannelError(
                                           WindowChannelError::Code::NoHandler,
                                           QStringLiteral("主窗口的通话监听已经走了"));
                                   co_return co_await self->answer(method, args);
                               });
}

void CallWindowListener::detach()
{
    if (window_)
        window_->removeChannelHandler(kCallEventsChannel.toString());
}

QCoro::Task<QVariant> CallWindowListener::answer(QString method, QVariant args)
{
    const QVariantMap map =
        args.typeId() == QMetaType::QVariantMap ? args.toMap() : QVariantMap();
    const QVariantMap ok{{QStringLiteral("ok"), true}};
    if (method == u"media_event") {
        const QString event = map.value(QStringLiteral("event")).toString();
        // An empty name or an unset handler is still answered with ok; the whole map is passed on,
        // with "event" in it.
        if (!event.isEmpty() && sink_.onEvent)
            sink_.onEvent(event, map);
        co_return ok;
    }
    if (method == u"action") {
        const QString action = map.value(QStringLiteral("action")).toString();
        if (!action.isEmpty() && sink_.onAction)
            sink_.onAction(action, map);
        co_return ok;
    }
    // An unknown method is answered with an error, unlike an unknown media event, which
    // handleEvent() merely logs.
    throw WindowChannelError::notImplemented(QStringLiteral("主窗口不认识这个调用：") + method);
}

} // namespace tessaro
