/*
 * Runs the news list controller and the cover loader against a fake server, with a clock and a
 * scheduler that the tests move by hand. A test first sets what the feeds answer, and in some
 * cases a stored cache, then starts the controller and waits for it to settle. The answers have to
 * be in place before startList, because the first load begins there. Replies held back at the
 * server keep a refresh open while the test acts on the controller, and the number of requests to
 * a feed shows whether a load took place.
 */
#include "domain/news/news_covers_notifier.h"
#include "domain/news/news_list_controller.h"
#include "log_capture.h"
#include "news_rig.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

// Gives every known feed a 404, so that a load gets no articles from the server. Tests call it
// again later to make a feed that worked before fail.
void failAll(NewsRig& rig)
{
    for (const QString& key : FakeNewsSites::kKeys)
        rig.sites->setFeed(key, FakeReply::raw(404, QByteArray()));
}

// Fails all feeds first and then replaces the one reply, so the order matters: the other way round
// the chosen feed would fail too. The articles of a load then come from this feed alone and their
// number is exactly count.
void serveOnly(NewsRig& rig, const QString& key, int count)
{
    failAll(rig);
    rig.sites->setFeed(key, FakeReply::raw(200, rig.sites->generatedRss(key, count)));
}

// Builds the stored form of the cache, with fetchedAt in milliseconds on the wall clock. The
// sources repeat after twelve keys: with 30 items the first six keys get three articles each and
// the other six get two.
QJsonObject cacheOf(int count, qint64 fetchedAt)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        items.append(QJsonObject{{u"id"_s, u"c%1"_s.arg(i)},
                                 {u"title"_s, u"Cached %1"_s.arg(i)},
                                 {u"link"_s, u"https://n.example/c%1"_s.arg(i)},
                                 {u"source"_s, FakeNewsSites::kKeys[i % 12]},
                                 {u"summary"_s, QString()}});
    }
    return QJsonObject{{u"fetchedAt"_s, fetchedAt}, {u"items"_s, items}};
}

struct ListRig : NewsRig {
    // Being a member of the derived struct, the controller is destroyed before the base rig that
    // owns the clock and scheduler it was built with.
    std::unique_ptr<NewsListController> list;

    // Construction and start are apart from the rig's own setup so that a test can prepare replies
    // and the store in between.
    void startList()
    {
        list = std::make_unique<NewsListController>(*repository, clock, scheduler);
        list->start();
    }
    // Both flags are needed: between two tries of the first load isRunning is already false while
    // isLoading is still true, so waiting for isRunning alone would return too early.
    bool settled()
    {
        return runUntil([this] { return !list->isLoading() && !list->isRunning(); });
    }
    // Counts what reached the server for one feed. Each load asks a feed once, so this is also the
    // number of loads so far.
    int feedRequests(const QString& key) const
    {
        return int(server.requestsTo(sites->feedPath(key)).size());
    }
};

} // namespace

class TestNewsListController : public QObject {
    Q_OBJECT

private slots:
    void firstLoadFromCacheWhenAllFail()
    {
        ListRig rig;
        failAll(rig);
        // The cache dates from 5 ms after the epoch and is long stale, yet it still has to serve
        // when no feed answers. It must be stored before the list starts.
        rig.finish(rig.store->setJson(u"newsCache"_s, cacheOf(30, 5)));
        rig.startList();
        QVERIFY(rig.list->isLoading());
        QVERIFY(rig.settled());
        QVERIFY(rig.list->value());
        QCOMPARE(rig.list->value()->result.articles.size(), 30);
        QVERIFY(rig.list->value()->result.fromCache);
        QVERIFY(!rig.list->value()->updating);
    }

    void firstLoadRetriesTenTimesThenShowsTheError()
    {
        ListRig rig;
        // Has to exist before the first try, since the count of log lines at the end includes that
        // one.
        LogCapture log;
        failAll(rig);
        rig.startList();
        // The first try is made at once, without the scheduler. Waiting for isRunning to end makes
        // sure the next try has been scheduled before time is moved.
        QVERIFY(rig.runUntil([&] { return rig.feedRequests(u"ithome"_s) == 1 && !rig.list->isRunning(); }));
        // Waits in milliseconds before each retry: doubling from 200 up to 6400, then staying
        // there.
        const qint64 waits[] = {200, 400, 800, 1600, 3200, 6400, 6400, 6400, 6400, 6400};
        for (int i = 0; i < 10; ++i) {
            QVERIFY(rig.list->isLoading());
            QVERIFY(!rig.list->value());
            // Not a moment before its time.
            rig.scheduler.advance(waits[i] - 1);
            QVERIFY(rig.runUntil([] { return true; }));
            // At i = 0, 199 ms have passed and the count is still 1; one more millisecond brings
            // the second request.
            QCOMPARE(rig.feedRequests(u"ithome"_s), i + 1);
            rig.scheduler.advance(1);
            QVERIFY(rig.runUntil([&] { return rig.feedRequests(u"ithome"_s) == i + 2 && !rig.list->isRunning(); }));
        }
        // Only after the last retry has failed does loading end, with an error and no value.
        QVERIFY(rig.runUntil([&] { return !rig.list->isLoading(); }));
        QVERIFY(!rig.list->value());
        QCOMPARE(rig.list->errorMessage(), u"资讯加载失败，请检查网络后重试"_s);
        // A minute is far longer than the longest wait, so an eleventh retry would show up here.
        // The first try and ten retries make 11 requests, with one log line for each.
        rig.scheduler.advance(60'000);
        QCOMPARE(rig.feedRequests(u"ithome"_s), 11);
        QCOMPARE(log.linesContaining(u"[资讯] 抓取失败："_s).size(), 11);

        // A refresh that works moves to data.
        serveOnly(rig, u"sspai"_s, 4);
        rig.finish(rig.list->refresh());
        QVERIFY(rig.list->value());
        QCOMPARE(rig.list->value()->result.articles.size(), 4);
        QVERIFY(!rig.list->isLoading());
    }

    void expansionSurvivesRefresh()
    {
        ListRig rig;
        serveOnly(rig, u"ithome"_s, 30);
        rig.startList();
        QVERIFY(rig.settled());
        rig.list->expand(u"ithome"_s);
        rig.list->expand(u"ithome"_s);
        // Three articles show at first and each of the two calls adds ten: 3 + 10 + 10 = 23, still
        // below the 30 served.
        QCOMPARE(rig.list->value()->visibleOf(u"ithome"_s), 23);
        rig.finish(rig.list->refresh());
        QCOMPARE(rig.list->value()->visibleOf(u"ithome"_s), 23);
        // A state in which nothing was expanded shows three per source: of five articles two are
        // hidden, and of two none, not minus one.
        NewsListState state;
        NewsFeedGroup five{u"sspai"_s, QList<NewsArticle>(5)};
        NewsFeedGroup two{u"sspai"_s, QList<NewsArticle>(2)};
        QCOMPARE(state.hiddenOf(five), 2);
        QCOMPARE(state.hiddenOf(two), 0);
    }

    void expandingASourceCardShowsTenMore()
    {
        ListRig rig;
        serveOnly(rig, u"ithome"_s, 20);
        rig.startList();
        QVERIFY(rig.settled());
        // Gives the pair shown and hidden for the first group. The state is read anew at each
        // call, because expanding changes it.
        const auto counts = [&] {
            const NewsFeedGroup group = rig.list->value()->groups().first();
            return std::pair(std::min<int>(rig.list->value()->visibleOf(group.key), int(group.articles.size())),
                             rig.list->value()->hiddenOf(group));
        };
        QCOMPARE(counts(), std::pair(3, 17));
        rig.list->expand(u"ithome"_s);
        QCOMPARE(counts(), std::pair(13, 7));
        // The second expansion would allow 23, but the group has 20 articles, so 20 are shown and
        // the hidden count stops at 0.
        rig.list->expand(u"ithome"_s);
        QCOMPARE(counts(), std::pair(20, 0));
    }

    void markRead()
    {
        ListRig rig;
        serveOnly(rig, u"ithome"_s, 3);
        rig.startList();
        QVERIFY(rig.settled());
        // Created after the list has settled, so the signals of the first load are not counted.
        QSignalSpy changed(rig.list.get(), &NewsListController::changed);
        const QString id = rig.list->value()->result.articles[1].id;
        rig.finish(rig.list->markRead(id));
        QCOMPARE(changed.size(), 1);
        QVERIFY(rig.list->value()->result.articles[1].read);
        QVERIFY(!rig.list->value()->result.articles[0].read);
        // Already read: nothing published.
        rig.finish(rig.list->markRead(id));
        QCOMPARE(changed.size(), 1);
        // Not in the list: recorded, the list published unchanged.
        const auto before = rig.list->value()->result;
        rig.finish(rig.list->markRead(u"elsewhere"_s));
        QCOMPARE(changed.size(), 2);
        QVERIFY(rig.repository->readIds().contains(u"elsewhere"_s));
        QCOMPARE(rig.list->value()->result, before);
    }

    void staleness()
    {
        ListRig rig;
        serveOnly(rig, u"ithome"_s, 3);
        rig.startList();
        // While the first load runs, nothing.
        QVERIFY(rig.list->isRunning());
        rig.finish(rig.list->refreshIfStale());
        QVERIFY(rig.settled());
        QCOMPARE(rig.feedRequests(u"ithome"_s), 1);
        QCOMPARE(rig.repository->cachedAt(), NewsRig::kNowMs);
        rig.clock.setNowMs(NewsRig::kNowMs + 29 * 60'000);
        QVERIFY(!rig.list->isStale());
        rig.finish(rig.list->refreshIfStale());
        QCOMPARE(rig.feedRequests(u"ithome"_s), 1);
        // The limit belongs to the stale side: 29 minutes is fresh, exactly 30 is not. The second
        // request shows that the stale case really loads.
        rig.clock.setNowMs(NewsRig::kNowMs + 30 * 60'000);
        QVERIFY(rig.list->isStale());
        rig.finish(rig.list->refreshIfStale());
        QCOMPARE(rig.feedRequests(u"ithome"_s), 2);
    }

    // A cache written in this run is timed on the monotonic clock: the wall
    // clock set an hour either way after the load neither keeps it fresh
    // nor ages it. A cache from an earlier run has only its stored time; one
    // stored later than now (the clock was set back since) is stale.
    void stalenessOfACacheWrittenNow_data()
    {
        QTest::addColumn<qint64>("wallSetByMs");
        QTest::newRow("wall clock set an hour forward") << qint64(3'600'000);
        QTest::newRow("wall clock set an hour back") << qint64(-3'600'000);
    }
    void stalenessOfACacheWrittenNow()
    {
        QFETCH(qint64, wallSetByMs);
        ListRig rig;
        serveOnly(rig, u"ithome"_s, 3);
        rig.startList();
        QVERIFY(rig.settled());
        // One minute passes before the wall clock is set and 28 after it, which makes 29 and is
        // still fresh. The last minute reaches 30. An age taken from the wall clock would be off
        // by an hour in both rows.
        rig.clock.passMs(60'000);
        rig.clock.setWallMs(rig.clock.nowMs() + wallSetByMs);
        rig.clock.passMs(28 * 60'000);
        QVERIFY(!rig.list->isStale());
        rig.clock.passMs(60'000);
        QVERIFY(rig.list->isStale());
    }

    void stalenessOfAStoredCache_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("stale");
        QTest::newRow("29 minutes old") << qint64(29 * 60'000) << false;
        QTest::newRow("30 minutes old") << qint64(30 * 60'000) << true;
        QTest::newRow("stored a minute from now") << qint64(-60'000) << true;
    }
    void stalenessOfAStoredCache()
    {
        QFETCH(qint64, ageMs);
        QFETCH(bool, stale);
        ListRig rig;
        rig.finish(rig.store->setJson(u"newsCache"_s, cacheOf(3, NewsRig::kNowMs - ageMs)));
        // The controller is built but not started, because a load would write a new cache time
        // over the stored one.
        rig.list = std::make_unique<NewsListController>(*rig.repository, rig.clock, rig.scheduler);
        QCOMPARE(rig.list->isStale(), stale);
    }

    void failedRefreshKeepsTheEarlierListMarkedCached()
    {
        ListRig rig;
        serveOnly(rig, u"ithome"_s, 5);
        rig.startList();
        QVERIFY(rig.settled());
        const auto earlier = rig.list->value()->result.articles;
        QVERIFY(!rig.list->value()->result.fromCache);
        failAll(rig);
        // Removing the stored cache leaves the refresh nothing to fall back on in the store, so
        // the articles must come from the list already in memory.
        rig.finish(rig.store->setString(u"newsCache"_s, std::nullopt));
        rig.finish(rig.list->refresh());
        QVERIFY(rig.list->value());
        QCOMPARE(rig.list->value()->result.articles, earlier);
        QVERIFY(rig.list->value()->result.fromCache);
        QVERIFY(!rig.list->value()->updating);
        QVERIFY(!rig.list->error());
    }

    void markReadDuringARefreshKeepsBoth()
    {
        ListRig rig;
        serveOnly(rig, u"ithome"_s, 5);
        rig.sites->setFeed(u"sspai"_s, FakeReply::raw(200, rig.sites->generatedRss(u"sspai"_s, 2)));
        rig.startList();
        QVERIFY(rig.settled());
        const QString target = rig.list->value()->result.articles[0].id;

        rig.server.clearRecords();
        // One feed is held open so that the refresh cannot finish while the article is marked
        // read. It now has four articles instead of two, which later tells the new list from the
        // old.
        rig.sites->setFeed(u"sspai"_s, FakeReply::raw(200, rig.sites->generatedRss(u"sspai"_s, 4)).heldUntilReleased());
        TaskProbe<> refresh(rig.list->refresh());
        // Waits until all twelve feeds have been asked and only the held one is outstanding, so
        // the mark falls in the middle of the refresh.
        QVERIFY(rig.runUntil([&] { return rig.list->value()->updating && rig.server.heldCount() == 1
                                          && rig.server.requests().size() == 12; }));
        rig.finish(rig.list->markRead(target));
        // Marking read publishes a changed list but must not end the updating state of the refresh
        // that is still running.
        QVERIFY(rig.list->value()->updating);
        rig.server.releaseHeld();
        QVERIFY(rig.runUntil([&] { return refresh.done(); }));
        const NewsListState& state = *rig.list->value();
        QVERIFY(!state.updating);
        int sspai = 0;
        bool read = false;
        for (const NewsArticle& a : state.result.articles) {
            sspai += a.source == u"sspai" ? 1 : 0;
            if (a.id == target)
                read = a.read;
        }
        // Four articles prove that the new feed arrived, and the mark proves that the new result
        // did not overwrite the reading done meanwhile.
        QCOMPARE(sspai, 4);
        QVERIFY(read);
    }

    void aSupersededRefreshCompletes()
    {
        ListRig rig;
        serveOnly(rig, u"ithome"_s, 2);
        rig.startList();
        QVERIFY(rig.settled());
        rig.sites->setFeed(u"ithome"_s, FakeReply::raw(200, rig.sites->generatedRss(u"ithome"_s, 3)).heldUntilReleased());
        TaskProbe<> first(rig.list->refresh());
        QVERIFY(!first.done());
        TaskProbe<> second(rig.list->refresh());
        // Starting the second refresh completes the first at once and with success, although its
        // reply is still held. Whoever awaits it is not left waiting.
        QVERIFY(first.succeeded());
        QVERIFY(!second.done());
        // Both requests must have reached the server before the release, or the later one could be
        // held with nothing left to release it.
        QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 2; }));
        rig.server.releaseHeld();
        QVERIFY(rig.runUntil([&] { return second.done(); }));
        QCOMPARE(rig.list->value()->result.articles.size(), 3);
        QVERIFY(!rig.list->value()->updating);
    }

    void coversAtMostFourInFlight()
    {
        NewsRig rig;
        QList<NewsArticle> articles;
        for (int i = 0; i < 10; ++i) {
            NewsArticle a;
            a.id = u"a%1"_s.arg(i);
            a.title = a.id;
            a.source = u"ithome"_s;
            a.link = rig.server.origin() + u"/page/%1.html"_s.arg(i);
            rig.server.setReply(u"/page/%1.html"_s.arg(i),
                                FakeReply::raw(200, "<meta property=\"og:image\" content=\"/p.jpg\">", "text/html")
                                    .heldUntilReleased());
            articles.append(a);
        }
        // Stands first in the list and has a page of its own, so it would take one of the four
        // places if articles with a picture were not skipped.
        NewsArticle pictured;
        pictured.id = u"pictured"_s;
        pictured.image = u"https://i.example/own.jpg"_s;
        pictured.link = rig.server.origin() + u"/own.html"_s;
        articles.prepend(pictured);

        NewsCoversNotifier covers(*rig.repository);
        covers.ensure(articles);
        QCOMPARE(covers.inFlight(), 4);
        QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 4; }));
        // Asking again while four are under way starts nothing more, neither for those four nor
        // for the ones behind them.
        covers.ensure(articles);
        QCOMPARE(covers.inFlight(), 4);
        QCOMPARE(rig.server.requests().size(), 4);
        rig.server.releaseHeld();
        QVERIFY(rig.runUntil([&] { return covers.inFlight() == 0; }));
        // The load stops after four: finished places are not filled again until ensure is called.
        QCOMPARE(covers.covers().size(), 4);
        // The page names its picture as /p.jpg, and the stored cover is the full address on the
        // page's own origin.
        QCOMPARE(covers.covers().value(u"a0"_s), rig.server.origin() + u"/p.jpg"_s);
        // The same list again: the four articles with covers are passed over and the next four
        // start, which makes eight covers and leaves two articles for a further call.
        covers.ensure(articles);
        QCOMPARE(covers.inFlight(), 4);
        QVERIFY(!covers.covers().contains(u"pictured"_s));
        // A stored cover never replaces the article's own picture.
        QCOMPARE(newsImageOf(pictured, {{u"pictured"_s, u"https://i.example/other.jpg"_s}}), pictured.image);
        QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 4; }));
        rig.server.releaseHeld();
        QVERIFY(rig.runUntil([&] { return covers.inFlight() == 0; }));
        QCOMPARE(covers.covers().size(), 8);
    }
};

QTEST_GUILESS_MAIN(TestNewsListController)
#include "tst_news_list_controller.moc"
