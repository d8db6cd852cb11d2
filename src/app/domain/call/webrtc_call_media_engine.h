#pragma once

#include "core/webrtc/local_media_track.h"
#include "core/webrtc/media_source.h"
#include "core/webrtc/peer_connection.h"
#include "domain/call/call_media_engine.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>

namespace tessaro {

class Scheduler;

// Where the engine's sound and pictures come from. The desktop default names
// the devices (pulse microphone, v4l2 camera, ximagesrc for screens and
// windows, the default sink's monitor for the computer's sound); tests inject
// test patterns or a failing device here.
struct CallMediaSources {
    MediaSourceSpec microphone = MediaSourceSpec::of(MediaSourceKind::microphone);
    MediaSourceSpec camera = MediaSourceSpec::of(MediaSourceKind::camera);
    std::optional<MediaSourceSpec> otherCamera;
    std::optional<MediaSourceSpec> computerSound = MediaSourceSpec::of(MediaSourceKind::computerSound);
    // The whole screen for no source id, else the window the id names.
    std::function<std::optional<MediaSourceSpec>(const std::optional<QString>&)> screen;

    static CallMediaSources desktop();
    // Test tones and patterns in place of every device, for running two
    // clients on one machine without a camera or microphone.
    static CallMediaSources testPatterns();
};

struct WebrtcCallMediaOptions {
    CallMediaSources sources = CallMediaSources::desktop();
    QStringList localAddresses; // tests: "127.0.0.1"
    Scheduler* scheduler = nullptr;
    // The silence watch's time (monotonic); without it the watch counts looks.
    const Clock* clock = nullptr;
    // What plays the peer's sound; tests give "fakesink".
    QString audioOutput = QStringLiteral("pulsesink");
    // With the scheduler: a connected peer that goes quiet makes the call
    // reconnect, and one quiet past the bound fails it. The window's
    // options (callMediaOptionsOf) set the product's bounds.
    std::optional<PeerSilenceBounds> silence;
};

// The WebRTC engine over our PeerConnection. Devices are checked at open,
// where the camera starts on a preview track, so the own picture shows while
// the call rings; the sending branches are linked at the offer (caller) or
// after the peer's offer was applied, with its payload types on its m-lines
// (callee), the camera's preview track taking its m-line then.
class WebrtcCallMediaEngine final : public QObject, public CallMediaEngine {
    Q_OBJECT
public:
    using IceSource = std::function<QJsonArray()>;
    using TurnSource = std::function<QCoro::Task<QJsonArray>()>;

    WebrtcCallMediaEngine(IceSource siteIce, TurnSource turnIceServers = {},
                          WebrtcCallMediaOptions options = {}, QObject* parent = nullptr);
    ~WebrtcCallMediaEngine() override;

    [[nodiscard]] QJsonArray iceServers() const { return siteIce_(); }
    QCoro::Task<QJsonArray> resolveIceServers();
    [[nodiscard]] bool hasLocalVideo() const;
    [[nodiscard]] CallMediaStream* screenStream() const { return screen_; }
    // The current connection, for tests and the statistics.
    [[nodiscard]] PeerConnection* peerConnection() const { return pc_; }

    QCoro::Task<> open(bool video) override;
    [[nodiscard]] QStringList iceServersDescription() const override;
    [[nodiscard]] CallMediaStream* localStream() const override;
    [[nodiscard]] CallMediaStream* remoteStream() const override { return remote_; }
    [[nodiscard]] bool supportsScreenShare() const override { return true; }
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
    struct PendingOpen;
    QCoro::Task<> runOpen(bool video, std::shared_ptr<PendingOpen> pending);
    void attach(PeerConnection* pc);
    void dropConnection();
    void linkLocalTracks(bool caller);
    QCoro::Task<> addPendingCandidates();
    void addOne(const QJsonObject& candidate);
    ScreenShareAudioRoute attachShareAudio(const LocalMediaTrackPtr& sound);
    void detachShareAudio();
    void logSenders(const QString& label);
    // The own picture shows what the video track sends.
    void routePreview();

    IceSource siteIce_;
    TurnSource turnIce_;
    WebrtcCallMediaOptions options_;
    std::optional<QJsonArray> resolvedIce_;
    QPointer<PeerConnection> pc_;
    QPointer<CallMediaStream> local_;
    QPointer<CallMediaStream> remote_;
    QPointer<CallMediaStream> screen_;
    // The capture behind screen_ while sharing.
    LocalMediaStream screenCapture_;
    std::shared_ptr<PendingOpen> pendingOpen_;
    bool openVideo_ = false;
    quint64 closeCount_ = 0;
    bool remoteDescriptionSet_ = false;
    QList<QJsonObject> pendingCandidates_;
    MediaSourceSpec cameraSource_;
    static constexpr int kNoTrack = -1;
    int micLine_ = kNoTrack;
    // The camera's m-line, or its preview handle until it has one.
    int cameraLine_ = kNoTrack;
    int shareAudioLine_ = kNoTrack;
    // Screen sharing.
    bool savedCamera_ = false;
    bool savedCameraEnabled_ = true;
    bool micReplaced_ = false;
};

} // namespace tessaro
