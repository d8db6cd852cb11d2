#include "features/contacts/contact_avatar_image.h"

#include "core/media/image_loader.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"

#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>

namespace tessaro {

ContactAvatarImage::ContactAvatarImage(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ContactAvatarImage::setSource(const QString& source)
{
    if (source == source_)
        return;
    source_ = source;
    emit sourceChanged();
    load();
}

void ContactAvatarImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, radius_))
        return;
    radius_ = radius;
    emit radiusChanged();
    update();
}

void ContactAvatarImage::setLoader(ImageLoader* loader)
{
    loader_ = loader;
    load();
}

void ContactAvatarImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    if (!loader_) {
        if (WindowContext* context = WindowContext::of(qmlEngine(this))) {
            try {
                loader_ = &context->container().read(imageLoaderProvider);
            } catch (const std::exception&) {
                // No loader in this window: placeholders only.
            }
        }
    }
    load();
}

void ContactAvatarImage::load()
{
    const int generation = ++generation_;
    image_ = QImage();
    loading_ = loader_ && !source_.isEmpty();
    emit readyChanged();
    update();
    if (!loading_)
        return;
    QPointer<ContactAvatarImage> self(this);
    loader_->load(source_, false, QSize(), [self, generation](QImage image) {
        // Only the answer for the current address counts.
        if (!self || generation != self->generation_)
            return;
        self->loading_ = false;
        self->image_ = std::move(image);
        emit self->readyChanged();
        self->update();
    });
}

void ContactAvatarImage::paint(QPainter* painter)
{
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty())
        return;
    const qreal r = std::min(radius_, std::min(box.width(), box.height()) / 2);
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (loading_)
        return; // the square stays empty while the picture loads
    if (image_.isNull()) {
        painter->fillPath(path, placeholderColor_);
        return;
    }
    painter->setClipPath(path);
    // Cover: scale the shorter side to the box, keep the top-left.
    const qreal scale = std::max(box.width() / image_.width(), box.height() / image_.height());
    const QRectF source(0, 0, box.width() / scale, box.height() / scale);
    painter->drawImage(box, image_, source);
}

} // namespace tessaro
