#pragma once

#include "core/net/plain_http_client.h"
#include "core/platform/provider.h"
#include "core/model/news_article.h"
#include "data/news/news_feed.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tessaro {

class Clock;
class CredentialStore;
class PlainHttpClient;
class Scheduler;

// Log tags of the news reader.
namespace logtag {
inline constexpr QStringView news = u"[资讯]";
inline constexpr QStringView newsCover = u"[媒体号]";
} // namespace logtag

// One frame of a fetch run.
struct NewsFetchResult {
    // Merged, at most 120, with read marks.
    QList<NewsArticle> articles;
    // Sources that have given no article in this run so far, in completion order.
    QStringList failed;
    // Nothing was fetched and the articles are the cached ones.
    bool fromCache = false;

    bool operator==(const NewsFetchResult&) const = default;
};

// The frames of one fetch run for one listener: zero or more partial frames,
// then one final frame or one error, then the end. Events that come before
// listen() wait for it. Cancelling drops the listener; the run goes on.
class NewsFetchStream {
public:
    struct Listener {
        std::function<void(const NewsFetchResult&)> onFrame;
        std::function<void(std::exception_ptr)> onError;
        std::function<void()> onDone;
    };

    void listen(Listener listener);
    void cancel();
    [[nodiscard]] bool isClosed() const { return closed_; }

    // The run's side.
    void addFrame(const NewsFetchResult& frame);
    void addError(std::exception_ptr error);
    void close();

private:
    struct Event {
        std::optional<NewsFetchResult> frame;
        std::exception_ptr error;
        bool done = false;
    };
    void deliver(const Event& event);

    std::optional<Listener> listener_;
    bool cancelled_ = false;
    bool closed_ = false;
    QList<Event> pending_;
};

// The only code of the news reader that touches the network or the stored
// state: the twelve feeds fetched in parallel, the merged digest, the cache,
// the read marks and the covers found in article pages.
class NewsRepository final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxArticles = 120;
    static constexpr int kMaxReadIds = 300;
    static constexpr int kMaxCovers = 200;
    static constexpr qint64 kTimeoutMs = 12'000;
    // Larger bodies are refused, so one source cannot flood the parser.
    static constexpr qint64 kMaxBodyBytes = 4 * 1024 * 1024;

    NewsRepository(CredentialStore& store, Clock& clock, Scheduler& scheduler,
                   QList<NewsFeed> feeds, QObject* parent = nullptr);
    ~NewsRepository() override;

    [[nodiscard]] const QList<NewsFeed>& feeds() const { return feeds_; }

    // Starts a run at once.
    [[nodiscard]] std::shared_ptr<NewsFetchStream> fetchStream();

    [[nodiscard]] QList<NewsArticle> cachedArticles() const;
    // The cache's "fetchedAt"; 0 without a cache.
    [[nodiscard]] qint64 cachedAt() const;
    // The clock's monotonic reading when this repository wrote the cache
    // that is stored now; none for a cache from an earlier run or another
    // window, which only its "fetchedAt" dates.
    [[nodiscard]] std::optional<qint64> cacheWrittenAtMonotonicMs() const;
    [[nodiscard]] QSet<QString> readIds() const;
    // True when the id was newly recorded.
    QCoro::Task<bool> markRead(QString id);
    [[nodiscard]] QHash<QString, QString> cachedCovers() const;
    // A cover address from the article's own page, or the empty text.
    QCoro::Task<QString> resolveCover(NewsArticle article);

    // The balanced digest: de-duplicated, each source newest first, sources
    // in feed order, taken in turns, at most 120.
    [[nodiscard]] static QList<NewsArticle> merge(const QList<NewsArticle>& articles);

private:
    struct Run;

    QCoro::Task<> fetchFeed(std::shared_ptr<Run> run, NewsFeed feed);
    void sourceDone(const std::shared_ptr<Run>& run, const QString& key,
                    std::optional<QList<NewsArticle>> articles);
    QCoro::Task<> finish(std::shared_ptr<Run> run);
    [[nodiscard]] NewsFetchResult frame(const Run& run, bool fromCache) const;
    [[nodiscard]] QList<NewsArticle> withReadState(QList<NewsArticle> articles) const;
    QCoro::Task<> saveCache(QList<NewsArticle> articles);
    QCoro::Task<> saveCover(QString id, QString address);
    QCoro::Task<PlainHttpReply> fetchPage(QString url);

    CredentialStore& store_;
    Clock& clock_;
    // The "fetchedAt" of the last cache written here and the clock's
    // monotonic reading then.
    std::optional<std::pair<qint64, qint64>> wroteCache_;
    PlainHttpClient* http_;
    QList<NewsFeed> feeds_;
};

// The window's repository, with the feed addresses of the settings file.
extern const Provider<NewsRepository> newsRepositoryProvider;

} // namespace tessaro
