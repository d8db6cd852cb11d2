/*
 * Builds the list of news sources from a fixed table of keys and the feed addresses of a settings
 * object. newsFeeds makes the list once from the build's defaults and keeps it, while
 * newsFeedsFrom makes a new list on each call. Both lookups by key search the kept list, so
 * addresses from other settings do not show up in them.
 */
#include "data/news/news_feed.h"

#include "core/config/service_settings.h"

#include <QUrl>

namespace tessaro {
namespace {

struct Source {
    const char16_t* key;
    bool coverFromPage;
};

// The row order is the feed order: newsFeedOrder returns the row index, so moving a row changes
// how merged articles are interleaved.
constexpr Source kSources[] = {
    {u"ithome", true},  {u"sspai", true},   {u"ifanr", true},  {u"geekpark", true},
    {u"tmtpost", true}, {u"jiemian", true}, {u"solidot", true}, {u"cnbeta", true},
    {u"qbitai", true},  {u"infoq", true},   {u"appinn", true}, {u"xinghua", false},
};

// An address without a host, such as an empty one, gives an empty site.
QString siteOf(const QString& feedUrl)
{
    const QUrl url(feedUrl);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
               .toString()
           + u'/';
}

QList<NewsFeed> buildFeeds(const ServiceSettings& settings)
{
    QList<NewsFeed> feeds;
    for (const Source& source : kSources) {
        NewsFeed feed;
        feed.key = QString::fromUtf16(source.key);
        feed.nameKey = QStringLiteral("news.source.") + feed.key;
        feed.feedUrl = settings.newsFeedUrls.value(feed.key);
        feed.siteUrl = siteOf(feed.feedUrl);
        feed.coverFromPage = source.coverFromPage;
        feeds.append(feed);
    }
    return feeds;
}

} // namespace

const QList<NewsFeed>& newsFeeds()
{
    // Immutable after its first making; the same for every window.
    static const QList<NewsFeed> feeds = buildFeeds(ServiceSettings::buildDefaults());
    return feeds;
}

QList<NewsFeed> newsFeedsFrom(const ServiceSettings& settings)
{
    return buildFeeds(settings);
}

std::optional<NewsFeed> newsFeedByKey(const QString& key)
{
    for (const NewsFeed& feed : newsFeeds()) {
        if (feed.key == key)
            return feed;
    }
    return std::nullopt;
}

int newsFeedOrder(const QString& key)
{
    const QList<NewsFeed>& feeds = newsFeeds();
    for (int i = 0; i < feeds.size(); ++i) {
        if (feeds[i].key == key)
            return i;
    }
    // One past the last index, so unknown keys sort after the known sources.
    return int(feeds.size());
}

} // namespace tessaro
