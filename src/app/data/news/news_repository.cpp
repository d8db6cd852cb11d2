/*
 * Fetches the feeds in parallel, merges their articles into one digest and keeps the digest, the
 * read marks and the covers in the credential store. fetchStream starts one fetchFeed per feed on
 * a shared Run; each reports to sourceDone, which sends a partial frame or, after the last source,
 * starts finish. finish saves the fresh articles, sends the final frame or an error, and closes
 * the stream. Sources that gave nothing are filled in from the cache, so a frame has to be built
 * before the new cache is written.
 */
#include "data/news/news_repository.h"

#include "core/config/service_settings.h"
#include "core/net/api_exception.h"
#include "core/net/plain_http_client.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/store/credential_store.h"
#include "core/util/app_paths.h"
#include "core/util/clock.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "core/util/ordered_json.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/news/cover_extraction.h"
#include "data/news/feed_parser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <algorithm>

namespace tessaro {
namespace {

const QString kCacheKey = QStringLiteral("newsCache");
const QString kReadIdsKey = QStringLiteral("newsReadIds");
const QString kCoversKey = QStringLiteral("newsCovers");

// Newest first; a time before none; equal or no times by title.
bool newestFirst(const NewsArticle& a, const NewsArticle& b)
{
    if (a.published.has_value() != b.published.has_value())
        return a.published.has_value();
    // Past the check above both have a time or neither has, so testing a alone is enough to
    // dereference b.
    if (a.published && *a.published != *b.published)
        return *a.published > *b.published;
    return a.title < b.title;
}

// Oldest mark first, an order markRead relies on when it trims. Missing, empty or unparsable text
// and JSON that is not an array all count as no marks.
QStringList readIdList(const CredentialStore& store)
{
    const auto text = store.getString(kReadIdsKey);
    if (!text || text->isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    QStringList ids;
    for (const QJsonValue& value : doc.array())
        ids.append(asText(value));
    return ids;
}

// The object keeps its stored order because saveCover drops entries from the front. Unreadable
// text counts as no covers, and the next save then replaces it.
OrderedJsonObject readCovers(const CredentialStore& store)
{
    const auto text = store.getString(kCoversKey);
    if (!text)
        return {};
    return readOrderedJsonObject(*text).value_or(OrderedJsonObject{});
}

} // namespace

// ---- NewsFetchStream ----

void NewsFetchStream::listen(Listener listener)
{
    // The first listener stays: a second call, or one after cancel, is ignored.
    if (listener_ || cancelled_)
        return;
    listener_ = std::move(listener);
    // The buffer is emptied before delivery, so a callback that cancels does not clear the list
    // this loop walks; deliver then drops the events that are left.
    const QList<Event> buffered = std::exchange(pending_, {});
    for (const Event& event : buffered)
        deliver(event);
}

void NewsFetchStream::cancel()
{
    // closed_ stays false here, so the run keeps going and finish still saves the cache; its later
    // events end in deliver.
    cancelled_ = true;
    listener_.reset();
    pending_.clear();
}

void NewsFetchStream::addFrame(const NewsFetchResult& frame)
{
    if (closed_)
        return;
    deliver(Event{frame, nullptr, false});
}

void NewsFetchStream::addError(std::exception_ptr error)
{
    if (closed_)
        return;
    deliver(Event{std::nullopt, std::move(error), false});
}

void NewsFetchStream::close()
{
    if (closed_)
        return;
    // Set before the end is delivered, so an onDone callback already sees isClosed() as true and
    // nothing can be added behind the end.
    closed_ = true;
    deliver(Event{std::nullopt, nullptr, true});
}

void NewsFetchStream::deliver(const Event& event)
{
    if (cancelled_)
        return;
    if (!listener_) {
        pending_.append(event);
        return;
    }
    // A callback may cancel the stream; read the listener afresh each time.
    if (event.frame) {
        if (listener_->onFrame)
            listener_->onFrame(*event.frame);
    } else if (event.error) {
        if (listener_->onError)
            listener_->onError(event.error);
    } else if (event.done) {
        if (listener_ && listener_->onDone)
            listener_->onDone();
    }
}

// ---- NewsRepository ----

struct NewsRepository::Run {
    std::shared_ptr<NewsFetchStream> stream = std::make_shared<NewsFetchStream>();
    QList<NewsArticle> fetched;
    // Sources whose fetched articles replace their cached ones in frame().
    QSet<QString> succeeded;
    QStringList failed;
    // Sources still to report; sourceDone starts finish when this reaches zero.
    int pending = 0;
};

NewsRepository::NewsRepository(CredentialStore& store, Clock& clock, Scheduler& scheduler,
                               QList<NewsFeed> feeds, QObject* parent)
    : QObject(parent),
      store_(store),
      clock_(clock),
      http_(new PlainHttpClient(scheduler, {kTimeoutMs, kTimeoutMs, kMaxBodyBytes}, this)),
      feeds_(std::move(feeds))
{}

NewsRepository::~NewsRepository() = default;

std::shared_ptr<NewsFetchStream> NewsRepository::fetchStream()
{
    auto run = std::make_shared<Run>();
    // The full count has to stand before the first spawn, or an early source could bring it to
    // zero and end the run too soon.
    run->pending = int(feeds_.size());
    // Without feeds sourceDone is never called, so finish is started directly and answers from the
    // cache or with an error.
    if (feeds_.isEmpty())
        spawn(finish(run), QStringLiteral("news.finish"));
    for (const NewsFeed& feed : feeds_)
        spawn(fetchFeed(run, feed), QStringLiteral("news.fetch"));
    return run->stream;
}

QCoro::Task<PlainHttpReply> NewsRepository::fetchPage(QString url)
{
    // Feeds and article pages alike go out with the feed reader's headers.
    return http_->fetch(
        QUrl(url), {{QByteArrayLiteral("Accept"),
                     QByteArrayLiteral("application/rss+xml, application/atom+xml, "
                                       "application/xml, text/xml;q=0.9, */*;q=0.8")},
                    {QByteArrayLiteral("User-Agent"), QByteArrayLiteral("DuredirOD/1.0 (+news)")}});
}

// run and feed are taken by value because the coroutine can resume after fetchStream has returned.
// An empty body, a fetch error and a parsing exception are logged and still reach sourceDone,
// since the run ends only when each feed has reported once.
QCoro::Task<> NewsRepository::fetchFeed(std::shared_ptr<Run> run, NewsFeed feed)
{
    OwnerGuard guard(this);
    std::optional<QList<NewsArticle>> result;
    try {
        const PlainHttpReply reply = co_await guard(fetchPage(feed.feedUrl));
        const QString body = QString::fromUtf8(reply.body);
        if (body.isEmpty()) {
            logEvent(logtag::news, feed.key + QStringLiteral(" 返回空内容（HTTP ")
                                       + QString::number(reply.status) + QStringLiteral("）"));
        } else {
            result = parseFeedXml(body, feed);
            if (result->isEmpty())
                logEvent(logtag::news,
                         feed.key + QStringLiteral(" 解析出 0 条（多半不是 feed，是拦截页）"));
        }
    } catch (const OwnerGone&) {
        // The repository is gone, so sourceDone, which uses its members, must not be called.
        co_return;
    } catch (const HttpFetchError& e) {
        logEvent(logtag::news, feed.key + QStringLiteral(" 拉取失败：") + e.message());
    } catch (const std::exception& e) {
        logEvent(logtag::news,
                 feed.key + QStringLiteral(" 解析异常：") + QString::fromUtf8(e.what()));
    }
    sourceDone(run, feed.key, std::move(result));
}

void NewsRepository::sourceDone(const std::shared_ptr<Run>& run, const QString& key,
                                std::optional<QList<NewsArticle>> articles)
{
    --run->pending;
    const bool gave = articles && !articles->isEmpty();
    if (gave) {
        run->fetched.append(*articles);
        run->succeeded.insert(key);
    } else {
        run->failed.append(key);
    }
    if (run->stream->isClosed())
        return;
    if (run->pending > 0) {
        // A source that gave nothing sends no frame of its own; its key travels in the next one.
        // If ten of twelve sources give articles and the last to finish is one of them, nine
        // partial frames go out and finish sends the tenth.
        if (gave) {
            try {
                run->stream->addFrame(frame(*run, false));
            } catch (const std::exception& e) {
                logEvent(logtag::news, QStringLiteral("抓取失败：") + QString::fromUtf8(e.what()));
            }
        }
        return;
    }
    spawn(finish(run), QStringLiteral("news.finish"));
}

QCoro::Task<> NewsRepository::finish(std::shared_ptr<Run> run)
{
    if (run->stream->isClosed())
        co_return;
    OwnerGuard guard(this);
    try {
        // fresh holds this run's articles only and is what gets cached; result also carries cached
        // articles of sources that gave none. result must be made before saveCache, which
        // overwrites the cache that frame reads.
        const QList<NewsArticle> fresh = merge(run->fetched);
        const NewsFetchResult result = frame(*run, fresh.isEmpty());
        if (result.articles.isEmpty()) {
            run->stream->addError(std::make_exception_ptr(NetworkUnavailableException(
                NetworkUnavailableException::Cause::connection,
                QStringLiteral("资讯加载失败，请检查网络后重试"))));
            run->stream->close();
            co_return;
        }
        if (!fresh.isEmpty()) {
            // Saved before the final frame goes out, so a listener that then asks for cachedAt
            // gets this run's time. A failed save reaches the listener as an error in place of the
            // final frame.
            co_await guard(saveCache(fresh));
        } else {
            logEvent(logtag::news, QStringLiteral("所有源都没拉到，回读本机缓存 ")
                                       + QString::number(result.articles.size())
                                       + QStringLiteral(" 条"));
        }
        run->stream->addFrame(result);
    } catch (const OwnerGone&) {
        // Caught ahead of the general handler, which would pass it to the listener as a fetch
        // error.
        throw;
    } catch (...) {
        run->stream->addError(std::current_exception());
    }
    run->stream->close();
}

NewsFetchResult NewsRepository::frame(const Run& run, bool fromCache) const
{
    QList<NewsArticle> all = run.fetched;
    // Sources still pending are filled from the cache just like failed ones, so early frames
    // already show a full digest where a cache exists.
    for (const NewsArticle& cached : cachedArticles()) {
        if (!run.succeeded.contains(cached.source))
            all.append(cached);
    }
    // Fetched articles stand before cached ones and merge keeps the first of each id, so a fresh
    // copy wins over a cached one.
    return NewsFetchResult{withReadState(merge(all)), run.failed, fromCache};
}

// Groups the articles by source, sorts each group, then deals them out in rounds. Groups of three,
// one and two articles come out as A1 B1 C1 A2 C2 A3, so a busy source cannot push the others out
// of the limit.
QList<NewsArticle> NewsRepository::merge(const QList<NewsArticle>& articles)
{
    QSet<QString> seen;
    QList<QList<NewsArticle>> groups;
    QHash<QString, qsizetype> groupOf;
    QStringList keys;
    for (const NewsArticle& article : articles) {
        if (seen.contains(article.id))
            continue;
        seen.insert(article.id);
        auto it = groupOf.find(article.source);
        if (it == groupOf.end()) {
            it = groupOf.insert(article.source, groups.size());
            groups.append(QList<NewsArticle>{});
            keys.append(article.source);
        }
        groups[*it].append(article);
    }
    QList<qsizetype> order;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        std::stable_sort(groups[i].begin(), groups[i].end(), newestFirst);
        order.append(i);
    }
    // Indexes are sorted, not the groups, so that keys and groups keep matching positions. Unknown
    // sources share one rank and, as the sort is stable, stay in order of first appearance.
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        return newsFeedOrder(keys[a]) < newsFeedOrder(keys[b]);
    });
    QList<NewsArticle> merged;
    for (qsizetype cursor = 0;; ++cursor) {
        bool took = false;
        for (const qsizetype g : order) {
            if (cursor >= groups[g].size())
                continue;
            merged.append(groups[g][cursor]);
            took = true;
            if (merged.size() >= kMaxArticles)
                return merged;
        }
        // A round that took nothing means all groups are used up; empty input ends here in the
        // first round.
        if (!took)
            return merged;
    }
}

QList<NewsArticle> NewsRepository::withReadState(QList<NewsArticle> articles) const
{
    const QSet<QString> ids = readIds();
    if (ids.isEmpty())
        return articles;
    // Marks are only ever set here, so an article that already carries one keeps it.
    for (NewsArticle& article : articles) {
        if (ids.contains(article.id))
            article.read = true;
    }
    return articles;
}

QCoro::Task<> NewsRepository::saveCache(QList<NewsArticle> articles)
{
    QJsonArray items;
    for (const NewsArticle& article : articles)
        items.append(article.toJson());
    const qint64 fetchedAt = clock_.nowMs();
    // Noted before the write is awaited. The pair counts only while the stored "fetchedAt" equals
    // its first number, which cacheWrittenAtMonotonicMs checks.
    wroteCache_ = {fetchedAt, clock_.monotonicMs()};
    co_await store_.setJson(kCacheKey, QJsonObject{{QStringLiteral("fetchedAt"), fetchedAt},
                                                   {QStringLiteral("items"), items}});
}

QList<NewsArticle> NewsRepository::cachedArticles() const
{
    const auto cache = store_.getJson(kCacheKey);
    if (!cache)
        return {};
    const QJsonValue items = cache->value(QStringLiteral("items"));
    if (!items.isArray())
        return {};
    QList<NewsArticle> articles;
    // An entry that cannot be read is skipped by itself and the rest of the cache is kept.
    for (const QJsonValue& item : items.toArray()) {
        if (auto article = NewsArticle::fromJson(item))
            articles.append(std::move(*article));
    }
    return withReadState(articles);
}

qint64 NewsRepository::cachedAt() const
{
    const auto cache = store_.getJson(kCacheKey);
    if (!cache)
        return 0;
    const QJsonValue at = cache->value(QStringLiteral("fetchedAt"));
    if (!at.isDouble())
        return 0;
    const double value = at.toDouble();
    // JSON numbers arrive as doubles; one with a fraction, such as 12.5, differs from its whole
    // part 12 and gives 0.
    return value == double(qint64(value)) ? qint64(value) : 0;
}

std::optional<qint64> NewsRepository::cacheWrittenAtMonotonicMs() const
{
    // With 5000 noted here and 7000 now in the store, another writer has replaced the cache and
    // the monotonic reading no longer belongs to it.
    if (!wroteCache_ || wroteCache_->first != cachedAt())
        return std::nullopt;
    return wroteCache_->second;
}

QSet<QString> NewsRepository::readIds() const
{
    const QStringList ids = readIdList(store_);
    return QSet<QString>(ids.begin(), ids.end());
}

QCoro::Task<bool> NewsRepository::markRead(QString id)
{
    if (id.isEmpty())
        co_return false;
    QStringList ids = readIdList(store_);
    // A known id is neither written again nor moved to the end, so its age counts from the first
    // reading.
    if (ids.contains(id))
        co_return false;
    ids.append(id);
    // Drops the oldest marks: with 301 ids, mid(1) keeps the last 300.
    if (ids.size() > kMaxReadIds)
        ids = ids.mid(ids.size() - kMaxReadIds);
    const QString text = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
    co_await store_.setString(kReadIdsKey, text);
    co_return true;
}

QHash<QString, QString> NewsRepository::cachedCovers() const
{
    QHash<QString, QString> covers;
    for (const auto& [id, value] : readCovers(store_))
        covers.insert(id, value.isNull() ? QString() : asText(value));
    return covers;
}

QCoro::Task<QString> NewsRepository::resolveCover(NewsArticle article)
{
    if (article.link.isEmpty())
        co_return QString();
    // The lookup uses the built-in list, and a source it does not know may still take a cover from
    // its page.
    if (const auto feed = newsFeedByKey(article.source); feed && !feed->coverFromPage)
        co_return QString();
    const QHash<QString, QString> covers = cachedCovers();
    // A stored empty address is a hit too: the page gave no usable cover and is not fetched again
    // while the entry lasts.
    if (const auto it = covers.find(article.id); it != covers.end())
        co_return *it;
    OwnerGuard guard(this);
    try {
        const PlainHttpReply reply = co_await guard(fetchPage(article.link));
        QString address = htmlMetaImage(QString::fromUtf8(reply.body), article.link);
        // Only web addresses may be loaded later; anything else counts as no cover.
        const QString scheme = QUrl(address).scheme().toLower();
        if (scheme != u"http" && scheme != u"https")
            address.clear();
        // Saved even when empty, to remember the miss. An exception skips this line, so after a
        // failed fetch the next call tries again.
        co_await guard(saveCover(article.id, address));
        co_return address;
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(logtag::newsCover, QStringLiteral("取封面失败（") + article.link
                                        + QStringLiteral("）：") + QString::fromUtf8(e.what()));
        co_return QString();
    }
}

QCoro::Task<> NewsRepository::saveCover(QString id, QString address)
{
    // Read anew here and not passed in, because other covers may have been saved while the page
    // was being fetched.
    OrderedJsonObject covers = readCovers(store_);
    bool found = false;
    for (auto& [key, value] : covers) {
        if (key == id) {
            // Replaced in place, so an updated cover keeps its position and its turn to be
            // dropped.
            value = address;
            found = true;
        }
    }
    if (!found)
        covers.append({id, address});
    // New entries go to the end, so the cut takes the oldest: 201 entries lose the first one.
    if (covers.size() > kMaxCovers)
        covers = covers.mid(covers.size() - kMaxCovers);
    co_await store_.setString(kCoversKey, writeOrderedJsonObject(covers));
}

const Provider<NewsRepository> newsRepositoryProvider{
    QStringLiteral("newsRepository"), [](WindowContainer& c) {
        // The feed addresses are fixed when the repository is made; feeds_ does not change
        // afterwards.
        const ServiceSettings settings =
            ServiceSettings::load(c.read(appPathsProvider).settingsFile());
        return std::make_unique<NewsRepository>(c.read(credentialStoreProvider),
                                                c.read(clockProvider), c.read(schedulerProvider),
                                                newsFeedsFrom(settings));
    }};

} // namespace tessaro
