#pragma once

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
