/*
 * Presents the shared player and lyric controller as plain values for the views and forwards the
 * transport actions to the player. No playback state is stored here: each getter reads the player
 * again, and falls back to a neutral value while the model is not ready. Changes of either source
 * end in the single changed signal. The song's own fields go through the virtual current(), so a
 * subclass can put a fuller record in its place without touching the getters.
 */
#include "features/melodeck/melodeck_player_model.h"

#include "core/util/log.h"
#include "core/util/spawn.h"
#include "domain/melodeck/melodeck_lyric_controller.h"
#include "domain/melodeck/melodeck_player.h"

namespace tessaro {
namespace {

QString playerTag()
{
    return logtag::melodeck.toString();
}

} // namespace

MelodeckPlayerModel::MelodeckPlayerModel(QObject* parent) : MelodeckScreenModel(parent) {}

// The player is used unchecked and must be set by the time this runs; only the lyric controller is
// optional.
void MelodeckPlayerModel::attach()
{
    connect(services_.player, &MelodeckPlayerNotifier::stateChanged, this,
            &MelodeckPlayerModel::changed);
    if (services_.lyric)
        connect(services_.lyric, &MelodeckLyricController::changed, this,
                &MelodeckPlayerModel::changed);
    emit changed();
}

// The pointer leads into the player's state and is null when there is no song. Fetch it anew for
// each use rather than keeping it across a state change.
const MelodeckSong* MelodeckPlayerModel::current() const
{
    return ready() ? services_.player->state().current() : nullptr;
}

bool MelodeckPlayerModel::hasSong() const
{
    return ready() && services_.player->state().hasSong();
}

qint64 MelodeckPlayerModel::songId() const
{
    const MelodeckSong* song = current();
    return song ? song->id : 0;
}

QString MelodeckPlayerModel::name() const
{
    const MelodeckSong* song = current();
    return song ? song->name : QString();
}

QString MelodeckPlayerModel::singer() const
{
    const MelodeckSong* song = current();
    return song ? song->singerName : QString();
}

QString MelodeckPlayerModel::subtitle() const
{
    const MelodeckSong* song = current();
    return song ? song->subtitle() : QString();
}

QString MelodeckPlayerModel::cover() const
{
    const MelodeckSong* song = current();
    return song ? safeImage(song->cover) : QString();
}

bool MelodeckPlayerModel::playing() const
{
    return ready() && services_.player->state().playing;
}

qint64 MelodeckPlayerModel::positionMs() const
{
    return ready() ? services_.player->state().positionMs : 0;
}

qint64 MelodeckPlayerModel::durationMs() const
{
    return ready() ? services_.player->state().durationMs : 0;
}

double MelodeckPlayerModel::progress() const
{
    return ready() ? services_.player->state().progress() : 0.0;
}

int MelodeckPlayerModel::mode() const
{
    // The enum's numeric value goes to QML as it is, so reordering the enum would change what the
    // views show.
    return ready() ? int(services_.player->state().mode) : 0;
}

QString MelodeckPlayerModel::source() const
{
    return ready() ? services_.player->state().source : QString();
}

QVariantList MelodeckPlayerModel::queue() const
{
    QVariantList rows;
    if (!ready())
        return rows;
    for (const MelodeckSong& song : services_.player->state().queue)
        rows << songView(song);
    return rows;
}

int MelodeckPlayerModel::index() const
{
    // While not ready the index is -1, which matches no row, whereas 0 would mark the first one.
    return ready() ? services_.player->state().index : -1;
}

QString MelodeckPlayerModel::lyricStatus() const
{
    // Without a controller no lyric will ever arrive, so the answer is "failed" rather than an
    // endless "loading".
    if (!services_.lyric)
        return QStringLiteral("failed");
    switch (services_.lyric->status()) {
    case MelodeckLyricController::Status::loading:
        return QStringLiteral("loading");
    case MelodeckLyricController::Status::ready:
        return QStringLiteral("ready");
    case MelodeckLyricController::Status::failed:
        break;
    }
    return QStringLiteral("failed");
}

bool MelodeckPlayerModel::lyricEmpty() const
{
    return !services_.lyric || services_.lyric->lyric().isEmpty();
}

// Every line is kept, blank ones included, so a position in this list is the same number that
// seekToLine() takes.
QStringList MelodeckPlayerModel::lyricLines() const
{
    QStringList lines;
    if (services_.lyric)
        for (const LyricLine& line : services_.lyric->lyric().lines)
            lines << line.text;
    return lines;
}

QString MelodeckPlayerModel::lyricPlain() const
{
    return services_.lyric ? services_.lyric->lyric().plainText : QString();
}

int MelodeckPlayerModel::lyricIndex() const
{
    // Combines the lyric with the player's position, so the active line has to be read again on
    // player changes as well as on lyric changes.
    return services_.lyric ? services_.lyric->lyric().activeIndex(positionMs()) : -1;
}

QString MelodeckPlayerModel::lyricLine() const
{
    return services_.lyric ? services_.lyric->lyric().lineAt(positionMs()) : QString();
}

void MelodeckPlayerModel::toggle()
{
    if (ready())
        spawn(services_.player->toggle(), playerTag());
}

void MelodeckPlayerModel::next()
{
    if (ready())
        spawn(services_.player->next(), playerTag());
}

void MelodeckPlayerModel::previous()
{
    if (ready())
        spawn(services_.player->previous(), playerTag());
}

void MelodeckPlayerModel::seek(qint64 positionMs)
{
    if (ready())
        spawn(services_.player->seek(positionMs), playerTag());
}

void MelodeckPlayerModel::cycleMode()
{
    // Called directly, unlike the other transport actions, which are coroutines and have to be
    // spawned.
    if (ready())
        services_.player->cycleMode();
}

void MelodeckPlayerModel::playQueueAt(int row)
{
    if (!ready())
        return;
    const MelodeckPlayerState& s = services_.player->state();
    if (row < 0 || row >= s.queue.size())
        return;
    // Hands the player its own queue and source label again, so only the starting row differs.
    spawn(services_.player->playQueue(s.queue, s.source, row), playerTag());
}

// Checks the line here and leaves the check of the player to seek().
void MelodeckPlayerModel::seekToLine(int line)
{
    if (!services_.lyric)
        return;
    const QList<LyricLine>& lines = services_.lyric->lyric().lines;
    if (line >= 0 && line < lines.size())
        seek(lines[line].timeMs);
}

QString MelodeckPlayerModel::formatTime(qint64 ms)
{
    // Negative times count as 0 and part seconds are cut off: 65999 ms is 65 seconds and gives
    // "1:05", 3725000 ms gives "62:05", and -1 gives "0:00".
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace tessaro
