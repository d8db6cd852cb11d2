/*
 * Paints a contact's picture, or a fill when there is none, inside a rounded box that is computed
 * anew from the item's size on each paint.
 */
#include "features/contacts/contact_avatar_image.h"

#include <QPainter>
#include <QPainterPath>

namespace tessaro {

ContactAvatarImage::ContactAvatarImage(QQuickItem* parent) : LoadedImageItem(parent)
{
    setAntialiasing(true);
}

void ContactAvatarImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, radius_))
        return;
    radius_ = radius;
    emit radiusChanged();
    update();
}

void ContactAvatarImage::paint(QPainter* painter)
{
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty())
        return;
    // Capped at half the shorter side, so any larger radius still gives a circle on a square item.
    const qreal r = std::min(radius_, std::min(box.width(), box.height()) / 2);
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (loading())
        return; // the square stays empty while the picture loads
    const QImage& picture = image();
    if (picture.isNull()) {
        painter->fillPath(path, placeholderColor_);
        return;
    }
    painter->setClipPath(path);
    // Cover: scale the shorter side to the box, keep the top-left.
    const qreal scale = std::max(box.width() / picture.width(), box.height() / picture.height());
    // The part of the picture that fills the box, in picture pixels: 200 x 100 in a box of 50
    // scales by 0.5 and shows the left 100 x 100.
    const QRectF source(0, 0, box.width() / scale, box.height() / scale);
    painter->drawImage(box, picture, source);
}

} // namespace tessaro
