#pragma once

#include <QString>
#include <QStringList>
#include <QUrlQuery>

namespace tessaro {

// One internal location, "/path?key=value&...": the path matched exactly and
// the query values fully percent-decoded. A missing text reads "", a missing
// or malformed integer 0; nothing here ever fails.
class RouteLocation {
public:
    RouteLocation() = default;
    [[nodiscard]] static RouteLocation parse(const QString& location);

    // The location as it was asked for, query included.
    [[nodiscard]] const QString& full() const { return full_; }
    [[nodiscard]] const QString& path() const { return path_; }
    [[nodiscard]] bool has(const QString& key) const;
    [[nodiscard]] QString text(const QString& key) const;
    [[nodiscard]] int integer(const QString& key) const;
    // Every key with its decoded value, in their order (for stub pages).
    [[nodiscard]] QList<std::pair<QString, QString>> items() const;

private:
    QString full_;
    QString path_;
    QUrlQuery query_;
};

// "a, b ,,c" -> ["a", "b", "c"]: split at commas, pieces trimmed, empty
// pieces dropped, order kept.
[[nodiscard]] QStringList parsePresetIds(const QString& text);

// A location made of a path and query values, each value percent-encoded
// as a URI component ("&", "=", "+", "#", "%", spaces and CJK survive).
[[nodiscard]] QString routeLocationOf(const QString& path,
                                      const QList<std::pair<QString, QString>>& query);

} // namespace tessaro
