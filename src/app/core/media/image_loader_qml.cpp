/*
 * Connects QML images to the window's ImageLoader. The source text built here carries a local or
 * remote mark and the encoded address; when QML requests it, the provider takes both apart again
 * and queues the load on the loader's thread. The answer lands in a response object, which keeps
 * the image or an error and signals that it has finished. Building and parsing the text must
 * change together.
 */
#include "core/media/image_loader_qml.h"

#include "core/media/image_loader.h"
#include "core/platform/window_context.h"

#include <QMetaObject>
#include <QQmlEngine>
#include <QUrl>

namespace tessaro {

namespace {
class LoaderResponse final : public QQuickImageResponse {
public:
    QQuickTextureFactory* textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }
    QString errorString() const override { return error_; }

    void deliver(const QImage& image)
    {
        // Both fields are set before the signal, because its receiver reads them. A non-empty
        // error string is what marks the load as failed.
        image_ = image;
        if (image.isNull())
            error_ = QStringLiteral("image unavailable");
        emit finished();
    }

private:
    QImage image_;
    QString error_;
};
} // namespace

QQuickImageResponse* ImageLoaderProvider::requestImageResponse(const QString& id,
                                                               const QSize& requestedSize)
{
    auto* response = new LoaderResponse();
    const bool allowLocal = id.startsWith(u"l/");
    // Skips the two characters of the mark: "r/a%2Fb" gives the address "a/b".
    const QString address = QUrl::fromPercentEncoding(id.mid(2).toUtf8());
    QPointer<LoaderResponse> target(response);
    // Called on the image reader's thread: the loader works on its own.
    QPointer<ImageLoader> loader = loader_;
    const bool queued = loader && QMetaObject::invokeMethod(
        loader.data(),
        [loader, address, allowLocal, requestedSize, target] {
            if (!loader)
                return;
            loader->load(address, allowLocal, requestedSize, [target](const QImage& image) {
                if (target)
                    target->deliver(image);
            });
        },
        Qt::QueuedConnection);
    if (!queued)
        response->deliver(QImage());
    return response;
}

ImageLoaderQml* ImageLoaderQml::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    WindowContext* context = WindowContext::of(qmlEngine);
    ImageLoader* loader = context ? &context->container().read(imageLoaderProvider) : nullptr;
    const QString id = QString::fromLatin1(kProviderId);
    // The provider is added once per engine, which then owns it. Without a loader none is added
    // and source gives an empty string.
    if (loader && !qmlEngine->imageProvider(id))
        qmlEngine->addImageProvider(id, new ImageLoaderProvider(loader));
    return new ImageLoaderQml(loader != nullptr);
}

QString ImageLoaderQml::sourceOf(const QString& address, bool allowLocal)
{
    if (address.trimmed().isEmpty())
        return {};
    // Encoding the address also escapes its slashes, question marks and hashes, so they cannot be
    // read as parts of the image URL.
    return QStringLiteral("image://") + QString::fromLatin1(kProviderId) + u'/' +
           (allowLocal ? u'l' : u'r') + u'/' +
           QString::fromLatin1(QUrl::toPercentEncoding(address));
}

QString ImageLoaderQml::source(const QString& address, bool allowLocal) const
{
    return available_ ? sourceOf(address, allowLocal) : QString();
}

} // namespace tessaro
