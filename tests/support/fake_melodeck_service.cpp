#include "fake_melodeck_service.h"

#include <QJsonDocument>

#include <utility>

namespace tessaro::test {
namespace {

qint64 idParam(const RecordedRequest& request, const QString& key)
{
    return request.query.queryItemValue(key).toLongLong();
}

QString keyOf(const QJsonObject& object, const char* primary, const char* second)
{
    const QJsonValue value = object.value(QLatin1String(primary));
    if (!value.isUndefined() && !value.isNull())
        return value.toVariant().toString();
    return object.value(QLatin1String(second)).toVariant().toString();
}

qint64 idOf(const QJsonObject& object, const char* primary)
{
    return keyOf(object, primary, "id").toLongLong();
}

} // namespace

FakeMelodeckService::FakeMelodeckService(FakeMessagingServer& server, QObject* parent)
    : QObject(parent), server_(server)
{
    addRoutes();
}

FakeReply FakeMelodeckService::success(const QJsonValue& data)
{
    return FakeReply::json(QJsonObject{{QStringLiteral("success"), true},
                                       {QStringLiteral("data"), data},
                                       {QStringLiteral("errorCode"), QJsonValue::Null},
                                       {QStringLiteral("errorMessage"), QJsonValue::Null}});
}

FakeReply FakeMelodeckService::failure(const QJsonValue& code, const QString& message)
{
    QJsonObject envelope{{QStringLiteral("success"), false},
                         {QStringLiteral("data"), QJsonValue::Null},
                         {QStringLiteral("errorCode"), code}};
    if (!message.isNull())
        envelope.insert(QStringLiteral("errorMessage"), message);
    return FakeReply::json(envelope);
}

FakeReply FakeMelodeckService::unauthorizedEnvelope()
{
    return failure(QStringLiteral("401"), QStringLiteral("token invalid"));
}

FakeReply FakeMelodeckService::garbage()
{
    return FakeReply::raw(200, "<html>not json</html>", "text/html");
}

QString FakeMelodeckService::tokenFor(qint64 memberId)
{
    const auto part = [](const QByteArray& bytes) {
        return QString::fromLatin1(
            bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    const QByteArray payload =
        QJsonDocument(QJsonObject{{QStringLiteral("id"), memberId}}).toJson(QJsonDocument::Compact);
    return part(R"({"alg":"HS256","typ":"JWT"})") + u'.' + part(payload) + u'.' +
           part("signature");
}

QString FakeMelodeckService::loginPath()
{
    return QStringLiteral("/v1/account/anonymous/login");
}

void FakeMelodeckService::script(const QString& path, const QList<FakeReply>& replies)
{
    scripted_[path] += replies;
}

void FakeMelodeckService::invalidateSession(bool permanently)
{
    sessionInvalid_ = true;
    invalidForever_ = permanently;
}

void FakeMelodeckService::route(const QString& path, bool guarded, Handler handler)
{
    server_.addRoute(path, [this, path, guarded, handler](const RecordedRequest& request) {
        auto& queue = scripted_[path];
        if (!queue.isEmpty())
            return queue.takeFirst();
        if (guarded && sessionInvalid_)
            return unauthorizedEnvelope();
        FakeReply reply = handler(request);
        if (holdNext_.remove(path))
            reply.held = true;
        return reply;
    });
}

QJsonArray FakeMelodeckService::songsOf(const QList<qint64>& ids) const
{
    QJsonArray out;
    for (const qint64 id : ids) {
        if (songs_.contains(id))
            out.append(songs_.value(id));
    }
    return out;
}

QJsonObject FakeMelodeckService::sheetJson(qint64 id, bool withSongs) const
{
    QJsonObject sheet = sheets_.value(id);
    sheet.insert(QStringLiteral("songCount"), qint64(sheetSongs_.value(id).size()));
    if (withSongs)
        sheet.insert(QStringLiteral("songList"), songsOf(sheetSongs_.value(id)));
    return sheet;
}

void FakeMelodeckService::addSong(const QJsonObject& song)
{
    songs_.insert(idOf(song, "songId"), song);
}

void FakeMelodeckService::addSheet(const QJsonObject& sheet, const QList<qint64>& songIds,
                                   bool songsInDetail)
{
    const qint64 id = idOf(sheet, "songSheetId");
    sheets_.insert(id, sheet);
    sheetSongs_.insert(id, songIds);
    sheetSongsInDetail_.insert(id, songsInDetail);
}

void FakeMelodeckService::addSinger(const QJsonObject& singer, const QList<qint64>& songIds,
                                    const QList<qint64>& albumIds)
{
    const qint64 id = idOf(singer, "singerId");
    singers_.insert(id, singer);
    singerSongs_.insert(id, songIds);
    singerAlbums_.insert(id, albumIds);
}

void FakeMelodeckService::addAlbum(const QJsonObject& album, const QList<qint64>& songIds)
{
    const qint64 id = idOf(album, "albumId");
    albums_.insert(id, album);
    albumSongs_.insert(id, songIds);
}

void FakeMelodeckService::setRecommended(const QList<qint64>& sheetIds,
                                         const QList<qint64>& singerIds)
{
    recommendedSheets_ = sheetIds;
    recommendedSingers_ = singerIds;
}

QString FakeMelodeckService::audioUrl(qint64 songId) const
{
    return server_.url(QStringLiteral("/media/audio/%1.mp3").arg(songId)).toString();
}

QString FakeMelodeckService::setAudio(qint64 songId, const QByteArray& bytes,
                                      const QByteArray& contentType)
{
    audio_.insert(songId, {bytes, contentType});
    const QString path = QStringLiteral("/media/audio/%1.mp3").arg(songId);
    server_.addRoute(path, [this, songId](const RecordedRequest& request) {
        return audioReply(songId, request);
    });
    return audioUrl(songId);
}

QString FakeMelodeckService::serveFile(const QString& name, const QByteArray& bytes,
                                       const QByteArray& contentType)
{
    const QString path = QStringLiteral("/media/") + name;
    server_.setReply(path, FakeReply::raw(200, bytes, contentType));
    return server_.url(path).toString();
}

FakeReply FakeMelodeckService::audioReply(qint64 songId, const RecordedRequest& request)
{
    const auto [bytes, type] = audio_.value(songId);
    const qint64 total = bytes.size();
    qint64 from = 0;
    const QByteArray range = request.header("Range");
    const bool ranged = range.startsWith("bytes=");
    if (ranged)
        from = range.mid(6, range.indexOf('-') - 6).toLongLong();
    if (ranged && rangeRefusal_ > 0) {
        FakeReply refused;
        refused.status = std::exchange(rangeRefusal_, 0);
        refused.contentType = "text/html";
        refused.body = "<html><body>refused</body></html>";
        return refused;
    }
    const AudioFault* fault = audioFaults_.isEmpty() ? nullptr : &audioFaults_.first();
    std::optional<AudioFault> taken;
    if (fault) {
        taken = *fault;
        audioFaults_.removeFirst();
    }

    FakeReply reply;
    reply.contentType = type;
    reply.headers.append({QByteArray("Accept-Ranges"), QByteArray("bytes")});
    if (ranged && taken != AudioFault::ignoreRange) {
        if (from >= total) {
            reply.status = 416;
            reply.headers.append({QByteArray("Content-Range"), "bytes */" + QByteArray::number(total)});
            return reply;
        }
        qint64 to = total - 1;
        if (taken == AudioFault::shortBody)
            to = std::min(total - 1, from + std::max<qint64>(1, total / 8) - 1);
        reply.status = 206;
        reply.headers.append({QByteArray("Content-Range"), "bytes " + QByteArray::number(from) + '-' +
                                                   QByteArray::number(to) + '/' +
                                                   QByteArray::number(total)});
        reply.body = bytes.mid(from, to - from + 1);
    } else {
        reply.status = 200;
        reply.body = bytes;
    }
    if (taken == AudioFault::cutHalf)
        return reply.resetAfter(reply.head().size() + reply.body.size() / 2);
    if (taken == AudioFault::stall)
        return reply.heldUntilReleased();
    return reply;
}

void FakeMelodeckService::addRoutes()
{
    route(loginPath(), false, [this](const RecordedRequest&) {
        ++loginCount_;
        if (!invalidForever_)
            sessionInvalid_ = false;
        lastToken_ = tokenFor(1000 + loginCount_);
        return success(lastToken_);
    });
    route(QStringLiteral("/v1/music/lyric"), true, [this](const RecordedRequest& r) {
        return success(lyricAnswers_.value(idParam(r, QStringLiteral("songId"))));
    });
    route(QStringLiteral("/v1/music/play"), true,
          [](const RecordedRequest&) { return success(QJsonValue::Null); });
    route(QStringLiteral("/v1/music/play_time"), true,
          [](const RecordedRequest&) { return success(QJsonValue::Null); });
    route(QStringLiteral("/v1/music/banner"), false,
          [this](const RecordedRequest&) { return success(banners_); });
    route(QStringLiteral("/v1/homepage/daily/songs"), false,
          [this](const RecordedRequest&) { return success(songsOf(daily_)); });
    for (const QString& kind : {QStringLiteral("new"), QStringLiteral("absolute")}) {
        route(QStringLiteral("/v1/homepage/top/") + kind + QStringLiteral("/song"), false,
              [this, kind](const RecordedRequest&) { return success(songsOf(top_.value(kind))); });
    }
    route(QStringLiteral("/v1/homepage/hot/songs"), false,
          [this](const RecordedRequest&) { return success(songsOf(hot_)); });
    route(QStringLiteral("/v1/homepage/recommend/songSheet"), false, [this](const RecordedRequest&) {
        QJsonArray out;
        for (const qint64 id : recommendedSheets_)
            out.append(sheetJson(id, false));
        return success(out);
    });
    route(QStringLiteral("/v1/homepage/recommend/singer"), false, [this](const RecordedRequest&) {
        QJsonArray out;
        for (const qint64 id : recommendedSingers_)
            out.append(singers_.value(id));
        return success(out);
    });
    route(QStringLiteral("/v1/song-sheet/songList"), true, [this](const RecordedRequest& r) {
        return success(songsOf(sheetSongs_.value(idParam(r, QStringLiteral("songSheetId")))));
    });
    route(QStringLiteral("/v1/song-sheet/detail"), true, [this](const RecordedRequest& r) {
        const qint64 id = idParam(r, QStringLiteral("songSheetId"));
        if (!sheets_.contains(id))
            return success(QJsonValue::Null);
        return success(sheetJson(id, sheetSongsInDetail_.value(id, true)));
    });
    route(QStringLiteral("/v1/singer/album/list"), true, [this](const RecordedRequest& r) {
        QJsonArray out;
        for (const qint64 id : singerAlbums_.value(idParam(r, QStringLiteral("singerId"))))
            out.append(albums_.value(id));
        return success(out);
    });
    route(QStringLiteral("/v1/singer/song/list"), true, [this](const RecordedRequest& r) {
        return success(songsOf(singerSongs_.value(idParam(r, QStringLiteral("singerId")))));
    });
    route(QStringLiteral("/v1/singer/detail"), true, [this](const RecordedRequest& r) {
        const qint64 id = idParam(r, QStringLiteral("singerId"));
        return success(singers_.contains(id) ? QJsonValue(singers_.value(id)) : QJsonValue());
    });
    route(QStringLiteral("/v1/Album/detail"), true, [this](const RecordedRequest& r) {
        const qint64 id = idParam(r, QStringLiteral("albumId"));
        if (!albums_.contains(id))
            return success(QJsonValue::Null);
        QJsonObject album = albums_.value(id);
        album.insert(QStringLiteral("songCount"), qint64(albumSongs_.value(id).size()));
        album.insert(QStringLiteral("songList"), songsOf(albumSongs_.value(id)));
        return success(album);
    });
    route(QStringLiteral("/v1/music/detail"), true, [this](const RecordedRequest& r) {
        const qint64 id = idParam(r, QStringLiteral("songId"));
        return success(songs_.contains(id) ? QJsonValue(songs_.value(id)) : QJsonValue());
    });
    const auto matches = [](const QJsonObject& object, const char* key, const QString& keyword) {
        return !keyword.isEmpty() &&
               keyOf(object, key, "name").contains(keyword, Qt::CaseInsensitive);
    };
    route(QStringLiteral("/v1/search/music"), false, [this, matches](const RecordedRequest& r) {
        const QString keyword = r.query.queryItemValue(QStringLiteral("keyword"));
        QJsonArray list;
        for (const QJsonObject& song : std::as_const(songs_)) {
            if (matches(song, "songName", keyword))
                list.append(song);
        }
        return success(QJsonObject{{QStringLiteral("songList"), list},
                                   {QStringLiteral("tkeyword"), keyword},
                                   {QStringLiteral("counts"), qint64(list.size())}});
    });
    route(QStringLiteral("/v1/search/singer"), false, [this, matches](const RecordedRequest& r) {
        const QString keyword = r.query.queryItemValue(QStringLiteral("keyword"));
        QJsonArray list;
        for (const QJsonObject& singer : std::as_const(singers_)) {
            if (matches(singer, "singerName", keyword))
                list.append(singer);
        }
        return success(QJsonObject{{QStringLiteral("singerList"), list},
                                   {QStringLiteral("keyword"), keyword}});
    });
    route(QStringLiteral("/v1/search/song-sheet"), false, [this, matches](const RecordedRequest& r) {
        const QString keyword = r.query.queryItemValue(QStringLiteral("keyword"));
        QJsonArray list;
        for (auto it = sheets_.cbegin(); it != sheets_.cend(); ++it) {
            if (matches(it.value(), "songSheetName", keyword))
                list.append(sheetJson(it.key(), false));
        }
        return success(QJsonObject{{QStringLiteral("songSheetList"), list},
                                   {QStringLiteral("keyword"), keyword}});
    });
    route(QStringLiteral("/v1/search/associate"), false, [this](const RecordedRequest& r) {
        if (!suggestions_.isEmpty())
            return success(suggestions_);
        const QString keyword = r.query.queryItemValue(QStringLiteral("keyword"));
        QJsonArray out;
        for (const QJsonObject& song : std::as_const(songs_)) {
            const QString name = keyOf(song, "songName", "name");
            if (!keyword.isEmpty() && name.contains(keyword, Qt::CaseInsensitive) && out.size() < 10)
                out.append(name);
        }
        return success(out);
    });
}

} // namespace tessaro::test
