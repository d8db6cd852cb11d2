/*
 * Runs music requests inside one shared anonymous session, finds lyrics and keeps page data in the
 * store's cache. guarded calls ensureSession before a request and again, forced, after a refusal;
 * login_ holds the login in progress, so callers that meet there share its result. quickLyric and
 * timelineLyric both go through resolveLyric and share lyrics_, which remember protects from
 * poorer entries. The cached readers and the save methods meet only in the cache keys and make no
 * API call. After a wait the repository may be gone, so its members are used again only behind an
 * OwnerGuard.
 */
#include "data/melodeck/melodeck_repository.h"

#include "core/platform/window_container.h"
#include "core/store/melodeck_store.h"
#include "core/store/state_error.h"
#include "core/util/json_value.h"
#include "data/melodeck/melodeck_client.h"

#include <QJsonDocument>
#include <QUrl>

namespace tessaro {
namespace {

const QString kHomeKey = QStringLiteral("home");

QString errorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

QString sheetCacheKey(qint64 id)
{
    return QStringLiteral("sheet.") + QString::number(id);
}

QString singerCacheKey(qint64 id)
{
    return QStringLiteral("singer.") + QString::number(id);
}

QString singerAlbumsCacheKey(qint64 id)
{
    // Id 7 gives "singer.7.albums", an entry of its own beside "singer.7", so saving the list
    // leaves the singer's details as they were.
    return singerCacheKey(id) + QStringLiteral(".albums");
}

QString singerSongsCacheKey(qint64 id)
{
    return singerCacheKey(id) + QStringLiteral(".songs");
}

QString albumCacheKey(qint64 id)
{
    return QStringLiteral("album.") + QString::number(id);
}

// Both arguments are kept as references, so the API and the store must outlive the repository.
MelodeckRepository::MelodeckRepository(MelodeckApi& api, MelodeckStore& store, QObject* parent)
    : QObject(parent), api_(api), store_(store)
{}

MelodeckRepository::~MelodeckRepository()
{
    // Callers may still be suspended in ensureSession on this login, so their wait list is dealt
    // with before login_ goes away.
    if (login_)
        login_->waiters.abandonAll();
}

qint64 MelodeckRepository::memberIdOfToken(const QString& token)
{
    const QStringList parts = token.split(u'.');
    if (parts.size() < 2)
        return 0;
    // The payload is the second dot-separated part. Without the abort option a stray character
    // would be skipped and the rest decoded into wrong bytes; with it the decoding fails and the
    // id is 0.
    const auto decoded = QByteArray::fromBase64Encoding(
        parts.at(1).toLatin1(),
        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        logEvent(logtag::melodeck, QStringLiteral("token 解析失败：不是 base64url"));
        return 0;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError) {
        logEvent(logtag::melodeck, QStringLiteral("token 解析失败：") + error.errorString());
        return 0;
    }
    if (!doc.isObject())
        return 0;
    bool ok = false;
    // The id goes through its text form: "42" gives 42, while text that is not a whole number
    // leaves ok false and gives 0.
    const qint64 id = asText(doc.object().value(u"id")).toLongLong(&ok);
    return ok ? id : 0;
}

QCoro::Task<> MelodeckRepository::ensureSession(bool force)
{
    OwnerGuard guard(this);
    // A stored session is enough only while no login runs. During one, even an unforced call
    // waits, because the stored token may be about to be replaced.
    if (!login_ && !force && store_.hasSession())
        co_return;
    // The local copy keeps the Login alive for this caller after runLogin has cleared login_.
    std::shared_ptr<Login> login = login_;
    if (!login) {
        login = std::make_shared<Login>();
        // Set before the first wait, so that a call arriving during the login finds it and joins
        // in.
        login_ = login;
        co_await guard(runLogin(login));
    }
    // The caller that ran the login finds done already set and skips the loop; the others check it
    // again after each wake-up.
    while (!login->done)
        co_await login->waiters.wait();
    // One failed login fails every caller that shared it. login_ is clear by then, so a later call
    // can try afresh.
    if (login->error)
        std::rethrow_exception(login->error);
}

// Failures are kept in the Login rather than thrown, so the steps after the try block run either
// way and no waiter is left hanging.
QCoro::Task<> MelodeckRepository::runLogin(std::shared_ptr<Login> login)
{
    OwnerGuard guard(this);
    try {
        const QString id = store_.anonymousId();
        const QString token = co_await guard(api_.anonymousLogin(id, id));
        if (token.isEmpty())
            throw UnknownApiException(QStringLiteral("曲匣登录失败"));
        // Saved before done is set, so waiters go on only once the token is stored. A token whose
        // id can't be read is still saved, with member id 0.
        co_await guard(store_.saveSession(memberIdOfToken(token), token));
    } catch (...) {
        login->error = std::current_exception();
    }
    login->done = true;
    // alive() comes first because login_ is a member. Clearing it before wakeAll lets a woken
    // caller start a new login instead of joining this finished one.
    if (guard.alive() && login_ == login)
        login_.reset();
    login->waiters.wakeAll();
}

void MelodeckRepository::logSessionRetry()
{
    logEvent(logtag::melodeck, QStringLiteral("会话失效，重新匿名登录后重试"));
}

// The raw value is either the lyric itself or a URL to fetch it from. A failed download is logged
// and gives an empty lyric, so callers can't tell it from a song without one.
QCoro::Task<MelodeckLyric> MelodeckRepository::resolveLyric(QString raw)
{
    OwnerGuard guard(this);
    const MelodeckLyricSource source = MelodeckLyricSource::parse(raw);
    if (source.value.isEmpty())
        co_return MelodeckLyric::empty();
    if (!source.isUrl)
        co_return MelodeckLyric::ofText(source.value);
    try {
        const QString text =
            co_await guard(api_.client().getPlainText(QUrl(source.value)));
        co_return MelodeckLyric::ofText(text);
    } catch (const OwnerGone&) {
        // Passed on, so that a vanished repository does not count as a failed download.
        throw;
    } catch (const std::exception& e) {
        logEvent(logtag::melodeck, QStringLiteral("歌词下载失败：") + errorText(e));
    }
    co_return MelodeckLyric::empty();
}

void MelodeckRepository::remember(qint64 songId, const MelodeckLyric& lyric)
{
    // A lyric with a timeline is never replaced by one without, and an empty lyric replaces
    // nothing. With no entry yet even an empty lyric is stored, and quickLyric then answers from
    // memory without another download.
    const auto it = lyrics_.constFind(songId);
    if (it != lyrics_.cend()) {
        if (it->hasTimeline() && !lyric.hasTimeline())
            return;
        if (lyric.isEmpty())
            return;
    }
    lyrics_.insert(songId, lyric);
}

QCoro::Task<MelodeckLyric> MelodeckRepository::quickLyric(MelodeckSong song)
{
    OwnerGuard guard(this);
    if (const auto it = lyrics_.constFind(song.id); it != lyrics_.cend())
        co_return *it;
    const MelodeckLyric lyric = co_await guard(resolveLyric(song.lyric));
    remember(song.id, lyric);
    // Reads the entry back because timelineLyric may have stored a better lyric for this song
    // during the wait, which remember then kept.
    co_return lyrics_.value(song.id, lyric);
}

QCoro::Task<MelodeckLyric> MelodeckRepository::timelineLyric(MelodeckSong song)
{
    OwnerGuard guard(this);
    if (const auto it = lyrics_.constFind(song.id); it != lyrics_.cend() && it->hasTimeline())
        co_return *it;
    // Empty here means only that no timeline is on offer; lyrics_ may still hold plain text for
    // quickLyric.
    if (timelineTried_.contains(song.id))
        co_return MelodeckLyric::empty();
    // Marked before the request and never unmarked, so each song is asked for once per repository,
    // even if the request fails. A second call during the first gets an empty lyric at once.
    timelineTried_.insert(song.id);
    QString answer;
    try {
        answer = co_await guard(guarded<QString>([this, id = song.id] { return api_.lyricUrl(id); }));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        // Counts as no answer.
    }
    // Comes before the members are used again, since the repository may have gone during the wait.
    guard.check();
    if (answer.isEmpty())
        co_return MelodeckLyric::empty();
    const MelodeckLyric lyric = co_await guard(resolveLyric(answer));
    guard.check();
    if (!lyric.hasTimeline())
        co_return MelodeckLyric::empty();
    remember(song.id, lyric);
    co_return lyric;
}

QCoro::Task<> MelodeckRepository::reportPlay(MelodeckSong song)
{
    OwnerGuard guard(this);
    try {
        co_await guard(guarded<void>(
            [this, song] { return api_.reportPlay(song, store_.anonymousId()); }));
    } catch (const ApiException& e) {
        logEvent(logtag::melodeck, QStringLiteral("播放上报失败：") + e.message());
    }
}

QCoro::Task<> MelodeckRepository::reportPlayTime(MelodeckSong song, qint64 seconds)
{
    OwnerGuard guard(this);
    // Nothing played means no request, and no login just to report it.
    if (seconds <= 0)
        co_return;
    try {
        co_await guard(guarded<void>([this, song, seconds] {
            return api_.reportPlayTime(store_.anonymousId(), seconds, song);
        }));
    } catch (const ApiException& e) {
        logEvent(logtag::melodeck, QStringLiteral("播放时长上报失败：") + e.message());
    }
}

QCoro::Task<MelodeckSong> MelodeckRepository::songDetail(qint64 songId)
{
    // The lambda moves into guarded's by-value parameter and outlives this call, hence the
    // captures by value. Errors are left to the caller.
    return guarded<MelodeckSong>([this, songId] { return api_.songDetail(songId); });
}

std::optional<QJsonObject> MelodeckRepository::cachedObject(const QString& key) const
{
    const auto value = store_.cacheRead(key);
    if (!value || !value->isObject())
        return std::nullopt;
    return value->toObject();
}

std::optional<MelodeckHome> MelodeckRepository::cachedHome() const
{
    const auto object = cachedObject(kHomeKey);
    if (!object)
        return std::nullopt;
    MelodeckHome home = MelodeckHome::fromJson(*object);
    // saveHome writes without checking, so an empty home is turned away here and counts as not
    // cached.
    if (home.isEmpty())
        return std::nullopt;
    return home;
}

std::optional<MelodeckSongSheet> MelodeckRepository::cachedSheet(qint64 id) const
{
    const auto object = cachedObject(sheetCacheKey(id));
    if (!object)
        return std::nullopt;
    MelodeckSongSheet sheet = MelodeckSongSheet::fromJson(*object);
    // Only an entry lacking both id and name counts as missing; id 0 with a name still passes.
    if (sheet.id == 0 && sheet.name.isEmpty())
        return std::nullopt;
    return sheet;
}

std::optional<MelodeckSinger> MelodeckRepository::cachedSinger(qint64 id) const
{
    const auto object = cachedObject(singerCacheKey(id));
    if (!object)
        return std::nullopt;
    MelodeckSinger singer = MelodeckSinger::fromJson(*object);
    if (singer.id == 0 && singer.name.isEmpty())
        return std::nullopt;
    return singer;
}

std::optional<MelodeckAlbum> MelodeckRepository::cachedAlbum(qint64 id) const
{
    const auto object = cachedObject(albumCacheKey(id));
    if (!object)
        return std::nullopt;
    MelodeckAlbum album = MelodeckAlbum::fromJson(*object);
    if (album.id == 0 && album.name.isEmpty())
        return std::nullopt;
    return album;
}

QList<MelodeckAlbum> MelodeckRepository::cachedSingerAlbums(qint64 id) const
{
    return albumsFromList(store_.cacheRead(singerAlbumsCacheKey(id)).value_or(QJsonValue()));
}

QList<MelodeckSong> MelodeckRepository::cachedSingerSongs(qint64 id) const
{
    return songsFromList(store_.cacheRead(singerSongsCacheKey(id)).value_or(QJsonValue()));
}

QCoro::Task<> MelodeckRepository::saveHome(MelodeckHome home)
{
    return store_.cacheWrite(kHomeKey, home.toJson());
}

QCoro::Task<> MelodeckRepository::saveSheet(MelodeckSongSheet sheet)
{
    // cachedSheet would refuse such a sheet, so it is not written under "sheet.0".
    if (sheet.id == 0 && sheet.name.isEmpty())
        co_return;
    co_await store_.cacheWrite(sheetCacheKey(sheet.id), sheet.toJson());
}

QCoro::Task<> MelodeckRepository::saveSinger(qint64 singerId, MelodeckSinger singer)
{
    if (singer.id == 0 && singer.name.isEmpty())
        co_return;
    // The key is the id the caller asked for, not singer.id, so cachedSinger finds the entry even
    // when the answer carried id 0.
    co_await store_.cacheWrite(singerCacheKey(singerId), singer.toJson());
}

QCoro::Task<> MelodeckRepository::saveSingerAlbums(qint64 singerId, QList<MelodeckAlbum> albums)
{
    // An empty answer leaves the list cached earlier in place.
    if (albums.isEmpty())
        co_return;
    co_await store_.cacheWrite(singerAlbumsCacheKey(singerId), albumsToJson(albums));
}

QCoro::Task<> MelodeckRepository::saveSingerSongs(qint64 singerId, QList<MelodeckSong> songs)
{
    if (songs.isEmpty())
        co_return;
    co_await store_.cacheWrite(singerSongsCacheKey(singerId), songsToJson(songs));
}

QCoro::Task<> MelodeckRepository::saveAlbum(MelodeckAlbum album)
{
    if (album.id == 0 && album.name.isEmpty())
        co_return;
    // Unlike a singer, an album is filed under its own id.
    co_await store_.cacheWrite(albumCacheKey(album.id), album.toJson());
}

const Provider<MelodeckRepository> melodeckRepositoryProvider{
    QStringLiteral("melodeckRepository"), [](WindowContainer& c) {
        MelodeckStore& store = c.read(melodeckStoreProvider);
        if (!store.isInitialized())
            throw StateError(MelodeckStore::notInitializedMessage());
        return std::make_unique<MelodeckRepository>(c.read(melodeckApiProvider), store);
    }};

} // namespace tessaro
