#include "core/media/loaded_image_item.h"

#include "core/media/image_loader.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"

#include <QQmlEngine>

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

void LoadedImageItem::load()
{
    const int generation = ++generation_;
    image_ = QImage();
    loading_ = loader_ && !source_.isEmpty();
    imageChanged();
    emit readyChanged();
    update();
    if (!loading_)
        return;
    QPointer<LoadedImageItem> self(this);
    loader_->load(source_, false, QSize(), [self, generation](QImage image) {
        if (!self || generation != self->generation_)
            return;
        self->loading_ = false;
        self->image_ = std::move(image);
        self->imageChanged();
        emit self->readyChanged();
        self->update();
    });
}

} // namespace tessaro
