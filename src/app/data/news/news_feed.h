#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tessaro {

struct ServiceSettings;

// One of the twelve built-in news sources.
struct NewsFeed {
    // The source of every article of this feed and the key of every lookup.
    QString key;
    // "news.source." + key.
    QString nameKey;
    QString feedUrl;
    // "/" on the feed's host; carried along, read by nothing.
    QString siteUrl;
    // Whether an article without a picture may take one from its own page.
    bool coverFromPage = true;

    bool operator==(const NewsFeed&) const = default;
};

// The twelve sources in their fixed order (the order of the requests and of
// merging), with the addresses of the build's settings.
[[nodiscard]] const QList<NewsFeed>& newsFeeds();
// The same sources with the addresses the settings give (a key the settings
// leave out keeps the build's address).
[[nodiscard]] QList<NewsFeed> newsFeedsFrom(const ServiceSettings& settings);
// The first source whose key is exactly key; none otherwise.
[[nodiscard]] std::optional<NewsFeed> newsFeedByKey(const QString& key);
// Position of the key in the fixed order, 12 for a key that is not a source.
[[nodiscard]] int newsFeedOrder(const QString& key);

} // namespace tessaro
