#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace tessaro {

// Decoded pictures by address, bounded by their bytes: the least recently
// used go first once the total passes the budget. A picture larger than the
// whole budget is never kept.
class ImageMemoryCache {
public:
    explicit ImageMemoryCache(qint64 budgetBytes) : budget_(budgetBytes) {}

    [[nodiscard]] std::optional<QImage> take(const QString& key);
    void put(const QString& key, const QImage& image);

    [[nodiscard]] qint64 bytes() const { return bytes_; }
    [[nodiscard]] qint64 budget() const { return budget_; }
    [[nodiscard]] qsizetype count() const { return images_.size(); }

private:
    void evict();

    qint64 budget_;
    qint64 bytes_ = 0;
    QHash<QString, QImage> images_;
    QList<QString> order_; // least recently used first
};

} // namespace tessaro
