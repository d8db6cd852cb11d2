/*
 * Tests how MelodeckLyricController follows the player: it asks for a quick lyric when the song
 * changes, and for a timeline lyric only if the quick one has no timing. HeldFetches stands in for
 * both sources and holds each request until the test releases it by its number in the order of
 * asking. That lets a test change songs between a request and its answer. The player comes from
 * MelodeckPlayerRig and has to outlive the controller, which is why the rig is declared first in
 * each test.
 */
#include "core/store/completion.h"
#include "domain/melodeck/melodeck_lyric_controller.h"
#include "melodeck_player_rig.h"
#include "task_probe.h"

#include <QTest>
#include <memory>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// One line at time 0 is enough to count as a lyric with a timeline, unlike the plain text from
// MelodeckLyric::ofText().
MelodeckLyric timed(const QString& text)
{
    MelodeckLyric lyric;
    lyric.lines << LyricLine{0, text};
    return lyric;
}

// Lyric fetches that wait until the test lets each one answer. A fetch still
// held when the test ends ends with its calls.
struct HeldFetches {
    struct Call {
        QString kind;
        qint64 songId = 0;
        std::shared_ptr<Completion> answer = Completion::make();
    };
    // In the order of asking, by either source. An index here is the number release() takes, so
    // the tests depend on the exact order of requests.
    QList<Call> calls;
    QHash<QString, MelodeckLyric> answers; // "<kind> <song name>"
    QSet<QString> failing;

    MelodeckLyricController::Fetch fetch(const QString& kind)
    {
        // After the wait the body still reads kind and this from the lambda. Both the function
        // object and this HeldFetches must therefore live until the fetch has been resumed.
        return [this, kind](MelodeckSong song) -> QCoro::Task<MelodeckLyric> {
            Call call{kind, song.id};
            calls << call;
            // The list keeps its own reference to the completion. The local one is moved into the
            // wait, so call itself holds none while the fetch is suspended.
            co_await awaitCompletion(std::exchange(call.answer, nullptr));
            const QString key = kind + QLatin1Char(' ') + song.name;
            // Checked after the wait, so a failure also arrives at the moment of release().
            if (failing.contains(key))
                throw std::runtime_error("lyric service down");
            co_return answers.value(key);
        };
    }
    void release(int call) { calls[call].answer->succeed(); }
};

QString describe(const MelodeckLyricController& c)
{
    // Indexed by the numeric status, so the names must keep the order of the enum.
    static const char* const statuses[] = {"loading", "ready", "failed"};
    const MelodeckLyric& l = c.lyric();
    // A timeline wins over plain text, and "-" stands for a lyric with neither. A timed lyric
    // starting with "a timed" reads "ready a timed".
    const QString body = l.hasTimeline() ? l.lines.first().text
                         : l.plainText.isEmpty() ? QStringLiteral("-") : l.plainText;
    return QLatin1String(statuses[int(c.status())]) + QLatin1Char(' ') + body;
}

} // namespace

class TestMelodeckLyricController : public QObject {
    Q_OBJECT

private slots:
    void followsThePlayingSong()
    {
        MelodeckPlayerRig rig;
        HeldFetches held;
        held.answers.insert(QStringLiteral("quick A"), timed(QStringLiteral("a timed")));
        held.answers.insert(QStringLiteral("quick B"), MelodeckLyric::ofText(QStringLiteral("b plain")));
        held.answers.insert(QStringLiteral("timeline B"), timed(QStringLiteral("b timed")));
        MelodeckLyricController lyric(*rig.player, held.fetch(QStringLiteral("quick")),
                                      held.fetch(QStringLiteral("timeline")));
        // No song is playing yet, so there is nothing to load and the state is ready with an empty
        // lyric.
        QCOMPARE(describe(lyric), QStringLiteral("ready -"));

        std::vector<std::unique_ptr<TaskProbe<>>> probes;
        probes.push_back(std::make_unique<TaskProbe<>>(
            rig.player->playQueue(songsNamed(QStringLiteral("A,B")), QStringLiteral("Top"))));
        QCOMPARE(describe(lyric), QStringLiteral("loading -"));
        held.release(0);
        QCOMPARE(describe(lyric), QStringLiteral("ready a timed"));
        // The quick lyric already had a timeline, so no timeline request follows it.
        QCOMPARE(held.calls.size(), 1);

        // An untimed quick lyric shows, then the timed one replaces it.
        probes.push_back(std::make_unique<TaskProbe<>>(rig.player->next()));
        // Call 1 is the quick request for B. Its plain answer sets off the timeline request, which
        // becomes call 2 and brings the count to three.
        held.release(1);
        QCOMPARE(describe(lyric), QStringLiteral("ready b plain"));
        QCOMPARE(held.calls.size(), 3);
        held.release(2);
        QCOMPARE(describe(lyric), QStringLiteral("ready b timed"));

        // Position ticks do not start anything again.
        rig.engine()->tick(1500);
        QCOMPARE(held.calls.size(), 3);
    }

    void aLateLyricOfTheSongBeforeIsDropped()
    {
        MelodeckPlayerRig rig;
        HeldFetches held;
        held.answers.insert(QStringLiteral("quick A"), MelodeckLyric::ofText(QStringLiteral("a plain")));
        held.answers.insert(QStringLiteral("timeline A"), timed(QStringLiteral("a timed")));
        held.answers.insert(QStringLiteral("quick B"), MelodeckLyric::ofText(QStringLiteral("b plain")));
        MelodeckLyricController lyric(*rig.player, held.fetch(QStringLiteral("quick")),
                                      held.fetch(QStringLiteral("timeline")));
        std::vector<std::unique_ptr<TaskProbe<>>> probes;
        probes.push_back(std::make_unique<TaskProbe<>>(
            rig.player->playQueue(songsNamed(QStringLiteral("A,B")), QStringLiteral("Top"))));
        held.release(0); // A's quick lyric: plain, the timed one is asked for
        QCOMPARE(held.calls.last().kind, QStringLiteral("timeline"));
        // A's timeline request, call 1, is still open when the song changes. B's quick request
        // therefore becomes call 2 and is answered first.
        probes.push_back(std::make_unique<TaskProbe<>>(rig.player->next()));
        held.release(2); // B's quick lyric
        QCOMPARE(describe(lyric), QStringLiteral("ready b plain"));
        held.release(1); // A's timed lyric, too late
        // The text must still be B's. Taking every answer as it comes would show "a timed" under
        // the wrong song.
        QCOMPARE(describe(lyric), QStringLiteral("ready b plain"));
    }

    void aFailingLyricIsFailed()
    {
        MelodeckPlayerRig rig;
        HeldFetches held;
        held.failing.insert(QStringLiteral("quick A"));
        MelodeckLyricController lyric(*rig.player, held.fetch(QStringLiteral("quick")),
                                      held.fetch(QStringLiteral("timeline")));
        TaskProbe<> start(rig.player->playQueue(songsNamed(QStringLiteral("A")), QStringLiteral("Top")));
        held.release(0);
        QCOMPARE(describe(lyric), QStringLiteral("failed -"));

        // Empty functions mean there is no lyric source. The controller must report that as failed
        // and not call them, since calling an empty std::function throws.
        MelodeckLyricController offline(*rig.player, {}, {});
        QCOMPARE(describe(offline), QStringLiteral("failed -"));
    }
};

QTEST_GUILESS_MAIN(TestMelodeckLyricController)
#include "tst_melodeck_lyric_controller.moc"
