/*
 * Feeds the music home page from the window's home controller and turns taps into playback or
 * navigation. The getters read the controller's current state each time and keep no copy, so one
 * changed signal is enough to refresh the page. Taps come back as row numbers, which are checked
 * against the current lists because those may have changed since the page was drawn. Work that has
 * to wait, such as a refresh or a banner's song, runs in spawned coroutines guarded against the
 * model going away.
 */
#include "features/melodeck/melodeck_home_model.h"

#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/melodeck/melodeck_api.h"
#include "data/melodeck/melodeck_repository.h"
#include "domain/melodeck/melodeck_controllers.h"
#include "domain/melodeck/melodeck_player.h"

namespace tessaro {
namespace {

QString homeTag()
{
    return logtag::melodeck.toString();
}

// Finds the section by comparing the name with homeSectionName() of each candidate. An unknown
// name gives no value, which look() turns into "hidden". A new section has to be added to this
// list as well, or its look stays hidden.
std::optional<MelodeckHomeSection> sectionNamed(const QString& name)
{
    for (const MelodeckHomeSection section : {MelodeckHomeSection::banners,
                                              MelodeckHomeSection::daily, MelodeckHomeSection::hot,
                                              MelodeckHomeSection::sheets,
                                              MelodeckHomeSection::singers}) {
        if (homeSectionName(section) == name)
            return section;
    }
    return std::nullopt;
}

bool sectionHasContent(const MelodeckHome& home, MelodeckHomeSection section)
{
    switch (section) {
    case MelodeckHomeSection::banners:
        return !home.banners.isEmpty();
    case MelodeckHomeSection::daily:
        return !home.daily.isEmpty();
    case MelodeckHomeSection::hot:
        return !home.hot.isEmpty();
    case MelodeckHomeSection::sheets:
        return !home.sheets.isEmpty();
    case MelodeckHomeSection::singers:
        return !home.singers.isEmpty();
    }
    // Reached only by a value outside the listed cases; such a section counts as empty.
    return false;
}

// Builds at most count rows, fewer when the list is shorter. The added "index" is a position
// counted from 1 for display, while play() expects rows counted from 0: with 10 songs and a count
// of 3 the rows carry 1, 2 and 3, and the first of them is played as row 0.
QVariantList songRows(const QList<MelodeckSong>& songs, int count)
{
    QVariantList rows;
    for (int i = 0; i < songs.size() && i < count; ++i) {
        QVariantMap row = songView(songs[i]);
        row.insert(QStringLiteral("index"), i + 1);
        rows << row;
    }
    return rows;
}

} // namespace

// Content is tested before pending, so a section that is loading again keeps showing what it has
// instead of falling back to the placeholder. Only a section that is both empty and no longer
// pending disappears.
MelodeckSectionLook homeSectionLook(const MelodeckHomeState& state, MelodeckHomeSection section)
{
    if (sectionHasContent(state.home, section))
        return MelodeckSectionLook::content;
    if (state.isPending(section))
        return MelodeckSectionLook::skeleton;
    return MelodeckSectionLook::hidden;
}

MelodeckHomeModel::MelodeckHomeModel(QObject* parent) : MelodeckScreenModel(parent) {}

void MelodeckHomeModel::attach()
{
    if (services_.home)
        connect(services_.home, &MelodeckHomeController::changed, this, &MelodeckHomeModel::changed);
    emit changed();
}

bool MelodeckHomeModel::failed() const
{
    // Without a home controller nothing can ever load, so that counts as failed too.
    return !services_.home || services_.home->state().failed;
}

QVariantList MelodeckHomeModel::banners() const
{
    QVariantList rows;
    if (!services_.home)
        return rows;
    for (const MelodeckBanner& banner : services_.home->state().home.banners)
        rows << QVariantMap{{QStringLiteral("image"), safeImage(banner.image)},
                            {QStringLiteral("title"), banner.title}};
    return rows;
}

QString MelodeckHomeModel::dailyTitle() const
{
    const bool fromTop = services_.home && services_.home->state().home.dailyFromTop;
    return t(fromTop ? QStringLiteral("melodeck.newSongsTitle")
                     : QStringLiteral("melodeck.dailyTitle"));
}

QVariantList MelodeckHomeModel::daily() const
{
    return services_.home ? songRows(services_.home->state().home.daily, 3) : QVariantList{};
}

QVariantList MelodeckHomeModel::hot() const
{
    return services_.home ? songRows(services_.home->state().home.hot, 5) : QVariantList{};
}

QVariantList MelodeckHomeModel::sheets() const
{
    QVariantList rows;
    if (!services_.home)
        return rows;
    for (const MelodeckSongSheet& sheet : services_.home->state().home.sheets)
        rows << QVariantMap{{QStringLiteral("id"), sheet.id},
                            {QStringLiteral("name"), sheet.name},
                            {QStringLiteral("cover"), safeImage(sheet.cover)}};
    return rows;
}

QVariantList MelodeckHomeModel::singers() const
{
    QVariantList rows;
    if (!services_.home)
        return rows;
    for (const MelodeckSinger& singer : services_.home->state().home.singers)
        rows << QVariantMap{{QStringLiteral("id"), singer.id},
                            {QStringLiteral("name"), singer.name},
                            {QStringLiteral("cover"), safeImage(singer.avatar)}};
    return rows;
}

// Unknown names and a missing controller both end as "hidden", so the page needs no error case of
// its own.
QString MelodeckHomeModel::look(const QString& section) const
{
    const std::optional<MelodeckHomeSection> which = sectionNamed(section);
    if (!which || !services_.home)
        return QStringLiteral("hidden");
    switch (homeSectionLook(services_.home->state(), *which)) {
    case MelodeckSectionLook::content:
        return QStringLiteral("content");
    case MelodeckSectionLook::skeleton:
        return QStringLiteral("skeleton");
    case MelodeckSectionLook::hidden:
        break;
    }
    return QStringLiteral("hidden");
}

// Gives the looks as a property with a change signal. A QML binding on this map is evaluated again
// on changed, which a plain call of look() would not be.
QVariantMap MelodeckHomeModel::looks() const
{
    QVariantMap map;
    for (const MelodeckHomeSection section : allHomeSections())
        map.insert(homeSectionName(section), look(homeSectionName(section)));
    return map;
}

void MelodeckHomeModel::refresh()
{
    // A second pull while one is running is dropped; refreshing_ is held by the busy flag in
    // runRefresh() until that run ends.
    if (services_.home && !refreshing_)
        spawn(runRefresh(), homeTag());
}

QCoro::Task<> MelodeckHomeModel::runRefresh()
{
    OwnerGuard guard(this);
    // Every way out ends the pull, a failure passed on included.
    const BusyFlag busy(this, refreshing_, [this] { emit changed(); });
    // The controller is not checked again here, so this coroutine relies on refresh() having done
    // it before starting it.
    co_await guard(services_.home->refresh());
}

// Any section name other than "daily" plays the hot list.
void MelodeckHomeModel::play(const QString& section, int row)
{
    if (!ready() || !services_.home)
        return;
    const MelodeckHome& home = services_.home->state().home;
    const bool isDaily = section == QLatin1String("daily");
    // The page shows only the first rows of these lists, but the queue gets the full list. Since
    // the shown rows are its beginning, the same row number fits both: with 30 hot songs, row 4
    // starts the fifth and leaves all 30 in the queue.
    const QList<MelodeckSong> songs = isDaily ? home.daily : home.hot;
    if (row < 0 || row >= songs.size())
        return;
    const QString label = isDaily ? dailyTitle() : t(QStringLiteral("melodeck.hotTitle"));
    spawn(services_.player->playQueue(songs, label, row), homeTag());
}

void MelodeckHomeModel::openBanner(int row)
{
    spawn(playBanner(row), homeTag());
}

QCoro::Task<> MelodeckHomeModel::playBanner(int row)
{
    OwnerGuard guard(this);
    if (!ready() || !services_.home)
        co_return;
    // This reference is used only before the first await, because the list behind it may be
    // replaced while the song loads.
    const QList<MelodeckBanner>& banners = services_.home->state().home.banners;
    if (row < 0 || row >= banners.size())
        co_return;
    // Only songs: a banner's link is never opened as a page.
    const qint64 songId = banners[row].songId();
    // An id of 0 or below means that the banner has no song to play, so the tap does nothing.
    if (songId <= 0 || !services_.repository)
        co_return;
    try {
        const MelodeckSong song =
            co_await guard(services_.repository->api().songDetail(songId));
        // A reply with neither an id nor a name is taken as no song; either one alone is enough to
        // go on.
        if (song.id == 0 && song.name.isEmpty())
            co_return;
        co_await guard(services_.player->playSong(song));
    } catch (const OwnerGone&) {
        // Passed on ahead of the general handler, so a model that went away is not logged as a
        // banner that failed to open.
        throw;
    } catch (const std::exception& e) {
        // The failure goes to the log only; the page shows no message for it.
        logEvent(logtag::melodeck,
                 QStringLiteral("banner 打开失败：") + QString::fromUtf8(e.what()));
    }
}

void MelodeckHomeModel::openSheet(int row)
{
    if (!services_.home)
        return;
    const QList<MelodeckSongSheet>& sheets = services_.home->state().home.sheets;
    // The row is turned into the sheet's id for the route: a sheet with id 42 opens
    // "/melodeck/sheet?id=42". A row outside the list is ignored.
    if (row >= 0 && row < sheets.size())
        open(QStringLiteral("/melodeck/sheet?id=%1").arg(sheets[row].id));
}

void MelodeckHomeModel::openSinger(int row)
{
    if (!services_.home)
        return;
    const QList<MelodeckSinger>& singers = services_.home->state().home.singers;
    if (row >= 0 && row < singers.size())
        open(QStringLiteral("/melodeck/singer?id=%1").arg(singers[row].id));
}

} // namespace tessaro
