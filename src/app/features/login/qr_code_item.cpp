/*
 * Turns a text into a module image once per change and paints it scaled to the item. setText()
 * encodes, paint() only draws the cached image, and a null image stands for "no code".
 */
#include "features/login/qr_code_item.h"

#include "features/scan/qr_picture_item.h"

#include <QPainter>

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
    // Encoded before the signal, because valid shares textChanged and reads modules_.
    modules_ = encode(text_);
    emit textChanged();
    update();
}

QImage QrCodeItem::encode(const QString& text)
{
    // The limit counts UTF-8 bytes, not characters: 342 Chinese characters of three bytes each
    // make 1026 and are refused.
    if (text.toUtf8().size() > kMaxBytes)
        return {};
    return qrModules(text, QrErrorLevel::Medium);
}

void QrCodeItem::paint(QPainter* painter)
{
    painter->fillRect(boundingRect(), Qt::white);
    if (modules_.isNull())
        return;
    const int quiet = 2;
    // The quiet zone counts as cells on both sides. For 29 modules in a 400 by 330 item: 33 cells,
    // unit 10, and a 290 wide code at x 55, y 20.
    const int cells = modules_.width() + 2 * quiet;
    const qreal side = qMin(width(), height());
    const qreal unit = side / cells;
    const QRectF target((width() - side) / 2 + quiet * unit, (height() - side) / 2 + quiet * unit,
                        modules_.width() * unit, modules_.width() * unit);
    painter->drawImage(target, modules_);
}

} // namespace tessaro
