/*
 * Holds the state behind the music home page and the detail pages, and reports each real change
 * through changed(). The home, sheet, album and singer controllers begin with what the repository
 * has cached, then start network loads whose answers replace it and are saved back; a song's
 * record is fetched without a cached start. A null repository means no music service, and the
 * controllers then turn to a failed state instead of loading. Loads run as coroutines that can
 * outlast their controller, so members are touched after an await only once the owner is known to
 * live.
 */
#include "domain/melodeck/melodeck_controllers.h"

#include "core/platform/window_container.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/melodeck/melodeck_repository.h"

#include <QPointer>

#include <algorithm>

namespace tessaro {
namespace {

void logLine(const QString& text)
{
    logEvent(logtag::melodeck, text);
}

QString melodeckErrorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// One call through the repository's session guard. A failure is logged and
// answers nothing, so the page keeps what it already shows.
template <typename T>
QCoro::Task<std::optional<T>> fetchOrLog(MelodeckRepository* repo,
                                         std::function<QCoro::Task<T>()> call, QString failure)
{
    try {
        T value = co_await repo->guarded<T>(std::move(call));
        co_return std::optional<T>(std::move(value));
    } catch (const OwnerGone&) {
        // Caught ahead of std::exception, which would also match it: the end of the owner must
        // unwind the caller and not be logged as a failed fetch.
        throw;
    } catch (const std::exception& e) {
        logLine(failure + melodeckErrorText(e));
    }
    co_return std::nullopt;
}

// Nothing to show and nothing running: the state of a page that has no repository.
template <typename T> MelodeckStaged<T> failedStage()
{
    return {std::nullopt, 0, true};
}

} // namespace

// Creating the repository can throw. The failure is turned into null here, so the controllers can
// still be built and show their failed state.
MelodeckRepository* melodeckRepositoryOrNull(WindowContainer& container)
{
    try {
        return &container.read(melodeckRepositoryProvider);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("仓库起不来：") + melodeckErrorText(e));
        return nullptr;
    }
}

QString homeSectionName(MelodeckHomeSection section)
{
    switch (section) {
    case MelodeckHomeSection::banners:
        return QStringLiteral("banners");
    case MelodeckHomeSection::daily:
        return QStringLiteral("daily");
    case MelodeckHomeSection::hot:
        return QStringLiteral("hot");
    case MelodeckHomeSection::sheets:
        return QStringLiteral("sheets");
    case MelodeckHomeSection::singers:
        return QStringLiteral("singers");
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new section is left out.
    return {};
}

// The pending set a refresh starts from; load() takes its own section out again. A section listed
// here but not loaded in refresh() would stay pending, and the home could then never count as
// failed.
QSet<MelodeckHomeSection> allHomeSections()
{
    return {MelodeckHomeSection::banners, MelodeckHomeSection::daily, MelodeckHomeSection::hot,
            MelodeckHomeSection::sheets, MelodeckHomeSection::singers};
}

// ---- home

MelodeckHomeController::MelodeckHomeController(MelodeckRepository* repository, QObject* parent)
    : QObject(parent), repository_(repository)
{
    // The state is set directly, without publish(): nobody can be connected to changed() during
    // construction.
    if (!repository_) {
        state_ = {MelodeckHome{}, {}, true};
        return;
    }
    // This must come before refresh(), which carries state_.home over. Its first publish() then
    // finds an equal state and emits nothing.
    state_ = {repository_->cachedHome().value_or(MelodeckHome{}), allHomeSections(), false};
    spawn(refresh(), QStringLiteral("melodeck.home"));
}

// An equal state is dropped, so a refresh that brings the same data redraws nothing for that data.
void MelodeckHomeController::publish(MelodeckHomeState next)
{
    if (next == state_)
        return;
    state_ = std::move(next);
    emit changed();
}

// Waits for one section's answer and folds it into the shared state through apply. A failed
// section is only taken out of pending, and its old content stays.
template <typename R, typename Apply>
QCoro::Task<> MelodeckHomeController::load(MelodeckHomeSection section, QCoro::Task<R> task,
                                           Apply apply)
{
    // Becomes null if the controller is destroyed while the task is suspended; it is tested before
    // any member is used again.
    const QPointer<MelodeckHomeController> self = this;
    std::optional<R> result;
    try {
        result = co_await std::move(task);
    } catch (const std::exception& e) {
        // A reply that went without an answer (OwnerGone from the client)
        // fails the section like any other failure while the home lives.
        if (!self)
            co_return;
        logLine(QStringLiteral("首页 ") + homeSectionName(section) + QStringLiteral(" 拉取失败：") +
                melodeckErrorText(e));
    }
    if (!self)
        co_return;
    // Copied after the await, not before: the other sections may have answered meanwhile, and an
    // older copy would undo their results.
    MelodeckHomeState next = state_;
    if (result)
        apply(next.home, *result);
    next.pending.remove(section);
    // Failure is decided only by the last section to end. With hot still pending an empty home is
    // not failed yet; if hot then brings songs, pending is empty but the home is not, so failed
    // stays false.
    next.failed = next.pending.isEmpty() && next.home.isEmpty();
    // Kept apart because next is moved away on the following line and the save still needs the
    // home.
    const MelodeckHome home = next.home;
    publish(std::move(next));
    // Saves the whole home, with the sections merged so far, and only after an answer; a failed
    // load leaves the stored home alone.
    if (result)
        co_await repository_->saveHome(home);
}

QCoro::Task<> MelodeckHomeController::refresh()
{
    const QPointer<MelodeckHomeController> self = this;
    if (!repository_) {
        publish({MelodeckHome{}, {}, true});
        co_return;
    }
    // Keeps the shown home on screen while the five sections are marked pending, and clears an
    // earlier failure.
    publish({state_.home, allHomeSections(), false});
    MelodeckApi& api = repository_->api();
    // A failed section keeps what is shown, so the loads must tell a failure
    // from an empty answer. All five start before any is awaited.
    const auto raise = MelodeckApi::OnFailure::raise;
    auto banners = load(MelodeckHomeSection::banners, api.homeBanners(raise),
                        [](MelodeckHome& h, const QList<MelodeckBanner>& v) { h.banners = v; });
    auto daily = load(MelodeckHomeSection::daily, api.homeDaily(raise),
                      [](MelodeckHome& h, const MelodeckDaily& v) {
                          // The songs and their flag come from one answer and are replaced
                          // together, so the flag never describes an older list.
                          h.daily = v.songs;
                          h.dailyFromTop = v.fromTop;
                      });
    auto hot = load(MelodeckHomeSection::hot, api.homeHot(raise),
                    [](MelodeckHome& h, const QList<MelodeckSong>& v) { h.hot = v; });
    auto sheets = load(MelodeckHomeSection::sheets, api.homeSheets(raise),
                       [](MelodeckHome& h, const QList<MelodeckSongSheet>& v) { h.sheets = v; });
    auto singers = load(MelodeckHomeSection::singers, api.homeSingers(raise),
                        [](MelodeckHome& h, const QList<MelodeckSinger>& v) { h.singers = v; });
    // The order of these awaits does not decide what shows first, since load() publishes by
    // itself. They only make refresh() end after the last section.
    co_await std::move(banners);
    co_await std::move(daily);
    co_await std::move(hot);
    co_await std::move(sheets);
    co_await std::move(singers);
}

// ---- detail pages

template <typename T>
MelodeckStagedController<T>::MelodeckStagedController(MelodeckRepository* repository, qint64 id,
                                                      std::optional<T> cached, int loads)
    : repository_(repository), id_(id), loads_(loads)
{
    // The cached value is shown with the loads already counted as pending, so a page with no cache
    // starts as loading and not as failed.
    state_ = repository_ ? MelodeckStaged<T>{std::move(cached), loads, false} : failedStage<T>();
}

// Kept out of the constructor because runLoad() is pure virtual: while the base is being
// constructed the derived override cannot be reached. Derived constructors call this as their last
// step.
template <typename T> void MelodeckStagedController<T>::start()
{
    if (repository_)
        spawn(runLoad(), QStringLiteral("melodeck.page"));
}

template <typename T> void MelodeckStagedController<T>::publish(MelodeckStaged<T> next)
{
    if (next == state_)
        return;
    state_ = std::move(next);
    emit changed();
}

// Shows the current value as pending again, then runs the same loads as the first start. loads_
// has to match what runLoad() counts down: 3 for a singer, 1 for a sheet or an album.
template <typename T> QCoro::Task<> MelodeckStagedController<T>::refresh()
{
    OwnerGuard guard(this);
    if (!repository_) {
        publish(failedStage<T>());
        co_return;
    }
    publish(state_.copyWith(loads_));
    co_await guard(runLoad());
}

// The template's members are defined here and not in the header, so a page type needs its
// instantiation here for other source files to link against them.
template class MelodeckStagedController<MelodeckSongSheet>;
template class MelodeckStagedController<MelodeckAlbum>;
template class MelodeckStagedController<MelodeckSingerView>;

// ---- song sheet

MelodeckSheetController::MelodeckSheetController(MelodeckRepository* repository, qint64 sheetId)
    : MelodeckStagedController(repository, sheetId,
                               repository ? repository->cachedSheet(sheetId) : std::nullopt, 1)
{
    start();
}

// Without an answer settle() keeps the sheet already shown, and nothing is saved, so a failure
// cannot overwrite the stored copy.
void MelodeckSheetController::emitSheet(const std::optional<MelodeckSongSheet>& sheet)
{
    settle(sheet);
    if (sheet)
        spawn(repository_->saveSheet(*sheet), QStringLiteral("melodeck.sheet.save"));
}

// Loads in up to two steps: the sheet's detail, then its songs if the detail came without them.
QCoro::Task<> MelodeckSheetController::runLoad()
{
    OwnerGuard guard(this);
    // Copied to locals so that the lambdas below capture the repository and the id, not this.
    MelodeckRepository* repo = repository_;
    const qint64 id = id_;
    const std::optional<MelodeckSongSheet> sheet = co_await guard(fetchOrLog<MelodeckSongSheet>(
        repo, [repo, id] { return repo->api().sheetDetail(id); },
        QStringLiteral("歌单 %1 拉取失败：").arg(id)));
    guard.check();
    // Published before the songs are known, so the title part can show early. This already sets
    // pending to 0; the second step runs without being counted.
    emitSheet(sheet);
    // The second fetch is only for a sheet that claims songs but lists none: songCount 30 with an
    // empty list goes on, songCount 0 ends here.
    if (!sheet || !sheet->songs.isEmpty() || sheet->songCount <= 0)
        co_return;
    const std::optional<QList<MelodeckSong>> songs = co_await guard(fetchOrLog<QList<MelodeckSong>>(
        repo, [repo, id] { return repo->api().sheetSongs(id); },
        QStringLiteral("歌单 %1 补歌曲失败：").arg(id)));
    guard.check();
    // If the songs fail to load, the sheet from the first step stays as it is.
    if (songs)
        emitSheet(sheet->copyWith(*songs));
}

// ---- album

MelodeckAlbumController::MelodeckAlbumController(MelodeckRepository* repository, qint64 albumId)
    : MelodeckStagedController(repository, albumId,
                               repository ? repository->cachedAlbum(albumId) : std::nullopt, 1)
{
    start();
}

QCoro::Task<> MelodeckAlbumController::runLoad()
{
    OwnerGuard guard(this);
    MelodeckRepository* repo = repository_;
    const qint64 id = id_;
    const std::optional<MelodeckAlbum> album = co_await guard(fetchOrLog<MelodeckAlbum>(
        repo, [repo, id] { return repo->api().albumDetail(id); },
        QStringLiteral("专辑 %1 拉取失败：").arg(id)));
    guard.check();
    // A failed fetch arrives here as none, and settle() falls back to the cached album; the page
    // fails only if there was none.
    settle(album);
    if (album)
        spawn(repo->saveAlbum(*album), QStringLiteral("melodeck.album.save"));
}

// ---- singer

namespace {

std::optional<MelodeckSingerView> cachedSingerView(MelodeckRepository* repository, qint64 id)
{
    if (!repository)
        return std::nullopt;
    MelodeckSingerView cached{repository->cachedSinger(id), repository->cachedSingerSongs(id),
                              repository->cachedSingerAlbums(id)};
    // An empty view becomes none, so a singer with nothing cached starts without a value instead
    // of with a blank one.
    return cached.isEmpty() ? std::nullopt : std::optional(cached);
}

} // namespace

// The 3 is the number of pieces runLoad() starts; each takes one off pending.
MelodeckSingerController::MelodeckSingerController(MelodeckRepository* repository,
                                                   qint64 singerId)
    : MelodeckStagedController(repository, singerId, cachedSingerView(repository, singerId), 3)
{
    start();
}

// Runs one of the singer's loads to its end: apply puts the answer into the view, save stores that
// piece alone.
template <typename R, typename Apply, typename Save>
QCoro::Task<> MelodeckSingerController::piece(QString name, QCoro::Task<R> task, Apply apply,
                                              Save save)
{
    const QPointer<MelodeckSingerController> self = this;
    const qint64 id = id_;
    std::optional<R> result;
    try {
        result = co_await std::move(task);
    } catch (const OwnerGone&) {
        // Ends quietly, with no log line and no countdown.
        co_return;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("歌手 %1 ").arg(id) + name + QStringLiteral(" 拉取失败：") +
                melodeckErrorText(e));
    }
    if (!self)
        co_return;
    // Read after the await so that pieces that arrived in the meantime are kept.
    MelodeckSingerView view = state_.value.value_or(MelodeckSingerView{});
    if (result)
        apply(view, *result);
    MelodeckStaged<MelodeckSingerView> next;
    // Counts 3, 2, 1, 0 as the pieces end, whether they succeed or fail; max keeps overlapping
    // runs from taking it below 0.
    next.pending = std::max(0, state_.pending - 1);
    next.value = view.isEmpty() ? std::nullopt : std::optional(view);
    // Only the last piece can declare failure, and only if neither it nor the cache brought
    // anything.
    next.failed = next.pending == 0 && view.isEmpty();
    publish(std::move(next));
    if (result)
        spawn(save(*result), QStringLiteral("melodeck.singer.save"));
}

// A QCoro task starts running when it is called, so the three requests are under way before the
// first await below.
QCoro::Task<> MelodeckSingerController::runLoad()
{
    MelodeckRepository* repo = repository_;
    const qint64 id = id_;
    auto detail = piece(
        QStringLiteral("资料"),
        repo->guarded<MelodeckSinger>([repo, id] { return repo->api().singerDetail(id); }),
        [](MelodeckSingerView& v, const MelodeckSinger& s) { v.singer = s; },
        [repo, id](const MelodeckSinger& s) { return repo->saveSinger(id, s); });
    auto songs = piece(
        QStringLiteral("歌曲"),
        repo->guarded<QList<MelodeckSong>>([repo, id] { return repo->api().singerSongs(id); }),
        [](MelodeckSingerView& v, const QList<MelodeckSong>& s) { v.songs = s; },
        [repo, id](const QList<MelodeckSong>& s) { return repo->saveSingerSongs(id, s); });
    auto albums = piece(
        QStringLiteral("专辑"),
        repo->guarded<QList<MelodeckAlbum>>([repo, id] { return repo->api().singerAlbums(id); }),
        [](MelodeckSingerView& v, const QList<MelodeckAlbum>& a) { v.albums = a; },
        [repo, id](const QList<MelodeckAlbum>& a) { return repo->saveSingerAlbums(id, a); });
    co_await std::move(detail);
    co_await std::move(songs);
    co_await std::move(albums);
}

// ---- song detail

MelodeckSongDetail::MelodeckSongDetail(MelodeckRepository* repository, qint64 songId,
                                       QObject* parent)
    : QObject(parent), repository_(repository)
{
    // The coroutine runs to its first suspension inside this constructor. Without a repository the
    // error is therefore set before anyone can connect to changed(), so users must read the state
    // too.
    spawn(fetch(songId), QStringLiteral("melodeck.songDetail"));
}

// Ends by setting either song_ or error_, which is what isLoading() looks at, and then emits
// changed().
QCoro::Task<> MelodeckSongDetail::fetch(qint64 songId)
{
    OwnerGuard guard(this);
    if (!repository_) {
        error_ = QStringLiteral("曲匣仓库起不来");
        emit changed();
        co_return;
    }
    try {
        song_ = co_await guard(repository_->songDetail(songId));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        guard.check();
        error_ = melodeckErrorText(e);
    }
    emit changed();
}

const Provider<MelodeckHomeController> melodeckHomeProvider{
    QStringLiteral("melodeckHome"), [](WindowContainer& c) {
        return std::make_unique<MelodeckHomeController>(melodeckRepositoryOrNull(c));
    }};

// One controller per sheet id; a null repository is passed on and gives a failed page.
const Family<qint64, MelodeckSheetController> melodeckSheetProvider{
    QStringLiteral("melodeckSheet"), [](WindowContainer& c, const qint64& id) {
        return std::make_unique<MelodeckSheetController>(melodeckRepositoryOrNull(c), id);
    }};

const Family<qint64, MelodeckSingerController> melodeckSingerProvider{
    QStringLiteral("melodeckSinger"), [](WindowContainer& c, const qint64& id) {
        return std::make_unique<MelodeckSingerController>(melodeckRepositoryOrNull(c), id);
    }};

const Family<qint64, MelodeckAlbumController> melodeckAlbumProvider{
    QStringLiteral("melodeckAlbum"), [](WindowContainer& c, const qint64& id) {
        return std::make_unique<MelodeckAlbumController>(melodeckRepositoryOrNull(c), id);
    }};

const Family<qint64, MelodeckSongDetail> melodeckSongDetailProvider{
    QStringLiteral("melodeckSongDetail"), [](WindowContainer& c, const qint64& id) {
        return std::make_unique<MelodeckSongDetail>(melodeckRepositoryOrNull(c), id);
    }};

} // namespace tessaro
