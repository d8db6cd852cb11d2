#pragma once

#include "core/i18n/translate.h"
#include "core/model/news_article.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace tessaro {

// An article packed into a chat message or handed to the article window: its
// payload is the map toExt() writes and fromExt() reads.
struct NewsCard {
    QString id;
    QString title;
    // The source key of the article's feed.
    QString source;
    QString summary;
    QString image;
    QString link;
    std::optional<QDateTime> published;

    // The article's id, source, image, link and time; the title clipped to
    // 120 and the summary to 200.
    [[nodiscard]] static NewsCard fromArticle(const NewsArticle& article);
    // "[" + the translation of "common.news" + "] " + the title clipped to 60:
    // the content text of a shared article's message.
    [[nodiscard]] QString content(const Translate& t) const;
    // The card as an article, marked read.
    [[nodiscard]] NewsArticle toArticle() const;
    // "NewsCard(id, title)".
    [[nodiscard]] QString toString() const;
    // The first max UTF-16 units, trimmed at the right, plus "…" when the text
    // is longer than max; otherwise the text.
    [[nodiscard]] static QString clip(const QString& text, qsizetype max);

    // Each key read leniently from map (a number reads as its text), else from
    // fallback when that gives the empty text; an unreadable "published"
    // gives no time.
    [[nodiscard]] static NewsCard fromExt(const QJsonObject& map,
                                          const std::optional<QJsonObject>& fallback = {});
    // id, title, source, summary, image and link always; "published" (ISO-8601,
    // "Z" only for a UTC time) only when there is a time.
    [[nodiscard]] QJsonObject toExt() const;

    bool operator==(const NewsCard&) const = default;
};

} // namespace tessaro
