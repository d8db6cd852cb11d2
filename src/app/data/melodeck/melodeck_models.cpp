/*
 * Reads the music service's JSON into plain value types and writes them back. Each fromJson takes
 * its fields through pick, and nested lists go through listOf, which calls the item type's own
 * fromJson. toJson writes a field under the key its reader tries first, so the same fromJson can
 * read the result back. Search replies take another path: searchOf fills the list and count of one
 * tab, and mergeWith joins such partial results into one.
 */
#include "data/melodeck/melodeck_models.h"

#include "core/util/json_value.h"

#include <initializer_list>

namespace tessaro {
namespace {

// The first of keys whose value is present and not null.
QJsonValue pick(const QJsonObject& json, std::initializer_list<QStringView> keys)
{
    // An empty string or a zero is a value too and ends the search: {"songId": 0, "id": 7} gives
    // 0, not 7.
    for (const QStringView key : keys) {
        const QJsonValue value = json.value(key);
        if (!value.isUndefined() && !value.isNull())
            return value;
    }
    return QJsonValue::Null;
}

// When no key matches, the converter is handed a JSON null, so what a missing field becomes is
// decided by asInt here and by asText in textOf.
qint64 intOf(const QJsonObject& json, std::initializer_list<QStringView> keys)
{
    return asInt(pick(json, keys));
}

QString textOf(const QJsonObject& json, std::initializer_list<QStringView> keys)
{
    return asText(pick(json, keys));
}

// T needs a static fromJson that takes an object. Items of another kind are skipped without
// leaving a gap, so [{...}, null, {...}] gives two models and positions may differ from those in
// the array.
template <typename T> QList<T> listOf(const QJsonValue& value)
{
    QList<T> out;
    if (!value.isArray())
        return out;
    for (const QJsonValue& item : value.toArray()) {
        if (item.isObject())
            out.append(T::fromJson(item.toObject()));
    }
    return out;
}

template <typename T> QJsonArray listJson(const QList<T>& items)
{
    QJsonArray out;
    for (const T& item : items)
        out.append(item.toJson());
    return out;
}

// Fills only the list and the count that belong to tab. The other lists stay empty and the other
// counts 0, which is what lets mergeWith simply add results of different tabs.
MelodeckSearchResult searchOf(const QJsonValue& data, QStringView listKey,
                              MelodeckSearchTab tab)
{
    const QJsonObject json = asMap(data);
    MelodeckSearchResult result;
    result.keyword = textOf(json, {u"tkeyword", u"keyword"});
    const QJsonValue list = json.value(listKey);
    // The number of models really read, after items that are not objects were skipped. It is the
    // fallback for the total below.
    qint64 length = 0;
    switch (tab) {
    case MelodeckSearchTab::song:
        result.songs = songsFromList(list);
        length = result.songs.size();
        break;
    case MelodeckSearchTab::singer:
        result.singers = singersFromList(list);
        length = result.singers.size();
        break;
    case MelodeckSearchTab::sheet:
        result.sheets = songSheetsFromList(list);
        length = result.sheets.size();
        break;
    }
    // The total comes from the reply and is kept apart from the list's length, so the two may
    // differ.
    const qint64 count = asInt(json.value(u"counts"), length);
    switch (tab) {
    case MelodeckSearchTab::song:
        result.songCount = count;
        break;
    case MelodeckSearchTab::singer:
        result.singerCount = count;
        break;
    case MelodeckSearchTab::sheet:
        result.sheetCount = count;
        break;
    }
    return result;
}

} // namespace

// Only the brackets go, the text between them stays: "[Moon]light" becomes "Moonlight". Text
// without brackets is returned as it is.
QString stripMelodeckMarkup(const QString& text)
{
    if (!text.contains(u'[') && !text.contains(u']'))
        return text;
    QString out = text;
    out.remove(u'[');
    out.remove(u']');
    return out;
}

// The song's, singer's and album's names lose their brackets here, so songs from search replies
// and from other lists read alike.
MelodeckSong MelodeckSong::fromJson(const QJsonObject& json)
{
    MelodeckSong song;
    song.id = intOf(json, {u"songId", u"id"});
    song.name = stripMelodeckMarkup(textOf(json, {u"songName", u"name"}));
    song.singerName = stripMelodeckMarkup(textOf(json, {u"singerName"}));
    song.singerId = intOf(json, {u"singerId"});
    song.albumName = stripMelodeckMarkup(textOf(json, {u"albumName"}));
    song.albumId = intOf(json, {u"albumId"});
    song.cover = textOf(json, {u"songCoverImage", u"cover"});
    song.audioUrl = textOf(json, {u"audioLink", u"audioUrl"});
    song.videoId = intOf(json, {u"videoId"});
    // The lyric must keep its brackets, since parseLrc finds the time tags by them.
    song.lyric = textOf(json, {u"lyric"});
    return song;
}

// Empty and zero fields are written too, so the object has the same keys for every song.
QJsonObject MelodeckSong::toJson() const
{
    return {{QStringLiteral("songId"), id},           {QStringLiteral("songName"), name},
            {QStringLiteral("singerName"), singerName}, {QStringLiteral("singerId"), singerId},
            {QStringLiteral("albumName"), albumName},   {QStringLiteral("albumId"), albumId},
            {QStringLiteral("songCoverImage"), cover},  {QStringLiteral("audioLink"), audioUrl},
            {QStringLiteral("videoId"), videoId},       {QStringLiteral("lyric"), lyric}};
}

// Singer "A" with album "B" gives "A - B". Without an album the singer stands alone, with no dash
// left hanging.
QString MelodeckSong::subtitle() const
{
    if (albumName.isEmpty())
        return singerName;
    return singerName + QStringLiteral(" - ") + albumName;
}

QString MelodeckSong::debugText() const
{
    // Both names go in through one arg call, so a "%3" inside the song's name is not taken for a
    // place marker.
    return QStringLiteral("MelodeckSong(%1, %2 - %3)").arg(id).arg(name, singerName);
}

// Unlike a song's names, the singer's name is taken as sent, brackets included.
MelodeckSinger MelodeckSinger::fromJson(const QJsonObject& json)
{
    MelodeckSinger singer;
    singer.id = intOf(json, {u"singerId", u"id"});
    singer.name = textOf(json, {u"singerName", u"name"});
    singer.avatar = textOf(json, {u"avatar"});
    singer.bgImg = textOf(json, {u"bgImg"});
    singer.follow = asBool(pick(json, {u"follow"}));
    singer.fans = intOf(json, {u"fans"});
    singer.musicNum = intOf(json, {u"musicNum"});
    return singer;
}

QJsonObject MelodeckSinger::toJson() const
{
    return {{QStringLiteral("singerId"), id}, {QStringLiteral("singerName"), name},
            {QStringLiteral("avatar"), avatar}, {QStringLiteral("bgImg"), bgImg},
            {QStringLiteral("follow"), follow}, {QStringLiteral("fans"), fans},
            {QStringLiteral("musicNum"), musicNum}};
}

QString MelodeckSinger::debugText() const
{
    return QStringLiteral("MelodeckSinger(%1, %2)").arg(id).arg(name);
}

// Home pages and search results compare their singers through this operator, so a change of
// musicNum alone leaves them equal too.
bool MelodeckSinger::operator==(const MelodeckSinger& o) const
{
    return id == o.id && name == o.name && avatar == o.avatar && bgImg == o.bgImg &&
           follow == o.follow && fans == o.fans;
}

// songCount is read from its own key and not derived from songList, so an album can state a count
// while its songs are empty.
MelodeckAlbum MelodeckAlbum::fromJson(const QJsonObject& json)
{
    MelodeckAlbum album;
    album.id = intOf(json, {u"albumId", u"id"});
    album.name = textOf(json, {u"albumName", u"name"});
    album.cover = textOf(json, {u"albumCoverImage", u"cover"});
    album.singerId = intOf(json, {u"singerId"});
    album.singerName = textOf(json, {u"singerName"});
    album.singerAvatar = textOf(json, {u"singerAvatar"});
    album.songCount = intOf(json, {u"songCount"});
    album.playCount = intOf(json, {u"playCount"});
    album.songs = songsFromList(json.value(u"songList"));
    return album;
}

QJsonObject MelodeckAlbum::toJson() const
{
    return {{QStringLiteral("albumId"), id},
            {QStringLiteral("albumName"), name},
            {QStringLiteral("albumCoverImage"), cover},
            {QStringLiteral("singerId"), singerId},
            {QStringLiteral("singerName"), singerName},
            {QStringLiteral("singerAvatar"), singerAvatar},
            {QStringLiteral("songCount"), songCount},
            {QStringLiteral("playCount"), playCount},
            {QStringLiteral("songList"), songsToJson(songs)}};
}

QString MelodeckAlbum::debugText() const
{
    return QStringLiteral("MelodeckAlbum(%1, %2)").arg(id).arg(name);
}

// A change in the play count or the singer fields alone does not make two albums differ. Songs are
// compared in order and by all their fields.
bool MelodeckAlbum::operator==(const MelodeckAlbum& o) const
{
    return id == o.id && name == o.name && cover == o.cover && songCount == o.songCount &&
           songs == o.songs;
}

MelodeckSongSheet MelodeckSongSheet::fromJson(const QJsonObject& json)
{
    MelodeckSongSheet sheet;
    sheet.id = intOf(json, {u"songSheetId", u"id"});
    sheet.name = textOf(json, {u"songSheetName", u"name"});
    sheet.cover = textOf(json, {u"songSheetCoverImage", u"cover"});
    sheet.description = textOf(json, {u"songSheetDescription", u"description"});
    sheet.singerId = intOf(json, {u"singerId"});
    sheet.singerName = textOf(json, {u"singerName"});
    sheet.singerAvatar = textOf(json, {u"singerAvatar"});
    sheet.songCount = intOf(json, {u"songCount"});
    // The play count has two possible keys; toJson writes it under the first.
    sheet.playCount = intOf(json, {u"playCount", u"songSheetPlayCount"});
    sheet.songs = songsFromList(json.value(u"songList"));
    return sheet;
}

QJsonObject MelodeckSongSheet::toJson() const
{
    return {{QStringLiteral("songSheetId"), id},
            {QStringLiteral("songSheetName"), name},
            {QStringLiteral("songSheetCoverImage"), cover},
            {QStringLiteral("songSheetDescription"), description},
            {QStringLiteral("singerId"), singerId},
            {QStringLiteral("singerName"), singerName},
            {QStringLiteral("singerAvatar"), singerAvatar},
            {QStringLiteral("songCount"), songCount},
            {QStringLiteral("playCount"), playCount},
            {QStringLiteral("songList"), songsToJson(songs)}};
}

// Replaces the songs only. songCount keeps its value: a sheet that states 30 songs still states 30
// after it is given a list of 10.
MelodeckSongSheet MelodeckSongSheet::copyWith(const QList<MelodeckSong>& newSongs) const
{
    MelodeckSongSheet copy = *this;
    copy.songs = newSongs;
    return copy;
}

QString MelodeckSongSheet::debugText() const
{
    // The number shown is that of the songs held, not songCount.
    return QStringLiteral("MelodeckSongSheet(%1, %2, %3 首)").arg(id).arg(name).arg(songs.size());
}

// Play count, description and singer fields are left out, so sheets that differ only there count
// as equal.
bool MelodeckSongSheet::operator==(const MelodeckSongSheet& o) const
{
    return id == o.id && name == o.name && cover == o.cover && songCount == o.songCount &&
           songs == o.songs;
}

MelodeckBanner MelodeckBanner::fromJson(const QJsonObject& json)
{
    MelodeckBanner banner;
    banner.image = textOf(json, {u"bannerImg", u"image"});
    banner.title = textOf(json, {u"bannerTitle", u"title"});
    banner.url = textOf(json, {u"bannerUrl", u"url"});
    // The fallback 1 matches the struct's own default, and it is the type for which songId reads
    // the url as a number.
    banner.type = asInt(pick(json, {u"type"}), 1);
    return banner;
}

QJsonObject MelodeckBanner::toJson() const
{
    return {{QStringLiteral("bannerImg"), image}, {QStringLiteral("bannerTitle"), title},
            {QStringLiteral("bannerUrl"), url}, {QStringLiteral("type"), type}};
}

// A type-1 banner with url "123" gives 123. With a web address in url the conversion fails and
// gives 0, so callers can take 0 as no song.
qint64 MelodeckBanner::songId() const
{
    if (type != 1)
        return 0;
    bool ok = false;
    const qint64 id = url.toLongLong(&ok);
    return ok ? id : 0;
}

MelodeckHome MelodeckHome::fromJson(const QJsonObject& json)
{
    MelodeckHome home;
    home.banners = bannersFrom(json.value(u"banners"));
    home.daily = songsFromList(json.value(u"daily"));
    // Only a JSON true counts. A missing key, null, 1 or the text "true" all give false.
    home.dailyFromTop = json.value(u"dailyFromTop") == QJsonValue(true);
    home.hot = songsFromList(json.value(u"hot"));
    home.sheets = songSheetsFromList(json.value(u"sheets"));
    home.singers = singersFromList(json.value(u"singers"));
    return home;
}

QJsonObject MelodeckHome::toJson() const
{
    return {{QStringLiteral("banners"), listJson(banners)},
            {QStringLiteral("daily"), songsToJson(daily)},
            {QStringLiteral("dailyFromTop"), dailyFromTop},
            {QStringLiteral("hot"), songsToJson(hot)},
            {QStringLiteral("sheets"), songSheetsToJson(sheets)},
            {QStringLiteral("singers"), singersToJson(singers)}};
}

// toJson writes the banners unfiltered, so one without an image that was put into the list by hand
// is gone after reading back.
QList<MelodeckBanner> MelodeckHome::bannersFrom(const QJsonValue& value)
{
    QList<MelodeckBanner> out;
    for (const MelodeckBanner& banner : listOf<MelodeckBanner>(value)) {
        if (!banner.image.isEmpty())
            out.append(banner);
    }
    return out;
}

// Because bannersFrom drops banners without an image, a reply that holds nothing else reads as an
// empty home page.
bool MelodeckHome::isEmpty() const
{
    return banners.isEmpty() && daily.isEmpty() && hot.isEmpty() && sheets.isEmpty() &&
           singers.isEmpty();
}

QString searchTabText(MelodeckSearchTab tab)
{
    switch (tab) {
    case MelodeckSearchTab::song:
        return QStringLiteral("MelodeckSearchTab.song");
    case MelodeckSearchTab::singer:
        return QStringLiteral("MelodeckSearchTab.singer");
    case MelodeckSearchTab::sheet:
        return QStringLiteral("MelodeckSearchTab.sheet");
    }
    // Reached only by a value outside the three tabs.
    return {};
}

// This reader and the two after it differ in the list key and in the tab they fill; keyword and
// total are read the same way for all three.
MelodeckSearchResult MelodeckSearchResult::fromMusic(const QJsonValue& data)
{
    return searchOf(data, u"songList", MelodeckSearchTab::song);
}

MelodeckSearchResult MelodeckSearchResult::fromSinger(const QJsonValue& data)
{
    return searchOf(data, u"singerList", MelodeckSearchTab::singer);
}

MelodeckSearchResult MelodeckSearchResult::fromSheet(const QJsonValue& data)
{
    return searchOf(data, u"songSheetList", MelodeckSearchTab::sheet);
}

// This result's keyword wins unless it is empty, and its items come before the other's. Nothing is
// deduplicated and the counts are added: 12 songs merged with 3 singers gives songCount 12 + 0 and
// singerCount 0 + 3, while two results of the same tab get their totals summed.
MelodeckSearchResult MelodeckSearchResult::mergeWith(const MelodeckSearchResult& other) const
{
    MelodeckSearchResult merged;
    merged.keyword = keyword.isEmpty() ? other.keyword : keyword;
    merged.songs = songs + other.songs;
    merged.singers = singers + other.singers;
    merged.sheets = sheets + other.sheets;
    merged.songCount = songCount + other.songCount;
    merged.singerCount = singerCount + other.singerCount;
    merged.sheetCount = sheetCount + other.sheetCount;
    return merged;
}

// Goes by the lists and not by the counts: a songCount of 5 with no songs read gives no song tab.
// The order of the checks is the order of the tabs.
QList<MelodeckSearchTab> searchTabsOf(const MelodeckSearchResult& result)
{
    QList<MelodeckSearchTab> tabs;
    if (!result.songs.isEmpty())
        tabs.append(MelodeckSearchTab::song);
    if (!result.singers.isEmpty())
        tabs.append(MelodeckSearchTab::singer);
    if (!result.sheets.isEmpty())
        tabs.append(MelodeckSearchTab::sheet);
    return tabs;
}

// listOf is local to this source file, so this function and its three siblings are the way in for
// other code.
QList<MelodeckSong> songsFromList(const QJsonValue& value)
{
    return listOf<MelodeckSong>(value);
}

QList<MelodeckSinger> singersFromList(const QJsonValue& value)
{
    return listOf<MelodeckSinger>(value);
}

QList<MelodeckSongSheet> songSheetsFromList(const QJsonValue& value)
{
    return listOf<MelodeckSongSheet>(value);
}

QList<MelodeckAlbum> albumsFromList(const QJsonValue& value)
{
    return listOf<MelodeckAlbum>(value);
}

// The counterpart of songsFromList: the order is kept and an empty list gives an empty array, not
// null.
QJsonArray songsToJson(const QList<MelodeckSong>& songs)
{
    return listJson(songs);
}

QJsonArray singersToJson(const QList<MelodeckSinger>& singers)
{
    return listJson(singers);
}

QJsonArray songSheetsToJson(const QList<MelodeckSongSheet>& sheets)
{
    return listJson(sheets);
}

QJsonArray albumsToJson(const QList<MelodeckAlbum>& albums)
{
    return listJson(albums);
}

} // namespace tessaro
