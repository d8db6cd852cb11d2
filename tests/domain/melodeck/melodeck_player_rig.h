/*
 * Builds a real MelodeckPlayerNotifier on fakes for its clock, audio, ports and media session, so
 * a test can play, let time pass and compare the outcome as plain text. MelodeckPlayerRig creates
 * the fakes, moves FakePlayerPorts into the player and keeps a raw pointer for scripting it.
 * Reports and voice stops land in the rig's calls list in the order they happen, while what is
 * published to the media session goes to the separate journal of RecordingMediaHandler. Lyrics,
 * draws and failures have to be set before the player call they are meant to affect.
 */
#pragma once

#include "domain/melodeck/melodeck_player.h"
#include "fake_audio_player.h"
#include "fake_scheduler.h"

#include <QCoroTask>
#include <QHash>
#include <QRandomGenerator>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace tessaro::test {

// The player's window around it, all recorded in one journal: the voice
// player, the music service's reports, lyrics and downloads, the now-playing
// channel and the draws of chance.
class FakePlayerPorts final : public MelodeckPlayerPorts {
public:
    // Outlives the player, which owns its ports.
    explicit FakePlayerPorts(QStringList& journalSink) : journal(journalSink) {}

    // A reference to the list the test reads (calls in MelodeckPlayerRig), so entries stay
    // readable without going through the player that owns this object.
    QStringList& journal;
    QHash<qint64, QString> downloads;
    QHash<qint64, MelodeckLyric> quickLyrics;
    QHash<qint64, MelodeckLyric> timelineLyrics;
    // While not empty, stopVoice() fails with this text; an empty string means it succeeds.
    QString voiceFailure;
    // Results for randomBelow(), used up from the front. Once the list runs out the numbers are
    // truly random, so a test that expects a fixed order must queue enough of them.
    QList<int> draws;
    SystemMediaSession::Buttons buttons;
    // Off by default, so that now-playing updates don't mix with the reports in tests that compare
    // the whole journal.
    bool recordNowPlaying = false;

    std::optional<QString> downloadedPath(qint64 songId) override
    {
        if (downloads.contains(songId))
            return downloads.value(songId);
        return std::nullopt;
    }
    QCoro::Task<> reportPlay(MelodeckSong song) override
    {
        journal << QStringLiteral("reportPlay ") + song.name;
        co_return;
    }
    QCoro::Task<> reportPlayTime(MelodeckSong song, qint64 seconds) override
    {
        journal << QStringLiteral("reportPlayTime %1 %2").arg(song.name).arg(seconds);
        co_return;
    }
    // A song without an entry gets a default-constructed lyric, not an error. The same holds for
    // timelineLyric().
    QCoro::Task<MelodeckLyric> quickLyric(MelodeckSong song) override
    {
        co_return quickLyrics.value(song.id);
    }
    QCoro::Task<MelodeckLyric> timelineLyric(MelodeckSong song) override
    {
        co_return timelineLyrics.value(song.id);
    }
    QCoro::Task<> stopVoice() override
    {
        // The entry is written before the throw, so a failed stop shows in the journal too. The
        // exception reaches whoever awaits the task.
        journal << QStringLiteral("stopVoice");
        if (!voiceFailure.isEmpty())
            throw std::runtime_error(voiceFailure.toStdString());
        co_return;
    }
    void bindNowPlaying(SystemMediaSession::Buttons b) override { buttons = std::move(b); }
    void updateNowPlaying(const MelodeckSong& song, bool playing, double positionSeconds,
                          double durationSeconds) override
    {
        if (recordNowPlaying)
            journal << QStringLiteral("now %1 %2 %3/%4")
                           .arg(song.name, playing ? QStringLiteral("playing")
                                                   : QStringLiteral("paused"))
                           .arg(positionSeconds)
                           .arg(durationSeconds);
    }
    void clearNowPlaying() override
    {
        if (recordNowPlaying)
            journal << QStringLiteral("now clear");
    }
    // A queued draw is returned as it is, without a check against bound, so the test has to queue
    // values from 0 to bound - 1.
    int randomBelow(int bound) override
    {
        if (!draws.isEmpty())
            return draws.takeFirst();
        return int(QRandomGenerator::global()->bounded(bound));
    }
};

// A media-session handler that writes down what it is asked to publish.
class RecordingMediaHandler final : public MelodeckMediaHandler {
public:
    QStringList journal;
    Callbacks callbacks;

    void setCallbacks(Callbacks c) override { callbacks = std::move(c); }
    void publishQueue(const QList<MelodeckSong>& queue, int index) override
    {
        QStringList names;
        for (const MelodeckSong& song : queue)
            names << song.name;
        journal << QStringLiteral("queue %1 @%2").arg(names.join(QLatin1Char(','))).arg(index);
    }
    // The text puts position before duration, the reverse of the parameters: publishState(200000,
    // 0, true, 5000) becomes "state @0 playing 5000/200000".
    void publishState(qint64 durationMs, int index, bool playing, qint64 positionMs) override
    {
        journal << QStringLiteral("state @%1 %2 %3/%4")
                       .arg(index)
                       .arg(playing ? QStringLiteral("playing") : QStringLiteral("paused"))
                       .arg(positionMs)
                       .arg(durationMs);
    }
    void publishIdle() override { journal << QStringLiteral("idle"); }
    void publishLyric(const QString& line) override { journal << QStringLiteral("lyric ") + line; }
};

// Songs by one letter: "A" to "E" have audio (length 200 s, a tenth of that
// for "E"), "X" and "Y" have none, "D" also none but it is downloaded.
inline MelodeckSong songNamed(const QString& name)
{
    MelodeckSong song;
    song.name = name;
    // The id is the code of the first letter, so "A" is 65 and "D" is 68. The name must not be
    // empty, and two names with the same first letter would share an id.
    song.id = name.at(0).unicode();
    song.singerName = QStringLiteral("Singer ") + name;
    song.albumName = QStringLiteral("Album ") + name;
    if (name != QLatin1String("X") && name != QLatin1String("Y") && name != QLatin1String("D"))
        song.audioUrl = QStringLiteral("https://cdn.example/%1.mp3").arg(name);
    return song;
}

inline QList<MelodeckSong> songsNamed(const QString& names)
{
    QList<MelodeckSong> songs;
    // Empty parts are skipped, so an empty string gives an empty queue.
    for (const QString& name : names.split(QLatin1Char(','), Qt::SkipEmptyParts))
        songs << songNamed(name);
    return songs;
}

// The 68 in the path is the id that songNamed() gives "D".
inline QString downloadedFileOfD()
{
    return QStringLiteral("/data/melodeck/68.mp3");
}

// Members are destroyed in reverse order, so the player goes first, while the clock, audio
// factory, handler and calls it works with still exist. Keep player last.
struct MelodeckPlayerRig {
    QStringList calls;
    FakeClock clock;
    FakeAudioPlayerFactory audio;
    FakePlayerPorts* ports = nullptr;
    std::unique_ptr<RecordingMediaHandler> handler;
    std::unique_ptr<MelodeckPlayerNotifier> player;

    explicit MelodeckPlayerRig(bool withHandler = true)
    {
        for (const QString& name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
            audio.setDuration(songNamed(name).audioUrl, 200'000);
        audio.setDuration(songNamed(QStringLiteral("E")).audioUrl, 20'000);
        audio.setDuration(downloadedFileOfD(), 90'000);
        auto fakePorts = std::make_unique<FakePlayerPorts>(calls);
        // The pointer has to be taken before fakePorts is moved into the player below. It is valid
        // as long as the player lives.
        ports = fakePorts.get();
        ports->downloads.insert(songNamed(QStringLiteral("D")).id, downloadedFileOfD());
        // Without a handler the player is given a null pointer, which is how a test runs it with
        // no media session.
        if (withHandler)
            handler = std::make_unique<RecordingMediaHandler>();
        player = std::make_unique<MelodeckPlayerNotifier>(audio, clock, std::move(fakePorts),
                                                          handler.get());
    }

    [[nodiscard]] FakeAudioPlayer* engine() const { return audio.player(0); }
    // Moves only the clock. Playback position is moved separately, through the engine's tick().
    void wait(qint64 ms) { clock.setNowMs(clock.nowMs() + ms); }

    // "B@1 playing 0/200000 order [A,B,C]"
    [[nodiscard]] QString stateText() const
    {
        const MelodeckPlayerState& s = player->state();
        QStringList names;
        for (const MelodeckSong& song : s.queue)
            names << song.name;
        // Indexed by the numeric value of the mode, so the names must stay in the order of the
        // enum and a new mode needs a name here.
        static const char* const modes[] = {"order", "single", "shuffle"};
        return QStringLiteral("%1@%2 %3 %4/%5 %6 [%7]")
            .arg(s.current() ? s.current()->name : QStringLiteral("-"))
            .arg(s.index)
            .arg(s.playing ? QStringLiteral("playing") : QStringLiteral("paused"))
            .arg(s.positionMs)
            .arg(s.durationMs)
            .arg(QLatin1String(modes[int(s.mode)]), names.join(QLatin1Char(',')));
    }
};

} // namespace tessaro::test
