/*
 * Turns a news article into a chat card and back, and the card into and out of its JSON payload.
 * Going out, fromArticle shortens the long texts and toExt writes the map; coming in, fromExt
 * fills the card and toArticle rebuilds an article. Shortening is one way, so the rebuilt article
 * has the clipped title and summary.
 */
#include "core/model/news_card.h"

#include "core/util/iso_time.h"
#include "core/util/json_value.h"
#include "core/util/text_pattern.h"

namespace tessaro {
namespace {

// The fallback is asked key by key, also when map holds the key with an empty text, so one card
// can mix values of both maps.
QString readKey(const QJsonObject& map, const std::optional<QJsonObject>& fallback,
                const QString& key)
{
    QString text = asText(map.value(key));
    if (text.isEmpty() && fallback)
        text = asText(fallback->value(key));
    return text;
}

} // namespace

NewsCard NewsCard::fromExt(const QJsonObject& map, const std::optional<QJsonObject>& fallback)
{
    NewsCard card;
    card.id = readKey(map, fallback, QStringLiteral("id"));
    card.title = readKey(map, fallback, QStringLiteral("title"));
    card.source = readKey(map, fallback, QStringLiteral("source"));
    card.summary = readKey(map, fallback, QStringLiteral("summary"));
    card.image = readKey(map, fallback, QStringLiteral("image"));
    card.link = readKey(map, fallback, QStringLiteral("link"));
    // The fallback is chosen before parsing, so an unreadable time in map is not replaced by the
    // fallback's.
    card.published = readIsoTime(readKey(map, fallback, QStringLiteral("published")));
    return card;
}

QJsonObject NewsCard::toExt() const
{
    QJsonObject ext{
        {QStringLiteral("id"), id},         {QStringLiteral("title"), title},
        {QStringLiteral("source"), source}, {QStringLiteral("summary"), summary},
        {QStringLiteral("image"), image},   {QStringLiteral("link"), link},
    };
    if (published && published->isValid())
        ext.insert(QStringLiteral("published"), writeIsoTime(*published));
    return ext;
}

QString NewsCard::clip(const QString& text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    QString cut = text.left(max);
    // Only a cut text is trimmed: "ab cd" with max 3 is cut to "ab " and gives "ab…".
    while (!cut.isEmpty() && isUnicodeSpace(cut.back().unicode()))
        cut.chop(1);
    return cut + u'\u2026';
}

NewsCard NewsCard::fromArticle(const NewsArticle& article)
{
    // Filled by position: the order must follow the struct's fields, as swapped strings would
    // still compile.
    return NewsCard{article.id,    clip(article.title, 120), article.source,
                    clip(article.summary, 200), article.image, article.link,
                    article.published};
}

QString NewsCard::content(const Translate& t) const
{
    return u'[' + t(QStringLiteral("common.news"), {}) + QStringLiteral("] ") + clip(title, 60);
}

NewsArticle NewsCard::toArticle() const
{
    NewsArticle article;
    article.id = id;
    article.title = title;
    article.link = link;
    article.source = source;
    article.summary = summary;
    article.image = image;
    article.published = published;
    // The card carries no read mark, so it is set here.
    article.read = true;
    return article;
}

QString NewsCard::toString() const
{
    return QStringLiteral("NewsCard(") + id + QStringLiteral(", ") + title + u')';
}

} // namespace tessaro
