#pragma once

#include "core/media/image_memory_cache.h"
#include "core/platform/provider.h"
#include "core/util/app_paths.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>

#include <functional>
#include <optional>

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
    // Pictures are decoded at the size they are shown at, so this holds a
    // few screens of them.
    static constexpr qint64 kDefaultMemoryBudget = 32LL * 1024 * 1024;
    // A body larger than this is dropped, not decoded.
    static constexpr qint64 kMaxBodyBytes = 20LL * 1024 * 1024;

    ImageLoader(AppPaths paths, QString diskCacheFolder,
                qint64 memoryBudget = kDefaultMemoryBudget, QObject* parent = nullptr);
    ~ImageLoader() override;

    // How a picture meets the size it is asked for: Fit lies inside it,
    // Cover covers it (the item crops or clips what lies beyond).
    enum class Scale { Fit, Cover };

    // done gets the picture, decoded at imageDecodeSize of requested when
    // that is valid, or a null image for a refused address or a failed load;
    // always on a later turn of the event loop, never inside this call.
    void load(const QString& address, bool allowLocal, QSize requested,
              std::function<void(QImage)> done, Scale scale = Scale::Fit);

    // The picture load would give at once from memory (decoded for that
    // size and scale), or nothing: a picture shown before shows again in
    // the same frame, not a frame later.
    [[nodiscard]] std::optional<QImage> cached(const QString& address, bool allowLocal,
                                               QSize requested, Scale scale = Scale::Fit);

    // The size to decode a picture of original at to show it in requested:
    // scaled down with its aspect kept, never up; original itself without a
    // valid requested.
    [[nodiscard]] static QSize imageDecodeSize(QSize original, QSize requested, Scale scale);

    [[nodiscard]] const ImageMemoryCache& memory() const { return memory_; }
    [[nodiscard]] QNetworkAccessManager& network() { return *network_; }
    // Network requests made so far (cache hits in memory make none, nor do
    // loads of an address that is already on its way).
    [[nodiscard]] int requestCount() const { return requests_; }

private:
    void finish(const QString& key, QImage image, const std::function<void(QImage)>& done);

    AppPaths paths_;
    ImageMemoryCache memory_;
    // A caller of a load under way: the picture's memory key, its size.
    struct Waiter {
        QString key;
        QSize requested;
        Scale scale;
        std::function<void(QImage)> done;
    };
    // Network loads under way by address: every caller of one address waits
    // for the one request, and gets the picture at its own size.
    QHash<QString, QList<Waiter>> waiting_;
    QNetworkAccessManager* network_;
    int requests_ = 0;
};

extern const Provider<ImageLoader> imageLoaderProvider;

} // namespace tessaro
