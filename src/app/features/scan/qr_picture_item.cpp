/*
 * Encodes text into a one-pixel-per-module image with libqrencode and draws that image at size,
 * either into a standalone picture with a margin or into a Qt Quick item. The item encodes when
 * its text changes and keeps the result, so a repaint only scales the stored modules.
 */
#include "features/scan/qr_picture_item.h"

#include <QPainter>
#include <qrencode.h>

namespace tessaro {

QImage qrModules(const QString& text, QrErrorLevel level)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return {};
    // Case-sensitive 8-bit data: what the text holds comes back unchanged.
    QRcode* code = QRcode_encodeString8bit(
        bytes.constData(), 0, level == QrErrorLevel::Medium ? QR_ECLEVEL_M : QR_ECLEVEL_L);
    if (!code)
        return {};
    const int width = code->width;
    QImage image(width, width, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    // Only the lowest bit of a data byte tells black from white; the other bits describe the
    // module's role and must be masked off.
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (code->data[y * width + x] & 1) ? 1 : 0);
    QRcode_free(code);
    return image;
}

QImage qrPicture(const QImage& modules, int pixelsPerModule, int margin)
{
    if (modules.isNull() || pixelsPerModule < 1 || margin < 0)
        return {};
    // The margin counts twice, in modules: 21 modules with margin 4 at 10 pixels give (21 + 8) *
    // 10 = 290, with the code drawn from 40 to 250.
    const int side = (modules.width() + 2 * margin) * pixelsPerModule;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(QRect(margin * pixelsPerModule, margin * pixelsPerModule,
                            modules.width() * pixelsPerModule, modules.width() * pixelsPerModule),
                      modules);
    return image;
}

QrPictureItem::QrPictureItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

void QrPictureItem::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    // Encoded before the signal, because valid shares textChanged and reads modules_.
    modules_ = qrModules(text);
    emit textChanged();
    update();
}

void QrPictureItem::paint(QPainter* painter)
{
    painter->fillRect(boundingRect(), Qt::white);
    if (modules_.isNull())
        return;
    // The code stays square and centred: a 200 by 100 item gets side 100, starting at x = 50.
    const qreal side = qMin(width(), height());
    const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(target, modules_);
}

} // namespace tessaro
