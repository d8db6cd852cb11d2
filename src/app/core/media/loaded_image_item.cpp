#include "core/media/loaded_image_item.h"

#include "core/media/image_loader.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include <cmath>

namespace tessaro {

LoadedImageItem::LoadedImageItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void LoadedImageItem::setSource(const QString& source)
{
    if (source == source_)
        return;
    source_ = source;
    emit sourceChanged();
    load();
}

void LoadedImageItem::setLoader(ImageLoader* loader)
{
    loader_ = loader;
    load();
}

void LoadedImageItem::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    if (!loader_) {
        if (WindowContext* context = WindowContext::of(qmlEngine(this))) {
            try {
                loader_ = &context->container().read(imageLoaderProvider);
            } catch (const std::exception&) {
                // No loader in this window: nothing ever loads.
            }
        }
    }
    load();
}

QSize LoadedImageItem::shownPixels() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
}

void LoadedImageItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (!isComponentComplete() || newGeometry.size() == oldGeometry.size())
        return;
    const QSize shown = shownPixels();
    if (shown.isEmpty())
        return;
    if (!requested_.isValid()) {
        load(); // laid out at last
        return;
    }
    // Grown: looked at before the next frame, once both sides have moved.
    polish();
}

void LoadedImageItem::updatePolish()
{
    QQuickPaintedItem::updatePolish();
    const QSize shown = shownPixels();
    if (shown.isEmpty() || !requested_.isValid())
        return;
    // Grown past what was asked for and what came.
    const bool covered = !image_.isNull() && image_.width() >= shown.width() &&
                         image_.height() >= shown.height();
    if ((shown.width() > requested_.width() || shown.height() > requested_.height()) && !covered)
        load(true);
}

void LoadedImageItem::load(bool keepShown)
{
    const int generation = ++generation_;
    const QSize shown = shownPixels();
    requested_ = shown.isEmpty() ? QSize() : shown;
    // A picture already in memory shows in this frame: an item made again
    // for the same picture (a list's row that moved out and back) is never
    // drawn empty in between.
    if (loader_ && !source_.isEmpty() && requested_.isValid()) {
        if (std::optional<QImage> kept =
                loader_->cached(source_, false, requested_, ImageLoader::Scale::Cover)) {
            loading_ = false;
            image_ = std::move(*kept);
            imageChanged();
            emit readyChanged();
            update();
            return;
        }
    }
    if (!keepShown || !loader_ || source_.isEmpty()) {
        image_ = QImage();
        loading_ = loader_ && !source_.isEmpty();
        imageChanged();
        emit readyChanged();
        update();
    }
    // Before its layout the item waits (it stays loading) rather than
    // decoding the picture whole.
    if (!loader_ || source_.isEmpty() || !requested_.isValid())
        return;
    QPointer<LoadedImageItem> self(this);
    loader_->load(source_, false, requested_, [self, generation](QImage image) {
        if (!self || generation != self->generation_)
            return;
        self->loading_ = false;
        self->image_ = std::move(image);
        self->imageChanged();
        emit self->readyChanged();
        self->update();
    }, ImageLoader::Scale::Cover);
}

} // namespace tessaro
