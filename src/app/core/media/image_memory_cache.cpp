/*
 * Keeps images in a hash and their keys in a list ordered by use; both must hold the same keys,
 * and the byte total must match the images. A hit moves its key to the end and leaves the image
 * stored.
 */
#include "core/media/image_memory_cache.h"

namespace tessaro {

std::optional<QImage> ImageMemoryCache::take(const QString& key)
{
    const auto it = images_.constFind(key);
    if (it == images_.constEnd())
        return std::nullopt;
    order_.removeOne(key);
    order_.append(key);
    return *it;
}

void ImageMemoryCache::put(const QString& key, const QImage& image)
{
    const qint64 size = image.sizeInBytes();
    // The old entry goes first, even when the new image is then refused.
    if (const auto it = images_.constFind(key); it != images_.constEnd()) {
        bytes_ -= it->sizeInBytes();
        images_.remove(key);
        order_.removeOne(key);
    }
    if (image.isNull() || size > budget_)
        return;
    images_.insert(key, image);
    order_.append(key);
    bytes_ += size;
    evict();
}

void ImageMemoryCache::evict()
{
    // With a budget of 100, entries of 60, 30 and 40 drop the 60 and leave 70.
    while (bytes_ > budget_ && !order_.isEmpty()) {
        const QString oldest = order_.takeFirst();
        bytes_ -= images_.take(oldest).sizeInBytes();
    }
}

} // namespace tessaro
