#pragma once

#include "core/media/image_memory_cache.h"
#include "core/platform/provider.h"
#include "core/util/app_paths.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>

#include <functional>

class QNetworkAccessManager;

namespace tessaro {

// The one loader of every avatar and picture of a window's screens: its own
// network access manager with a disk cache (files named by a hash of the
// address), decoded pictures kept in memory up to a byte budget, http(s)
// only, and local files only inside our folders for one's own pending
// messages (see imageFetchUrl). QML reaches it through `ImageLoader.source`.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultMemoryBudget = 64LL * 1024 * 1024;
    // A body larger than this is dropped, not decoded.
    static constexpr qint64 kMaxBodyBytes = 20LL * 1024 * 1024;

    ImageLoader(AppPaths paths, QString diskCacheFolder,
                qint64 memoryBudget = kDefaultMemoryBudget, QObject* parent = nullptr);
    ~ImageLoader() override;

    // done gets the picture, scaled to fit requested when that is valid, or a
    // null image for a refused address or a failed load; always on a later
    // turn of the event loop, never inside this call.
    void load(const QString& address, bool allowLocal, QSize requested,
              std::function<void(QImage)> done);

    [[nodiscard]] const ImageMemoryCache& memory() const { return memory_; }
    [[nodiscard]] QNetworkAccessManager& network() { return *network_; }
    // Network requests made so far (cache hits in memory make none, nor do
    // loads of an address that is already on its way).
    [[nodiscard]] int requestCount() const { return requests_; }

private:
    void finish(const QString& key, QImage image, QSize requested,
                const std::function<void(QImage)>& done);

    AppPaths paths_;
    ImageMemoryCache memory_;
    // Network loads under way by key: every caller of one key waits for the
    // one request.
    QHash<QString, QList<std::function<void(QImage)>>> waiting_;
    QNetworkAccessManager* network_;
    int requests_ = 0;
};

extern const Provider<ImageLoader> imageLoaderProvider;

} // namespace tessaro
