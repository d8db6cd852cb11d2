/*
 * Extends the player model for the full player page with downloads, the singer and album links,
 * copying the lyric and sharing the song as a card. follow() watches the queued song and fetches
 * its full record when the queue entry lacks both ids; current() then prefers that record, so the
 * inherited getters and the actions here all use it. Downloading and sharing run as spawned
 * coroutines and report their outcome in a toast.
 */
#include "features/melodeck/melodeck_player_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/melodeck/melodeck_downloads.h"
#include "data/repo/message_sender.h"
#include "domain/melodeck/melodeck_controllers.h"
#include "domain/melodeck/melodeck_lyric_controller.h"
#include "domain/melodeck/melodeck_player.h"
#include "domain/melodeck/music_card.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tessaro {
namespace {

QString playerPageTag()
{
    return logtag::melodeck.toString();
}

} // namespace

MelodeckPlayerPageModel::MelodeckPlayerPageModel(QObject* parent) : MelodeckPlayerModel(parent) {}

void MelodeckPlayerPageModel::attach()
{
    if (services_.downloads)
        connect(services_.downloads, &MelodeckDownloadsNotifier::changed, this,
                &MelodeckPlayerPageModel::changed);
    // Connected before the base class connects its own handler to the same signal. Qt calls
    // directly connected slots in connection order, so follow() has settled detail_ before the
    // views hear of the change and read current().
    connect(services_.player, &MelodeckPlayerNotifier::stateChanged, this,
            &MelodeckPlayerPageModel::follow);
    // Covers a song that was already in the player before the page opened, for which no signal
    // will come.
    follow();
    MelodeckPlayerModel::attach();
}

// A song queued without its singer and album (a chat's card) is completed
// from its full record.
void MelodeckPlayerPageModel::follow()
{
    const MelodeckSong* queued = services_.player->state().current();
    // One known id is enough to leave the entry as it is: id 7 with singer 0 and album 0 is looked
    // up, id 7 with singer 3 is not.
    const bool wanted = queued && queued->id > 0 && queued->singerId < 1 && queued->albumId < 1;
    const qint64 id = wanted ? queued->id : 0;
    // Most state changes keep the same song, and they stop here; otherwise each would drop the
    // record and connect to it again.
    if (id == detailId_)
        return;
    detailId_ = id;
    // Without this the previous song's record would go on triggering changed for this page.
    if (detail_)
        disconnect(detail_, nullptr, this, nullptr);
    detail_ = nullptr;
    // With no id wanted, detail_ stays null and current() shows the queued song.
    if (!id || !services_.container)
        return;
    detail_ = &services_.container->read(melodeckSongDetailProvider, id);
    connect(detail_, &MelodeckSongDetail::changed, this, &MelodeckPlayerPageModel::changed);
}

const MelodeckSong* MelodeckPlayerPageModel::current() const
{
    const MelodeckSong* queued = MelodeckPlayerModel::current();
    // The record is used only for the song it was requested for; until follow() has caught up with
    // a new song, the queued entry is shown.
    if (!queued || !detail_ || detailId_ != queued->id)
        return queued;
    const std::optional<MelodeckSong>& full = detail_->song();
    // Until the record has loaded, or if it came back for another id or without a name, the queued
    // entry stays on show, so the page does not go blank meanwhile.
    if (full && full->id == queued->id && !full->name.isEmpty())
        return &*full;
    return queued;
}

qint64 MelodeckPlayerPageModel::singerId() const
{
    const MelodeckSong* song = current();
    return song ? song->singerId : 0;
}

qint64 MelodeckPlayerPageModel::albumId() const
{
    const MelodeckSong* song = current();
    return song ? song->albumId : 0;
}

QString MelodeckPlayerPageModel::downloadStatus() const
{
    const MelodeckSong* song = current();
    if (!song || !services_.downloads)
        return QStringLiteral("none");
    switch (services_.downloads->state().statusOf(song->id)) {
    case MelodeckDownloadStatus::downloading:
        return QStringLiteral("downloading");
    case MelodeckDownloadStatus::done:
        return QStringLiteral("done");
    case MelodeckDownloadStatus::failed:
        return QStringLiteral("failed");
    case MelodeckDownloadStatus::none:
        break;
    }
    return QStringLiteral("none");
}

double MelodeckPlayerPageModel::downloadProgress() const
{
    const MelodeckSong* song = current();
    return song && services_.downloads ? services_.downloads->state().progressOf(song->id) : 0.0;
}

void MelodeckPlayerPageModel::download()
{
    spawn(runDownload(), playerPageTag());
}

QCoro::Task<> MelodeckPlayerPageModel::runDownload()
{
    OwnerGuard guard(this);
    const MelodeckSong* song = current();
    if (!song || !services_.downloads)
        co_return;
    const MelodeckDownloadStatus status = services_.downloads->state().statusOf(song->id);
    // Only finished and running downloads are skipped, so a failed one can be started again with
    // the same button.
    if (status == MelodeckDownloadStatus::done || status == MelodeckDownloadStatus::downloading)
        co_return;
    try {
        co_await guard(services_.downloads->download(*song));
        toast(t(QStringLiteral("melodeck.downloaded")));
    } catch (const OwnerGone&) {
        // Kept apart from real failures, since the toast below needs a model that still exists.
        throw;
    } catch (const std::exception& e) {
        toast(t(QStringLiteral("melodeck.downloadFailed")) + QStringLiteral("：") +
              reasonOf(QString::fromUtf8(e.what())));
    }
}

// Shortens an error to something that fits a toast: the first line, trimmed, cut after 80
// characters. A line of exactly 80 stays whole, while one of 100 becomes its first 80 plus the
// ellipsis.
QString MelodeckPlayerPageModel::reasonOf(const QString& error)
{
    const QString line = error.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (line.size() <= 80)
        return line;
    return line.left(80) + QStringLiteral("…");
}

// Item 0 opens the singer, 1 the album, and 2 copies the lyric. The first two do nothing when the
// song has no such id.
void MelodeckPlayerPageModel::more(int item)
{
    const MelodeckSong* song = current();
    if (!song)
        return;
    if (item == 0 && song->singerId > 0) {
        open(QStringLiteral("/melodeck/singer?id=%1").arg(song->singerId));
    } else if (item == 1 && song->albumId > 0) {
        open(QStringLiteral("/melodeck/album?id=%1").arg(song->albumId));
    } else if (item == 2) {
        const bool ready = services_.lyric &&
                           services_.lyric->status() == MelodeckLyricController::Status::ready;
        // A lyric still loading or failed is replaced by an empty one, so it ends in the same "no
        // lyric" toast as a song without words.
        const MelodeckLyric lyric = ready ? services_.lyric->lyric() : MelodeckLyric{};
        if (lyric.isEmpty()) {
            toast(t(QStringLiteral("melodeck.noLyric")));
            return;
        }
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(lyric.fullText());
        toast(t(QStringLiteral("melodeck.lyricCopied")));
    }
}

void MelodeckPlayerPageModel::share(QQuickItem* from)
{
    spawn(runShare(from), playerPageTag());
}

QCoro::Task<> MelodeckPlayerPageModel::runShare(QQuickItem* from)
{
    OwnerGuard guard(this);
    const MelodeckSong* shown = current();
    if (!shown)
        co_return;
    // Copied because the player may move on to another song while the sharing is under way, which
    // would change what the pointer leads to.
    const MelodeckSong song = *shown;
    // Built on the first share and kept for later ones, so only the first call's item is used to
    // set it up.
    if (!share_ && services_.container)
        share_ = ChatCardShare::forWindow(*services_.container, from,
                                          &MessageSender::sendMusicCard, logtag::melodeck.toString());
    if (!share_)
        co_return;
    // A copy of its own for this coroutine, so the run does not depend on the member while it
    // waits.
    const ChatCardShare share = *share_;
    const MusicCard card = MusicCard::fromSong(song);
    const std::optional<int> done =
        co_await guard(share.run(card.content(translator()), card.toExt()));
    // No value ends quietly, without a toast. A value is a count: 3 gives the shared message with
    // "3", and 0 gives the failure message.
    if (!done)
        co_return;
    if (*done > 0)
        toast(translator()(QStringLiteral("melodeck.sharedCount"),
                           {{QStringLiteral("count"), QString::number(*done)}}));
    else
        toast(t(QStringLiteral("melodeck.shareFailed")));
}

} // namespace tessaro
