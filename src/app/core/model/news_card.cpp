#include "core/model/news_card.h"

#include "core/util/json_value.h"

namespace tessaro {
namespace {

QString readKey(const QJsonObject& map, const std::optional<QJsonObject>& fallback,
                const QString& key)
{
    QString text = asText(map.value(key));
    if (text.isEmpty() && fallback)
        text = asText(fallback->value(key));
    return text;
}

std::optional<QDateTime> readTime(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    // A time with an offset is that instant, held as local time; "Z" stays UTC.
    if (time.timeSpec() == Qt::OffsetFromUTC || time.timeSpec() == Qt::TimeZone)
        time = time.toLocalTime();
    return time;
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
    card.published = readTime(readKey(map, fallback, QStringLiteral("published")));
    return card;
}

QJsonObject NewsCard::toExt() const
{
    QJsonObject ext{
        {QStringLiteral("id"), id},         {QStringLiteral("title"), title},
        {QStringLiteral("source"), source}, {QStringLiteral("summary"), summary},
        {QStringLiteral("image"), image},   {QStringLiteral("link"), link},
    };
    if (published && published->isValid()) {
        QString text = published->toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
        if (published->timeSpec() == Qt::UTC)
            text += u'Z';
        ext.insert(QStringLiteral("published"), text);
    }
    return ext;
}

} // namespace tessaro
