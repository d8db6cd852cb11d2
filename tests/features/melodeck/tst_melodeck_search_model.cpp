#include "features/melodeck/melodeck_search_model.h"
#include "fake_scheduler.h"
#include "gate.h"
#include "log_capture.h"
#include "task_probe.h"

#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

// One kind of search: held until released, then an answer with or without
// something in it, or a failure.
struct HeldSearch {
    Gate gate;
    bool finds = false;
    bool fails = false;
    int calls = 0;
};

// The port lambdas capture this, so a rig has to stay at the address where it was built. Member
// order matters too: the scheduler takes a reference to the clock above it, and the model comes
// last so that it is destroyed before the things its ports use.
struct SearchRig {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    QStringList suggestCalls;
    QList<Gate*> suggestGates;
    QHash<QString, QStringList> suggestAnswers;
    bool holdSuggestions = false;
    QStringList stored;
    HeldSearch songs, singers, sheets;
    MelodeckSearchModel model;

    // Takes the search by reference and reads its flags only after the wait, so a test can choose
    // the outcome while the search is already running.
    static QCoro::Task<MelodeckSearchResult> answer(HeldSearch& held, MelodeckSearchTab kind)
    {
        ++held.calls;
        co_await held.gate.wait();
        // The exception leaves through the task, to whoever awaits it.
        if (held.fails)
            throw std::runtime_error("timed out");
        MelodeckSearchResult result;
        if (held.finds) {
            switch (kind) {
            case MelodeckSearchTab::song:
                result.songs = {MelodeckSong{}};
                // The count is the total of matches, not the length of the list: one song is
                // delivered here out of 40.
                result.songCount = 40;
                break;
            case MelodeckSearchTab::singer:
                result.singers = {MelodeckSinger{}};
                result.singerCount = 2;
                break;
            case MelodeckSearchTab::sheet:
                result.sheets = {MelodeckSongSheet{}};
                result.sheetCount = 5;
                break;
            }
        }
        co_return result;
    }

    SearchRig()
    {
        MelodeckSearchPorts ports;
        ports.scheduler = &scheduler;
        // This coroutine reads the captured rig again after its wait, so the lambda object itself
        // has to outlive a suspended call.
        ports.suggest = [this](QString text) -> QCoro::Task<QStringList> {
            suggestCalls << text;
            if (holdSuggestions) {
                // The coroutine deletes the gate once it resumes, while the list keeps the bare
                // pointer. An entry may be used up to its release and not after.
                auto gate = std::make_unique<Gate>();
                suggestGates << gate.get();
                Gate* g = gate.release();
                co_await g->wait();
                delete g;
            }
            co_return suggestAnswers.value(text);
        };
        ports.songs = [this](QString) { return answer(songs, MelodeckSearchTab::song); };
        ports.singers = [this](QString) { return answer(singers, MelodeckSearchTab::singer); };
        ports.sheets = [this](QString) { return answer(sheets, MelodeckSearchTab::sheet); };
        ports.history = [this] { return stored; };
        // Newest first without duplicates: adding "b" to a, b gives b, a.
        ports.addHistory = [this](QString k) {
            stored.removeAll(k);
            stored.prepend(k);
        };
        ports.removeHistory = [this](QString k) { stored.removeAll(k); };
        ports.clearHistory = [this]() -> QCoro::Task<> {
            stored.clear();
            // The co_return makes this lambda a coroutine; without it the body would return no
            // task.
            co_return;
        };
        model.setPorts(ports);
        model.setServices(MelodeckScreenServices{});
    }

    HeldSearch& of(const QString& kind)
    {
        // Anything other than "songs" or "singers" lands on the sheets, a misspelt kind included.
        return kind == u"songs" ? songs : kind == u"singers" ? singers : sheets;
    }
};

} // namespace

class TestMelodeckSearchModel : public QObject {
    Q_OBJECT

private slots:
    void suggestionsWaitForTheTyping()
    {
        SearchRig rig;
        rig.suggestAnswers.insert(u"ra"_s, {u"rain"_s, u"rainbow"_s});
        rig.model.edit(u"r"_s);
        rig.scheduler.advance(200);
        // Emptying the box 200 ms in cancels the pending request: another 1000 ms bring no call.
        rig.model.edit(u""_s);
        rig.scheduler.advance(1000);
        QVERIFY(rig.suggestCalls.isEmpty());

        rig.model.edit(u"r"_s);
        rig.scheduler.advance(100);
        // The second letter restarts the wait. Counted from the first, 100 + 299 = 399 ms would
        // already be past the 300 ms pause; counted from here, the call comes at 299 + 1.
        rig.model.edit(u"ra"_s);
        rig.scheduler.advance(299);
        QVERIFY(rig.suggestCalls.isEmpty());
        rig.scheduler.advance(1);
        QCOMPARE(rig.suggestCalls, QStringList{u"ra"_s});
        QCOMPARE(rig.model.suggestions(), (QStringList{u"rain"_s, u"rainbow"_s}));
        QCOMPARE(rig.model.phase(), u"suggestions"_s);

        // Clearing the box brings the history back.
        rig.model.edit(u"  "_s);
        QVERIFY(rig.model.suggestions().isEmpty());
        QCOMPARE(rig.model.phase(), u"history"_s);
    }

    // A suggestion answer that comes after the box moved on is dropped: a
    // newer request owns the list, an emptied box shows the history, a
    // search its spinner.
    void aLateSuggestionIsDropped_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QStringList>("suggestions");
        QTest::newRow("a newer request") << u"ro"_s << u"suggestions"_s << QStringList{u"new"_s};
        QTest::newRow("the box emptied") << u""_s << u"history"_s << QStringList{};
        QTest::newRow("a search started") << u"search"_s << u"loading"_s << QStringList{};
    }
    void aLateSuggestionIsDropped()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, phase);
        QFETCH(QStringList, suggestions);
        SearchRig rig;
        rig.holdSuggestions = true;
        rig.suggestAnswers.insert(u"r"_s, {u"old"_s});
        rig.suggestAnswers.insert(u"ro"_s, {u"new"_s});
        rig.model.edit(u"r"_s);
        rig.scheduler.advance(300);
        // The first request is now under way and held, so what follows really overtakes it.
        QCOMPARE(rig.suggestGates.size(), 1);
        if (meanwhile == u"search")
            rig.model.search(u"r"_s);
        else
            rig.model.edit(meanwhile);
        rig.scheduler.advance(300);
        // Newest first: with "r" and "ro" both held, "new" arrives before "old". In the order
        // asked, "new" would simply overwrite "old" and the row would pass without any check for
        // late answers.
        for (qsizetype i = rig.suggestGates.size() - 1; i >= 0; --i)
            rig.suggestGates[i]->release();
        QCOMPARE(rig.model.suggestions(), suggestions);
        QCOMPARE(rig.model.phase(), phase);
    }

    void keywords()
    {
        SearchRig rig;
        // A blank keyword asks no port, stores nothing and leaves the history showing.
        rig.model.search(u"   "_s);
        QCOMPARE(rig.songs.calls, 0);
        QVERIFY(rig.stored.isEmpty());
        QCOMPARE(rig.model.phase(), u"history"_s);

        rig.model.search(u"  rain  "_s);
        QCOMPARE(rig.model.text(), u"rain"_s);
        QCOMPARE(rig.model.history(), QStringList{u"rain"_s});
        // One call to each of the three ports; their gates stay closed, which keeps the phase at
        // loading.
        QCOMPARE(rig.songs.calls + rig.singers.calls + rig.sheets.calls, 3);
        QCOMPARE(rig.model.phase(), u"loading"_s);

        rig.model.removeHistory(u"rain"_s);
        QVERIFY(rig.model.history().isEmpty());
    }

    // Steps: "<kind> finds|empty|fails" releases that search; "pick <n>"
    // picks a tab. After each step the phase and the tab are written down.
    void answersMerge_data()
    {
        QTest::addColumn<QStringList>("steps");
        // Phase and tab after each step, so both lists need the same length. Tab 0 is songs, 1
        // singers, 2 sheets.
        QTest::addColumn<QStringList>("seen");

        QTest::newRow("songs first end the spinner; singers later keep the song tab")
            << QStringList{"songs finds", "singers finds", "sheets empty"}
            << QStringList{"results 0", "results 0", "results 0"};
        QTest::newRow("singers and sheets only: the singer tab even when sheets came first")
            << QStringList{"sheets finds", "singers finds", "songs empty"}
            << QStringList{"results 2", "results 1", "results 1"};
        // The pick names the tab already showing, and still has to count as a choice when the
        // songs arrive.
        QTest::newRow("a picked tab stays put")
            << QStringList{"singers finds", "pick 1", "songs finds", "sheets finds"}
            << QStringList{"results 1", "results 1", "results 1", "results 1"};
        // A failure alone does not end the spinner; the error shows only once the third search has
        // failed too. An empty answer, as in the next row, ends it at once.
        QTest::newRow("all three fail")
            << QStringList{"songs fails", "singers fails", "sheets fails"}
            << QStringList{"loading 0", "loading 0", "error 0"};
        QTest::newRow("all three find nothing")
            << QStringList{"songs empty", "singers empty", "sheets empty"}
            << QStringList{"empty 0", "empty 0", "empty 0"};
        QTest::newRow("one failing of three still shows the others")
            << QStringList{"songs fails", "singers finds", "sheets empty"}
            << QStringList{"loading 0", "results 1", "results 1"};
        // "edit <text>" types into the box while the search runs.
        QTest::newRow("the box emptied after the first answer: the history stays")
            << QStringList{"songs finds", "edit ", "singers finds", "sheets finds"}
            << QStringList{"results 0", "history 0", "history 0", "history 0"};
        QTest::newRow("the box emptied before any answer: no spinner, no late error")
            << QStringList{"edit ", "songs fails", "singers fails", "sheets fails"}
            << QStringList{"history 0", "history 0", "history 0", "history 0"};
        // The tab stays at 1 as well: the late songs may not move it to 0.
        QTest::newRow("a new word typed: the old search's answers stay away")
            << QStringList{"singers finds", "edit rai", "songs finds", "sheets finds"}
            << QStringList{"results 1", "history 1", "history 1", "history 1"};
    }
    void answersMerge()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, seen);

        LogCapture log;
        SearchRig rig;
        TaskProbe<> probe(rig.model.runSearch(u"rain"_s));
        QStringList got;
        for (const QString& step : steps) {
            const QStringList words = step.split(u' ');
            if (words[0] == u"pick") {
                rig.model.pickTab(words[1].toInt());
            } else if (words[0] == u"edit") {
                // "edit " is five characters, so "edit " types an empty text and "edit rai" types
                // "rai".
                rig.model.edit(step.mid(5));
            } else {
                HeldSearch& held = rig.of(words[0]);
                // A step of "empty" sets neither flag, which gives an answer with empty lists.
                held.finds = words[1] == u"finds";
                held.fails = words[1] == u"fails";
                held.gate.release();
            }
            // Read with no event loop turn after the release, so the model has to merge an answer
            // as soon as it comes.
            got << rig.model.phase() + u' ' + QString::number(rig.model.tab());
        }
        QCOMPARE(got, seen);
        // The search task ends normally even when all three ports throw: the model handles their
        // failures itself.
        QVERIFY(probe.succeeded());
        if (rig.model.phase() == u"error")
            QCOMPARE(rig.model.errorText(), u"common.loadFailed"_s);
        else
            QVERIFY(rig.model.errorText().isEmpty());
        // One log line for each failed search, also for those that fail after the box was emptied
        // and so show no error on the page.
        QCOMPARE(log.linesContaining(u"搜索失败（其中一块）"_s).size(), int(steps.filter(u"fails"_s).size()));
    }

    void aNewSearchLetsTheTabFollowAgain()
    {
        SearchRig rig;
        {
            // The inner block ends the first probe before the searches are reset below.
            TaskProbe<> first(rig.model.runSearch(u"rain"_s));
            rig.singers.finds = true;
            rig.singers.gate.release();
            rig.model.pickTab(2);
            rig.songs.gate.release();
            rig.sheets.gate.release();
        }
        // Gives a fresh gate and cleared flags. This may happen only after all three gates were
        // released, since a waiting answer still refers to its old one.
        rig.songs = {};
        rig.singers = {};
        rig.sheets = {};
        TaskProbe<> second(rig.model.runSearch(u"snow"_s));
        rig.singers.finds = true;
        rig.singers.gate.release();
        // The tab picked in the first search was 2; the second search forgets that and follows its
        // own singers to 1.
        QCOMPARE(rig.model.tab(), 1);
        // The search finishes only when the last two have answered as well.
        rig.songs.gate.release();
        rig.sheets.gate.release();
        QVERIFY(second.succeeded());
    }
};

QTEST_GUILESS_MAIN(TestMelodeckSearchModel)
#include "tst_melodeck_search_model.moc"
