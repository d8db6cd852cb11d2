/*
 * Runs the news repository against a rig with a fake server, a store and a scheduler moved by
 * hand. Fetch tests set the feed replies first, then follow the stream until it is done and judge
 * the collected frames, the last of which holds the full result. Tests of the cache, the read
 * marks and the covers mostly seed the store under the repository's own keys and read back through
 * the repository. Each test that needs a rig makes a new one, so no stored state passes between
 * tests.
 */
#include "core/net/api_exception.h"
#include "log_capture.h"
#include "news_rig.h"
#include "task_probe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

// Builds a cache entry in its stored form. Sources repeat after twelve items, so c0 and c12 share
// one, and fetchedAt is a small fixed number that can't be confused with the time of a new fetch.
QJsonObject cacheOf(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        items.append(QJsonObject{{u"id"_s, u"c%1"_s.arg(i)},
                                 {u"title"_s, u"Cached %1"_s.arg(i)},
                                 {u"link"_s, u"https://n.example/c%1"_s.arg(i)},
                                 {u"source"_s, FakeNewsSites::kKeys[i % 12]},
                                 {u"summary"_s, u""_s}});
    }
    return QJsonObject{{u"fetchedAt"_s, 1000}, {u"items"_s, items}};
}

// Makes each source answer 404. A test that wants some sources to work has to call this first and
// set their feeds afterwards, or its replies would be overwritten.
void failAll(NewsRig& rig)
{
    for (const QString& key : FakeNewsSites::kKeys)
        rig.sites->setFeed(key, FakeReply::raw(404, QByteArray()));
}

// Returns the titles, not the ids. For the hand-made articles of the merge test the two are equal,
// while generated feeds are checked by titles such as "ithome 1".
QStringList idsOf(const QList<NewsArticle>& articles)
{
    QStringList ids;
    for (const NewsArticle& a : articles)
        ids.append(a.title);
    return ids;
}

} // namespace

class TestNewsRepository : public QObject {
    Q_OBJECT

private slots:
    void twelveFeedsWithFailures()
    {
        NewsRig rig;
        LogCapture log;
        rig.sites->setFeed(u"xinghua"_s, FakeReply::raw(404, "<html><body>Not found</body></html>", "text/html"));
        rig.sites->setFeed(u"cnbeta"_s, FakeReply::raw(200, FakeNewsSites::blockPage(), "text/html"));
        // The held reply keeps the stream open, so the frames sent before the end can be counted.
        // It is not released in this test; the timeout ends it.
        rig.sites->setFeed(u"solidot"_s, FakeReply::raw(200, "<rss/>").heldUntilReleased());

        StreamRecord record;
        record.follow(rig.repository->fetchStream());
        // All twelve requests arrive while solidot is still held, which shows that one slow source
        // does not keep the others from being asked.
        QTRY_COMPARE(rig.server.requests().size(), 12);
        // Nine sources with articles each send a frame while the held one is pending.
        QTRY_COMPARE(record.frames.size(), 9);
        QVERIFY(!record.done);
        for (const NewsFetchResult& frame : record.frames)
            QVERIFY(!frame.fromCache);
        // The two failures send no frame: they are in before the held feed
        // times out, or the last failure would depend on the machine's load.
        QTRY_VERIFY(log.linesContaining(u"[资讯] cnbeta 解析出 0 条（多半不是 feed，是拦截页）"_s).size() == 1 &&
                    log.linesContaining(u"[资讯] xinghua 解析出 0 条（多半不是 feed，是拦截页）"_s).size() == 1);
        // The timeout passes on the rig's scheduler, so the test does not wait for it in real
        // time. It must come after both log lines have been seen, as explained above.
        rig.scheduler.advance(NewsRepository::kTimeoutMs);
        QVERIFY(rig.runUntil([&] { return record.done; }));
        // Nine frames from the working sources plus one closing frame. The closing one also names
        // the failed sources.
        QCOMPARE(record.frames.size(), 10);
        QVERIFY(record.error.isEmpty());
        const NewsFetchResult& last = record.frames.last();
        QCOMPARE(last.failed.size(), 3);
        QCOMPARE(QSet<QString>(last.failed.begin(), last.failed.end()),
                 (QSet<QString>{u"xinghua"_s, u"cnbeta"_s, u"solidot"_s}));
        // Failures are listed in the order they happen, and solidot fails last because only the
        // timeout ends it.
        QCOMPARE(last.failed.last(), u"solidot"_s);
        QVERIFY(!last.fromCache);
        QVERIFY(last.articles.size() > 30);
        QCOMPARE(last.articles.first().source, u"ithome"_s);
        // Round-robin: the second article is the next source's newest.
        QCOMPARE(last.articles[1].source, u"sspai"_s);

        QCOMPARE(log.linesContaining(u"[资讯] cnbeta 解析出 0 条（多半不是 feed，是拦截页）"_s).size(), 1);
        QCOMPARE(log.linesContaining(u"[资讯] xinghua 解析出 0 条（多半不是 feed，是拦截页）"_s).size(), 1);
        QCOMPARE(log.linesContaining(u"[资讯] solidot 拉取失败："_s).size(), 1);

        for (const RecordedRequest& request : rig.server.requests()) {
            QCOMPARE(request.header("User-Agent"), QByteArrayLiteral("DuredirOD/1.0 (+news)"));
            QCOMPARE(request.header("Accept"),
                     QByteArrayLiteral("application/rss+xml, application/atom+xml, application/xml, text/xml;q=0.9, */*;q=0.8"));
            QVERIFY(request.header("Cookie").isEmpty());
        }
        // The cache holds what was fetched.
        QCOMPARE(rig.repository->cachedAt(), rig.clock.nowMs());
        QCOMPARE(rig.repository->cachedArticles().size(), last.articles.size());
    }

    void fixtureShapes()
    {
        NewsRig rig;
        StreamRecord record;
        record.follow(rig.repository->fetchStream());
        QVERIFY(rig.runUntil([&] { return record.done; }));
        const NewsFetchResult& last = record.frames.last();
        QVERIFY(last.failed.isEmpty());
        // Keeps the first article seen of each source. With the merge order that is the source's
        // newest, and the shape checks below look at these.
        QHash<QString, NewsArticle> first;
        for (const NewsArticle& a : last.articles) {
            if (!first.contains(a.source))
                first.insert(a.source, a);
            QVERIFY2(a.published.has_value(), qPrintable(a.id));
            // Summaries are plain text. A "<" may remain only where the feed had escaped it as
            // text, as in the "<tags>" sample.
            QVERIFY(!a.summary.contains(u'<') || a.summary.contains(u"<tags>"));
            QVERIFY(!a.summary.contains(u"alert"));
        }
        // RSS with CDATA: tracking key gone, the self link gone from the body.
        const NewsArticle ithome = first.value(u"ithome"_s);
        QVERIFY(!ithome.link.contains(u"utm_source"));
        QVERIFY(!ithome.summary.contains(u"Read more"));
        QVERIFY(ithome.summary.contains(u"\u00B7 One point"));
        // RSS with an escaped body.
        const NewsArticle sspai = first.value(u"sspai"_s);
        QVERIFY2(sspai.title.contains(u" & more"), qPrintable(sspai.title));
        QVERIFY2(sspai.summary.contains(u"Bold and <tags> as text."), qPrintable(sspai.summary));
        // Atom: the alternate link, not the self one.
        const NewsArticle ifanr = first.value(u"ifanr"_s);
        QVERIFY(ifanr.id.startsWith(u"urn:ifanr:"));
        QVERIFY(ifanr.link.endsWith(u".html"));
    }

    void allFailWithoutCache()
    {
        NewsRig rig;
        failAll(rig);
        StreamRecord record;
        record.follow(rig.repository->fetchStream());
        QVERIFY(rig.runUntil([&] { return record.done; }));
        // With no articles and no cache there is nothing to show, so the stream ends with an error
        // and sends no frame at all.
        QVERIFY(record.frames.isEmpty());
        QVERIFY2(record.error.contains(u"资讯加载失败，请检查网络后重试"), qPrintable(record.error));
    }

    void allFailWithCache()
    {
        NewsRig rig;
        LogCapture log;
        failAll(rig);
        rig.finish(rig.store->setJson(u"newsCache"_s, cacheOf(80)));
        // The cached items carry no read flag. The one read article counted below therefore gets
        // its mark from the separately stored read ids.
        rig.finish(rig.repository->markRead(u"c3"_s));
        // Taken before the fetch and compared afterwards as bytes: a failed fetch must not rewrite
        // the cache, and the old time of 1000 has to stay with it.
        const QByteArray before = rig.store->getString(u"newsCache"_s)->toUtf8();
        StreamRecord record;
        record.follow(rig.repository->fetchStream());
        QVERIFY(rig.runUntil([&] { return record.done; }));
        QCOMPARE(record.frames.size(), 1);
        const NewsFetchResult& last = record.frames.last();
        QCOMPARE(last.articles.size(), 80);
        QVERIFY(last.fromCache);
        QCOMPARE(last.failed.size(), 12);
        int read = 0;
        for (const NewsArticle& a : last.articles)
            read += a.read ? 1 : 0;
        QCOMPARE(read, 1);
        QCOMPARE(log.linesContaining(u"[资讯] 所有源都没拉到，回读本机缓存 80 条"_s).size(), 1);
        QCOMPARE(rig.store->getString(u"newsCache"_s)->toUtf8(), before);
        QCOMPARE(rig.repository->cachedAt(), 1000);
    }

    void merging_data()
    {
        QTest::addColumn<int>("countA");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("lastTitle");
        // 100 + 5 + 1 gives 106 articles, below the limit of 120, so the long source is shown to
        // its end.
        QTest::newRow("100/5/1") << 100 << 106 << u"ithome 100"_s;
        // The short sources take 6 of the 120 places, which leaves 114 for ithome; its articles
        // 115 to 150 are cut.
        QTest::newRow("150/5/1 stops at 120") << 150 << 120 << u"ithome 114"_s;
    }
    void merging()
    {
        QFETCH(int, countA);
        QFETCH(int, total);
        QFETCH(QString, lastTitle);
        NewsRig rig;
        failAll(rig);
        rig.sites->setFeed(u"ithome"_s, FakeReply::raw(200, rig.sites->generatedRss(u"ithome"_s, countA)));
        rig.sites->setFeed(u"sspai"_s, FakeReply::raw(200, rig.sites->generatedRss(u"sspai"_s, 5)));
        rig.sites->setFeed(u"ifanr"_s, FakeReply::raw(200, rig.sites->generatedRss(u"ifanr"_s, 1)));
        StreamRecord record;
        record.follow(rig.repository->fetchStream());
        QVERIFY(rig.runUntil([&] { return record.done; }));
        const QStringList titles = idsOf(record.frames.last().articles);
        QCOMPARE(titles.size(), total);
        // Round one takes an article from each of the three sources. Rounds two to five find only
        // ithome and sspai, which makes 3 + 4 * 2 = 11 titles. After that ithome is alone, so
        // index 11 holds "ithome 6".
        QCOMPARE(titles.mid(0, 11),
                 (QStringList{u"ithome 1"_s, u"sspai 1"_s, u"ifanr 1"_s, u"ithome 2"_s, u"sspai 2"_s,
                              u"ithome 3"_s, u"sspai 3"_s, u"ithome 4"_s, u"sspai 4"_s, u"ithome 5"_s,
                              u"sspai 5"_s}));
        QCOMPARE(titles.at(11), u"ithome 6"_s);
        QCOMPARE(titles.last(), lastTitle);
        QCOMPARE(rig.repository->cachedArticles().size(), total);
    }

    void mergeOrdersWithinAndAcrossSources()
    {
        auto a = [](const QString& id, const QString& source, std::optional<QDateTime> t) {
            NewsArticle x;
            x.id = id;
            x.title = id;
            x.source = source;
            x.published = t;
            return x;
        };
        const QDateTime t(QDate(2024, 5, 1), QTime(8, 0));
        // Seven articles go in and six come out. The second s-old is dropped although its time is
        // later; had it won, it would stand before s-new. Equal times fall back to the id, so i-a
        // precedes i-b, and an article without a time goes last in its source. The sources then
        // take turns in feed order, with the unknown one after the built-in ones: i-a, s-new, u1,
        // then i-b, s-old, then s-none.
        const QList<NewsArticle> merged = NewsRepository::merge(
            {a(u"u1"_s, u"unknown"_s, t), a(u"s-old"_s, u"sspai"_s, t), a(u"s-none"_s, u"sspai"_s, {}),
             a(u"s-new"_s, u"sspai"_s, t.addSecs(60)), a(u"s-old"_s, u"sspai"_s, t.addSecs(600)),
             a(u"i-b"_s, u"ithome"_s, t), a(u"i-a"_s, u"ithome"_s, t)});
        QCOMPARE(idsOf(merged), (QStringList{u"i-a"_s, u"s-new"_s, u"u1"_s, u"i-b"_s, u"s-old"_s,
                                             u"s-none"_s}));
    }

    void readIds()
    {
        NewsRig rig;
        // One more than the 300 ids that are kept, so the last call pushes out the oldest, id0.
        for (int i = 0; i < 301; ++i)
            QVERIFY(rig.finish(rig.repository->markRead(u"id%1"_s.arg(i))));
        QCOMPARE(rig.repository->readIds().size(), 300);
        QVERIFY(!rig.repository->readIds().contains(u"id0"_s));
        QVERIFY(rig.repository->readIds().contains(u"id300"_s));
        // The result tells whether a mark was added: a repeated id and a null id both give false.
        QCOMPARE(rig.finish(rig.repository->markRead(u"id300"_s)), false);
        QCOMPARE(rig.finish(rig.repository->markRead(QString())), false);

        // Two kinds of bad content, text that is not JSON and JSON that is not a list. Both read
        // as no ids rather than as an error.
        rig.finish(rig.store->setString(u"newsReadIds"_s, u"[broken"_s));
        QVERIFY(rig.repository->readIds().isEmpty());
        rig.finish(rig.store->setString(u"newsReadIds"_s, u"{\"a\":1}"_s));
        QVERIFY(rig.repository->readIds().isEmpty());
    }

    void corruptCache()
    {
        NewsRig rig;
        rig.finish(rig.store->setString(u"newsCache"_s, u"not json"_s));
        QVERIFY(rig.repository->cachedArticles().isEmpty());
        QCOMPARE(rig.repository->cachedAt(), 0);
        // Valid JSON with wrong types: a number in place of the list and text in place of the
        // time. Each field falls back by itself, to an empty list and to 0.
        rig.finish(rig.store->setJson(u"newsCache"_s, QJsonObject{{u"items"_s, 5}, {u"fetchedAt"_s, u"x"_s}}));
        QVERIFY(rig.repository->cachedArticles().isEmpty());
        QCOMPARE(rig.repository->cachedAt(), 0);
        // Covers are stored as an object from article id to address, so a list gives no covers.
        rig.finish(rig.store->setString(u"newsCovers"_s, u"[1,2]"_s));
        QVERIFY(rig.repository->cachedCovers().isEmpty());
    }

    void oversizedBodyFailsOnlyItsSource()
    {
        NewsRig rig;
        LogCapture log;
        // A body of 10 MiB. It would also parse to no articles, so the log line below matters: it
        // reports a failed fetch, not a feed with 0 entries.
        rig.sites->setFeed(u"ithome"_s, FakeReply::raw(200, QByteArray(10 * 1024 * 1024, 'a')));
        StreamRecord record;
        record.follow(rig.repository->fetchStream());
        QVERIFY(rig.runUntil([&] { return record.done; }));
        QCOMPARE(record.frames.last().failed, QStringList{u"ithome"_s});
        QCOMPARE(log.linesContaining(u"[资讯] ithome 拉取失败："_s).size(), 1);
    }

    void covers_data()
    {
        // The page number picks one of the server's article pages, each naming its image in a
        // different way. In these rows the image number is the page number plus 3.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("imageSuffix");
        QTest::newRow("og image") << 3 << u"/news/img/6.png"_s;
        QTest::newRow("twitter only") << 1 << u"/news/img/4.png"_s;
        QTest::newRow("lazy content image") << 2 << u"/news/img/5.png"_s;
    }
    void covers()
    {
        QFETCH(int, page);
        QFETCH(QString, imageSuffix);
        NewsRig rig;
        NewsArticle article;
        article.id = u"a"_s;
        article.source = u"ithome"_s;
        article.link = rig.server.origin() + u"/news/ithome/%1.html"_s.arg(page);
        TaskProbe<QString> probe(rig.repository->resolveCover(article));
        QVERIFY(rig.runUntil([&] { return probe.done(); }));
        QCOMPARE(probe.value(), rig.server.origin() + imageSuffix);
        // The found address is also stored under the article's id, where later calls can find it.
        QCOMPARE(rig.repository->cachedCovers().value(u"a"_s), probe.value());
    }

    void coverRules()
    {
        NewsRig rig;
        NewsArticle article;
        article.id = u"x"_s;
        article.source = u"xinghua"_s;
        article.link = rig.server.origin() + u"/news/xinghua/3.html"_s;
        // The source that takes no covers from pages makes no request.
        TaskProbe<QString> xinghua(rig.repository->resolveCover(article));
        // Done without running the event loop, since the answer needs no request.
        QVERIFY(xinghua.done());
        QCOMPARE(xinghua.value(), QString());

        // A stored empty answer is not asked again.
        rig.finish(rig.store->setString(u"newsCovers"_s, u"{\"y\":\"\"}"_s));
        article.id = u"y"_s;
        article.source = u"ithome"_s;
        TaskProbe<QString> stored(rig.repository->resolveCover(article));
        QVERIFY(stored.done());
        QCOMPARE(stored.value(), QString());
        // Covers both cases above, so it has to stay ahead of the next one, which does contact the
        // server.
        QCOMPARE(rig.server.requests().size(), 0);

        // A source that is not a built-in one is tried.
        article.id = u"z"_s;
        article.source = u"elsewhere"_s;
        TaskProbe<QString> other(rig.repository->resolveCover(article));
        QVERIFY(rig.runUntil([&] { return other.done(); }));
        QVERIFY(!other.value().isEmpty());

        // A page whose image is not a web address counts as having none.
        rig.server.setReply(u"/evil.html"_s, FakeReply::raw(200, "<meta property=\"og:image\" content=\"javascript:alert(1)\">", "text/html"));
        article.id = u"evil"_s;
        article.link = rig.server.origin() + u"/evil.html"_s;
        TaskProbe<QString> evil(rig.repository->resolveCover(article));
        QVERIFY(rig.runUntil([&] { return evil.done(); }));
        QCOMPARE(evil.value(), QString());

        // A page that cannot be fetched stores nothing.
        article.id = u"gone"_s;
        article.link = u"file:///etc/passwd"_s;
        TaskProbe<QString> file(rig.repository->resolveCover(article));
        QVERIFY(rig.runUntil([&] { return file.done(); }));
        QCOMPARE(file.value(), QString());
        // A stored empty answer would be final, as the case of y shows. Leaving the key out lets a
        // later call try the page again.
        QVERIFY(!rig.repository->cachedCovers().contains(u"gone"_s));
    }

    void coversKeepTheNewest200()
    {
        NewsRig rig;
        QString text = u"{"_s;
        // Fills the store to its limit of 200. Both %1 marks in the pattern take the same number,
        // giving "k7" and "7.jpg" for 7. Writing the text by hand keeps the keys in numeric order;
        // a QJsonObject would put k10 before k2.
        for (int i = 0; i < 200; ++i)
            text += u"\"k%1\":\"https://i.example/%1.jpg\","_s.arg(i);
        // Removes the comma after the last entry, which JSON does not allow.
        text.chop(1);
        text += u"}"_s;
        rig.finish(rig.store->setString(u"newsCovers"_s, text));
        NewsArticle article;
        article.id = u"new"_s;
        article.source = u"ithome"_s;
        article.link = rig.server.origin() + u"/news/ithome/3.html"_s;
        TaskProbe<QString> probe(rig.repository->resolveCover(article));
        QVERIFY(rig.runUntil([&] { return probe.done(); }));
        const QHash<QString, QString> stored = rig.repository->cachedCovers();
        // The new cover would be number 201, so the oldest entry, k0, goes and k1 stays.
        QCOMPARE(stored.size(), 200);
        QVERIFY(!stored.contains(u"k0"_s));
        QVERIFY(stored.contains(u"k1"_s));
        QVERIFY(stored.contains(u"new"_s));
    }
};

QTEST_GUILESS_MAIN(TestNewsRepository)
#include "tst_news_repository.moc"
