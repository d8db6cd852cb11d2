/*
 * Turns the news list into source cards, search results and a page phase, and keeps two row models
 * in step with them. The articles come from the controller's value once there is one and from the
 * repository's cache before that. Each changed() signal also runs updateRows(), so a method has to
 * store its new state before it emits. pageShown() starts a repeating staleness check, and the
 * destructor cancels its timer.
 */
#include "features/news/news_list_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/net/api_exception.h"
#include "core/platform/desktop_window_service.h"
#include "core/router/app_router.h"
#include "core/util/clock.h"
#include "core/util/spawn.h"
#include "core/util/time_format.h"
#include "domain/news/news_covers_notifier.h"
#include "domain/news/news_list_controller.h"
#include "features/news/news_views.h"

#include <QUrl>

namespace tessaro {

NewsListPageModel::NewsListPageModel(QObject* parent) : NewsScreenModel(parent)
{
    // Qt calls slots in the order they were connected, so connecting here lets the row models
    // update before bindings made later react to the same signal.
    connect(this, &NewsScreenModel::changed, this, &NewsListPageModel::updateRows);
}

NewsListPageModel::~NewsListPageModel()
{
    // The pending callback captures this and would otherwise run on a destroyed model.
    if (services_.scheduler)
        services_.scheduler->cancel(staleTimer_);
}

void NewsListPageModel::attach()
{
    connect(services_.list, &NewsListController::changed, this, [this] {
        ensureCovers();
        emit changed();
    });
    // Four lookups run at a time: each one that ends makes room for the next
    // visible article still without a picture.
    connect(services_.covers, &NewsCoversNotifier::changed, this, [this] {
        ensureCovers();
        emit changed();
    });
    ensureCovers();
    emit changed();
}

QString NewsListPageModel::phase() const
{
    if (!ready())
        return QStringLiteral("skeleton");
    const bool hasValue = services_.list->value().has_value();
    // Without a value there are three cases: loading with cached articles goes on to the feed,
    // loading with an empty cache gives the skeleton, and no load running gives retry, even if the
    // cache holds articles.
    if (!hasValue && !(services_.list->isLoading() && !shownArticles().isEmpty())) {
        return services_.list->isLoading() ? QStringLiteral("skeleton") : QStringLiteral("retry");
    }
    // A query of blanks only counts as none, so the feed stays visible while the search is open
    // but empty.
    if (searching_ && !searchText_.trimmed().isEmpty())
        return QStringLiteral("results");
    return QStringLiteral("feed");
}

QString NewsListPageModel::errorText() const
{
    if (!ready())
        return {};
    const QString message = services_.list->errorMessage();
    return message.isEmpty() ? t(QStringLiteral("common.loadFailed")) : message;
}

bool NewsListPageModel::updating() const
{
    if (!ready())
        return false;
    if (const auto& value = services_.list->value())
        return value->updating;
    // The cache stands in while the first load runs.
    return services_.list->isLoading();
}

// The provider's articles, else the cached ones.
QList<NewsArticle> NewsListPageModel::shownArticles() const
{
    // The list pointer is used unchecked here and in shownGroups(), so callers test ready() first.
    if (const auto& value = services_.list->value())
        return value->result.articles;
    return services_.list->repository().cachedArticles();
}

QList<NewsListPageModel::ShownGroup> NewsListPageModel::shownGroups() const
{
    QList<ShownGroup> shown;
    const auto& value = services_.list->value();
    const QList<NewsFeedGroup> groups =
        value ? value->groups() : groupBySource(services_.list->repository().cachedArticles());
    for (const NewsFeedGroup& group : groups) {
        // Without a value yet (the cache standing in) every source shows 3.
        const int visible = value ? value->visibleOf(group.key) : 3;
        // A cached source with 5 articles is thus passed on with 3 visible and 0 hidden.
        const int hidden = value ? value->hiddenOf(group) : 0;
        shown.append({group, visible, hidden});
    }
    return shown;
}

QVariantList NewsListPageModel::cards() const
{
    QVariantList cards;
    if (!ready())
        return cards;
    for (const ShownGroup& shown : shownGroups()) {
        // Groups with nothing to show are left out, so each card is built from at least one
        // article.
        if (shown.group.articles.isEmpty() || shown.visible <= 0)
            continue;
        cards.append(newsSourceCardOf(shown.group, shown.visible, shown.hidden,
                                      services_.covers->covers(), translator(), *services_.clock));
    }
    return cards;
}

// Case is ignored, and either the title or the translated source name may match; a title hit moves
// on at once, so an article matching both ways is listed once. An empty query is contained in
// every title, which is why results() turns it away beforehand.
QList<NewsArticle> NewsListPageModel::matches() const
{
    const QString query = searchText_.trimmed().toLower();
    QList<NewsArticle> found;
    for (const NewsArticle& article : shownArticles()) {
        if (article.title.toLower().contains(query)) {
            found.append(article);
            continue;
        }
        if (const auto feed = newsFeedByKey(article.source);
            feed && t(feed->nameKey).toLower().contains(query))
            found.append(article);
    }
    return found;
}

QVariantList NewsListPageModel::results() const
{
    QVariantList results;
    if (!ready() || searchText_.trimmed().isEmpty())
        return results;
    const Translate tr = translator();
    for (const NewsArticle& article : matches()) {
        // Source and time can each be missing; joining a list puts the separator in only when both
        // are there.
        QStringList meta;
        if (const auto feed = newsFeedByKey(article.source))
            meta.append(t(feed->nameKey));
        if (article.published)
            meta.append(feedTime(article.published->toMSecsSinceEpoch(), tr, *services_.clock));
        results.append(QVariantMap{{QStringLiteral("id"), article.id},
                                   {QStringLiteral("title"), article.title},
                                   {QStringLiteral("meta"), meta.join(QStringLiteral(" \u00B7 "))},
                                   {QStringLiteral("read"), article.read}});
    }
    return results;
}

void NewsListPageModel::setSearchText(const QString& text)
{
    // Unchanged text stops here, which spares a rebuild of the rows and keeps a two-way binding
    // from signalling in circles.
    if (text == searchText_)
        return;
    searchText_ = text;
    emit changed();
}

void NewsListPageModel::openSearch()
{
    searching_ = true;
    emit changed();
}

void NewsListPageModel::closeSearch()
{
    searching_ = false;
    // The text is dropped too, so the next search starts empty.
    searchText_.clear();
    emit changed();
}

void NewsListPageModel::retry()
{
    if (ready())
        spawn(services_.list->refresh(), QStringLiteral("news.retry"));
}

void NewsListPageModel::expand(const QString& key)
{
    if (ready())
        services_.list->expand(key);
}

void NewsListPageModel::open(const QString& id)
{
    if (!ready())
        return;
    // Only the child window needs the title. An id that is not found still opens, with an empty
    // title.
    std::optional<NewsArticle> article;
    for (const NewsArticle& a : shownArticles()) {
        if (a.id == id) {
            article = a;
            break;
        }
    }
    if (wideLayout()) {
        services_.windows->openArticle(id, article ? article->title : QString());
        return;
    }
    // The id is encoded because it may hold characters that mean something in a query: "a&b"
    // becomes "a%26b".
    services_.router->push(QStringLiteral("/news/detail?id=")
                           + QString::fromLatin1(QUrl::toPercentEncoding(id)));
}

void NewsListPageModel::updateRows()
{
    cardRows_.apply(cards());
    resultRows_.apply(results());
}

void NewsListPageModel::pageShown()
{
    // A second start would run two timer chains, while staleTimer_ can hold only one id. A call
    // before the services are known leaves shown_ false, so a later call can still start the
    // check.
    if (!ready() || shown_)
        return;
    shown_ = true;
    checkStale();
}

void NewsListPageModel::checkStale()
{
    spawn(services_.list->refreshIfStale(), QStringLiteral("news.stale"));
    // Each check schedules the next, 300'000 ms or 5 minutes later, so the chain runs until the
    // destructor cancels it.
    staleTimer_ = services_.scheduler->schedule(kStaleCheckMs, [this] {
        staleTimer_ = 0;
        checkStale();
    });
}

void NewsListPageModel::ensureCovers()
{
    if (!ready())
        return;
    QList<NewsArticle> visible;
    // Articles behind the "more" count get no lookup yet. mid() stops at the end of the list, so 2
    // articles with 3 visible give 2.
    for (const ShownGroup& shown : shownGroups())
        visible.append(shown.group.articles.mid(0, shown.visible));
    services_.covers->ensure(visible);
}

} // namespace tessaro
