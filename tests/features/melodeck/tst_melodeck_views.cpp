/*
 * Checks the text and layout helpers of the music views against data tables, then runs the sharing
 * of a song card against fakes. The helpers are given fakeTranslate, so an expected text shows a
 * key and its parameters instead of wording in some language. The share test fills the pick, user,
 * find and send callbacks of ChatCardShare with lambdas, runs the task through a TaskProbe, and
 * compares its result, the chats tried, the log lines and the card handed to each chat.
 */
#include "data/repo/message_sender.h"
#include "domain/melodeck/melodeck_controllers.h"
#include "domain/melodeck/music_card.h"
#include "features/melodeck/melodeck_detail_model.h"
#include "features/melodeck/melodeck_home_model.h"
#include "features/melodeck/melodeck_player_model.h"
#include "features/melodeck/melodeck_player_page_model.h"
#include "features/melodeck/chat_card_share.h"
#include "log_capture.h"
#include "task_probe.h"

#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

// Keys with their count, so the tests read which text was chosen.
QString fakeTranslate(const QString& key, const TranslateParams& params)
{
    // The key "melodeck.songCount" with a count of 12 becomes "melodeck.songCount count=12".
    // Parameters follow in the container's own order, so a text with several would depend on that
    // order.
    QString text = key;
    for (const auto& [name, value] : params)
        text += u" "_s + name + u"="_s + value;
    return text;
}

// The share test compares the card's text and its ext with these values, so a change here has to
// be made there as well.
MelodeckSong sharedSong()
{
    MelodeckSong song;
    song.id = 7;
    song.name = u"Morning Tide"_s;
    song.singerName = u"Lin Hai"_s;
    song.audioUrl = u"https://cdn.example/7.mp3"_s;
    return song;
}

} // namespace

class TestMelodeckViews : public QObject {
    Q_OBJECT

private slots:
    void sheetMeta_data()
    {
        // A count of zero drops its part of the line, and the separator appears only when both
        // parts are there. The play count is expected as bare digits, the song count as a
        // translated text.
        QTest::addColumn<qint64>("songs");
        QTest::addColumn<qint64>("plays");
        QTest::addColumn<QString>("meta");
        QTest::newRow("both") << qint64(12) << qint64(345) << "melodeck.songCount count=12 · 345";
        QTest::newRow("songs only") << qint64(3) << qint64(0) << "melodeck.songCount count=3";
        QTest::newRow("plays only") << qint64(0) << qint64(9) << "9";
        QTest::newRow("neither") << qint64(0) << qint64(0) << "";
    }
    void sheetMeta()
    {
        QFETCH(qint64, songs);
        QFETCH(qint64, plays);
        QFETCH(QString, meta);
        QCOMPARE(sheetMetaLine(songs, plays, fakeTranslate), meta);
    }

    void albumAndSingerTexts()
    {
        MelodeckAlbum album;
        // Unlike a sheet, an album shows its count even when it is 0.
        album.songCount = 0;
        QCOMPARE(albumMetaLine(album, fakeTranslate), u"melodeck.songCount count=0"_s);
        album.songCount = 11;
        QCOMPARE(albumMetaLine(album, fakeTranslate), u"melodeck.songCount count=11"_s);
        // The listed songs win over the stored number: songCount is still 11 here, yet the two
        // songs give 2.
        album.songs = {sharedSong(), sharedSong()};
        QCOMPARE(albumMetaLine(album, fakeTranslate), u"melodeck.songCount count=2"_s);

        // Zero fans leave the subtitle empty; the text starts at one.
        QCOMPARE(singerSubtitle(0, fakeTranslate), QString());
        QCOMPARE(singerSubtitle(1, fakeTranslate), u"melodeck.fans count=1"_s);
    }

    void times_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00";
        // Parts of a second are cut off, not rounded, so 999 ms still reads 0:00.
        QTest::newRow("under a second") << qint64(999) << "0:00";
        // 187 s are 3 * 60 + 7, and the seconds are padded to two digits.
        QTest::newRow("minutes and seconds") << qint64(187'000) << "3:07";
        // 3725 s are 62 * 60 + 5. There is no hour field, so the minutes simply grow past 59.
        QTest::newRow("past an hour the minutes go on") << qint64(3'725'000) << "62:05";
        QTest::newRow("negative reads as zero") << qint64(-5) << "0:00";
    }
    void times()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(MelodeckPlayerModel::formatTime(ms), text);
    }

    void downloadReasons_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("reason");
        // The text ends at the first line break, and the blanks around what is left are removed,
        // including the one just before the break.
        QTest::newRow("first line, trimmed") << "  connection reset \nat byte 40" << "connection reset";
        QTest::newRow("80 characters stay") << QString(80, u'x') << QString(80, u'x');
        // The limit counts the characters kept, not the ellipsis: 81 characters become 80 and the
        // mark.
        QTest::newRow("longer is cut") << QString(81, u'y') << QString(80, u'y') + u"…"_s;
    }
    void downloadReasons()
    {
        QFETCH(QString, error);
        QFETCH(QString, reason);
        QCOMPARE(MelodeckPlayerPageModel::reasonOf(error), reason);
    }

    void homeSections_data()
    {
        QTest::addColumn<bool>("hasContent");
        QTest::addColumn<bool>("pending");
        // The look travels as an int, so a failed comparison prints both values as numbers.
        QTest::addColumn<int>("look");
        QTest::newRow("content while loading again") << true << true << int(MelodeckSectionLook::content);
        QTest::newRow("content") << true << false << int(MelodeckSectionLook::content);
        QTest::newRow("loading without content") << false << true << int(MelodeckSectionLook::skeleton);
        QTest::newRow("loaded empty") << false << false << int(MelodeckSectionLook::hidden);
    }
    void homeSections()
    {
        QFETCH(bool, hasContent);
        QFETCH(bool, pending);
        QFETCH(int, look);
        // One row has to hold for all sections, which is why the content rows fill several lists
        // at once. A new section needs its content added here too, or those rows would find it
        // empty.
        for (const MelodeckHomeSection section : allHomeSections()) {
            MelodeckHomeState state;
            if (hasContent) {
                state.home.banners = {MelodeckBanner{u"https://i.example/b.png"_s, {}, {}, 1}};
                state.home.daily = {sharedSong()};
                state.home.hot = {sharedSong()};
                state.home.sheets = {MelodeckSongSheet{}};
                state.home.singers = {MelodeckSinger{}};
            }
            // Only the section under test is pending, so a look that read another section's
            // loading state would show up as a failure.
            if (pending)
                state.pending = {section};
            QCOMPARE(int(homeSectionLook(state, section)), look);
        }
    }

    // Targets: "ok" sends, "refused" reports a failure, "throws" throws,
    // "new" is a chat that was never opened here (the card still goes).
    void share_data()
    {
        QTest::addColumn<bool>("picked");
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<bool>("signedIn");
        // -1 stands for a run that ended without a count, as opposed to 0, where sends were tried
        // and none worked.
        QTest::addColumn<int>("done");
        QTest::addColumn<QStringList>("sentTo");
        QTest::addColumn<QStringList>("logs");

        QTest::newRow("picker cancelled") << false << QStringList{} << true << -1 << QStringList{}
                                          << QStringList{};
        QTest::newRow("nothing chosen") << true << QStringList{} << true << -1 << QStringList{}
                                        << QStringList{};
        QTest::newRow("signed out") << true << QStringList{"ok1"} << false << -1 << QStringList{}
                                    << QStringList{};
        // The result counts successes, so two of three gives 2, while sentTo still holds the
        // refused chat.
        QTest::newRow("one of three refused")
            << true << QStringList{"ok1", "refused", "ok2"} << true << 2
            << QStringList{"ok1", "refused", "ok2"} << QStringList{};
        // The name in the log line, "Chat throws", is the display name made by the find fake, not
        // the bare id.
        QTest::newRow("a throwing send is logged and the next goes on")
            << true << QStringList{"throws", "ok1", "new"} << true << 2
            << QStringList{"throws", "ok1", "new"}
            << QStringList{"[曲匣] 分享失败（Chat throws）：socket closed"};
        // The find fake knows no "group-" id, so the group flag has to come from somewhere other
        // than a stored conversation. The asterisk is added by the send fake when that flag is
        // set.
        QTest::newRow("a group never opened here goes as a group")
            << true << QStringList{"group-9"} << true << 1 << QStringList{"group-9*"}
            << QStringList{};
        QTest::newRow("all refused") << true << QStringList{"refused", "refused"} << true << 0
                                     << QStringList{"refused", "refused"} << QStringList{};
        // The sixth chat is dropped before the send, so "f" is missing from sentTo as well as from
        // the count.
        QTest::newRow("at most five chats")
            << true << QStringList{"a", "b", "c", "d", "e", "f"} << true << 5
            << QStringList{"a", "b", "c", "d", "e"} << QStringList{};
    }
    void share()
    {
        QFETCH(bool, picked);
        QFETCH(QStringList, targets);
        QFETCH(bool, signedIn);
        QFETCH(int, done);
        QFETCH(QStringList, sentTo);
        QFETCH(QStringList, logs);

        QStringList sent;
        QList<QJsonObject> exts;
        QStringList contents;
        // The lambdas below are coroutines that reach their captures through the closure object,
        // not through a copy. The share object holding them, and the lists they write to, must
        // therefore outlive the task, so they are declared before the probe.
        ChatCardShare share;
        share.pick = [&]() -> QCoro::Task<std::optional<QStringList>> {
            co_return picked ? std::optional<QStringList>(targets) : std::nullopt;
        };
        share.user = [&]() -> std::optional<UserInfo> {
            if (!signedIn)
                return std::nullopt;
            UserInfo me;
            me.id = u"alice"_s;
            return me;
        };
        share.find = [](QString id) -> QCoro::Task<std::optional<Conversation>> {
            if (id == u"new" || id.startsWith(u"group-"))
                co_return std::nullopt;
            Conversation c;
            c.id = id;
            c.displayName = u"Chat "_s + id;
            co_return c;
        };
        share.send = [&](Conversation c, UserInfo, QString content,
                         QJsonObject ext) -> QCoro::Task<SendResult> {
            // Noted before the send can throw or be refused, so this lists attempts in their
            // order, not successes.
            sent << c.id + (c.isGroup ? u"*"_s : QString());
            contents << content;
            exts << ext;
            // Thrown inside a coroutine, this reaches the sharing code when it awaits the send,
            // not at the call itself.
            if (c.id == u"throws")
                throw std::runtime_error("socket closed");
            SendResult result;
            result.ok = c.id != u"refused";
            co_return result;
        };
        share.logTag = u"[曲匣]"_s;

        // Has to exist before run() is called, because a QCoro task starts at the call and may log
        // before the probe is even built.
        LogCapture log;
        const MusicCard card = MusicCard::fromSong(sharedSong());
        TaskProbe<std::optional<int>> probe(share.run(card.content(fakeTranslate), card.toExt()));
        // None of the fakes suspends, so the task is expected to be finished here without an event
        // loop.
        QVERIFY(probe.succeeded());
        QCOMPARE(probe.value().value_or(-1), done);
        QCOMPARE(sent, sentTo);
        QCOMPARE(log.linesContaining(u"[曲匣]"_s), logs);
        // Each attempt must carry the same text, also the refused and the throwing ones. Rows that
        // send nothing skip both loops and rest on the comparisons above.
        for (const QString& content : contents)
            QCOMPARE(content, u"[common.music] 《Morning Tide》- Lin Hai"_s);
        for (const QJsonObject& ext : exts) {
            QCOMPARE(ext.value(u"songId"_s).toInteger(), 7);
            QCOMPARE(ext.value(u"audioUrl"_s).toString(), u"https://cdn.example/7.mp3"_s);
        }
    }
};

// The test needs no window system, since this main creates a QCoreApplication. The moc file is
// included below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestMelodeckViews)
#include "tst_melodeck_views.moc"
