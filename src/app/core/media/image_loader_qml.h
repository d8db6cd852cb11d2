#pragma once

#include "core/media/image_loader.h"

#include <QObject>
#include <QPointer>
#include <QQuickAsyncImageProvider>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tessaro {


// The image provider ("image://tessaro-img/…") through which QML images load
// with the window's ImageLoader.
class ImageLoaderProvider final : public QQuickAsyncImageProvider {
public:
    explicit ImageLoaderProvider(ImageLoader* loader) : loader_(loader) {}
    QQuickImageResponse* requestImageResponse(const QString& id,
                                              const QSize& requestedSize) override;

private:
    QPointer<ImageLoader> loader_;
};

// For QML: the image source of an address (one per engine).
//
//     Image { source: ImageLoader.source(avatarUrl) }
//     Image { source: ImageLoader.source(localPath, true) }  // own pending message
//
// An empty or refused address gives "" (the placeholder shows).
class ImageLoaderQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ImageLoader)
    QML_SINGLETON
public:
    explicit ImageLoaderQml(bool available, QObject* parent = nullptr)
        : QObject(parent), available_(available)
    {}
    static ImageLoaderQml* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    static constexpr char kProviderId[] = "tessaro-img";
    // The provider source of an address, "" for an empty one.
    [[nodiscard]] static QString sourceOf(const QString& address, bool allowLocal);

    Q_INVOKABLE QString source(const QString& address, bool allowLocal = false) const;

private:
    bool available_;
};

} // namespace tessaro
