#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace tessaro {

// One news item. Titles and summaries are plain text.
struct NewsArticle {
    // guid, else Atom id, else link: the identity of de-duplication, read
    // marks, covers, routes and cards.
    QString id;
    QString title;
    QString link;
    // The feed key (or, rebuilt from a chat card, the card's source text).
    QString source;
    // Plain text, lines joined by "\n", at most 1000 units plus "…".
    QString summary;
    QString image;
    std::optional<QDateTime> published;
    // Never stored with the article: derived from the read ids.
    bool read = false;

    // id, title, link, source, summary; "image" when not empty; "published"
    // when there is a time. The read mark is never written.
    [[nodiscard]] QJsonObject toJson() const;
    // None for a value that is not an object, an empty title, or neither id
    // nor link.
    [[nodiscard]] static std::optional<NewsArticle> fromJson(const QJsonValue& value);
    // The same article marked read.
    [[nodiscard]] NewsArticle markedRead() const;

    bool operator==(const NewsArticle&) const = default;
};

// The articles of one source for the list page.
struct NewsFeedGroup {
    QString key;
    QList<NewsArticle> articles;

    // The first article's time; none for an empty group or a first article
    // without time.
    [[nodiscard]] std::optional<QDateTime> newest() const;

    bool operator==(const NewsFeedGroup&) const = default;
};

// Groups in first-seen order, then sorted: timed groups first, the newest
// first, then by key in code-unit order.
[[nodiscard]] QList<NewsFeedGroup> groupBySource(const QList<NewsArticle>& articles);

} // namespace tessaro
