/*
 * Feeds one detail page that shows a sheet, a singer or an album. attach watches the controller
 * that matches kind_ and itemId_, and the getters then ask whichever of the three is set, so at
 * most one branch answers. A controller's value is absent until it has loaded, and every getter
 * tests it before reading. The controller's changed signal is passed on as the model's own, which
 * makes the page read the getters again. Rows given to play and openAlbum are positions in the
 * lists that songs and albums return.
 */
#include "features/melodeck/melodeck_detail_model.h"

#include "core/i18n/app_i18n.h"
#include "core/util/log.h"
#include "core/util/spawn.h"
#include "domain/melodeck/melodeck_controllers.h"
#include "domain/melodeck/melodeck_player.h"

namespace tessaro {
namespace {

QString tag()
{
    return logtag::melodeck.toString();
}

// Without a translator the bare key is returned and the count is lost.
QString counted(const Translate& t, const QString& key, qint64 count)
{
    return t ? t(key, {{QStringLiteral("count"), QString::number(count)}}) : key;
}

} // namespace

// Counts of 0 or less are left out together with their separator. 12 songs and 3400 plays give the
// translated song count, then " · 3400"; with 0 songs the line is just "3400".
QString sheetMetaLine(qint64 songCount, qint64 playCount, const Translate& t)
{
    QStringList parts;
    if (songCount > 0)
        parts << counted(t, QStringLiteral("melodeck.songCount"), songCount);
    if (playCount > 0)
        parts << QString::number(playCount);
    return parts.join(QStringLiteral(" · "));
}

QString albumMetaLine(const MelodeckAlbum& album, const Translate& t)
{
    // Songs actually loaded outweigh the stated number: 8 loaded with songCount 10 gives 8, and an
    // empty list gives 10. Unlike a sheet's line, a count of 0 is still written.
    const qint64 count = album.songs.isEmpty() ? album.songCount : album.songs.size();
    return counted(t, QStringLiteral("melodeck.songCount"), count);
}

// Empty below 1, so a singer without fans gets no subtitle.
QString singerSubtitle(qint64 fans, const Translate& t)
{
    return fans >= 1 ? counted(t, QStringLiteral("melodeck.fans"), fans) : QString();
}

MelodeckDetailModel::MelodeckDetailModel(QObject* parent) : MelodeckScreenModel(parent) {}

// kind_ and itemId_ are read here, so they have to be set before the services arrive.
void MelodeckDetailModel::attach()
{
    // Without a container no controller is watched, and phase then answers "failed".
    if (!services_.container)
        return;
    WindowContainer& c = *services_.container;
    MelodeckPageController* page = nullptr;
    if (kind_ == QLatin1String("sheet")) {
        // The member keeps what watch returned, while page is only a borrowed pointer for the
        // connect below.
        sheet_ = c.watch(melodeckSheetProvider, itemId_);
        page = sheet_.get();
    } else if (kind_ == QLatin1String("singer")) {
        singer_ = c.watch(melodeckSingerProvider, itemId_);
        page = singer_.get();
    } else if (kind_ == QLatin1String("album")) {
        album_ = c.watch(melodeckAlbumProvider, itemId_);
        page = album_.get();
    }
    // An unknown kind_ leaves page null, and there is nothing to connect.
    if (page)
        connect(page, &MelodeckPageController::changed, this, &MelodeckDetailModel::changed);
    // Emitted in any case, since the controller may already hold a value and bindings may have
    // read the empty state.
    emit changed();
}

// An empty Translate stands for "not loaded yet"; counted tests for it and falls back to the key.
Translate MelodeckDetailModel::translate() const
{
    return services_.i18n && services_.i18n->isLoaded() ? services_.i18n->translator() : Translate{};
}

int MelodeckDetailModel::pending() const
{
    if (sheet_)
        return sheet_->state().pending;
    if (singer_)
        return singer_->state().pending;
    return album_ ? album_->state().pending : 0;
}

// With no controller the answer is true, so an unknown kind_ shows the failure view and not an
// endless skeleton.
bool MelodeckDetailModel::failed() const
{
    if (sheet_)
        return sheet_->state().failed;
    if (singer_)
        return singer_->state().failed;
    return album_ ? album_->state().failed : true;
}

// A value wins over a failure: if a controller holds both, the content stays on screen. The
// skeleton shows only with neither.
QString MelodeckDetailModel::phase() const
{
    const bool hasValue = (sheet_ && sheet_->state().value) || (singer_ && singer_->state().value) ||
                          (album_ && album_->state().value);
    if (hasValue)
        return QStringLiteral("content");
    return failed() ? QStringLiteral("failed") : QStringLiteral("skeleton");
}

QString MelodeckDetailModel::cover() const
{
    if (sheet_ && sheet_->state().value)
        return safeImage(sheet_->state().value->cover);
    // A singer page's value has a singer part that can be absent by itself, so it is tested
    // separately; songs and albums may still be shown without it.
    if (singer_ && singer_->state().value && singer_->state().value->singer)
        return safeImage(singer_->state().value->singer->avatar);
    if (album_ && album_->state().value)
        return safeImage(album_->state().value->cover);
    return {};
}

// Only singers have a background picture; sheets and albums give an empty string.
QString MelodeckDetailModel::background() const
{
    if (singer_ && singer_->state().value && singer_->state().value->singer)
        return safeImage(singer_->state().value->singer->bgImg);
    return {};
}

QString MelodeckDetailModel::title() const
{
    if (sheet_ && sheet_->state().value)
        return sheet_->state().value->name;
    if (singer_ && singer_->state().value && singer_->state().value->singer)
        return singer_->state().value->singer->name;
    if (album_ && album_->state().value)
        return album_->state().value->name;
    return {};
}

QString MelodeckDetailModel::subtitle() const
{
    if (sheet_ && sheet_->state().value)
        return sheet_->state().value->singerName;
    if (singer_ && singer_->state().value && singer_->state().value->singer)
        return singerSubtitle(singer_->state().value->singer->fans, translate());
    if (album_ && album_->state().value)
        return album_->state().value->singerName;
    return {};
}

// A singer has no such line, as the fans are already in the subtitle.
QString MelodeckDetailModel::meta() const
{
    if (sheet_ && sheet_->state().value)
        return sheetMetaLine(sheet_->state().value->songCount, sheet_->state().value->playCount,
                             translate());
    if (album_ && album_->state().value)
        return albumMetaLine(*album_->state().value, translate());
    return {};
}

// The one source for songs, playAllLabel and play, which keeps their order and count the same.
QList<MelodeckSong> MelodeckDetailModel::songList() const
{
    if (sheet_ && sheet_->state().value)
        return sheet_->state().value->songs;
    if (singer_ && singer_->state().value)
        return singer_->state().value->songs;
    if (album_ && album_->state().value)
        return album_->state().value->songs;
    return {};
}

QString MelodeckDetailModel::playAllLabel() const
{
    // An empty list gives no label at all, not one with a 0.
    const qint64 count = songList().size();
    return count > 0 ? counted(translate(), QStringLiteral("melodeck.playAllCount"), count)
                     : QString();
}

QString MelodeckDetailModel::singerButton() const
{
    // The button's text is the singer's name. It is empty when singerId is 0, as openSinger would
    // then do nothing, and also while the album has no songs.
    if (!album_ || !album_->state().value || album_->state().value->singerId == 0 ||
        album_->state().value->songs.isEmpty())
        return {};
    return album_->state().value->singerName;
}

QVariantList MelodeckDetailModel::songs() const
{
    QVariantList rows;
    const QList<MelodeckSong> list = songList();
    for (int i = 0; i < list.size(); ++i) {
        QVariantMap row = songView(list[i]);
        // The shown number starts at 1 while play counts from 0: the row with index 3 is played
        // with play(2).
        row.insert(QStringLiteral("index"), i + 1);
        rows << row;
    }
    return rows;
}

QVariantList MelodeckDetailModel::albums() const
{
    QVariantList rows;
    if (!singer_ || !singer_->state().value)
        return rows;
    // The page gets only id, name and cover; openAlbum looks the album up again by its row.
    for (const MelodeckAlbum& album : singer_->state().value->albums)
        rows << QVariantMap{{QStringLiteral("id"), album.id},
                            {QStringLiteral("name"), album.name},
                            {QStringLiteral("cover"), safeImage(album.cover)}};
    return rows;
}

// Loads again through the controller already watched, so connections and any value it holds are
// left alone here. Without a controller nothing happens.
void MelodeckDetailModel::retry()
{
    if (sheet_)
        spawn(sheet_->refresh(), tag());
    else if (singer_)
        spawn(singer_->refresh(), tag());
    else if (album_)
        spawn(album_->refresh(), tag());
}

void MelodeckDetailModel::play(int row)
{
    const QList<MelodeckSong> list = songList();
    // The list is read afresh, so a row from an older, longer one may be past its end; ready()
    // comes first because the player is used below.
    if (!ready() || row < 0 || row >= list.size())
        return;
    // The whole list is queued and starts at row, with the page's title going along as the name of
    // the queue's source.
    spawn(services_.player->playQueue(list, title(), row), tag());
}

void MelodeckDetailModel::openAlbum(int row)
{
    if (!singer_ || !singer_->state().value)
        return;
    const QList<MelodeckAlbum>& albums = singer_->state().value->albums;
    // The range is tested against the current albums, so a stale row opens nothing.
    if (row >= 0 && row < albums.size())
        open(QStringLiteral("/melodeck/album?id=%1").arg(albums[row].id));
}

void MelodeckDetailModel::openSinger()
{
    // An id of 0 means no singer page to go to.
    if (album_ && album_->state().value && album_->state().value->singerId != 0)
        open(QStringLiteral("/melodeck/singer?id=%1").arg(album_->state().value->singerId));
}

} // namespace tessaro
