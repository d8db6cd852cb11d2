#pragma once

#include "core/audio/call_tones.h"
#include "domain/call/call_media_engine.h"
#include "gate.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

namespace tessaro::test {

// A media engine that only records: every operation lands in `calls` in
// order and answers at once. A test makes an operation fail by naming it in
// `failing` (the exception given, a plain CallMediaException otherwise) and
// plays the engine's events through the callbacks.
class FakeCallMediaEngine final : public CallMediaEngine {
public:
    QStringList calls;
    // Operation name -> the error it throws.
    QHash<QString, CallMediaException> failing;
    bool canShare = true;
    bool sharePermission = true;
    ScreenShareAudioRoute shareRoute = ScreenShareAudioRoute::separate;
    CallMediaSample sample;
    QStringList iceDescription{QStringLiteral("stun:127.0.0.1:3478")};
    bool open_ = false;
    // Set: the next open waits here until the test releases the gate. As
    // the real engine does, an open that a close overtook then fails.
    Gate* openGate = nullptr;
    // Set: the next close waits here until the test releases the gate, and
    // only then lets the media go, as a close that takes time does.
    Gate* closeGate = nullptr;
    // Set: every operation is also written here, a list the test owns, so
    // a check can still read them after the engine's owner destroyed it.
    QStringList* journal = nullptr;
    // Set: the other end of this engine's connection. Closing an open
    // engine breaks the peer's connection that moment, as a closed
    // connection on loopback is noticed at once.
    FakeCallMediaEngine* peer = nullptr;

    QCoro::Task<> open(bool video) override;
    [[nodiscard]] QStringList iceServersDescription() const override { return iceDescription; }
    [[nodiscard]] CallMediaStream* localStream() const override { return nullptr; }
    [[nodiscard]] CallMediaStream* remoteStream() const override { return nullptr; }
    [[nodiscard]] bool supportsScreenShare() const override { return canShare; }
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

    // Plays a gathered local candidate with this line.
    void gather(const QString& line);

private:
    void step(const QString& call);

    quint64 closes_ = 0;
};

// Tones that only record "ring", "stop" and "hangup".
class FakeCallTones final : public CallTones {
public:
    QStringList calls;
    bool ringing = false;
    // Set: the next stop silences the ring at once and then waits here until
    // the test releases the gate, as a player that takes time to stop does.
    Gate* stopGate = nullptr;

    QCoro::Task<> startRing() override;
    QCoro::Task<> stopRing() override;
    QCoro::Task<> playHangup() override;
    QCoro::Task<> dispose() override;
};

} // namespace tessaro::test
