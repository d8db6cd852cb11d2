#pragma once

#include "core/audio/call_tones.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tessaro {

class AudioPlayer;
class AudioPlayerFactory;

// CallTones with the embedded ring tone and the server's hang-up tone, each
// on its own player, made on first use and reused. The ringing flag is the
// only guard and is set before the first wait, so a second startRing that
// arrives while the first is still loading does nothing.
class AssetCallTones final : public QObject, public CallTones {
    Q_OBJECT

public:
    // The embedded ring tone, repeated.
    static inline const QString ringSource = QStringLiteral("asset:///assets/audio/calling.mp3");

    AssetCallTones(AudioPlayerFactory& factory, QString hangUpUrl, QObject* parent = nullptr);
    ~AssetCallTones() override;

    QCoro::Task<> startRing() override;
    QCoro::Task<> stopRing() override;
    QCoro::Task<> playHangup() override;
    QCoro::Task<> dispose() override;

    [[nodiscard]] bool isRinging() const { return ringing_; }

private:
    QCoro::Task<> ringUntilStopped(AudioPlayer* player);

    AudioPlayerFactory& factory_;
    const QString hangUpUrl_;
    std::unique_ptr<AudioPlayer> ringPlayer_;
    std::unique_ptr<AudioPlayer> hangUpPlayer_;
    bool ringing_ = false;
};

} // namespace tessaro
