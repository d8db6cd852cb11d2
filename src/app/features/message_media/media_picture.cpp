#include "features/message_media/media_picture.h"

#include "core/media/image_loader.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "features/message_media/media_boxes.h"

#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>

namespace tessaro {

MediaPicture::MediaPicture(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void MediaPicture::setSource(const QString& source)
{
    if (source == source_)
        return;
    source_ = source;
    emit sourceChanged();
    if (isComponentComplete())
        load();
}

void MediaPicture::setAllowLocal(bool allow)
{
    if (allow == allowLocal_)
        return;
    allowLocal_ = allow;
    emit sourceChanged();
    if (isComponentComplete())
        load();
}

void MediaPicture::setFit(int fit)
{
    if (fit == fit_)
        return;
    fit_ = fit;
    emit fitChanged();
    update();
}

void MediaPicture::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, radius_))
        return;
    radius_ = radius;
    emit fitChanged();
    update();
}

void MediaPicture::setLoader(ImageLoader* loader)
{
    loader_ = loader;
    if (isComponentComplete())
        load();
}

void MediaPicture::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    if (!loader_) {
        if (WindowContext* context = WindowContext::of(qmlEngine(this)))
            loader_ = &context->container().read(imageLoaderProvider);
    }
    load();
}

void MediaPicture::setStatus(Status status)
{
    status_ = status;
    emit statusChanged();
    update();
}

void MediaPicture::load()
{
    const int generation = ++generation_;
    image_ = QImage();
    if (source_.trimmed().isEmpty()) {
        setStatus(Empty);
        return;
    }
    if (!loader_) {
        setStatus(Failed);
        return;
    }
    setStatus(Loading);
    QPointer<MediaPicture> self(this);
    loader_->load(source_, allowLocal_, QSize(), [self, generation](const QImage& image) {
        // A later source replaced this one meanwhile.
        if (!self || self->generation_ != generation)
            return;
        self->image_ = image;
        self->setStatus(image.isNull() ? Failed : Ready);
    });
}

void MediaPicture::paint(QPainter* painter)
{
    if (image_.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRectF box(0, 0, width(), height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    if (radius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, radius_, radius_);
        painter->setClipPath(clip);
    }
    const QSizeF natural = image_.size();
    QRectF target = box;
    QRectF source(QPointF(0, 0), natural);
    switch (MediaFit(fit_)) {
    case MediaFit::Fill:
        break;
    case MediaFit::Cover: {
        // The middle of the picture that has the box's aspect.
        const QSizeF cut = box.size().scaled(natural, Qt::KeepAspectRatio);
        source = QRectF(QPointF((natural.width() - cut.width()) / 2,
                                (natural.height() - cut.height()) / 2),
                        cut);
        break;
    }
    case MediaFit::FitHeight:
    case MediaFit::FitWidth:
    case MediaFit::Contain: {
        const QSizeF inside = natural.scaled(box.size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF((box.width() - inside.width()) / 2,
                                (box.height() - inside.height()) / 2),
                        inside);
        break;
    }
    }
    painter->drawImage(target, image_, source);
}

} // namespace tessaro
