/*
 * Sends requests to the music service through MelodeckClient and turns the JSON replies into typed
 * songs, sheets, singers, albums and search results. Most methods are coroutines that await a
 * request through an OwnerGuard made for this object and then hand the reply to a parser. Home
 * page and search requests go through getOrNull(), which can turn an ApiException into a JSON
 * null, while the detail, list, suggestion, login and report calls use the client directly and let
 * the exception reach the awaiting caller.
 */
#include "data/melodeck/melodeck_api.h"

#include "core/net/api_exception.h"
#include "core/platform/window_container.h"
#include "core/util/json_value.h"
#include "core/util/owner_guard.h"
#include "data/melodeck/melodeck_client.h"

#include <QUrlQuery>

namespace tessaro {
namespace {

using Query = QList<std::pair<QString, QString>>;

// addQueryItem appends, so the items keep their order and a repeated key stays repeated.
QUrlQuery queryOf(const Query& items)
{
    QUrlQuery query;
    for (const auto& [key, value] : items)
        query.addQueryItem(key, value);
    return query;
}

QString idText(qint64 id)
{
    return QString::number(id);
}

} // namespace

// The client is held by reference and must outlive this object.
MelodeckApi::MelodeckApi(MelodeckClient& client, QObject* parent)
    : QObject(parent), client_(client)
{}

// Parameters are taken by value here and in the other coroutines: the coroutine's frame then owns
// them, and they stay valid after a suspension even if the caller's own strings are gone.
QCoro::Task<QString> MelodeckApi::anonymousLogin(QString anonymousId, QString deviceId)
{
    OwnerGuard guard(this);
    const QJsonObject body{{QStringLiteral("anonymousId"), anonymousId},
                           {QStringLiteral("deviceId"), deviceId},
                           {QStringLiteral("deviceType"), QStringLiteral("android")},
                           {QStringLiteral("appVersion"), QStringLiteral("1.0.0")},
                           {QStringLiteral("loginType"), 0},
                           {QStringLiteral("loginStatus"), 1}};
    const QJsonValue data =
        co_await guard(client_.post(QStringLiteral("/v1/account/anonymous/login"), body));
    // The reply's data is read as a single text, not as an object with fields.
    co_return asText(data);
}

QCoro::Task<QString> MelodeckApi::lyricUrl(qint64 songId)
{
    OwnerGuard guard(this);
    const QJsonValue data = co_await guard(client_.get(
        QStringLiteral("/v1/music/lyric"), queryOf({{QStringLiteral("songId"), idText(songId)}})));
    co_return asText(data);
}

// Only the song's id is sent, and it travels in the query string; the post has no body.
QCoro::Task<> MelodeckApi::reportPlay(MelodeckSong song, QString anonymousId)
{
    OwnerGuard guard(this);
    Query query{{QStringLiteral("songId"), idText(song.id)}};
    // The key is left out altogether when there is no id, rather than sent with an empty value.
    if (!anonymousId.isEmpty())
        query.append({QStringLiteral("anonymousId"), anonymousId});
    co_await guard(client_.post(QStringLiteral("/v1/music/play"), std::nullopt, queryOf(query)));
}

QCoro::Task<> MelodeckApi::reportPlayTime(QString anonymousId, qint64 seconds, MelodeckSong song)
{
    OwnerGuard guard(this);
    // Unlike reportPlay(), the values go in a JSON body, with the song id and the seconds as
    // numbers instead of text.
    QJsonObject body{{QStringLiteral("songId"), song.id}, {QStringLiteral("time"), seconds}};
    if (!anonymousId.isEmpty())
        body.insert(QStringLiteral("anonymousId"), anonymousId);
    co_await guard(client_.post(QStringLiteral("/v1/music/play_time"), body));
}

// Awaits a GET and lets onFailure decide about an ApiException: raise passes the same exception
// on, anything else yields a JSON null. Exceptions of other types pass through in either case.
QCoro::Task<QJsonValue> MelodeckApi::getOrNull(QString path, Query query, OnFailure onFailure)
{
    OwnerGuard guard(this);
    try {
        co_return co_await guard(client_.get(path, queryOf(query)));
    } catch (const ApiException&) {
        if (onFailure == OnFailure::raise)
            throw;
    }
    co_return QJsonValue(QJsonValue::Null);
}

// When a failure is not raised, bannersFrom() is given a JSON null, so it has to accept one.
QCoro::Task<QList<MelodeckBanner>> MelodeckApi::homeBanners(OnFailure onFailure)
{
    OwnerGuard guard(this);
    const QJsonValue data =
        co_await guard(getOrNull(QStringLiteral("/v1/music/banner"), {}, onFailure));
    co_return MelodeckHome::bannersFrom(data);
}

// Not a coroutine itself: it builds the request and returns getOrNull()'s task, which makes its
// own guard. The kind becomes part of the path, so "new" asks for /v1/homepage/top/new/song, first
// page, 30 songs.
QCoro::Task<QJsonValue> MelodeckApi::topSongs(QString kind, OnFailure onFailure)
{
    return getOrNull(QStringLiteral("/v1/homepage/top/") + kind + QStringLiteral("/song"),
                     {{QStringLiteral("pageNum"), QStringLiteral("1")},
                      {QStringLiteral("pageSize"), QStringLiteral("30")},
                      {QStringLiteral("userId"), QStringLiteral("0")}},
                     onFailure);
}

// Tries up to three sources in turn: the daily songs, the "new" top list, then the "absolute" one.
// The flag in the result is false for daily songs and true once the top lists were used, even if
// they gave nothing.
QCoro::Task<MelodeckDaily> MelodeckApi::homeDaily(OnFailure onFailure)
{
    OwnerGuard guard(this);
    // Each request's failure counts as no songs; with raise, the whole fails
    // only when every request failed.
    std::exception_ptr failure;
    int failed = 0;
    // Captures the guard and both failure variables by reference. That holds because each task is
    // awaited at once, while these locals and the lambda itself are still alive in this
    // coroutine's frame.
    const auto fetch = [&](QCoro::Task<QJsonValue> task) -> QCoro::Task<QList<MelodeckSong>> {
        try {
            co_return songsFromList(co_await guard(std::move(task)));
        } catch (const ApiException&) {
            ++failed;
            failure = std::current_exception();
        }
        co_return QList<MelodeckSong>{};
    };
    // Asks for raise whatever the caller chose, because a failure turned into null would never
    // reach the count in fetch.
    const QList<MelodeckSong> daily = co_await fetch(
        getOrNull(QStringLiteral("/v1/homepage/daily/songs"), {}, OnFailure::raise));
    if (!daily.isEmpty())
        co_return MelodeckDaily{false, daily};
    QList<MelodeckSong> top = co_await fetch(topSongs(QStringLiteral("new"), OnFailure::raise));
    // An empty "new" list and a failed request look the same here; both lead on to the last
    // source.
    if (top.isEmpty())
        top = co_await fetch(topSongs(QStringLiteral("absolute"), OnFailure::raise));
    // Three is the number of requests on the longest path. If the daily and "absolute" requests
    // fail but "new" answers with an empty list, failed is 2 and the caller gets an empty result.
    // When all three fail, the error thrown is that of the last one.
    if (onFailure == OnFailure::raise && failed == 3)
        std::rethrow_exception(failure);
    co_return MelodeckDaily{true, top};
}

QCoro::Task<QList<MelodeckSong>> MelodeckApi::homeHot(OnFailure onFailure)
{
    OwnerGuard guard(this);
    co_return songsFromList(co_await guard(getOrNull(QStringLiteral("/v1/homepage/hot/songs"), {}, onFailure)));
}

QCoro::Task<QList<MelodeckSongSheet>> MelodeckApi::homeSheets(OnFailure onFailure)
{
    OwnerGuard guard(this);
    co_return songSheetsFromList(
        co_await guard(getOrNull(QStringLiteral("/v1/homepage/recommend/songSheet"), {}, onFailure)));
}

QCoro::Task<QList<MelodeckSinger>> MelodeckApi::homeSingers(OnFailure onFailure)
{
    OwnerGuard guard(this);
    co_return singersFromList(
        co_await guard(getOrNull(QStringLiteral("/v1/homepage/recommend/singer"), {}, onFailure)));
}

// Asks for the first page of 50 songs only; a longer sheet is not paged through.
QCoro::Task<QList<MelodeckSong>> MelodeckApi::sheetSongs(qint64 sheetId)
{
    OwnerGuard guard(this);
    co_return songsFromList(co_await guard(client_.get(
        QStringLiteral("/v1/song-sheet/songList"),
        queryOf({{QStringLiteral("songSheetId"), idText(sheetId)},
                 {QStringLiteral("pageNum"), QStringLiteral("1")},
                 {QStringLiteral("pageSize"), QStringLiteral("50")}}))));
}

QCoro::Task<MelodeckSongSheet> MelodeckApi::sheetDetail(qint64 sheetId)
{
    OwnerGuard guard(this);
    co_return MelodeckSongSheet::fromJson(asMap(co_await guard(
        client_.get(QStringLiteral("/v1/song-sheet/detail"),
                    queryOf({{QStringLiteral("songSheetId"), idText(sheetId)}})))));
}

// Sends no page number or size, unlike singerSongs(), so the length of the list is left to the
// service.
QCoro::Task<QList<MelodeckAlbum>> MelodeckApi::singerAlbums(qint64 singerId)
{
    OwnerGuard guard(this);
    co_return albumsFromList(co_await guard(
        client_.get(QStringLiteral("/v1/singer/album/list"),
                    queryOf({{QStringLiteral("singerId"), idText(singerId)}}))));
}

// Asks for the first page of 30 songs only.
QCoro::Task<QList<MelodeckSong>> MelodeckApi::singerSongs(qint64 singerId)
{
    OwnerGuard guard(this);
    co_return songsFromList(co_await guard(
        client_.get(QStringLiteral("/v1/singer/song/list"),
                    queryOf({{QStringLiteral("singerId"), idText(singerId)},
                             {QStringLiteral("pageNum"), QStringLiteral("1")},
                             {QStringLiteral("pageSize"), QStringLiteral("30")}}))));
}

QCoro::Task<MelodeckSinger> MelodeckApi::singerDetail(qint64 singerId)
{
    OwnerGuard guard(this);
    co_return MelodeckSinger::fromJson(asMap(co_await guard(
        client_.get(QStringLiteral("/v1/singer/detail"),
                    queryOf({{QStringLiteral("singerId"), idText(singerId)}})))));
}

// The path has a capital A, unlike the others here. URL paths are case-sensitive, so changing the
// case may address something else.
QCoro::Task<MelodeckAlbum> MelodeckApi::albumDetail(qint64 albumId)
{
    OwnerGuard guard(this);
    co_return MelodeckAlbum::fromJson(asMap(
        co_await guard(client_.get(QStringLiteral("/v1/Album/detail"),
                                   queryOf({{QStringLiteral("albumId"), idText(albumId)}})))));
}

QCoro::Task<MelodeckSong> MelodeckApi::songDetail(qint64 songId)
{
    OwnerGuard guard(this);
    co_return MelodeckSong::fromJson(asMap(
        co_await guard(client_.get(QStringLiteral("/v1/music/detail"),
                                   queryOf({{QStringLiteral("songId"), idText(songId)}})))));
}

// Shared by the three searches below: kind is the last part of the path, and each asks for the
// first page of 30. No failure mode is passed, so the default in getOrNull()'s declaration decides
// what a failed search does.
QCoro::Task<QJsonValue> MelodeckApi::search(QString kind, QString keyword)
{
    return getOrNull(QStringLiteral("/v1/search/") + kind,
                     {{QStringLiteral("keyword"), keyword},
                      {QStringLiteral("pageNum"), QStringLiteral("1")},
                      {QStringLiteral("pageSize"), QStringLiteral("30")}});
}

// The kind and the parser belong together: each search method pairs its path with the factory that
// reads that reply.
QCoro::Task<MelodeckSearchResult> MelodeckApi::searchSongs(QString keyword)
{
    OwnerGuard guard(this);
    co_return MelodeckSearchResult::fromMusic(
        co_await guard(search(QStringLiteral("music"), keyword)));
}

QCoro::Task<MelodeckSearchResult> MelodeckApi::searchSingers(QString keyword)
{
    OwnerGuard guard(this);
    co_return MelodeckSearchResult::fromSinger(
        co_await guard(search(QStringLiteral("singer"), keyword)));
}

QCoro::Task<MelodeckSearchResult> MelodeckApi::searchSheets(QString keyword)
{
    OwnerGuard guard(this);
    co_return MelodeckSearchResult::fromSheet(
        co_await guard(search(QStringLiteral("song-sheet"), keyword)));
}

// Calls the client directly, so a failed request throws instead of giving an empty list.
QCoro::Task<QStringList> MelodeckApi::suggest(QString keyword)
{
    OwnerGuard guard(this);
    const QJsonValue data = co_await guard(client_.get(
        QStringLiteral("/v1/search/associate"), queryOf({{QStringLiteral("keyword"), keyword}})));
    QStringList out;
    // Data that is not an array, such as null, gives no suggestions. Otherwise the items keep the
    // service's order, and duplicates stay.
    if (data.isArray()) {
        for (const QJsonValue& item : data.toArray())
            out.append(asText(item));
    }
    co_return out;
}

// Builds the API on the client read from the same window container, whose reference it then keeps.
const Provider<MelodeckApi> melodeckApiProvider{
    QStringLiteral("melodeckApi"), [](WindowContainer& c) {
        return std::make_unique<MelodeckApi>(c.read(melodeckClientProvider));
    }};

} // namespace tessaro
