#pragma once

#include "core/audio/audio_player.h"
#include "core/audio/audio_player_factory.h"
#include "core/audio/audio_wait.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <optional>
#include <vector>

namespace tessaro::test {

class FakeAudioPlayerFactory;

// A player that plays nothing. It records every call in its factory's
// journal, loads instantly (unless a source is scripted to fail or loads are
// held) and plays until the test ends the playback with complete(), fail() or
// a stop. Waits are resumed at once, inside the call that ends them; only a
// destroyed player resumes them on a later turn of the event loop, as the
// real one does.
class FakeAudioPlayer final : public AudioPlayer {
    Q_OBJECT

public:
    FakeAudioPlayer(FakeAudioPlayerFactory& factory, int index);
    ~FakeAudioPlayer() override;

    QCoro::Task<> setSource(QString source) override;
    [[nodiscard]] QString source() const override { return source_; }
    QCoro::Task<> setLoopMode(AudioLoopMode mode) override;
    QCoro::Task<> play() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> seek(qint64 positionMs) override;
    QCoro::Task<> dispose() override;

    [[nodiscard]] qint64 durationMs() const override { return durationMs_; }
    [[nodiscard]] qint64 positionMs() const override { return positionMs_; }
    [[nodiscard]] AudioProcessingState processingState() const override { return state_; }
    [[nodiscard]] bool isPlaying() const override { return playing_; }

    [[nodiscard]] int index() const { return index_; }
    // A play() is still waiting for its playback to end (also while paused).
    [[nodiscard]] bool hasPlayback() const { return play_.has_value(); }
    [[nodiscard]] AudioLoopMode loopMode() const { return loop_; }
    [[nodiscard]] bool isDisposed() const { return disposed_; }

    // Ends the playback at the end of its source: reports `completed`, then
    // the play() waits complete.
    void complete();
    // Ends the playback with a playback error.
    void fail(const QString& error);
    // Lets a held load (FakeAudioPlayerFactory::holdLoads) finish.
    void releaseLoad();
    [[nodiscard]] bool isLoading() const { return load_.has_value(); }
    // The playback reached this position: reports it as the real player's
    // ticks do.
    void tick(qint64 positionMs);
    // The source's length became known late (a stream).
    void reportDuration(qint64 durationMs);
    // The output stopped or started by itself (a device gone, a stall).
    void setPlayingBySelf(bool playing) { setPlaying(playing); }

private:
    void record(const QString& call);
    void setState(AudioProcessingState state);
    void setPlaying(bool playing);
    void endPlay(std::exception_ptr error);
    void endLoad(std::exception_ptr error);

    FakeAudioPlayerFactory& factory_;
    int index_;
    QString source_;
    qint64 durationMs_ = 0;
    qint64 positionMs_ = 0;
    bool playing_ = false;
    AudioLoopMode loop_ = AudioLoopMode::off;
    AudioProcessingState state_ = AudioProcessingState::idle;
    std::optional<AudioWait> play_;
    std::optional<AudioWait> load_;
    std::exception_ptr loadError_;
    bool disposed_ = false;
};

// Makes FakeAudioPlayers and keeps one journal of every call of every player
// it made, in order: "<index>:setSource <source>", "<index>:loop one",
// "<index>:play", "<index>:stop", "<index>:pause", "<index>:seek <ms>",
// "<index>:dispose".
class FakeAudioPlayerFactory final : public AudioPlayerFactory {
public:
    [[nodiscard]] std::unique_ptr<AudioPlayer> create() override;

    // Loading this source fails with an AudioPlayerError of this text (until
    // cleared with succeedSource).
    void failSource(const QString& source, const QString& error) { failures_[source] = error; }
    void succeedSource(const QString& source) { failures_.remove(source); }
    // The duration players report once this source is loaded.
    void setDuration(const QString& source, qint64 ms) { durations_[source] = ms; }
    // Loads wait for FakeAudioPlayer::releaseLoad().
    void holdLoads(bool hold) { holdLoads_ = hold; }
    // play() completes at once, as for a very short sound.
    void completePlaysAtOnce(bool atOnce) { completeAtOnce_ = atOnce; }

    [[nodiscard]] const QStringList& journal() const { return journal_; }
    void clearJournal() { journal_.clear(); }
    // Every player made, in order; null once destroyed.
    [[nodiscard]] const std::vector<QPointer<FakeAudioPlayer>>& players() const { return players_; }
    [[nodiscard]] int created() const { return int(players_.size()); }
    [[nodiscard]] FakeAudioPlayer* player(int index) const;

private:
    friend class FakeAudioPlayer;

    QStringList journal_;
    QHash<QString, QString> failures_;
    QHash<QString, qint64> durations_;
    bool holdLoads_ = false;
    bool completeAtOnce_ = false;
    std::vector<QPointer<FakeAudioPlayer>> players_;
};

} // namespace tessaro::test
