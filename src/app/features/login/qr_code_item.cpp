#include "features/login/qr_code_item.h"

#include <QPainter>

#include <qrencode.h>

namespace tessaro {

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

void QrCodeItem::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    modules_ = encode(text_);
    emit textChanged();
    update();
}

QImage QrCodeItem::encode(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || bytes.size() > kMaxBytes)
        return {};
    QRcode* code = QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return {};
    const int width = code->width;
    QImage image(width, width, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (code->data[y * width + x] & 1) ? 1 : 0);
    QRcode_free(code);
    return image;
}

void QrCodeItem::paint(QPainter* painter)
{
    painter->fillRect(boundingRect(), Qt::white);
    if (modules_.isNull())
        return;
    const int quiet = 2;
    const int cells = modules_.width() + 2 * quiet;
    const qreal side = qMin(width(), height());
    const qreal unit = side / cells;
    const QRectF target((width() - side) / 2 + quiet * unit, (height() - side) / 2 + quiet * unit,
                        modules_.width() * unit, modules_.width() * unit);
    painter->drawImage(target, modules_);
}

} // namespace tessaro
