#include "features/message_media/media_picture.h"

#include "core/media/image_loader.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "features/message_media/media_boxes.h"

#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cmath>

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

QSize MediaPicture::shownPixels() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
}

void MediaPicture::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (!isComponentComplete() || newGeometry.size() == oldGeometry.size())
        return;
    const QSize shown = shownPixels();
    if (shown.isEmpty() || status_ == Empty || status_ == Failed)
        return;
    if (!requested_.isValid()) {
        load(); // laid out at last
        return;
    }
    // Grown: looked at before the next frame, once both sides have moved.
    polish();
}

void MediaPicture::updatePolish()
{
    QQuickPaintedItem::updatePolish();
    const QSize shown = shownPixels();
    if (shown.isEmpty() || !requested_.isValid() || status_ == Empty || status_ == Failed)
        return;
    // Grown past what was asked for and what came. The picture shown stays
    // meanwhile: a box sized by its picture keeps its size.
    const bool covered = !image_.isNull() && image_.width() >= shown.width() &&
                         image_.height() >= shown.height();
    if ((shown.width() > requested_.width() || shown.height() > requested_.height()) && !covered)
        load(true);
}

void MediaPicture::load(bool keepShown)
{
    const int generation = ++generation_;
    const QSize shown = shownPixels();
    requested_ = shown.isEmpty() ? QSize() : shown;
    if (!keepShown)
        image_ = QImage();
    if (source_.trimmed().isEmpty()) {
        image_ = QImage();
        setStatus(Empty);
        return;
    }
    if (!loader_) {
        image_ = QImage();
        setStatus(Failed);
        return;
    }
    if (!keepShown)
        setStatus(Loading);
    // Before its layout the item waits, loading, rather than decoding the
    // picture whole.
    if (!requested_.isValid())
        return;
    QPointer<MediaPicture> self(this);
    loader_->load(
        source_, allowLocal_, requested_,
        [self, generation](const QImage& image) {
            // A later source replaced this one meanwhile.
            if (!self || self->generation_ != generation)
                return;
            self->image_ = image;
            self->setStatus(image.isNull() ? Failed : Ready);
        },
        ImageLoader::Scale::Cover);
}

QSGNode* MediaPicture::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data)
{
    // A painted item's node holds a canvas of the item's whole size, and the
    // software renderer holds it twice (the canvas and the texture's copy of
    // it), painted or not: the chat's backdrop without a background picture
    // kept 5 MB of blank canvas for as long as a chat was open, and every
    // picture still loading or failed its own. With nothing to paint there is
    // no node, as for an item of no size; the picture's arrival asks for one.
    if (image_.isNull()) {
        delete oldNode;
        return nullptr;
    }
    return QQuickPaintedItem::updatePaintNode(oldNode, data);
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
