/*
 * Splits an internal location into path and query, reads decoded values back out, and joins a path
 * and values into a location again. parse fills the whole object once. The readers then work on
 * the stored query and decode at each call, through decodedValue.
 */
#include "core/router/route_location.h"

#include <QUrl>

namespace tessaro {

RouteLocation RouteLocation::parse(const QString& location)
{
    RouteLocation r;
    r.full_ = location;
    // The first "?" ends the path and later ones belong to the query: "/a?x=1?2" gives path "/a"
    // and x = "1?2".
    const qsizetype mark = location.indexOf(u'?');
    QString path = mark < 0 ? location : location.left(mark);
    // A fragment belongs to no route; an encoded "#" inside a value stays.
    const qsizetype hash = path.indexOf(u'#');
    if (hash >= 0)
        path.truncate(hash);
    r.path_ = path;
    if (mark >= 0) {
        QString query = location.mid(mark + 1);
        const qsizetype queryHash = query.indexOf(u'#');
        if (queryHash >= 0)
            query.truncate(queryHash);
        r.query_ = QUrlQuery(query);
    }
    return r;
}

bool RouteLocation::has(const QString& key) const
{
    return query_.hasQueryItem(key);
}

namespace {
// A "+" in a query value stays a plus: callers encode spaces as "%20".
QString decodedValue(const QString& raw)
{
    return QUrl::fromPercentEncoding(raw.toUtf8());
}
} // namespace

QString RouteLocation::text(const QString& key) const
{
    if (!query_.hasQueryItem(key))
        return {};
    // PrettyDecoded keeps an encoded percent sign as "%25", so this step decodes it exactly once:
    // "%2526" reads "%26", not "&". Of a repeated key the first value is taken, while items()
    // returns them all.
    return decodedValue(query_.queryItemValue(key, QUrl::PrettyDecoded));
}

int RouteLocation::integer(const QString& key) const
{
    bool ok = false;
    // toInt also fails on text outside the range of int, so "3000000000" reads 0 like a missing
    // key.
    const int value = text(key).trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

QList<std::pair<QString, QString>> RouteLocation::items() const
{
    QList<std::pair<QString, QString>> out;
    const auto raw = query_.queryItems(QUrl::PrettyDecoded);
    out.reserve(raw.size());
    for (const auto& [key, value] : raw)
        out.append({decodedValue(key), decodedValue(value)});
    return out;
}

QStringList parsePresetIds(const QString& text)
{
    QStringList ids;
    const QStringList pieces = text.split(u',');
    for (const QString& piece : pieces) {
        const QString id = piece.trimmed();
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

QString routeLocationOf(const QString& path, const QList<std::pair<QString, QString>>& query)
{
    QString out = path;
    // With an empty query no separator is written and path comes back as it is.
    char separator = '?';
    for (const auto& [key, value] : query) {
        out += QLatin1Char(separator) + QString::fromLatin1(QUrl::toPercentEncoding(key)) +
               u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
        separator = '&';
    }
    return out;
}

} // namespace tessaro
