/*
 * Presents one article, which article() looks up afresh at each read: first in the loaded list by
 * id, then in the card the page was given. The text properties derive from that lookup and store
 * nothing, so a single changed() refreshes them together. attach() ties the list and the covers to
 * that signal, asks for the article's picture and settles the read mark. Sharing runs as a
 * coroutine on a copy of the article, so a list that reloads meanwhile does not alter what is
 * sent.
 */
#include "features/news/news_detail_page_model.h"

#include "core/ui/notice_bus.h"
#include "core/platform/window_container.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/message_sender.h"
#include "core/util/time_format.h"
#include "data/news/news_feed.h"
#include "domain/news/news_covers_notifier.h"
#include "domain/news/news_list_controller.h"
#include "features/news/news_views.h"

#include <QJsonObject>
#include <QUrl>

namespace tessaro {

NewsDetailPageModel::NewsDetailPageModel(QObject* parent) : NewsScreenModel(parent) {}

void NewsDetailPageModel::setArticleId(const QString& id)
{
    if (id == id_)
        return;
    id_ = id;
    emit changed();
}

void NewsDetailPageModel::setCard(const QVariantMap& card)
{
    cardMap_ = card;
    // An empty map means no card, not a card with blank fields: that would suppress the read mark
    // in attach() and make article() return a blank article instead of none.
    card_ = card.isEmpty() ? std::nullopt
                           : std::optional(NewsCard::fromExt(QJsonObject::fromVariantMap(card)));
    emit changed();
}

// The id and the card must be set before this runs, because the read mark is decided here once and
// the setters do not revisit it.
void NewsDetailPageModel::attach()
{
    attached_ = true;
    connect(services_.list, &NewsListController::changed, this, [this] {
        ensureCover();
        emit changed();
    });
    // The list may hold all four lookups: the article's own waits its turn.
    connect(services_.covers, &NewsCoversNotifier::changed, this, [this] {
        ensureCover();
        emit changed();
    });
    // Opened from the list, the article counts as read; from a card it does not.
    if (!card_)
        spawn(services_.list->markRead(id_), QStringLiteral("news.markRead"));
    ensureCover();
    emit changed();
}

std::optional<NewsArticle> NewsDetailPageModel::article() const
{
    if (ready()) {
        // A list that has no value yet passes an empty optional, so the lookup finds nothing and
        // the card takes over.
        const auto& value = services_.list->value();
        if (auto own = newsArticleById(value ? std::optional(value->result) : std::nullopt, id_))
            return own;
    }
    if (card_)
        return card_->toArticle();
    return std::nullopt;
}

QString NewsDetailPageModel::barTitle() const
{
    const auto a = article();
    // An article whose source has no known feed gets the general news title, just as a page
    // without an article does.
    if (a) {
        if (const auto feed = newsFeedByKey(a->source))
            return t(feed->nameKey);
    }
    return t(QStringLiteral("news.title"));
}

QString NewsDetailPageModel::title() const
{
    const auto a = article();
    return a ? a->title : QString();
}

QString NewsDetailPageModel::sourceKey() const
{
    const auto a = article();
    return a ? a->source : QString();
}

QString NewsDetailPageModel::sourceName() const
{
    const auto a = article();
    return a ? newsSourceName(a->source, translator(), QString()) : QString();
}

QString NewsDetailPageModel::timeText() const
{
    const auto a = article();
    if (!a || !a->published || !services_.clock)
        return {};
    return timeFormat(a->published->toMSecsSinceEpoch(), translator(), *services_.clock);
}

QString NewsDetailPageModel::cover() const
{
    const auto a = article();
    if (!a || !services_.covers)
        return {};
    const QString address = newsImageOf(*a, services_.covers->covers());
    const QString scheme = QUrl(address).scheme().toLower();
    return scheme == u"http" || scheme == u"https" ? address : QString();
}

QStringList NewsDetailPageModel::paragraphs() const
{
    const auto a = article();
    QStringList out;
    if (!a)
        return out;
    // Blank lines only separate paragraphs: "One\n\n  Two " gives "One" and "Two".
    for (const QString& line : a->summary.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}

bool NewsDetailPageModel::hasLink() const
{
    const auto a = article();
    return a && !a->link.isEmpty();
}

void NewsDetailPageModel::openOriginal()
{
    const auto a = article();
    // openLink is tested as well because calling an empty std::function throws.
    if (a && !a->link.isEmpty() && services_.openLink)
        services_.openLink(a->link);
}

void NewsDetailPageModel::share(QQuickItem* from)
{
    spawn(runShare(from), QStringLiteral("news.share"));
}

QCoro::Task<> NewsDetailPageModel::runShare(QQuickItem* from)
{
    OwnerGuard guard(this);
    const auto shown = article();
    if (!shown)
        co_return;
    // A share given through setShare() takes precedence; otherwise one is made from the container
    // and kept for later calls. With neither, the method ends without a message.
    if (!share_ && services_.container)
        share_ = ChatCardShare::forWindow(*services_.container, from, &MessageSender::sendNewsCard,
                                          logtag::news.toString());
    if (!share_)
        co_return;
    // The copy lives in the coroutine's frame, so the running share does not depend on the member
    // during the wait.
    const ChatCardShare share = *share_;
    const NewsCard card = NewsCard::fromArticle(*shown);
    const std::optional<int> done =
        co_await guard(share.run(card.content(translator()), card.toExt()));
    // The result is tested first, so when the guard yields none, nothing of this object is read
    // after the wait.
    if (!done || !services_.container)
        co_return;
    NoticeBus& notices = services_.container->read(noticeBusProvider);
    // A count of 3 gives the success text with 3 filled in; a finished run with a count of 0 is
    // reported as failed.
    if (*done > 0)
        notices.toast(translator()(QStringLiteral("news.sharedCount"),
                                   {{QStringLiteral("count"), QString::number(*done)}}));
    else
        notices.toast(t(QStringLiteral("news.shareFailed")));
}

void NewsDetailPageModel::retry()
{
    if (ready())
        spawn(services_.list->refresh(), QStringLiteral("news.retry"));
}

// The article may come from the card, so a picture is requested even when the list does not hold
// it.
void NewsDetailPageModel::ensureCover()
{
    if (const auto a = article(); a && services_.covers)
        services_.covers->ensure({*a});
}

} // namespace tessaro
