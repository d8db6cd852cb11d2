#pragma once

#include "domain/call/call_media_engine.h"
#include "domain/call/call_window_transport.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tessaro {

class WindowContext;

// The id of the main window's stand-in for a stream that lives in the call
// window: it lists no video track, so nothing here renders it.
inline constexpr QStringView kCallWindowStreamId = u"tessaro-call-window-stream";

// The media of a call carried out in the call window: every operation goes
// there as a "media" command, the window's events come back through
// handleEvent. A window that cannot be reached switches the call to the
// in-process fall-back engine (built on first need and kept) until the
// call's close; a window that answered and then vanished is reported lost
// (the call host hangs up).
class CallWindowMediaEngine final : public QObject, public CallMediaEngine {
    Q_OBJECT
public:
    using FallbackFactory = std::function<std::unique_ptr<CallMediaEngine>()>;

    CallWindowMediaEngine(CallWindowTransport& transport, FallbackFactory fallbackFactory,
                          QObject* parent = nullptr);
    ~CallWindowMediaEngine() override;

    // Set by the call host: the window of a running call was lost.
    std::function<void()> onWindowLost;

    [[nodiscard]] bool usingFallback() const { return usingFallback_; }
    [[nodiscard]] CallMediaEngine* fallbackEngine() const { return fallback_.get(); }
    // A media event of the window (every one but "ready").
    void handleEvent(const QString& event, const QVariantMap& fields);

    QCoro::Task<> open(bool video) override;
    [[nodiscard]] QStringList iceServersDescription() const override;
    [[nodiscard]] CallMediaStream* localStream() const override;
    [[nodiscard]] CallMediaStream* remoteStream() const override;
    [[nodiscard]] bool supportsScreenShare() const override;
    QCoro::Task<QString> createOffer(bool video) override;
    QCoro::Task<QString> acceptOffer(QString sdp, bool video) override;
    QCoro::Task<> applyAnswer(QString sdp) override;
    QCoro::Task<> addIceCandidate(QJsonObject candidate) override;
    void setMicrophoneEnabled(bool enabled) override;
    void setCameraEnabled(bool enabled) override;
    QCoro::Task<> toggleCamera() override;
    QCoro::Task<> setSpeakerEnabled(bool enabled) override;
    QCoro::Task<bool> requestScreenSharePermission() override;
    QCoro::Task<ScreenShareAudioRoute> startScreenShare(std::optional<QString> sourceId,
                                                        bool withAudio) override;
    QCoro::Task<> stopScreenShare() override;
    QCoro::Task<CallMediaSample> sampleStats() override;
    QCoro::Task<> close() override;

private:
    using Local = std::function<QCoro::Task<QVariant>(CallMediaEngine&)>;
    // Sends one command to the window; an unreachable window moves the call
    // to the fall-back engine, which then runs local.
    QCoro::Task<QVariant> send(QString method, QVariantMap args, Local local);
    void fire(const QString& method, bool enabled);
    void reportWindowLost(const QString& method);
    CallMediaEngine& useFallback();
    CallMediaStream* placeholder(QPointer<CallMediaStream>& slot);

    CallWindowTransport& transport_;
    FallbackFactory fallbackFactory_;
    std::unique_ptr<CallMediaEngine> fallback_;
    bool usingFallback_ = false;
    bool windowScreenShare_ = false;
    QStringList windowIce_;
    QPointer<CallMediaStream> lastLocal_;
    QPointer<CallMediaStream> lastRemote_;
};

// Answers "tessaro/call/events" in the main window: media events and
// actions of the call window go to the sink, with their whole argument map.
struct CallWindowSink {
    std::function<void(const QString& event, const QVariantMap& fields)> onEvent;
    std::function<void(const QString& action, const QVariantMap& fields)> onAction;
};

class CallWindowListener : public QObject {
    Q_OBJECT
public:
    CallWindowListener(WindowContext& window, CallWindowSink sink, QObject* parent = nullptr);
    void attach();
    void detach();
    // The answer to one call on the channel.
    QCoro::Task<QVariant> answer(QString method, QVariant args);

private:
    QPointer<WindowContext> window_;
    CallWindowSink sink_;
};

} // namespace tessaro
