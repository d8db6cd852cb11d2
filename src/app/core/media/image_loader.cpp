/*
 * Turns a picture's address into a decoded image at the size it is shown at. An address first
 * passes imageFetchUrl, then the memory cache is asked under a key of address, size and scale. On
 * a miss a local file is read from disk, while a web address joins or starts a network request.
 * Answers come through a timer or the reply's signal, so after load has returned. The memory cache
 * and the table of waiters have no lock, so calls belong on the loader's own thread.
 */
#include "core/media/image_loader.h"

#include "core/media/image_source_policy.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/window_container.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace tessaro {

ImageLoader::ImageLoader(AppPaths paths, QString diskCacheFolder, qint64 memoryBudget,
                         QObject* parent)
    : QObject(parent), paths_(std::move(paths)), memory_(memoryBudget),
      network_(new QNetworkAccessManager(this))
{
    // An empty folder means no disk cache. Otherwise the manager takes ownership of the cache,
    // which may grow to 200 MiB.
    if (!diskCacheFolder.isEmpty()) {
        auto* cache = new QNetworkDiskCache(network_);
        cache->setCacheDirectory(diskCacheFolder);
        cache->setMaximumCacheSize(200LL * 1024 * 1024);
        network_->setCache(cache);
    }
    // Pictures never follow a redirect to another origin.
    network_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

ImageLoader::~ImageLoader() = default;

QSize ImageLoader::imageDecodeSize(QSize original, QSize requested, Scale scale)
{
    if (original.isEmpty() || !requested.isValid() || requested.isEmpty())
        return original;
    // A 4000x3000 picture asked for at 200x200 gives 200x150 for Fit and 266x200 for Cover.
    const QSize shown = original.scaled(
        requested, scale == Scale::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    if (shown.width() >= original.width() || shown.height() >= original.height())
        return original;
    // A side can round down to 0: 1000x1 fitted into 10x10 gives 10x0, raised here to 10x1.
    return shown.expandedTo(QSize(1, 1));
}

namespace {

// Reads the picture at the size it is shown at: a format that can decodes
// it smaller straight away (a JPEG at a fraction of its size), the others
// are scaled after the read.
QImage decode(QIODevice* device, QSize requested, ImageLoader::Scale scale)
{
    QImageReader reader(device);
    const QSize original = reader.size();
    const QSize target = ImageLoader::imageDecodeSize(original, requested, scale);
    // The scaled size has to be set before the read, which is where the reader applies it.
    if (original.isValid() && target != original)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull() || original.isValid())
        return image;
    // The size was not known before the read.
    const QSize after = ImageLoader::imageDecodeSize(image.size(), requested, scale);
    // The aspect is already worked into the target size, so the scaling need not keep it.
    return after == image.size()
               ? image
               : image.scaled(after, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage decodeFile(const QString& path, QSize requested, ImageLoader::Scale scale)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(&file, requested, scale);
}

QString keyOf(const QUrl& url, QSize requested, ImageLoader::Scale scale)
{
    // Only the suffix goes through arg, so percent escapes in the address are not taken for
    // placeholders. A 40x40 Cover picture ends in #40x40c and a Fit one in #40x40, which keeps the
    // two apart.
    return url.toString(QUrl::FullyEncoded) +
           QStringLiteral("#%1x%2%3")
               .arg(requested.width())
               .arg(requested.height())
               .arg(scale == ImageLoader::Scale::Cover ? QStringLiteral("c") : QString());
}

} // namespace

void ImageLoader::finish(const QString& key, QImage image, const std::function<void(QImage)>& done)
{
    // A failure is not remembered, so the next load of the address tries again.
    if (!image.isNull())
        memory_.put(key, image);
    done(image);
}

std::optional<QImage> ImageLoader::cached(const QString& address, bool allowLocal,
                                          QSize requested, Scale scale)
{
    const auto url = imageFetchUrl(address, allowLocal, paths_);
    if (!url)
        return std::nullopt;
    // The key has to be built as load builds it, or the pictures stored there are not found.
    return memory_.take(keyOf(*url, requested, scale));
}

void ImageLoader::load(const QString& address, bool allowLocal, QSize requested,
                       std::function<void(QImage)> done, Scale scale)
{
    const auto url = imageFetchUrl(address, allowLocal, paths_);
    if (!url) {
        // With the loader as its context, the timer's call is dropped when the loader is destroyed
        // first; done is then not called.
        QTimer::singleShot(0, this, [done] { done(QImage()); });
        return;
    }
    const QString key = keyOf(*url, requested, scale);
    if (auto hit = memory_.take(key)) {
        QTimer::singleShot(0, this, [done, image = *hit] { done(image); });
        return;
    }
    if (url->isLocalFile()) {
        QTimer::singleShot(0, this, [this, key, path = url->toLocalFile(), requested, scale, done] {
            finish(key, decodeFile(path, requested, scale), done);
        });
        return;
    }
    // One request per address, whatever sizes its pictures are shown at.
    const QString fetched = url->toString(QUrl::FullyEncoded);
    Waiter waiter{key, requested, scale, std::move(done)};
    if (const auto waiting = waiting_.find(fetched); waiting != waiting_.end()) {
        waiting->append(std::move(waiter));
        return;
    }
    waiting_.insert(fetched, {std::move(waiter)});
    // Counted even when the disk cache answers, since that also goes through the manager.
    ++requests_;
    QNetworkRequest request(*url);
    // A copy on disk is used even when it is stale; the network is asked only without one.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::PreferCache);
    QNetworkReply* reply = network_->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Aborting ends the reply with an error, so the finished handler still runs and the
        // waiters get a null image.
        if (received > kMaxBodyBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, fetched] {
        reply->deleteLater();
        // In a buffer: the reader looks at the size before it decodes.
        QByteArray body;
        if (reply->error() == QNetworkReply::NoError)
            body = reply->readAll();
        // Taken out before any done runs, so a done that asks for the same address again starts a
        // new request instead of joining a list already being served.
        const QList<Waiter> waiters = waiting_.take(fetched);
        QHash<QString, QImage> decoded; // one decode per shown size
        for (const Waiter& waiter : waiters) {
            auto image = decoded.constFind(waiter.key);
            if (image == decoded.cend()) {
                QImage read;
                if (!body.isEmpty()) {
                    QBuffer buffer(&body);
                    buffer.open(QIODevice::ReadOnly);
                    read = decode(&buffer, waiter.requested, waiter.scale);
                }
                // A failed read is noted here too, so waiters with the same key do not repeat it;
                // the memory cache gets only readable pictures.
                image = decoded.insert(waiter.key, read);
                if (!read.isNull())
                    memory_.put(waiter.key, read);
            }
            waiter.done(*image);
        }
    });
}

const Provider<ImageLoader> imageLoaderProvider{
    QStringLiteral("imageLoader"), [](WindowContainer& c) {
        const AppPaths paths = c.read(appPathsProvider);
        // Without a temp folder the path stays empty, which turns the disk cache off.
        return std::make_unique<ImageLoader>(
            paths, paths.temp().isEmpty() ? QString() : QDir(paths.temp()).filePath(QStringLiteral("images")));
    }};

} // namespace tessaro
