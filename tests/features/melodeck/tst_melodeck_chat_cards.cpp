#include "chat_card_rig.h"
#include "domain/melodeck/melodeck_controllers.h"
#include "domain/melodeck/melodeck_player.h"

#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

MelodeckSong song(qint64 id, const QString& name, const QString& audioUrl)
{
    MelodeckSong s;
    s.id = id;
    s.name = name;
    s.singerName = u"Lin Hai"_s;
    s.albumName = u"Harbour Lights"_s;
    s.audioUrl = audioUrl;
    return s;
}

MelodeckPlayerNotifier& playerOf(ChatCardRig& rig)
{
    return rig.main->container().read(melodeckPlayerProvider);
}

bool play(ChatCardRig& rig, const MelodeckSong& s)
{
    TaskProbe<> probe(playerOf(rig).playSong(s));
    return rig.runUntil([&] {
        const MelodeckSong* current = playerOf(rig).state().current();
        return probe.done() && current && current->id == s.id && playerOf(rig).state().playing;
    });
}

} // namespace

class TestMelodeckChatCards : public QObject {
    Q_OBJECT

private slots:
    // The player page shares the song into two chats through the forward
    // picker: one "melodeck" message each, one toast. The chat shows the card,
    // and a tap on it plays that song again and opens the player page.
    void sharedSongPlaysFromItsCard()
    {
        ChatCardRig rig;
        QVERIFY(rig.startAt(500));
        const MelodeckSong tide = song(1, u"Morning Tide"_s, u"https://cdn.example/1.mp3"_s);
        QVERIFY(play(rig, tide));
        rig.router().push(u"/melodeck/player"_s);
        QVERIFY(tapItem(rig.waitShown(u"melodeckPlayerShare"_s)));
        QVERIFY(rig.waitShown(u"forwardPicker"_s));
        rig.saveShot(u"melodeck-share-picker-500"_s);
        QVERIFY(rig.pick({u"Carol"_s, u"Bob"_s}));

        QVERIFY(rig.runUntil([&] { return rig.sentByAnn(u"melodeck"_s).size() == 2; }));
        const QString content = rig.sentByAnn(u"melodeck"_s).first().section(u':', 1);
        QCOMPARE(rig.sentByAnn(u"melodeck"_s),
                 (QStringList{rig.carol + u':' + content, rig.bob + u':' + content}));
        QVERIFY(content.contains(u"Morning Tide"_s));
        QVERIFY(rig.runUntil([&] {
            return rig.toasts.contains(rig.main->container().read(appI18nProvider).t(
                u"melodeck.sharedCount"_s, {{u"count"_s, u"2"_s}}));
        }));

        // Something else plays meanwhile; the card brings the shared song back.
        QVERIFY(play(rig, song(2, u"Paper Boats"_s, u"https://cdn.example/2.mp3"_s)));
        QVERIFY(rig.openChat(rig.bob));
        QQuickItem* card = rig.waitShown(u"musicCardBubble"_s);
        QVERIFY(card);
        QCOMPARE(findItem(card, u"musicName"_s)->property("text").toString(), u"Morning Tide"_s);
        rig.saveShot(u"melodeck-card-in-chat-500"_s);
        QVERIFY(tapItem(card));
        QVERIFY(rig.runUntil([&] { return rig.router().currentPath() == u"/melodeck/player"; }));
        QVERIFY(rig.runUntil([&] {
            const MelodeckSong* current = playerOf(rig).state().current();
            return current && current->id == 1 && playerOf(rig).state().playing;
        }));
        QCOMPARE(rig.audio.journal().filter(u"setSource"_s).last(),
                 u"0:setSource https://cdn.example/1.mp3"_s);
        // The player names where the song came from: the music, not the chat.
        QCOMPARE(playerOf(rig).state().source,
                 rig.main->container().read(appI18nProvider).t(u"melodeck.title"_s));
        rig.stop();
    }

    // A card whose audio link is not http(s) plays nothing: the toast says
    // so and the chat stays.
    void anUnplayableCardOnlySaysSo()
    {
        ChatCardRig rig;
        QVERIFY(rig.startAt(500));
        FakeChatState::Post post;
        post.push = false;
        post.type = u"melodeck"_s;
        post.ext = {{u"songId"_s, 9}, {u"name"_s, u"Shared"_s}, {u"singer"_s, u"Bob"_s},
                    {u"audioUrl"_s, u"file:///etc/passwd"_s}};
        auto sent = rig.chat.postMessage(rig.bob, rig.ann, u"[Music] Shared"_s, post);
        QVERIFY(sent);
        QVERIFY(rig.store({*sent}, rig.bob));
        QVERIFY(rig.openChat(rig.bob));
        QVERIFY(tapItem(rig.waitShown(u"musicCardBubble"_s)));
        QVERIFY(rig.runUntil(
            [&] { return rig.toasts.contains(rig.t(u"melodeck.cardUnplayable"_s)); }));
        QCOMPARE(rig.router().currentPath(), u"/message/chat"_s);
        QVERIFY(!playerOf(rig).state().hasSong());
        QVERIFY(rig.audio.journal().filter(u"setSource"_s).isEmpty());
        rig.stop();
    }

    // A chat that shows a music card asks nothing of the music service and
    // makes none of the music's parts; the tap is what plays.
    void aShownCardAsksNothingOfTheMusic()
    {
        ChatCardRig rig;
        QVERIFY(rig.startAt(500));
        FakeChatState::Post post;
        post.push = false;
        post.type = u"melodeck"_s;
        post.ext = {{u"songId"_s, 9}, {u"name"_s, u"Shared"_s}, {u"singer"_s, u"Bob"_s},
                    {u"audioUrl"_s, u"https://cdn.example/9.mp3"_s}};
        auto sent = rig.chat.postMessage(rig.bob, rig.ann, u"[Music] Shared"_s, post);
        QVERIFY(sent);
        QVERIFY(rig.store({*sent}, rig.bob));
        const int before = int(rig.server.requests().size());
        QVERIFY(rig.openChat(rig.bob));
        QQuickItem* card = rig.waitShown(u"musicCardBubble"_s);
        QVERIFY(card);
        rig.settle();
        QStringList asked;
        for (const RecordedRequest& r : rig.server.requests())
            if (r.index >= before && r.path.startsWith(u"/v1/"))
                asked.append(r.path);
        QCOMPARE(asked, QStringList());
        QCOMPARE(rig.music.loginCount(), 0);
        WindowContainer& c = rig.main->container();
        QVERIFY(!c.isCreated(melodeckPlayerProvider));
        QVERIFY(!c.isCreated(melodeckHomeProvider));

        QVERIFY(tapItem(card));
        QVERIFY(rig.runUntil([&] { return rig.router().currentPath() == u"/melodeck/player"; }));
        QCOMPARE(playerOf(rig).state().current()->name, u"Shared"_s);
        rig.stop();
    }

    // A ringing call pauses the music that plays; a window that never played
    // makes no player for it.
    void aRingingCallPausesThePlayer()
    {
        ChatCardRig rig;
        QVERIFY(rig.startAt(500));
        WindowContainer& c = rig.main->container();
        TaskProbe<> quiet(pauseMelodeckForCall(c));
        QVERIFY(rig.runUntil([&] { return quiet.done(); }));
        QVERIFY(!c.isCreated(melodeckPlayerProvider));

        QVERIFY(play(rig, song(1, u"Morning Tide"_s, u"https://cdn.example/1.mp3"_s)));
        TaskProbe<> ring(pauseMelodeckForCall(c));
        QVERIFY(rig.runUntil([&] { return ring.done() && !playerOf(rig).state().playing; }));
        QCOMPARE(rig.audio.journal().last(), u"0:pause"_s);
        QVERIFY(playerOf(rig).state().hasSong());
        rig.stop();
    }
};

QTEST_MAIN(TestMelodeckChatCards)
#include "tst_melodeck_chat_cards.moc"
