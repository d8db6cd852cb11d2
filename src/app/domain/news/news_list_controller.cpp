#include "domain/news/news_list_controller.h"

#include "core/net/api_exception.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/store/completion.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"

namespace tessaro {
namespace {

QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

} // namespace

struct NewsListController::Subscription {
    std::shared_ptr<NewsFetchStream> stream;
    std::shared_ptr<Completion> completion = Completion::make();
    // A newer fetch took this one's place before it ended.
    bool superseded = false;
};

NewsListController::NewsListController(NewsRepository& repository, Clock& clock,
                                       Scheduler& scheduler, QObject* parent)
    : QObject(parent), repository_(repository), clock_(clock), scheduler_(scheduler)
{}

NewsListController::~NewsListController()
{
    // The fetch's own coroutine holds its subscription: let its waiter go.
    if (current_)
        current_->completion->abandon();
    stop();
}

void NewsListController::start()
{
    if (started_)
        return;
    started_ = true;
    loading_ = true;
    spawn(load(), QStringLiteral("news.load"));
}

QString NewsListController::errorMessage() const
{
    if (!error_)
        return {};
    try {
        std::rethrow_exception(error_);
    } catch (const ApiException& e) {
        return e.message();
    } catch (...) {
        return {};
    }
}

QCoro::Task<> NewsListController::load()
{
    OwnerGuard guard(this);
    try {
        co_await guard(fetchToEnd());
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        if (value_)
            co_return;
        error_ = std::current_exception();
        scheduleRetry();
    }
}

// A first load that failed is tried again, 200 ms after the failure and then
// each time after twice the previous wait (at most 6.4 s), ten times; then the
// error stays until a refresh.
void NewsListController::scheduleRetry()
{
    if (retries_ >= kMaxRetries) {
        loading_ = false;
        emit changed();
        return;
    }
    const qint64 delay = std::min(kFirstRetryMs << retries_, kMaxRetryMs);
    ++retries_;
    retryTimer_ = scheduler_.schedule(delay, [this] {
        retryTimer_ = 0;
        spawn(load(), QStringLiteral("news.retry"));
    });
}

QCoro::Task<> NewsListController::fetchToEnd()
{
    // A fetch that a newer one replaced leaves the state to the newer one.
    if (!co_await subscribe())
        co_return;
    // The fetch ended without any frame: an empty list.
    if (!value_)
        publish(latest_.value_or(NewsListState{}));
}

QCoro::Task<bool> NewsListController::subscribe()
{
    auto sub = std::make_shared<Subscription>();
    latest_.reset();
    running_ = true;
    // An earlier fetch of this controller no longer reaches the state; whoever
    // waits for it is let go now instead of never.
    if (auto previous = std::exchange(current_, sub)) {
        previous->stream->cancel();
        previous->superseded = true;
        previous->completion->succeed();
    }
    sub->stream = repository_.fetchStream();
    const std::weak_ptr<Subscription> weak = sub;
    sub->stream->listen(NewsFetchStream::Listener{
        [this, weak](const NewsFetchResult& frame) {
            if (auto s = weak.lock())
                onChunk(s, frame);
        },
        [this, weak](std::exception_ptr error) {
            const auto s = weak.lock();
            if (!s || s != current_)
                return;
            logEvent(logtag::news, QStringLiteral("抓取失败：") + describe(error));
            running_ = false;
            settle();
            s->completion->fail(error);
        },
        [this, weak] {
            const auto s = weak.lock();
            if (!s || s != current_)
                return;
            running_ = false;
            settle();
            s->completion->succeed();
        }});
    co_await awaitCompletion(sub->completion);
    co_return !sub->superseded;
}

void NewsListController::onChunk(const std::shared_ptr<Subscription>& sub,
                                 const NewsFetchResult& frame)
{
    if (sub != current_)
        return;
    NewsListState state{frame, value_ ? value_->expanded : QHash<QString, int>{}, true};
    latest_ = state;
    publish(std::move(state));
}

void NewsListController::settle()
{
    std::optional<NewsListState> state = value_ ? value_ : latest_;
    if (!state || !state->updating)
        return;
    state->updating = false;
    latest_ = state;
    if (value_)
        publish(std::move(state));
}

void NewsListController::stop()
{
    scheduler_.cancel(retryTimer_);
    running_ = false;
    if (auto sub = std::exchange(current_, nullptr))
        sub->stream->cancel();
}

void NewsListController::publish(std::optional<NewsListState> value)
{
    value_ = std::move(value);
    if (value_) {
        loading_ = false;
        error_ = nullptr;
    }
    emit changed();
}

QCoro::Task<> NewsListController::refresh()
{
    OwnerGuard guard(this);
    scheduler_.cancel(std::exchange(retryTimer_, 0));
    retries_ = kMaxRetries;
    const std::optional<NewsListState> earlier = value_;
    if (!earlier) {
        loading_ = true;
        error_ = nullptr;
        emit changed();
    } else {
        NewsListState busy = *earlier;
        busy.updating = true;
        publish(std::move(busy));
    }
    try {
        co_await guard(fetchToEnd());
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        if (!earlier) {
            value_.reset();
            loading_ = false;
            error_ = std::current_exception();
            emit changed();
            co_return;
        }
        // The earlier list comes back, marked as cached. Read marks and
        // expansions made meanwhile stay.
        const QSet<QString> read = repository_.readIds();
        NewsListState fallback = *earlier;
        if (value_)
            fallback.expanded = value_->expanded;
        fallback.updating = false;
        fallback.result.fromCache = true;
        for (NewsArticle& article : fallback.result.articles) {
            if (read.contains(article.id))
                article.read = true;
        }
        publish(std::move(fallback));
    }
}

QCoro::Task<> NewsListController::refreshIfStale()
{
    if (!running_ && isStale())
        co_await refresh();
}

bool NewsListController::isStale() const
{
    const qint64 at = repository_.cachedAt();
    if (at <= 0)
        return true;
    // A cache written in this run is timed on the monotonic clock, so
    // setting the wall clock neither keeps it nor ages it. An older one has
    // only its stored time; one later than now (the clock was set back
    // since) tells no age and is refreshed.
    if (const std::optional<qint64> wrote = repository_.cacheWrittenAtMonotonicMs())
        return clock_.monotonicMs() - *wrote >= kStaleAfterMs;
    const qint64 now = clock_.nowMs();
    return at > now || now - at >= kStaleAfterMs;
}

QCoro::Task<> NewsListController::markRead(QString id)
{
    if (!value_ || id.isEmpty())
        co_return;
    OwnerGuard guard(this);
    if (!co_await guard(repository_.markRead(id)))
        co_return;
    // The mark goes onto the list as it is now, which frames may have changed
    // while the store was written.
    if (!value_)
        co_return;
    NewsListState state = *value_;
    for (NewsArticle& article : state.result.articles) {
        if (article.id == id)
            article.read = true;
    }
    publish(std::move(state));
}

void NewsListController::expand(const QString& key)
{
    if (!value_)
        return;
    NewsListState state = *value_;
    state.expanded.insert(key, state.visibleOf(key) + kExpandStep);
    publish(std::move(state));
}

std::optional<NewsArticle> newsArticleById(const std::optional<NewsFetchResult>& result,
                                           const QString& id)
{
    if (!result || id.isEmpty())
        return std::nullopt;
    for (const NewsArticle& article : result->articles) {
        if (article.id == id)
            return article;
    }
    return std::nullopt;
}

QString newsImageOf(const NewsArticle& article, const QHash<QString, QString>& covers)
{
    if (!article.image.isEmpty())
        return article.image;
    return covers.value(article.id);
}

const Provider<NewsListController> newsListProvider{
    QStringLiteral("newsList"), [](WindowContainer& c) {
        auto controller = std::make_unique<NewsListController>(
            c.read(newsRepositoryProvider), c.read(clockProvider), c.read(schedulerProvider));
        controller->start();
        return controller;
    }};

} // namespace tessaro
