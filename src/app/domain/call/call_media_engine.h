#pragma once

#include "core/webrtc/call_media_stream.h"
#include "domain/call/call_diagnostics.h"
#include "domain/call/call_media_failure.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace tessaro {

// The one error type of the media engines.
class CallMediaException : public std::exception {
public:
    explicit CallMediaException(QString message, QString cause = {},
                                CallMediaFailure failure = CallMediaFailure::unknown);
    [[nodiscard]] const QString& message() const { return message_; }
    [[nodiscard]] const QString& cause() const { return cause_; }
    [[nodiscard]] CallMediaFailure failure() const { return failure_; }
    // "CallMediaException(" + message + (": " + cause) + ")"
    [[nodiscard]] QString toString() const;
    const char* what() const noexcept override { return text_.constData(); }

private:
    QString message_;
    QString cause_;
    CallMediaFailure failure_;
    QByteArray text_;
};

// How the computer's sound goes out while the screen is shared.
enum class ScreenShareAudioRoute { off, separate, microphone, unavailable };
[[nodiscard]] QString screenShareAudioRouteName(ScreenShareAudioRoute route);

// The media side of a one-to-one call, as the call controller drives it.
// Events are plain callbacks, set once by the controller.
class CallMediaEngine {
public:
    virtual ~CallMediaEngine() = default;

    std::function<void(CallMediaStream*)> onLocalStream;
    std::function<void(CallMediaStream*)> onRemoteStream;
    std::function<void(const QJsonObject&)> onIceCandidate;
    std::function<void()> onConnected;
    std::function<void(const CallMediaException&)> onConnectionFailed;
    // The connected peer went quiet (true) or was heard again (false); one
    // that stays quiet ends in onConnectionFailed.
    std::function<void(bool)> onReconnecting;
    // A sound stream of the peer plays nowhere on this device: the sound
    // output did not open. The call goes on.
    std::function<void()> onSoundOutputFailed;

    virtual QCoro::Task<> open(bool video) = 0;
    [[nodiscard]] virtual QStringList iceServersDescription() const = 0;
    [[nodiscard]] virtual CallMediaStream* localStream() const = 0;
    [[nodiscard]] virtual CallMediaStream* remoteStream() const = 0;
    [[nodiscard]] virtual bool supportsScreenShare() const = 0;
    virtual QCoro::Task<QString> createOffer(bool video) = 0;
    virtual QCoro::Task<QString> acceptOffer(QString sdp, bool video) = 0;
    virtual QCoro::Task<> applyAnswer(QString sdp) = 0;
    virtual QCoro::Task<> addIceCandidate(QJsonObject candidate) = 0;
    virtual void setMicrophoneEnabled(bool enabled) = 0;
    virtual void setCameraEnabled(bool enabled) = 0;
    virtual QCoro::Task<> toggleCamera() = 0;
    virtual QCoro::Task<> setSpeakerEnabled(bool enabled) = 0;
    virtual QCoro::Task<bool> requestScreenSharePermission() = 0;
    virtual QCoro::Task<ScreenShareAudioRoute> startScreenShare(std::optional<QString> sourceId,
                                                                bool withAudio) = 0;
    virtual QCoro::Task<> stopScreenShare() = 0;
    virtual QCoro::Task<CallMediaSample> sampleStats() = 0;
    virtual QCoro::Task<> close() = 0;
};

} // namespace tessaro
