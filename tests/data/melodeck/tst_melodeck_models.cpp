/*
 * Checks how music models are read from JSON with alternative key names, written back, compared
 * and merged. Small helpers turn literals into JSON values, which the `fromJson` functions and
 * list readers then take in; the expected results fix the defaults for missing, null or mistyped
 * input. The round trips also tie `toJson` to `fromJson`: a key renamed on one side only would
 * lose its value.
 */
#include "data/melodeck/melodeck_models.h"

#include <QJsonDocument>
#include <QTest>

using namespace tessaro;

namespace {

// Malformed text yields an empty object instead of an error, so a typo in a literal shows up as
// default values in the model.
QJsonObject obj(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Wraps the literal in an array and takes it out again, because a QJsonDocument holds only an
// array or an object at its top level.
QJsonValue val(const char* json)
{
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

} // namespace

class TestMelodeckModels : public QObject {
    Q_OBJECT

private slots:
    void songKeysFallBackOnlyWhenMissingOrNull_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QString>("audio");
        QTest::newRow("second key") << s("{\"id\":7,\"name\":\"N\",\"cover\":\"c\",\"audioUrl\":\"a\"}") << 7LL
                                    << s("N") << s("c") << s("a");
        // Null counts as missing, so the second key of each pair is used: id 7 and name N.
        QTest::newRow("first key null") << s("{\"songId\":null,\"id\":7,\"songName\":null,\"name\":\"N\"}")
                                        << 7LL << s("N") << s("") << s("");
        QTest::newRow("first key wins") << s("{\"songId\":1,\"id\":2,\"songCoverImage\":\"x\",\"cover\":\"y\"}")
                                        << 1LL << s("") << s("x") << s("");
        // An empty string is a present value and ends the search. The audio address therefore
        // stays empty although `audioUrl` holds one, and the song is not playable.
        QTest::newRow("empty text is taken") << s("{\"songName\":\"\",\"name\":\"N\",\"audioLink\":\"\",\"audioUrl\":\"a\"}")
                                             << 0LL << s("") << s("") << s("");
        QTest::newRow("id as text") << s("{\"songId\":\"12\"}") << 12LL << s("") << s("") << s("");
        // Fallback looks at presence, not at whether the value can be read: `x1` gives 0 and the 3
        // under `id` is not tried.
        QTest::newRow("id garbage") << s("{\"songId\":\"x1\",\"id\":3}") << 0LL << s("") << s("") << s("");
    }
    void songKeysFallBackOnlyWhenMissingOrNull()
    {
        QFETCH(QString, json);
        QFETCH(qint64, id);
        QFETCH(QString, name);
        QFETCH(QString, cover);
        QFETCH(QString, audio);
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid during the call.
        const MelodeckSong song = MelodeckSong::fromJson(obj(json.toUtf8().constData()));
        QCOMPARE(song.id, id);
        QCOMPARE(song.name, name);
        QCOMPARE(song.cover, cover);
        QCOMPARE(song.audioUrl, audio);
        QCOMPARE(song.playable(), !audio.isEmpty());
    }

    void otherModelsReadTheirKeyPairs()
    {
        // Numbers and flags may arrive as text: `"1"` reads as true and `"20"` as 20.
        const auto singer = MelodeckSinger::fromJson(
            obj("{\"id\":3,\"name\":\"[S]inger\",\"follow\":\"1\",\"fans\":\"20\",\"musicNum\":4}"));
        QCOMPARE(singer.id, 3);
        QCOMPARE(singer.name, QStringLiteral("[S]inger")); // brackets stay outside songs
        QVERIFY(singer.follow);
        QCOMPARE(singer.fans, 20);
        // The 5 and the `"x"` in the list are not objects and are skipped, which leaves one song.
        const auto album = MelodeckAlbum::fromJson(
            obj("{\"id\":4,\"name\":\"A\",\"cover\":\"c\",\"songList\":[{\"songId\":1},5,\"x\"]}"));
        QCOMPARE(album.id, 4);
        QCOMPARE(album.cover, QStringLiteral("c"));
        QCOMPARE(album.songs.size(), 1);
        const auto sheet = MelodeckSongSheet::fromJson(
            obj("{\"id\":5,\"name\":\"S\",\"description\":\"d\",\"songSheetPlayCount\":9}"));
        QCOMPARE(sheet.id, 5);
        QCOMPARE(sheet.description, QStringLiteral("d"));
        QCOMPARE(sheet.playCount, 9);
        // The last number in the text is the count of songs held, 0 here, and not the play count
        // of 9.
        QCOMPARE(sheet.debugText(), QStringLiteral("MelodeckSongSheet(5, S, 0 首)"));
    }

    void songNamesLoseTheirMarkup()
    {
        // Brackets are removed one by one and need no partner: `B]` becomes `B`. The subtitle is
        // built from the cleaned names.
        const auto song = MelodeckSong::fromJson(
            obj("{\"songName\":\"Hello [World]\",\"singerName\":\"[A]\",\"albumName\":\"B]\"}"));
        QCOMPARE(song.name, QStringLiteral("Hello World"));
        QCOMPARE(song.singerName, QStringLiteral("A"));
        QCOMPARE(song.albumName, QStringLiteral("B"));
        QCOMPARE(song.subtitle(), QStringLiteral("A - B"));
        QCOMPARE(stripMelodeckMarkup(QStringLiteral("plain")), QStringLiteral("plain"));
    }

    void modelsRoundTripThroughTheirStoredKeys()
    {
        // The values are assigned by position, so reordering the struct's fields changes what this
        // sets. The names carry no brackets because reading would strip them and the round trip
        // would no longer match.
        MelodeckSong song{1, QStringLiteral("n"), QStringLiteral("s"), 2, QStringLiteral("a"),
                          3, QStringLiteral("https://c"), QStringLiteral("https://a"), 4,
                          QStringLiteral("[00:01]x")};
        QCOMPARE(MelodeckSong::fromJson(song.toJson()), song);
        MelodeckSongSheet sheet;
        sheet.id = 9;
        sheet.name = QStringLiteral("s");
        sheet.songs = {song};
        sheet.playCount = 3;
        QCOMPARE(MelodeckSongSheet::fromJson(sheet.toJson()), sheet);
        // Compared separately, so that a lost play count shows up whether or not sheet equality
        // looks at it.
        QCOMPARE(MelodeckSongSheet::fromJson(sheet.toJson()).playCount, 3);
        MelodeckHome home;
        home.banners = {MelodeckBanner{QStringLiteral("i"), QStringLiteral("t"), QStringLiteral("5"), 1}};
        home.daily = {song};
        home.dailyFromTop = true;
        home.singers = {MelodeckSinger{1, QStringLiteral("x"), {}, {}, true, 2, 3}};
        QCOMPARE(MelodeckHome::fromJson(home.toJson()), home);
    }

    void equalityUsesTheNamedFields()
    {
        // `musicNum` takes no part in singer equality, so 99 against 3 still compares equal, while
        // a change of `fans` from 2 to 3 does not.
        MelodeckSinger a{1, QStringLiteral("x"), {}, {}, false, 2, 3};
        MelodeckSinger b = a;
        b.musicNum = 99;
        QCOMPARE(a, b);
        b.fans = 3;
        QVERIFY(!(a == b));
        // Two albums with the same id stay equal even when play count and singer name differ.
        MelodeckAlbum x;
        x.id = 1;
        MelodeckAlbum y = x;
        y.playCount = 7;
        y.singerName = QStringLiteral("other");
        QCOMPARE(x, y);
    }

    void bannersAndTheirSongs_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("songId");
        QTest::addColumn<qint64>("type");
        // The target is read as a song id only for type 1, which is also the type assumed when the
        // key is missing. The same `42` under type 2 gives 0, and so does a target that is not a
        // number.
        QTest::newRow("type 1 number") << s("{\"bannerUrl\":\"42\",\"type\":1}") << 42LL << 1LL;
        QTest::newRow("no type") << s("{\"url\":\"42\"}") << 42LL << 1LL;
        QTest::newRow("type 1 not a number") << s("{\"url\":\"https://x\"}") << 0LL << 1LL;
        QTest::newRow("type 2 number") << s("{\"url\":\"42\",\"type\":2}") << 0LL << 2LL;
    }
    void bannersAndTheirSongs()
    {
        QFETCH(QString, json);
        QFETCH(qint64, songId);
        QFETCH(qint64, type);
        const auto banner = MelodeckBanner::fromJson(obj(json.toUtf8().constData()));
        QCOMPARE(banner.songId(), songId);
        QCOMPARE(banner.type, type);
    }

    void listsSkipWhatIsNotAnObject()
    {
        // A banner needs an image: the entry with only a title and the bare number are both
        // dropped, leaving one.
        QCOMPARE(MelodeckHome::bannersFrom(val("[{\"image\":\"a\"},{\"title\":\"no image\"},3]")).size(),
                 1);
        // A single object is not treated as a list of one; like null, it gives an empty list.
        QVERIFY(songsFromList(val("{\"songId\":1}")).isEmpty());
        QVERIFY(songsFromList(QJsonValue::Null).isEmpty());
        // The flag only qualifies the daily songs, so a home without content stays empty even when
        // it is set.
        MelodeckHome flagged;
        flagged.dailyFromTop = true;
        QVERIFY(flagged.isEmpty());
    }

    void searchRepliesCountsAndMerging()
    {
        // `tkeyword` takes precedence over `keyword`. Without `counts` the total falls back to the
        // length of the list, here 2.
        const auto songs = MelodeckSearchResult::fromMusic(
            val("{\"songList\":[{\"songId\":1},{\"songId\":2}],\"tkeyword\":\"k\",\"keyword\":\"other\"}"));
        QCOMPARE(songs.keyword, QStringLiteral("k"));
        QCOMPARE(songs.songCount, 2);
        // A given total wins over the list length, since a reply may hold just one page: 120 with
        // one entry listed.
        const auto counted = MelodeckSearchResult::fromMusic(val("{\"songList\":[{}],\"counts\":120}"));
        QCOMPARE(counted.songCount, 120);
        const auto singers = MelodeckSearchResult::fromSinger(val("{\"singerList\":[{\"id\":3}]}"));
        QCOMPARE(singers.keyword, QString());
        // Merging joins results of different kinds: songs come from the left side and singers from
        // the right. The right side has an empty keyword, which must not overwrite `k`.
        const auto merged = songs.mergeWith(singers);
        QCOMPARE(merged.keyword, QStringLiteral("k"));
        QCOMPARE(merged.songs.size(), 2);
        QCOMPARE(merged.singers.size(), 1);
        QCOMPARE(merged.singerCount, 1);
        // Only kinds with results get a tab, songs before singers.
        QCOMPARE(searchTabsOf(merged),
                 (QList<MelodeckSearchTab>{MelodeckSearchTab::song, MelodeckSearchTab::singer}));
        // A reply that is an array instead of an object is read as an empty result, not as an
        // error.
        QVERIFY(searchTabsOf(MelodeckSearchResult::fromSheet(val("[1]"))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMelodeckModels)
#include "tst_melodeck_models.moc"

