/*
 * Looks up covers for articles that have no picture and keeps the results by article id. ensure
 * starts lookups up to the limit, and each resolve moves its id from inFlight_ to covers_ and
 * emits changed. Articles beyond the limit are not queued: they get their turn when ensure is
 * called again with them.
 */
#include "domain/news/news_covers_notifier.h"

#include "core/platform/window_container.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/news/news_repository.h"

#include <utility>

namespace tessaro {

NewsCoversNotifier::NewsCoversNotifier(NewsRepository& repository, QObject* parent)
    : QObject(parent), repository_(repository), covers_(repository.cachedCovers())
{}

void NewsCoversNotifier::ensure(const QList<NewsArticle>& articles)
{
    // A lookup that needs no page (a stored cover, a source without covers)
    // publishes at once, inside this loop, and the screens ask again from
    // their change handler: that ask runs once this one is through.
    if (ensuring_) {
        // Only the latest nested request is kept, replacing an earlier one.
        askedAgain_ = articles;
        return;
    }
    ensuring_ = true;
    std::optional<QList<NewsArticle>> next = articles;
    while (next) {
        start(*next);
        // Emptied before the next pass, so the loop ends once a pass brings no new request.
        next = std::exchange(askedAgain_, std::nullopt);
    }
    ensuring_ = false;
}

void NewsCoversNotifier::start(const QList<NewsArticle>& articles)
{
    for (const NewsArticle& article : articles) {
        if (!article.image.isEmpty() || covers_.contains(article.id)
            || inFlight_.contains(article.id))
            continue;
        if (inFlight_.size() >= kMaxInFlight)
            return;
        inFlight_.insert(article.id);
        spawn(resolve(article), QStringLiteral("news.cover"));
    }
}

QCoro::Task<> NewsCoversNotifier::resolve(NewsArticle article)
{
    OwnerGuard guard(this);
    QString address;
    try {
        address = co_await guard(repository_.resolveCover(article));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(logtag::newsCover, QStringLiteral("补封面失败（") + article.link
                                        + QStringLiteral("）：") + QString::fromUtf8(e.what()));
    }
    inFlight_.remove(article.id);
    // A failed lookup stores an empty address too, so start() skips the article from then on. Both
    // containers are updated before changed, so a handler that calls ensure finds the slot free.
    covers_.insert(article.id, address);
    emit changed();
}

const Provider<NewsCoversNotifier> newsCoversProvider{
    QStringLiteral("newsCovers"), [](WindowContainer& c) {
        return std::make_unique<NewsCoversNotifier>(c.read(newsRepositoryProvider));
    }};

} // namespace tessaro
