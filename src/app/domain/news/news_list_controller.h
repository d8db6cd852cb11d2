#pragma once

#include "core/platform/provider.h"
#include "core/util/scheduler.h"
#include "data/news/news_repository.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>

#include <exception>
#include <memory>
#include <optional>

namespace tessaro {

class Clock;
class Completion;

// What the news list shows.
struct NewsListState {
    NewsFetchResult result;
    // Source key -> articles shown, for sources whose count was changed.
    QHash<QString, int> expanded;
    // A fetch is still delivering frames.
    bool updating = false;

    [[nodiscard]] QList<NewsFeedGroup> groups() const { return groupBySource(result.articles); }
    // 3 unless expanded.
    [[nodiscard]] int visibleOf(const QString& key) const { return expanded.value(key, 3); }
    [[nodiscard]] int hiddenOf(const NewsFeedGroup& group) const
    {
        return std::max(0, int(group.articles.size()) - visibleOf(group.key));
    }

    bool operator==(const NewsListState&) const = default;
};

// The news list of a window: the first load (with retries after a failure),
// frames while the sources load, refreshes, read marks and expansion. All on
// the window's event loop.
class NewsListController final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRetries = 10;
    static constexpr qint64 kFirstRetryMs = 200;
    static constexpr qint64 kMaxRetryMs = 6'400;
    static constexpr qint64 kStaleAfterMs = 30 * 60 * 1000;
    static constexpr int kExpandStep = 10;

    NewsListController(NewsRepository& repository, Clock& clock, Scheduler& scheduler,
                       QObject* parent = nullptr);
    ~NewsListController() override;

    // Starts the first load; nothing when it already started.
    void start();

    // No value yet and a load (or a retry of the first load) is on its way.
    [[nodiscard]] bool isLoading() const { return loading_; }
    [[nodiscard]] const std::optional<NewsListState>& value() const { return value_; }
    // The failure shown when there is no value and nothing loads.
    [[nodiscard]] std::exception_ptr error() const { return error_; }
    // The message of an ApiException error; empty for any other error.
    [[nodiscard]] QString errorMessage() const;
    [[nodiscard]] bool isRunning() const { return running_; }

    // Completes when the fetch has ended (or a newer refresh took its place).
    QCoro::Task<> refresh();
    QCoro::Task<> refreshIfStale();
    [[nodiscard]] bool isStale() const;
    QCoro::Task<> markRead(QString id);
    void expand(const QString& key);

    [[nodiscard]] NewsRepository& repository() { return repository_; }

signals:
    void changed();

private:
    struct Subscription;

    QCoro::Task<> load();
    // A fetch to its end; the empty list when it gave no frame.
    QCoro::Task<> fetchToEnd();
    // True when the fetch ran to its end, false when a newer one replaced it.
    QCoro::Task<bool> subscribe();
    void onChunk(const std::shared_ptr<Subscription>& sub, const NewsFetchResult& frame);
    void settle();
    void stop();
    void publish(std::optional<NewsListState> value);
    void scheduleRetry();

    NewsRepository& repository_;
    Clock& clock_;
    Scheduler& scheduler_;
    std::shared_ptr<Subscription> current_;
    std::optional<NewsListState> latest_;
    std::optional<NewsListState> value_;
    std::exception_ptr error_;
    bool loading_ = false;
    bool running_ = false;
    bool started_ = false;
    int retries_ = 0;
    Scheduler::TimerId retryTimer_ = 0;
};

// The window's news list, loading from its first read.
extern const Provider<NewsListController> newsListProvider;

// The first article of the result with that id; none for an empty id.
[[nodiscard]] std::optional<NewsArticle> newsArticleById(const std::optional<NewsFetchResult>& result,
                                                         const QString& id);
// The article's own image, else its found cover, else empty.
[[nodiscard]] QString newsImageOf(const NewsArticle& article, const QHash<QString, QString>& covers);

} // namespace tessaro
