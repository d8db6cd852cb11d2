/*
 * Paints the call screens' recoloured SVG icons and their rounded thumbnails as Qt Quick items.
 * The icon item renders its drawing once per name, colour and pixel size and repaints from that
 * cache, which its setters empty. The picture item keeps the image it is given and works out the
 * fitted rectangle on each paint.
 */
#include "features/call/call_icon.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

namespace tessaro {

CallIcon::CallIcon(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void CallIcon::setName(const QString& name)
{
    if (name_ == name)
        return;
    name_ = name;
    // An empty image has size 0x0, which never equals the size paint asks for, so the next paint
    // renders again.
    cache_ = {};
    update();
    emit nameChanged();
}

void CallIcon::setColor(const QColor& color)
{
    if (color_ == color)
        return;
    color_ = color;
    cache_ = {};
    update();
    emit colorChanged();
}

QImage CallIcon::render(const QString& name, const QColor& color, QSize size)
{
    if (name.isEmpty() || size.isEmpty())
        return {};
    QFile file(QStringLiteral(":/assets/icons/call-") + name + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    svg.replace(QByteArrayLiteral("#000000"), color.name(QColor::HexRgb).toLatin1());
    // HexRgb drops the alpha channel, so transparency goes onto the root element instead: alpha
    // 128 gives opacity="0.502".
    if (color.alpha() < 255) {
        svg.replace(QByteArrayLiteral("<svg "),
                    QByteArrayLiteral("<svg opacity=\"") +
                        QByteArray::number(color.alphaF(), 'f', 3) + QByteArrayLiteral("\" "));
    }
    QBuffer buffer(&svg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QByteArrayLiteral("svg"));
    // Scaling is set before reading so that the vector drawing is rasterised at the target size
    // and not enlarged afterwards.
    reader.setScaledSize(size);
    return reader.read();
}

void CallIcon::paint(QPainter* painter)
{
    const QSize size(qRound(width()), qRound(height()));
    if (size.isEmpty())
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rendered in device pixels to stay sharp on scaled screens: a 24x24 item at ratio 1.5 gets a
    // 36x36 image, drawn back into 24x24.
    const QSize pixels = (QSizeF(size) * dpr).toSize();
    if (cache_.size() != pixels)
        cache_ = render(name_, color_, pixels);
    if (!cache_.isNull())
        painter->drawImage(QRectF(0, 0, width(), height()), cache_);
}

CallPicture::CallPicture(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void CallPicture::setImage(const QImage& image)
{
    image_ = image;
    update();
    emit imageChanged();
}

void CallPicture::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius_, radius))
        return;
    radius_ = radius;
    update();
    emit radiusChanged();
}

void CallPicture::paint(QPainter* painter)
{
    if (image_.isNull() || width() <= 0 || height() <= 0)
        return;
    // A 400x200 image in a 100x100 item becomes 100x50, placed at (0, 25). The clip below uses
    // this rectangle, so the rounding falls on the picture's corners, not the item's.
    const QSizeF fitted = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2,
                        fitted.width(), fitted.height());
    QPainterPath clip;
    clip.addRoundedRect(target, radius_, radius_);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, image_);
}

} // namespace tessaro
