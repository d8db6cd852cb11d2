#include "core/media/image_loader.h"

#include "core/media/image_source_policy.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/window_container.h"

#include <QDir>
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

namespace {
QImage scaled(QImage image, QSize requested)
{
    if (image.isNull() || !requested.isValid() || requested.isEmpty())
        return image;
    if (image.width() <= requested.width() && image.height() <= requested.height())
        return image;
    return image.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QString keyOf(const QUrl& url, QSize requested)
{
    return url.toString(QUrl::FullyEncoded) +
           QStringLiteral("#%1x%2").arg(requested.width()).arg(requested.height());
}
} // namespace

void ImageLoader::finish(const QString& key, QImage image, QSize requested,
                         const std::function<void(QImage)>& done)
{
    image = scaled(std::move(image), requested);
    if (!image.isNull())
        memory_.put(key, image);
    done(image);
}

void ImageLoader::load(const QString& address, bool allowLocal, QSize requested,
                       std::function<void(QImage)> done)
{
    const auto url = imageFetchUrl(address, allowLocal, paths_);
    if (!url) {
        QTimer::singleShot(0, this, [done] { done(QImage()); });
        return;
    }
    const QString key = keyOf(*url, requested);
    if (auto hit = memory_.take(key)) {
        QTimer::singleShot(0, this, [done, image = *hit] { done(image); });
        return;
    }
    if (url->isLocalFile()) {
        QTimer::singleShot(0, this, [this, key, path = url->toLocalFile(), requested, done] {
            QImageReader reader(path);
            finish(key, reader.read(), requested, done);
        });
        return;
    }
    if (const auto waiting = waiting_.find(key); waiting != waiting_.end()) {
        waiting->append(std::move(done));
        return;
    }
    waiting_.insert(key, {std::move(done)});
    ++requests_;
    QNetworkRequest request(*url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::PreferCache);
    QNetworkReply* reply = network_->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxBodyBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, key, requested] {
        reply->deleteLater();
        QImage image;
        if (reply->error() == QNetworkReply::NoError) {
            QImageReader reader(reply);
            image = reader.read();
        }
        const QList<std::function<void(QImage)>> callers = waiting_.take(key);
        finish(key, image, requested, [&callers](const QImage& shown) {
            for (const auto& caller : callers)
                caller(shown);
        });
    });
}

const Provider<ImageLoader> imageLoaderProvider{
    QStringLiteral("imageLoader"), [](WindowContainer& c) {
        const AppPaths paths = c.read(appPathsProvider);
        return std::make_unique<ImageLoader>(
            paths, paths.temp().isEmpty() ? QString() : QDir(paths.temp()).filePath(QStringLiteral("images")));
    }};

} // namespace tessaro
