/*
 * Checks the card that carries a song inside a chat message: song to card, card to the message's
 * ext object, and back to a card and a song. The rest covers the display texts, the fallback from
 * ext to extra field by field, and the rule that only web addresses for audio and cover get
 * through to the player, whatever the message says.
 */
#include "data/model/message.h"
#include "domain/melodeck/music_card.h"

#include <QTest>

using namespace tessaro;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Knows a single key and returns any other unchanged, so a wrong key would show up in the compared
// text.
QString t(const QString& key, const TranslateParams&)
{
    return key == u"common.music" ? s("音乐") : key;
}

// All ten fields are filled, so that a field lost on the way through the card shows up as a
// difference.
MelodeckSong sharedSong()
{
    return {42, s("Song"), s("Singer"), 7, s("Album"), 8, s("https://c/1.png"),
            s("https://a/1.mp3"), 5, s("[00:01]x")};
}

} // namespace

class TestMusicCard : public QObject {
    Q_OBJECT

private slots:
    void aSentCardReadsBack()
    {
        const MusicCard card = MusicCard::fromSong(sharedSong());
        const QJsonObject ext = card.toExt();
        // Ten song fields less the video id and the lyric, which a card does not carry, leave
        // eight entries.
        QCOMPARE(ext.size(), 8);
        QCOMPARE(ext.value(s("songId")), QJsonValue(42));
        Message message;
        message.type = s("melodeck");
        message.ext = ext;
        QCOMPARE(musicCardOf(message), card);
        // The song that comes back equals the original except for those two fields, which return
        // to their defaults.
        MelodeckSong expected = sharedSong();
        expected.videoId = 0;
        expected.lyric.clear();
        QCOMPARE(card.toSong(), expected);
        QVERIFY(card.playable());
        QCOMPARE(card.content(t), s("[音乐] 《Song》- Singer"));
        QCOMPARE(card.debugText(), s("MusicCard(42, Song - Singer)"));
    }

    // Without a singer the title must not end in a dangling "- ". A card without an audio address
    // is not playable.
    void titlesWithoutSinger()
    {
        MusicCard card;
        card.name = s("Solo");
        QCOMPARE(card.displayTitle(), s("《Solo》"));
        QCOMPARE(card.content(t), s("[音乐] 《Solo》"));
        QVERIFY(!card.playable());
    }

    void readerFallsBackToTheRecord_data()
    {
        QTest::addColumn<QJsonObject>("ext");
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<qint64>("songId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("playable");
        QTest::newRow("record only, id as text")
            << QJsonObject{} << QJsonObject{{s("songId"), s("42")}, {s("name"), s("Top")}} << 42LL
            << s("Top") << false;
        // The fallback works for each field by itself: the empty audio address in ext gives way to
        // the one in extra, while the name "E" from ext still wins over "R".
        QTest::newRow("empty audio in ext")
            << QJsonObject{{s("audioUrl"), s("")}, {s("name"), s("E")}}
            << QJsonObject{{s("audioUrl"), s("https://a/x.mp3")}, {s("name"), s("R")}} << 0LL
            << s("E") << true;
        // A null counts as missing, so the id 7 from extra is used. In the next row "abc" is
        // present and therefore wins, but it is not a number and becomes 0, not 7.
        QTest::newRow("null id in ext") << QJsonObject{{s("songId"), QJsonValue::Null}}
                                        << QJsonObject{{s("songId"), 7}} << 7LL << QString() << false;
        QTest::newRow("non-numeric id in ext stays 0")
            << QJsonObject{{s("songId"), s("abc")}} << QJsonObject{{s("songId"), 7}} << 0LL
            << QString() << false;
        // An address with another scheme is not enough to make a card playable, even though the
        // field is filled.
        QTest::newRow("file audio is not playable")
            << QJsonObject{{s("audioUrl"), s("file:///home/u/secret.mp3")}} << QJsonObject{} << 0LL
            << QString() << false;
        QTest::newRow("javascript audio is not playable")
            << QJsonObject{{s("audioUrl"), s("javascript:alert(1)")}} << QJsonObject{} << 0LL
            << QString() << false;
    }
    void readerFallsBackToTheRecord()
    {
        QFETCH(QJsonObject, ext);
        QFETCH(QJsonObject, extra);
        QFETCH(qint64, songId);
        QFETCH(QString, name);
        QFETCH(bool, playable);
        Message message;
        message.ext = ext;
        message.extra = extra;
        const MusicCard card = musicCardOf(message);
        QCOMPARE(card.songId, songId);
        QCOMPARE(card.name, name);
        QCOMPARE(card.playable(), playable);
        // Whatever the card says, the player only gets web addresses.
        const MelodeckSong song = card.toSong();
        // Holds for each row, whether the address came from ext or extra: the song has either no
        // audio address or an https one.
        QVERIFY(song.audioUrl.isEmpty() || song.audioUrl.startsWith(u"https://"));
    }

    // The card keeps the cover as it was received, and the check is applied on reading. Use
    // safeCover() or toSong() for display, since the raw field may still hold a local path.
    void coversFromOutsideAreWebOnly()
    {
        MusicCard card;
        card.cover = s("file:///etc/hosts");
        QCOMPARE(card.safeCover(), QString());
        QCOMPARE(card.toSong().cover, QString());
        card.cover = s("https://c/ok.png");
        QCOMPARE(card.safeCover(), card.cover);
    }
};

QTEST_GUILESS_MAIN(TestMusicCard)
#include "tst_music_card.moc"
