/*
 * Reads and writes news articles as JSON and arranges them in groups by source. Reading turns each
 * field into text first, so an id sent as a number works like one sent as text. An article without
 * a title, or without both id and link, is refused. Grouping keeps the order of the incoming list
 * inside each group and then sorts the groups by the time of their first article.
 */
#include "core/model/news_article.h"

#include "core/util/iso_time.h"

#include <QHash>
#include <algorithm>

namespace tessaro {
namespace {

// Missing or null is the empty text; a number its decimal text.
QString articleFieldText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // A whole number is written without a fraction or exponent, so an id of 1200000 gives
        // "1200000". Other numbers get 17 significant digits, enough to tell any two doubles
        // apart.
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Arrays and objects end here too and count as empty.
    return {};
}

} // namespace

QJsonObject NewsArticle::toJson() const
{
    QJsonObject json{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("link"), link},
        {QStringLiteral("source"), source},
        {QStringLiteral("summary"), summary},
    };
    // An empty image and a missing or invalid time leave their keys out. The read mark is not
    // written at all.
    if (!image.isEmpty())
        json.insert(QStringLiteral("image"), image);
    if (published && published->isValid())
        json.insert(QStringLiteral("published"), writeIsoTime(*published));
    return json;
}

std::optional<NewsArticle> NewsArticle::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    NewsArticle article;
    const QString id = articleFieldText(map.value(QStringLiteral("id")));
    article.link = articleFieldText(map.value(QStringLiteral("link")));
    article.title = articleFieldText(map.value(QStringLiteral("title")));
    if (article.title.isEmpty() || (id.isEmpty() && article.link.isEmpty()))
        return std::nullopt;
    // The link stands in for a missing id, so an accepted article has a non-empty id.
    article.id = id.isEmpty() ? article.link : id;
    article.published = readIsoTime(articleFieldText(map.value(QStringLiteral("published"))));
    article.source = articleFieldText(map.value(QStringLiteral("source")));
    article.summary = articleFieldText(map.value(QStringLiteral("summary")));
    article.image = articleFieldText(map.value(QStringLiteral("image")));
    return article;
}

NewsArticle NewsArticle::markedRead() const
{
    // The change is made on a copy; the article itself stays as it was.
    NewsArticle copy = *this;
    copy.read = true;
    return copy;
}

std::optional<QDateTime> NewsFeedGroup::newest() const
{
    if (articles.isEmpty())
        return std::nullopt;
    // Looks only at the first article, so the list must be ordered newest first for this to be the
    // newest time. The result is also empty when that article has no time.
    return articles.first().published;
}

QList<NewsFeedGroup> groupBySource(const QList<NewsArticle>& articles)
{
    QList<NewsFeedGroup> groups;
    // Maps a source to its position in groups. A position stays valid when append moves the list's
    // storage, which a pointer to a group would not.
    QHash<QString, qsizetype> index;
    for (const NewsArticle& article : articles) {
        auto it = index.find(article.source);
        if (it == index.end()) {
            it = index.insert(article.source, groups.size());
            groups.append(NewsFeedGroup{article.source, {}});
        }
        groups[*it].articles.append(article);
    }
    // Newest group first, groups without a time last, ties by key. With A undated, B from Monday
    // and C from Tuesday, the order is C, B, A.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const NewsFeedGroup& a, const NewsFeedGroup& b) {
                         const auto ta = a.newest();
                         const auto tb = b.newest();
                         if (ta.has_value() != tb.has_value())
                             return ta.has_value();
                         // Reached only when both times are set or both are missing, so testing ta
                         // is enough before reading either.
                         if (ta && *ta != *tb)
                             return *ta > *tb;
                         return a.key < b.key;
                     });
    return groups;
}

} // namespace tessaro
