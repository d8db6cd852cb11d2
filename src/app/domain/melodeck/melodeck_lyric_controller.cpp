/*
 * Keeps the lyric in step with the song the player has current. A player change leads to follow(),
 * which starts load() for a new song; load() shows the quick lyric and, if it has no times, lets
 * upgrade() replace it with a timed one. The loads overlap freely when songs change fast, so they
 * carry a generation number and drop their result once a newer song has raised it.
 */
#include "domain/melodeck/melodeck_lyric_controller.h"

#include "core/platform/window_container.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/melodeck/melodeck_repository.h"
#include "domain/melodeck/melodeck_controllers.h"
#include "domain/melodeck/melodeck_player.h"

namespace tessaro {

MelodeckLyricController::MelodeckLyricController(MelodeckPlayerNotifier& player, Fetch quick,
                                                 Fetch timeline, QObject* parent)
    : QObject(parent), player_(player), quick_(std::move(quick)), timeline_(std::move(timeline))
{
    connect(&player_, &MelodeckPlayerNotifier::stateChanged, this,
            &MelodeckLyricController::follow);
    // Picks up a song that is already current, for which no signal may come.
    follow();
}

void MelodeckLyricController::follow()
{
    const MelodeckSong* current = player_.state().current();
    // A copy, because the pointer leads into the player's state, which can change while the lyric
    // loads.
    const std::optional<MelodeckSong> song =
        current ? std::optional<MelodeckSong>(*current) : std::nullopt;
    // State changes that leave the song alone end here. The generation test lets the very first
    // call through, when song_ is still none and would equal a player without a song.
    if (song == song_ && generation_ > 0)
        return;
    song_ = song;
    // Raised even when there is no song, so that a load still running for the last one is dropped.
    const quint64 generation = ++generation_;
    if (!song) {
        publish(Status::ready, MelodeckLyric{});
        return;
    }
    publish(Status::loading, MelodeckLyric{});
    spawn(load(generation, *song), logtag::melodeck.toString());
}

// The song is taken by value, so it lives in the coroutine for as long as the load does.
QCoro::Task<> MelodeckLyricController::load(quint64 generation, MelodeckSong song)
{
    OwnerGuard guard(this);
    if (!quick_ || !timeline_) {
        publish(Status::failed, MelodeckLyric{});
        co_return;
    }
    try {
        MelodeckLyric quick = co_await guard(quick_(song));
        // Song A loads as generation 1 and B starts generation 2: A's late answer finds 1 against
        // 2 and is dropped.
        if (generation != generation_)
            co_return;
        // Asked before the lyric is moved into publish().
        const bool timed = quick.hasTimeline();
        publish(Status::ready, std::move(quick));
        if (!timed)
            co_await guard(upgrade(generation, song));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        // A late failure of an earlier song must not replace the present song's lyric, and is not
        // logged.
        if (generation != generation_)
            co_return;
        logEvent(logtag::melodeck, QStringLiteral("歌词取不到：") + QString::fromUtf8(e.what()));
        publish(Status::failed, MelodeckLyric{});
    }
}

QCoro::Task<> MelodeckLyricController::upgrade(quint64 generation, MelodeckSong song)
{
    OwnerGuard guard(this);
    try {
        MelodeckLyric timed = co_await guard(timeline_(song));
        const MelodeckSong* current = player_.state().current();
        // The timed lyric replaces the quick one only if it really has times and its song is still
        // current, both by generation and by the player's own state.
        if (generation == generation_ && timed.hasTimeline() && current && current->id == song.id)
            publish(Status::ready, std::move(timed));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        // The quick lyric stays; the timed one is a bonus.
        logEvent(logtag::melodeck, QStringLiteral("滚动歌词取不到：") + QString::fromUtf8(e.what()));
    }
}

// Emits only on a real difference; the first call for a player without a song matches the initial
// ready and empty state and stays silent.
void MelodeckLyricController::publish(Status status, MelodeckLyric lyric)
{
    if (status == status_ && lyric == lyric_)
        return;
    status_ = status;
    lyric_ = std::move(lyric);
    emit changed();
}

const Provider<MelodeckLyricController> melodeckLyricProvider{
    QStringLiteral("melodeckLyric"), [](WindowContainer& c) {
        MelodeckRepository* repository = melodeckRepositoryOrNull(c);
        MelodeckLyricController::Fetch quick;
        MelodeckLyricController::Fetch timeline;
        // Without a repository both fetches stay empty, which load() reports as failed.
        if (repository) {
            quick = [repository](MelodeckSong song) { return repository->quickLyric(song); };
            timeline = [repository](MelodeckSong song) { return repository->timelineLyric(song); };
        }
        return std::make_unique<MelodeckLyricController>(c.read(melodeckPlayerProvider),
                                                         std::move(quick), std::move(timeline));
    }};

} // namespace tessaro
