#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace tessaro {

// The music service names one thing under different keys in different replies
// ("songId" here, "id" there). Every reader below tries its keys in order and
// moves on only when a key is missing or null; all of them are lenient and
// never fail.

// The service marks matched words with square brackets; they are dropped from
// a song's own names.
[[nodiscard]] QString stripMelodeckMarkup(const QString& text);

struct MelodeckSong {
    qint64 id = 0;
    QString name;
    QString singerName;
    qint64 singerId = 0;
    QString albumName;
    qint64 albumId = 0;
    QString cover;
    QString audioUrl;
    qint64 videoId = 0;
    // A lyric address or the lyric itself.
    QString lyric;

    [[nodiscard]] static MelodeckSong fromJson(const QJsonObject& json);
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] bool playable() const { return !audioUrl.isEmpty(); }
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString debugText() const;
    bool operator==(const MelodeckSong&) const = default;
};

struct MelodeckSinger {
    qint64 id = 0;
    QString name;
    QString avatar;
    QString bgImg;
    bool follow = false;
    qint64 fans = 0;
    qint64 musicNum = 0;

    [[nodiscard]] static MelodeckSinger fromJson(const QJsonObject& json);
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] QString debugText() const;
    // The number of songs is not part of a singer's identity.
    bool operator==(const MelodeckSinger& other) const;
};

struct MelodeckAlbum {
    qint64 id = 0;
    QString name;
    QString cover;
    qint64 singerId = 0;
    QString singerName;
    QString singerAvatar;
    qint64 songCount = 0;
    qint64 playCount = 0;
    QList<MelodeckSong> songs;

    [[nodiscard]] static MelodeckAlbum fromJson(const QJsonObject& json);
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] QString debugText() const;
    // id, name, cover, song count and songs.
    bool operator==(const MelodeckAlbum& other) const;
};

struct MelodeckSongSheet {
    qint64 id = 0;
    QString name;
    QString cover;
    QString description;
    qint64 singerId = 0;
    QString singerName;
    QString singerAvatar;
    qint64 songCount = 0;
    qint64 playCount = 0;
    QList<MelodeckSong> songs;

    [[nodiscard]] static MelodeckSongSheet fromJson(const QJsonObject& json);
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] MelodeckSongSheet copyWith(const QList<MelodeckSong>& newSongs) const;
    [[nodiscard]] QString debugText() const;
    // id, name, cover, song count and songs.
    bool operator==(const MelodeckSongSheet& other) const;
};

struct MelodeckBanner {
    QString image;
    QString title;
    QString url;
    qint64 type = 1;

    [[nodiscard]] static MelodeckBanner fromJson(const QJsonObject& json);
    [[nodiscard]] QJsonObject toJson() const;
    // The song a type-1 banner plays (its url is the id); 0 otherwise.
    [[nodiscard]] qint64 songId() const;
    bool operator==(const MelodeckBanner&) const = default;
};

struct MelodeckHome {
    QList<MelodeckBanner> banners;
    QList<MelodeckSong> daily;
    bool dailyFromTop = false;
    QList<MelodeckSong> hot;
    QList<MelodeckSongSheet> sheets;
    QList<MelodeckSinger> singers;

    [[nodiscard]] static MelodeckHome fromJson(const QJsonObject& json);
    [[nodiscard]] QJsonObject toJson() const;
    // Banners read from a list; those without an image are dropped.
    [[nodiscard]] static QList<MelodeckBanner> bannersFrom(const QJsonValue& value);
    // All five lists empty; the flag does not count.
    [[nodiscard]] bool isEmpty() const;
    bool operator==(const MelodeckHome&) const = default;
};

enum class MelodeckSearchTab { song, singer, sheet };
[[nodiscard]] QString searchTabText(MelodeckSearchTab tab);

struct MelodeckSearchResult {
    QString keyword;
    QList<MelodeckSong> songs;
    QList<MelodeckSinger> singers;
    QList<MelodeckSongSheet> sheets;
    qint64 songCount = 0;
    qint64 singerCount = 0;
    qint64 sheetCount = 0;

    [[nodiscard]] static MelodeckSearchResult fromMusic(const QJsonValue& data);
    [[nodiscard]] static MelodeckSearchResult fromSinger(const QJsonValue& data);
    [[nodiscard]] static MelodeckSearchResult fromSheet(const QJsonValue& data);
    [[nodiscard]] MelodeckSearchResult mergeWith(const MelodeckSearchResult& other) const;
    bool operator==(const MelodeckSearchResult&) const = default;
};

// The tabs worth showing: song, singer, sheet, each only with results.
[[nodiscard]] QList<MelodeckSearchTab> searchTabsOf(const MelodeckSearchResult& result);

// One model per array item that is an object; anything else reads as empty.
[[nodiscard]] QList<MelodeckSong> songsFromList(const QJsonValue& value);
[[nodiscard]] QList<MelodeckSinger> singersFromList(const QJsonValue& value);
[[nodiscard]] QList<MelodeckSongSheet> songSheetsFromList(const QJsonValue& value);
[[nodiscard]] QList<MelodeckAlbum> albumsFromList(const QJsonValue& value);

[[nodiscard]] QJsonArray songsToJson(const QList<MelodeckSong>& songs);
[[nodiscard]] QJsonArray singersToJson(const QList<MelodeckSinger>& singers);
[[nodiscard]] QJsonArray songSheetsToJson(const QList<MelodeckSongSheet>& sheets);
[[nodiscard]] QJsonArray albumsToJson(const QList<MelodeckAlbum>& albums);

} // namespace tessaro
