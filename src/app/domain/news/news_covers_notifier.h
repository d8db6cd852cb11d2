#pragma once

#include "core/platform/provider.h"
#include "core/model/news_article.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>

#include <optional>

namespace tessaro {

class NewsRepository;

// Covers found in article pages (article id -> address; the empty text for a
// page without one), starting from the stored ones and only growing. At most
// four lookups run at once.
class NewsCoversNotifier final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxInFlight = 4;

    explicit NewsCoversNotifier(NewsRepository& repository, QObject* parent = nullptr);

    [[nodiscard]] const QHash<QString, QString>& covers() const { return covers_; }
    [[nodiscard]] int inFlight() const { return int(inFlight_.size()); }

    // Starts lookups for articles without picture, in order, while fewer than
    // four run; the rest wait for a later call.
    void ensure(const QList<NewsArticle>& articles);

signals:
    void changed();

private:
    void start(const QList<NewsArticle>& articles);
    QCoro::Task<> resolve(NewsArticle article);

    NewsRepository& repository_;
    QHash<QString, QString> covers_;
    QSet<QString> inFlight_;
    bool ensuring_ = false;
    std::optional<QList<NewsArticle>> askedAgain_;
};

extern const Provider<NewsCoversNotifier> newsCoversProvider;

} // namespace tessaro
