/*
 * Tests how MelodeckAudioHandler turns queue, state and lyric calls into one media card, how the
 * card's keys get back to the player, and when the service offers a handler at all. Card collects
 * each publication as a line of text, so a test compares the whole sequence, and a publication too
 * many fails just like a missing one. The table-driven test replays small text steps against a
 * fresh Card. The service test swaps the session bus check for a fixed answer and reads the log.
 */
#include "domain/melodeck/melodeck_audio_handler.h"
#include "log_capture.h"
#include "task_probe.h"

#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

MelodeckSong songNamed(const QString& name, qint64 id)
{
    MelodeckSong s;
    s.id = id;
    s.name = name;
    s.singerName = u"Lin Hai"_s;
    s.albumName = u"Harbour Lights"_s;
    // Song 2 has a local file as its cover while the others have a web address. The row that
    // switches to song 2 expects an empty cover field, so this difference is part of the test.
    s.cover = id == 2 ? u"file:///etc/passwd"_s : u"https://img.example/%1.jpg"_s.arg(id);
    s.audioUrl = u"https://cdn.example/%1.mp3"_s.arg(id);
    return s;
}

// Every publication as one line: "clear", or
// "<title> playing|paused <position>/<duration> [<lyric>] <cover>".
struct Card {
    // The handler's callback writes here through the captured this, so a Card must stay where it
    // was built; a copy would still write into the first one.
    QStringList shown;
    MelodeckAudioHandler handler{[this](const std::optional<QVariantMap>& state) {
        // An empty optional means the card is taken away, as opposed to a card with empty fields.
        if (!state) {
            shown << u"clear"_s;
            return;
        }
        const QVariantMap& s = *state;
        shown << u"%1 %2 %3/%4 [%5] %6"_s.arg(s.value(u"title"_s).toString(),
                                               s.value(u"playing"_s).toBool() ? u"playing"_s
                                                                              : u"paused"_s,
                                               s.value(u"position"_s).toString(),
                                               s.value(u"duration"_s).toString(),
                                               s.value(u"lyric"_s).toString(),
                                               s.value(u"cover"_s).toString());
    }};
};

// Index 0 is "A" with id 1 and index 1 is "B" with id 2; the "queue N" steps use the index.
const QList<MelodeckSong> kQueue{songNamed(u"A"_s, 1), songNamed(u"B"_s, 2)};

} // namespace

class TestMelodeckAudioHandler : public QObject {
    Q_OBJECT

private slots:
    // Steps: "queue N" (the queue with index N), "state D P playing|paused",
    // "lyric <line>", "idle".
    void publications_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("shown");
        const QString a = u"https://img.example/1.jpg"_s;
        // The queue step alone adds no line. Times go in as milliseconds and come out as seconds,
        // so 200000 shows as 200.
        QTest::newRow("a song shows once its state is known")
            << QStringList{"queue 0", "state 200000 0 playing"}
            << QStringList{u"A playing 0/200 [] "_s + a};
        QTest::newRow("the same state twice is shown once")
            << QStringList{"queue 0", "state 200000 0 playing", "state 200000 0 playing"}
            << QStringList{u"A playing 0/200 [] "_s + a};
        // The text after "lyric " is " first line " with blanks around it. It is shown trimmed,
        // and the trimmed form is what the repeat is compared with, so the second step adds no
        // line.
        QTest::newRow("a lyric line shows; the same line again shows nothing")
            << QStringList{"queue 0", "state 200000 0 playing", "lyric  first line ",
                           "lyric first line"}
            << QStringList{u"A playing 0/200 [] "_s + a, u"A playing 0/200 [first line] "_s + a};
        // Three blanks remain after "lyric ", which trim to nothing. That differs from the line on
        // show, so the card is published again with an empty lyric.
        QTest::newRow("a line of blanks clears the line")
            << QStringList{"queue 0", "state 200000 0 playing", "lyric first line", "lyric    "}
            << QStringList{u"A playing 0/200 [] "_s + a, u"A playing 0/200 [first line] "_s + a,
                           u"A playing 0/200 [] "_s + a};
        // The player may report length 0 while the length is unknown. The 200 seconds stay, but
        // the position of 5 seconds and the pause are still taken over.
        QTest::newRow("a zero length keeps the known one")
            << QStringList{"queue 0", "state 200000 0 playing", "state 0 5000 paused"}
            << QStringList{u"A playing 0/200 [] "_s + a, u"A paused 5/200 [] "_s + a};
        QTest::newRow("pause, then play again")
            << QStringList{"queue 0", "state 200000 0 playing", "state 200000 1000 paused",
                           "state 200000 1000 playing"}
            << QStringList{u"A playing 0/200 [] "_s + a, u"A paused 1/200 [] "_s + a,
                           u"A playing 1/200 [] "_s + a};
        QTest::newRow("a queue without a current song shows nothing")
            << QStringList{"queue -1", "state 0 0 paused", "lyric line"} << QStringList{};
        // Had the empty queue dropped song A or its state, the state step after it would add a
        // second line or show something else.
        QTest::newRow("an empty queue changes nothing")
            << QStringList{"queue 0", "state 200000 0 playing", "empty queue",
                           "state 200000 0 playing"}
            << QStringList{u"A playing 0/200 [] "_s + a};
        // Moving to "B" publishes nothing by itself. The next state shows 0/0, because the kept
        // length belongs to one song and must not carry over to another.
        QTest::newRow("a new song starts without the old line and length")
            << QStringList{"queue 0", "state 200000 0 playing", "lyric first line", "queue 1",
                           "state 0 0 playing"}
            << QStringList{u"A playing 0/200 [] "_s + a, u"A playing 0/200 [first line] "_s + a,
                           u"B playing 0/0 [] "_s};
        QTest::newRow("idle takes the card away; a lyric then shows nothing")
            << QStringList{"queue 0", "state 200000 0 playing", "idle", "lyric late"}
            << QStringList{u"A playing 0/200 [] "_s + a, u"clear"_s};
    }
    void publications()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, shown);
        Card card;
        for (const QString& step : steps) {
            // Splitting at each blank suits the fixed fields only. The lyric step takes its text
            // from position 6 of the whole step instead, which keeps its blanks intact.
            const QStringList w = step.split(u' ');
            // The state step passes index 0 even after "queue 1", and the expected title is still
            // "B", so the song on the card is decided by publishQueue().
            if (w[0] == u"queue")
                card.handler.publishQueue(kQueue, w[1].toInt());
            else if (w[0] == u"empty")
                card.handler.publishQueue({}, 0);
            else if (w[0] == u"state")
                card.handler.publishState(w[1].toLongLong(), 0, w[3] == u"playing",
                                          w[2].toLongLong());
            else if (w[0] == u"lyric")
                card.handler.publishLyric(step.mid(6));
            else if (w[0] == u"idle")
                card.handler.publishIdle();
        }
        QCOMPARE(card.shown, shown);
    }

    // The card's keys reach the player bound last; before any is bound they
    // do nothing; stop pauses and takes the card away.
    void keysReachThePlayerBoundLast()
    {
        Card card;
        // The keys are taken once, before any player is bound, and used again after two bindings.
        // They must therefore look up the current callbacks at each press and not keep those from
        // the time they were handed out.
        SystemMediaSession::Buttons keys = card.handler.buttons();
        keys.onPlay();
        keys.onSeek(1000);
        QStringList first;
        QStringList last;
        // The callbacks hold a reference to the given list, so first and last must live as long as
        // the handler may call them.
        const auto bind = [&card](QStringList& to) {
            MelodeckMediaHandler::Callbacks c;
            c.play = [&to] { to << u"play"_s; };
            c.pause = [&to] { to << u"pause"_s; };
            c.next = [&to] { to << u"next"_s; };
            c.previous = [&to] { to << u"previous"_s; };
            c.seek = [&to](qint64 ms) { to << u"seek %1"_s.arg(ms); };
            card.handler.setCallbacks(c);
        };
        bind(first);
        bind(last);
        // Puts a card on show, so that the stop key below has something to take away.
        card.handler.publishQueue(kQueue, 0);
        card.handler.publishState(200000, 0, true, 0);
        keys.onPlay();
        keys.onPause();
        keys.onNext();
        keys.onPrevious();
        keys.onSeek(42000);
        // Stop has no callback of its own: it arrives as the second "pause" at the end of the
        // list, and the card is cleared as well.
        keys.onStop();
        QVERIFY(first.isEmpty());
        QCOMPARE(last, (QStringList{"play", "pause", "next", "previous", "seek 42000", "pause"}));
        QCOMPARE(card.shown.last(), u"clear"_s);
    }

    // Without a session bus the service logs one line and the player has no
    // handler; with one it has and says so.
    void theServiceStartsOnlyWithABus_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::addColumn<QString>("line");
        QTest::newRow("no bus") << false
                                << u"[曲匣] 媒体会话起不来（不影响播放，只是没有通知栏那份）：没有会话总线"_s;
        QTest::newRow("a bus") << true << u"[曲匣] 媒体会话就绪"_s;
    }
    void theServiceStartsOnlyWithABus()
    {
        QFETCH(bool, bus);
        QFETCH(QString, line);
        LogCapture log;
        MelodeckAudioHandlerService service(nullptr);
        // Replaces the real check, so the result doesn't depend on the machine running the test.
        // It has to be set before init().
        service.setBusCheck([bus] { return bus; });
        QVERIFY(!service.handler());
        // A missing bus is no error: init() completes in both rows, and only the null handler
        // tells the player that there is no media session.
        TaskProbe<> init(service.init());
        QVERIFY(init.succeeded());
        QCOMPARE(service.handler() != nullptr, bus);
        // Comparing the whole list also proves that nothing else was logged with this prefix.
        QCOMPARE(log.linesContaining(u"[曲匣]"_s), QStringList{line});
        // Publishing into a window that is gone is quiet.
        if (MelodeckMediaHandler* handler = service.handler()) {
            handler->publishQueue(kQueue, 0);
            handler->publishState(1000, 0, true, 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestMelodeckAudioHandler)
#include "tst_melodeck_audio_handler.moc"
