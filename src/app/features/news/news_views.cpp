/*
 * Flattens a group of articles into nested maps that QML can read without knowing the C++ types.
 * Names and labels are translated while the map is built, so a card has to be built again after a
 * language change.
 */
#include "features/news/news_views.h"

#include "core/util/time_format.h"
#include "data/news/news_feed.h"
#include "domain/news/news_list_controller.h"

#include <QUrl>

namespace tessaro {
namespace {

// Pictures load only over http(s); anything else shows the placeholder.
QString webImage(const QString& address)
{
    // An address without a scheme, such as "a/b.png", gives an empty scheme and so an empty
    // result.
    const QString scheme = QUrl(address).scheme().toLower();
    return scheme == u"http" || scheme == u"https" ? address : QString();
}

} // namespace

QString newsSourceName(const QString& key, const Translate& t, const QString& fallbackKey)
{
    if (const auto feed = newsFeedByKey(key))
        return t(feed->nameKey, {});
    return fallbackKey.isEmpty() ? QString() : t(fallbackKey, {});
}

QVariantMap newsSourceCardOf(const NewsFeedGroup& group, int visible, int hidden,
                             const QHash<QString, QString>& covers, const Translate& t,
                             const Clock& clock)
{
    QVariantList articles;
    // A visible larger than the group is harmless, as mid stops at the last article.
    for (const NewsArticle& article : group.articles.mid(0, visible)) {
        articles.append(QVariantMap{{QStringLiteral("id"), article.id},
                                    {QStringLiteral("title"), article.title},
                                    {QStringLiteral("image"), webImage(newsImageOf(article, covers))},
                                    {QStringLiteral("read"), article.read}});
    }
    const auto newest = group.newest();
    // hidden is taken as the caller gives it, not computed from visible, and moreLabel is built
    // even when it is 0.
    return QVariantMap{
        {QStringLiteral("key"), group.key},
        {QStringLiteral("name"), newsSourceName(group.key, t, QStringLiteral("news.title"))},
        {QStringLiteral("timeText"),
         newest ? feedTime(newest->toMSecsSinceEpoch(), t, clock) : QString()},
        {QStringLiteral("hidden"), hidden},
        {QStringLiteral("moreLabel"),
         t(QStringLiteral("news.moreCount"), {{QStringLiteral("count"), QString::number(hidden)}})},
        {QStringLiteral("articles"), articles},
    };
}

} // namespace tessaro
