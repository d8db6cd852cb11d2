/*
 * Turns a song into a chat card and back. fromSong copies the song, toExt writes the JSON keys
 * that musicCardOf looks up in a message, and toSong hands the result to the player. A card keeps
 * its addresses as they came; the http(s) check runs where they are used, in toSong, safeCover and
 * playable.
 */
#include "domain/melodeck/music_card.h"

#include "core/util/json_value.h"
#include "data/model/message.h"

#include <QUrl>

namespace tessaro {
namespace {

QString textKey(const Message& message, const QString& key)
{
    // Empty text in ext counts as missing, so extra is asked next.
    const QString fromExt = asText(message.ext.value(key));
    return fromExt.isEmpty() ? asText(message.extra.value(key)) : fromExt;
}

qint64 intKey(const Message& message, const QString& key)
{
    const QJsonValue fromExt = message.ext.value(key);
    // Only a missing or null value falls through to extra; a 0 in ext wins.
    if (!fromExt.isUndefined() && !fromExt.isNull())
        return asInt(fromExt);
    return asInt(message.extra.value(key));
}

QString webOnly(const QString& text)
{
    return isMelodeckWebAddress(text) ? text : QString();
}

} // namespace

bool isMelodeckWebAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") &&
           !url.host().isEmpty();
}

MusicCard MusicCard::fromSong(const MelodeckSong& song)
{
    // Filled by position, so this order must match the fields of MusicCard.
    return {song.id,       song.name,          song.singerName, song.singerId,
            song.albumName, song.albumId,      song.cover,      song.audioUrl};
}

MelodeckSong MusicCard::toSong() const
{
    MelodeckSong song;
    song.id = songId;
    song.name = name;
    song.singerName = singer;
    song.singerId = singerId;
    song.albumName = album;
    song.albumId = albumId;
    song.cover = webOnly(cover);
    song.audioUrl = webOnly(audioUrl);
    return song;
}

QJsonObject MusicCard::toExt() const
{
    return {{QStringLiteral("songId"), songId},     {QStringLiteral("name"), name},
            {QStringLiteral("singer"), singer},     {QStringLiteral("singerId"), singerId},
            {QStringLiteral("album"), album},       {QStringLiteral("albumId"), albumId},
            {QStringLiteral("cover"), cover},       {QStringLiteral("audioUrl"), audioUrl}};
}

QString MusicCard::content(const Translate& t) const
{
    return u'[' + t(QStringLiteral("common.music"), {}) + QStringLiteral("] ") + displayTitle();
}

QString MusicCard::displayTitle() const
{
    const QString title = QStringLiteral("《") + name + QStringLiteral("》");
    // Without a singer the dash is left out too: 《A》 instead of 《A》- B.
    return singer.isEmpty() ? title : title + QStringLiteral("- ") + singer;
}

bool MusicCard::playable() const
{
    return isMelodeckWebAddress(audioUrl);
}

QString MusicCard::safeCover() const
{
    return webOnly(cover);
}

QString MusicCard::debugText() const
{
    // The two-argument arg fills both texts in one pass, so a % mark inside the name is not taken
    // for a placeholder.
    return QStringLiteral("MusicCard(%1, %2 - %3)").arg(songId).arg(name, singer);
}

MusicCard musicCardOf(const Message& message)
{
    MusicCard card;
    card.songId = intKey(message, QStringLiteral("songId"));
    card.name = textKey(message, QStringLiteral("name"));
    card.singer = textKey(message, QStringLiteral("singer"));
    card.singerId = intKey(message, QStringLiteral("singerId"));
    card.album = textKey(message, QStringLiteral("album"));
    card.albumId = intKey(message, QStringLiteral("albumId"));
    card.cover = textKey(message, QStringLiteral("cover"));
    card.audioUrl = textKey(message, QStringLiteral("audioUrl"));
    return card;
}

} // namespace tessaro
