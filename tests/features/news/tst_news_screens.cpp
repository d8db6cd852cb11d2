#include "core/i18n/app_i18n.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/desktop_window_service.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/router/app_router.h"
#include "core/platform/desktop_window_args.h"
#include "domain/news/news_covers_notifier.h"
#include "domain/news/news_list_controller.h"
#include "features/news/compass_page_model.h"
#include "features/news/news_detail_page_model.h"
#include "features/news/news_list_page_model.h"
#include "log_capture.h"
#include "main_window_rig.h"
#include "news_rig.h"
#include "qml_harness.h"
#include "window_harness.h"

#include <QDir>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQuickItem>
#include <QAbstractItemModelTester>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

// Stands in for the window's router and keeps the pushed locations in order. Extras are dropped
// and the other navigation calls do nothing, so a test that needs them must use a real window.
class RecordingRouter final : public AppRouter {
public:
    QStringList pushed;
    // Before the first push the index is -1, for which QStringList::value returns an empty string
    // instead of reading out of range.
    [[nodiscard]] QString currentPath() const override { return pushed.value(pushed.size() - 1); }
    [[nodiscard]] QString currentLocation() const override { return currentPath(); }
    void push(const QString& location, const QVariant&) override { pushed.append(location); }
    // The news screens only push.
    void go(const QString&, const QVariant&) override {}
    void replace(const QString&, const QVariant&) override {}
    bool pop() override { return false; }
    [[nodiscard]] bool canPop() const override { return false; }
    void pushPage(const QString&, const QVariantMap&) override {}
};

// Keeps one string per call, a prefix plus the argument the tests compare: openArticle with id "x"
// is kept as "article:x", without its title or card.
class RecordingWindows final : public DesktopWindowService {
public:
    QStringList calls;
    void openNews(const QString& title) override { calls.append(u"news:"_s + title); }
    void openMelodeck(const QString& title) override { calls.append(u"melodeck:"_s + title); }
    void openArticle(const QString& id, const QString&, const std::optional<NewsCard>&) override
    {
        calls.append(u"article:"_s + id);
    }
    void openWeb(const QString&, const QString& url) override { calls.append(u"web:"_s + url); }
};

// Answers 404 with an empty body for every source. Tests call it first and then set the few feeds
// they need, since a later setFeed for the same key replaces the failure.
void failAll(NewsRig& rig)
{
    for (const QString& key : FakeNewsSites::kKeys)
        rig.sites->setFeed(key, FakeReply::raw(404, QByteArray()));
}

// The NewsRig base is built before these members and destroyed after them, so the repository,
// clock and scheduler outlive the controller and the notifier that refer to them. Page models get
// raw pointers into the rig, so declare them after it.
struct ScreenRig : NewsRig {
    AppI18n i18n;
    RecordingRouter router;
    RecordingWindows windows;
    std::unique_ptr<NewsListController> list;
    std::unique_ptr<NewsCoversNotifier> covers;
    QStringList opened;

    ScreenRig()
    {
        i18n.load(u"en"_s);
        list = std::make_unique<NewsListController>(*repository, clock, scheduler);
        covers = std::make_unique<NewsCoversNotifier>(*repository);
    }
    // Pass true to act as a desktop with child windows; whether a page then uses them also depends
    // on its realWidth. The openLink callback captures this rig, so the rig must stay where it is
    // while a model holds the services.
    NewsScreenServices services(bool desktop = false)
    {
        NewsScreenServices s;
        s.list = list.get();
        s.covers = covers.get();
        s.i18n = &i18n;
        s.clock = &clock;
        s.scheduler = &scheduler;
        s.router = &router;
        s.windows = &windows;
        s.desktopFeatures = desktop;
        s.openLink = [this](const QString& link) { opened.append(link); };
        return s;
    }
    // Call only after list->start(). It asks for a value as well as an idle controller, so a load
    // that ended with nothing to show does not count as loaded.
    bool loaded() { return runUntil([this] { return list->value() && !list->isRunning(); }); }
};

// mkpath also succeeds when the directory exists, so a later run writes its pictures over those
// with the same names.
QString grabDir()
{
    const QString dir = QDir::temp().filePath(u"tessaro-news-grabs"_s);
    QDir().mkpath(dir);
    return dir;
}

} // namespace

// The class has no fields: each slot builds its own rig, so tests share no feeds, read marks or
// recorded calls and can be run one at a time.
class TestNewsScreens : public QObject {
    Q_OBJECT

private slots:
    void listShowsTheCacheFirstThenFreshCards()
    {
        ScreenRig rig;
        QJsonArray items;
        items.append(QJsonObject{{u"id"_s, u"old"_s}, {u"title"_s, u"From the cache"_s},
                                 {u"link"_s, u"https://n.example/old"_s}, {u"source"_s, u"ithome"_s}});
        // The cache has to be in the store before the list starts, because the first state checked
        // below comes from it.
        rig.finish(rig.store->setJson(u"newsCache"_s, QJsonObject{{u"fetchedAt"_s, 5}, {u"items"_s, items}}));
        // Holding the replies keeps the load unfinished, which leaves time to see the cached card
        // and the updating flag together.
        for (const QString& key : FakeNewsSites::kKeys)
            rig.sites->setFeed(key, FakeReply::raw(200, rig.sites->generatedRss(key, 2)).heldUntilReleased());
        NewsListPageModel page;
        page.setServices(rig.services());
        rig.list->start();
        QCOMPARE(page.phase(), u"feed"_s);
        QVERIFY(page.updating());
        QCOMPARE(page.cards().size(), 1);
        QCOMPARE(page.cards()[0].toMap()[u"name"_s].toString(), u"IT Home"_s);
        // Held replies are released on every pass, not once, because a request that reaches the
        // server after a single release would stay held and the load would never end.
        QVERIFY(rig.runUntil([&] {
            rig.server.releaseHeld();
            return rig.list->value() && !rig.list->isRunning();
        }));
        QCOMPARE(page.phase(), u"feed"_s);
        QVERIFY(!page.updating());
        // Cards stand for sources, not articles: two articles in a feed still make one card, and
        // the cached article adds none of its own.
        QCOMPARE(page.cards().size(), 12);
    }

    void firstLoadFailureShowsRetry()
    {
        ScreenRig rig;
        failAll(rig);
        NewsListPageModel page;
        page.setServices(rig.services());
        rig.list->start();
        QVERIFY(rig.runUntil([&] { return !rig.list->isRunning(); }));
        // Each round moves the scheduler on by kMaxRetryMs and then waits for the attempt this
        // sets off to fail. One large jump would not do, since the next retry can only be planned
        // after the previous one has ended.
        for (int i = 0; i < NewsListController::kMaxRetries; ++i) {
            rig.scheduler.advance(NewsListController::kMaxRetryMs);
            QVERIFY(rig.runUntil([&] { return !rig.list->isRunning(); }));
        }
        QVERIFY(rig.runUntil([&] { return page.phase() == u"retry"; }));
        QCOMPARE(page.errorText(), u"资讯加载失败，请检查网络后重试"_s);
    }

    void searchAndOpen()
    {
        ScreenRig rig;
        failAll(rig);
        rig.sites->setFeed(u"sspai"_s, FakeReply::raw(200, rig.sites->generatedRss(u"sspai"_s, 3)));
        rig.sites->setFeed(u"ithome"_s, FakeReply::raw(200, rig.sites->generatedRss(u"ithome"_s, 2)));
        rig.list->start();
        QVERIFY(rig.loaded());
        NewsListPageModel page;
        page.setServices(rig.services());
        page.openSearch();
        // Blanks alone do not count as a query, so the page keeps showing the feed instead of an
        // empty result list.
        page.setSearchText(u"   "_s);
        QCOMPARE(page.phase(), u"feed"_s);
        // The match ignores case: of the five loaded articles only the one titled "ithome 2" fits.
        page.setSearchText(u"ITHOME 2"_s);
        QCOMPARE(page.phase(), u"results"_s);
        QCOMPARE(page.results().size(), 1);
        // The translated source name matches every article of that source.
        page.setSearchText(u"sspai"_s);
        QCOMPARE(page.results().size(), 3);
        QVERIFY(page.results()[0].toMap()[u"meta"_s].toString().startsWith(u"Sspai \u00B7 "));
        page.setSearchText(u"nothing like this"_s);
        QCOMPARE(page.results().size(), 0);
        // Closing also clears the text, so the old query is not still there when the search is
        // opened again.
        page.closeSearch();
        QCOMPARE(page.searchText(), QString());

        // Narrow: the article page with the id as one URI component.
        page.open(u"id with/slash"_s);
        QCOMPARE(rig.router.pushed, QStringList{u"/news/detail?id=id%20with%2Fslash"_s});
        // Wide desktop: the article window.
        NewsListPageModel wide;
        wide.setServices(rig.services(true));
        // The width is set as a property, the way QML would bind it. Both this and the desktop
        // flag above are needed to get an article window.
        wide.setProperty("realWidth", 1200.0);
        wide.open(u"x"_s);
        QCOMPARE(rig.windows.calls, QStringList{u"article:x"_s});
    }

    // Expanding a card or typing a search letter changes rows in place: the
    // other cards' delegates (and the list's scroll position) stay.
    void rowsChangeInPlace()
    {
        ScreenRig rig;
        failAll(rig);
        for (const QString& key : {u"sspai"_s, u"ithome"_s})
            rig.sites->setFeed(key, FakeReply::raw(200, rig.sites->generatedRss(key, 20)));
        rig.list->start();
        QVERIFY(rig.loaded());
        NewsListPageModel page;
        // The testers are attached while the models are still empty, so they also check the
        // signals of the first fill.
        QAbstractItemModelTester cardTester(page.cardRows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester resultTester(page.resultRows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        page.setServices(rig.services());
        NewsRowsModel& cards = *page.cardRows();
        QCOMPARE(cards.count(), 2);
        const auto rowOf = [&](NewsRowsModel& rows, int i) {
            return rows.data(rows.index(i), NewsRowsModel::RowRole).toMap();
        };
        // The test does not rely on the order of the cards: it finds the ithome row, and with two
        // cards the other one is 1 - at.
        const int at = rowOf(cards, 0)[u"key"_s] == u"ithome"_s ? 0 : 1;
        const QPersistentModelIndex other = cards.index(1 - at);
        // The spies start after the first fill, so they count only what expanding does.
        QSignalSpy resets(&cards, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&cards, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&cards, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(&cards, &QAbstractItemModel::dataChanged);
        const auto shown = [&] { return rowOf(cards, at)[u"articles"_s].toList().size(); };
        QCOMPARE(shown(), 3);
        page.expand(u"ithome"_s);
        // A card starts with 3 articles and each expand adds up to 10: 3, then 13, then 20,
        // because the feed has no more than 20.
        QCOMPARE(shown(), 13);
        page.expand(u"ithome"_s);
        QCOMPARE(shown(), 20);
        QCOMPARE(resets.size() + inserts.size() + removals.size(), 0);
        QVERIFY(!changes.isEmpty());
        // Every change must name the expanded row, as a dataChanged for the other card would make
        // its delegate update for nothing.
        for (const auto& change : std::as_const(changes))
            QCOMPARE(change.at(0).toModelIndex().row(), at);
        QCOMPARE(other.row(), 1 - at);

        NewsRowsModel& results = *page.resultRows();
        QSignalSpy resultResets(&results, &QAbstractItemModel::modelReset);
        page.openSearch();
        page.setSearchText(u"ithome 1"_s);
        // "ITHOME 1" and "ITHOME 10" to "ITHOME 19".
        QCOMPARE(results.count(), 11);
        int twelve = -1;
        for (int i = 0; i < results.count(); ++i)
            if (rowOf(results, i)[u"title"_s] == u"ithome 12"_s)
                twelve = i;
        // The row must not be first already, or the check below that it ends up at row 0 would
        // prove nothing.
        QVERIFY(twelve > 0);
        // A persistent index follows its row through removals but turns invalid on a reset.
        // Narrowing the search from 11 results to 1 must therefore remove the ten others around
        // this row, which then moves to 0.
        const QPersistentModelIndex kept = results.index(twelve);
        page.setSearchText(u"ithome 12"_s);
        QCOMPARE(results.count(), 1);
        QCOMPARE(kept.row(), 0);
        QCOMPARE(resultResets.size(), 0);
    }

    // Twenty shown articles without a picture each get their page looked up,
    // four at a time: every lookup that ends makes room for the next one.
    void everyShownArticleGetsItsCoverLookedUp()
    {
        ScreenRig rig;
        failAll(rig);
        const QStringList keys = FakeNewsSites::kKeys.mid(0, 10);
        for (const QString& key : keys) {
            // Two articles each, linking to pages of the fake sites.
            QString rss = QString::fromUtf8(rig.sites->generatedRss(key, 2));
            for (int n = 1; n <= 2; ++n)
                rss.replace(u"https://%1.news.example/%2<"_s.arg(key).arg(n),
                            rig.server.origin() + u"/news/%1/%2.html<"_s.arg(key).arg(n));
            rig.sites->setFeed(key, FakeReply::raw(200, rss.toUtf8()));
        }
        rig.list->start();
        QVERIFY(rig.loaded());
        NewsListPageModel page;
        page.setServices(rig.services());
        int most = 0;
        // The highest number in flight is sampled on every pass of the wait. The end needs both
        // conditions: 10 sources with 2 articles give 20 covers, and no lookup may still be
        // running.
        QVERIFY(rig.runUntil([&] {
            most = std::max(most, rig.covers->inFlight());
            return rig.covers->covers().size() == 20 && rig.covers->inFlight() == 0;
        }));
        QVERIFY(most <= NewsCoversNotifier::kMaxInFlight);
        // Twenty page requests for twenty covers mean that no article was looked up twice.
        int lookups = 0;
        for (const RecordedRequest& r : rig.server.requests())
            lookups += r.path.endsWith(u".html");
        QCOMPARE(lookups, 20);
        for (const QString& cover : rig.covers->covers())
            QVERIFY(cover.startsWith(rig.server.origin() + u"/news/img/"_s));
    }

    void stalenessTimer()
    {
        ScreenRig rig;
        failAll(rig);
        rig.sites->setFeed(u"sspai"_s, FakeReply::raw(200, rig.sites->generatedRss(u"sspai"_s, 3)));
        rig.list->start();
        QVERIFY(rig.loaded());
        const auto requests = [&] { return rig.server.requestsTo(rig.sites->feedPath(u"sspai"_s)).size(); };
        {
            // The inner block sets the page's lifetime: its end destroys the model, and the checks
            // after it show that nothing goes on checking.
            NewsListPageModel page;
            page.setServices(rig.services());
            page.pageShown();
            // A check every 300 s; the cache turns stale at 30 minutes.
            for (int tick = 1; tick < 6; ++tick) {
                rig.scheduler.advance(NewsListPageModel::kStaleCheckMs);
                QVERIFY(rig.runUntil([&] { return !rig.list->isRunning(); }));
                // Five checks come to 25 minutes, so the cache is still fresh and the only request
                // is the one from the first load.
                QCOMPARE(requests(), 1);
            }
            // The sixth check falls at 6 x 300 s = 30 minutes, where the cache counts as stale and
            // one new request goes out.
            rig.scheduler.advance(NewsListPageModel::kStaleCheckMs);
            QVERIFY(rig.runUntil([&] { return requests() == 2 && !rig.list->isRunning(); }));
        }
        // Closed: the timer is gone.
        rig.scheduler.advance(NewsRepository::kTimeoutMs);
        // Two hours after the start the cache is well past its 30 minutes, so a timer that had
        // outlived the page would cause a third request.
        rig.clock.setNowMs(NewsRig::kNowMs + 120 * 60'000);
        rig.scheduler.advance(NewsListPageModel::kStaleCheckMs);
        QVERIFY(rig.runUntil([] { return true; }));
        QCOMPARE(requests(), 2);
    }

    void detailFromListAndFromCard()
    {
        ScreenRig rig;
        failAll(rig);
        rig.sites->setFeed(u"sspai"_s, FakeReply::raw(200, rig.sites->generatedRss(u"sspai"_s, 3)));
        rig.list->start();
        QVERIFY(rig.loaded());
        // This is a copy because opening the article below marks it read, which changes the list's
        // value while the test still needs the id, title and link.
        const NewsArticle first = rig.list->value()->result.articles[0];

        NewsDetailPageModel fromList;
        fromList.setArticleId(first.id);
        fromList.setServices(rig.services());
        // Showing an article from the list marks it read, first looked for in the repository and
        // then in the list's own entry. Both may take some turns of the event loop, hence the
        // waits.
        QVERIFY(rig.runUntil([&] { return rig.repository->readIds().contains(first.id); }));
        QVERIFY(rig.runUntil([&] { return rig.list->value()->result.articles[0].read; }));
        QCOMPARE(fromList.barTitle(), u"Sspai"_s);
        QCOMPARE(fromList.title(), first.title);
        QVERIFY(fromList.hasLink());
        QCOMPARE(fromList.paragraphs(), QStringList());
        fromList.openOriginal();
        QCOMPARE(rig.opened, QStringList{first.link});

        NewsCard card;
        card.id = u"card-1"_s;
        card.title = u"Shared <b>story</b>"_s;
        card.source = u"elsewhere"_s;
        card.summary = u"A\n\n  \nB"_s;
        NewsDetailPageModel fromCard;
        fromCard.setArticleId(card.id);
        // The card goes in as a map, the same form in which the detail route hands it to the page.
        fromCard.setCard(card.toExt().toVariantMap());
        fromCard.setServices(rig.services());
        // The card's source is not a known one, so the bar falls back to the general title and the
        // source name stays empty.
        QCOMPARE(fromCard.barTitle(), u"News"_s);
        QCOMPARE(fromCard.sourceName(), QString());
        // The summary is split at line breaks and parts with only blanks are dropped, so "A", two
        // blank lines and "B" give two paragraphs.
        QCOMPARE(fromCard.paragraphs(), (QStringList{u"A"_s, u"B"_s}));
        QVERIFY(!fromCard.hasLink());
        // Without a link this does nothing: the one opened link is still that of the list article
        // above.
        fromCard.openOriginal();
        QCOMPARE(rig.opened.size(), 1);
        // An article known only from a card is not marked as read, unlike one that is in the list.
        QVERIFY(!rig.repository->readIds().contains(card.id));

        // With neither a list entry nor a card for the id, the model reports no article but still
        // has a title for the bar.
        NewsDetailPageModel missing;
        missing.setArticleId(u"nowhere"_s);
        missing.setServices(rig.services());
        QVERIFY(!missing.hasArticle());
        QCOMPARE(missing.barTitle(), u"News"_s);
    }

    void compassHasExactlyTwoEntries()
    {
        AppI18n i18n;
        i18n.load(u"en"_s);
        RecordingRouter router;
        RecordingWindows windows;
        CompassPageModel narrow(i18n, router, windows, true);
        narrow.setProperty("realWidth", 800.0);
        QCOMPARE(narrow.entries().size(), 2);
        narrow.tap(u"news"_s);
        narrow.tap(u"melodeck"_s);
        QCOMPARE(router.pushed, (QStringList{u"/news/index"_s, u"/melodeck/index"_s}));
        // The same model switches from pages to windows when its width changes: 800 still pushes,
        // 1000 opens windows.
        narrow.setProperty("realWidth", 1000.0);
        narrow.tap(u"news"_s);
        narrow.tap(u"melodeck"_s);
        QCOMPARE(windows.calls, (QStringList{u"news:News"_s, u"melodeck:Music"_s}));
        // Without desktop features a wide window still pushes pages.
        CompassPageModel phone(i18n, router, windows, false);
        phone.setProperty("realWidth", 1600.0);
        phone.tap(u"news"_s);
        // The last push before this tap was /melodeck/index, so finding /news/index here proves
        // that a new page was pushed.
        QCOMPARE(router.pushed.last(), u"/news/index"_s);
    }

    // The discover tab as a user meets it: on the wide desktop each entry
    // opens its child window and a second tap finds the open one; on the
    // narrow layout each opens its first page. A server discover block with
    // entries of its own, or switched off, still shows exactly two.
    void compassInTheRealWindow_data()
    {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("status");
        QTest::newRow("wide desktop") << true << 1;
        QTest::newRow("narrow, discover switched off") << false << 0;
    }
    void compassInTheRealWindow()
    {
        QFETCH(bool, wide);
        QFETCH(int, status);
        // Declared before the rig, so that it catches lines from the windows' start and is still
        // there when the rig shuts down.
        LogCapture log;
        MainWindowRig rig;
        rig.desktop = wide;
        // This has to be set before start(), which creates the main window. Only that window gets
        // the desktop shell, and only in the wide row.
        rig.windowSetup = [wide](WindowContext& w) {
            if (wide && w.isMain())
                w.container().overrideValue(desktopShellProvider, true);
        };
        QJsonObject config = FakeSessionState::defaultConfig();
        QJsonArray extra;
        for (const QString& name : {u"Games"_s, u"Wallet"_s, u"Mail"_s})
            extra.append(QJsonObject{{u"name"_s, name}, {u"url"_s, u"https://x.example/"_s + name},
                                     {u"type"_s, 1}, {u"icon"_s, u""_s}, {u"badge"_s, 0}});
        // The three extra entries are sent in both rows, so a page that took its entries from the
        // server would show more than two.
        config[u"compass"_s] = QJsonObject{{u"mode"_s, 2}, {u"status"_s, status}, {u"list"_s, extra}};
        const int width = wide ? 1200 : 500;
        QVERIFY(rig.start(true, width, config));
        QVERIFY(rig.settleOn(u"/"_s));
        // The tap is part of the wait: it is tried again until the tab exists and takes it.
        QVERIFY(rig.runUntil([&] {
            return tapItem(rig.inTop(wide ? u"desktopRailTab_compass"_s : u"homeTab_compass"_s));
        }));
        // Waiting for a width as well makes sure the entry has been laid out, since a tap needs a
        // real position.
        QVERIFY(rig.runUntil([&] {
            QQuickItem* entry = rig.inTop(u"compassEntry_news"_s);
            return entry && entry->isVisible() && entry->width() > 0;
        }));
        // A std::function is used because the lambda calls itself by name. isVisible() takes
        // hidden parents into account, so entries on a covered, invisible page are not counted.
        const std::function<int(QQuickItem*)> entriesUnder = [&](QQuickItem* item) {
            int n = item->isVisible() && item->objectName().startsWith(u"compassEntry_"_s) ? 1 : 0;
            for (QQuickItem* child : item->childItems())
                n += entriesUnder(child);
            return n;
        };
        QCOMPARE(entriesUnder(rig.top()), 2);
        rig.saveShot(u"compass-%1"_s.arg(width));

        const auto childrenOf = [&](DesktopWindowKind kind) {
            QList<WindowContext*> found;
            for (const WindowInfo& info : rig.harness.hub().list()) {
                const auto args = DesktopWindowArgs::decode(info.arguments);
                // Skips the window with id 0 and those whose arguments cannot be decoded, leaving
                // only child windows of the wanted kind.
                if (info.id != 0 && args && args->kind == kind)
                    found.append(rig.harness.hub().window(info.id));
            }
            return found;
        };
        const struct {
            QString entry;
            DesktopWindowKind kind;
            QString route;
        } taps[] = {{u"compassEntry_news"_s, DesktopWindowKind::News, u"/news/index"_s},
                    {u"compassEntry_melodeck"_s, DesktopWindowKind::Melodeck, u"/melodeck/index"_s}};
        for (const auto& tap : taps) {
            QVERIFY(tapItem(rig.inTop(tap.entry)));
            // On the narrow layout the entry opens in the same window, so the test goes back to
            // "/" before the next entry can be tapped.
            if (!wide) {
                QVERIFY(rig.settleOn(tap.route));
                rig.router().pop();
                QVERIFY(rig.settleOn(u"/"_s));
                continue;
            }
            // The route is read from the child window's own container, as each window has its own
            // router; the main window's path would say nothing about it.
            QVERIFY(rig.runUntil([&] {
                const auto open = childrenOf(tap.kind);
                return open.size() == 1
                       && open.first()->container().read(appRouterProvider).currentPath() == tap.route;
            }));
            WindowContext* first = childrenOf(tap.kind).first();
            // The log line says that the window is ready. Without this wait the second tap could
            // come before the child is able to answer.
            QVERIFY(rig.runUntil([&] {
                return !log.linesContaining(desktopWindowKindName(tap.kind) + u" 窗口就绪"_s).isEmpty();
            }));
            // The second tap pings the open window, which answers and is shown.
            QVERIFY(tapItem(rig.inTop(tap.entry)));
            // Nothing signals that a window was not opened, so the test lets the event loop run
            // for a fixed 401 passes before it looks.
            int turns = 0;
            QVERIFY(rig.runUntil([&] { return ++turns > 400; }));
            // Comparing the pointer and not just the count also rules out that the first window
            // was closed and replaced by a new one.
            QCOMPARE(childrenOf(tap.kind), QList<WindowContext*>{first});
            QCOMPARE(rig.path(), u"/"_s);
        }
        // The main window plus one child for each of the two entries.
        if (wide)
            QCOMPARE(rig.harness.hub().list().size(), 3);
    }

    void grabs()
    {
        // The default feeds of the fake sites are kept here, so the pages have articles and
        // pictures to show.
        ScreenRig rig;
        rig.list->start();
        QVERIFY(rig.loaded());
        rig.list->expand(u"ithome"_s);

        WindowHarness harness;
        // The setup must be in place before createWindow, as the QML pages read their models from
        // the window's container. The instances belong to the rig, which is declared before the
        // harness and so outlives the windows using them.
        harness.setWindowSetup([&](WindowContext& w) {
            WindowContainer& c = w.container();
            c.overrideInstance(newsListProvider, *rig.list);
            c.overrideInstance(newsCoversProvider, *rig.covers);
            c.overrideInstance(appI18nProvider, rig.i18n);
            c.overrideInstance(appRouterProvider, static_cast<AppRouter&>(rig.router));
            c.overrideInstance(desktopWindowServiceProvider, static_cast<DesktopWindowService&>(rig.windows));
        });
        WindowContext* context = harness.hub().createWindow({});
        const QString id = rig.list->value()->result.articles[0].id;
        const struct {
            const char* name;
            QString page;
        } pages[] = {
            {"news-list", u"NewsListPage { anchors.fill: parent }"_s},
            {"news-detail", u"NewsDetailPage { anchors.fill: parent; articleId: \"%1\" }"_s.arg(id)},
            {"compass", u"CompassPage { anchors.fill: parent }"_s},
        };
        for (const auto& p : pages) {
            QQmlComponent component(context->engine());
            component.setData((u"import QtQuick\nimport Tessaro\nWindow { width: 500; height: 1400; visible: true\n"_s
                               + p.page + u"\n}"_s)
                                  .toUtf8(),
                              QUrl(u"qrc:/test/NewsGrab.qml"_s));
            // The root is destroyed at the end of each round, before its component, so each page's
            // window is gone before the next one is created.
            std::unique_ptr<QObject> root(component.create());
            QVERIFY2(root, qPrintable(component.errorString()));
            auto* window = qobject_cast<QQuickWindow*>(root.get());
            QVERIFY(waitForFirstFrame(window));
            // Let the pictures of the local sites arrive.
            int turns = 0;
            // The result is ignored on purpose: this only gives the event loop 151 passes, and a
            // picture that comes late does not fail the test.
            rig.runUntil([&] { return ++turns > 150; });
            const QImage image = window->grabWindow();
            QVERIFY(!image.isNull());
            image.save(grabDir() + u'/' + QString::fromLatin1(p.name) + u".png"_s);
        }
    }
};

QTEST_MAIN(TestNewsScreens)
#include "tst_news_screens.moc"
