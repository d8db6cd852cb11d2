/*
 * Paints the scanner's current preview picture, scaled to cover the item. The model's
 * previewChanged drives both the repaint and the hasPicture property, and the picture is read from
 * the scanner at paint time, not kept here.
 */
#include "features/scan/scan_preview_item.h"

#include "features/scan/scan_page_model.h"

#include <QPainter>

namespace tessaro {

ScanPreviewItem::ScanPreviewItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void ScanPreviewItem::setModel(ScanPageModel* model)
{
    if (model_ == model)
        return;
    // Otherwise the previous model would go on triggering repaints of this item.
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) {
        connect(model_, &ScanPageModel::previewChanged, this, [this] {
            update();
            emit pictureChanged();
        });
    }
    emit modelChanged();
    emit pictureChanged();
    update();
}

bool ScanPreviewItem::hasPicture() const
{
    return model_ && model_->scanner() && !model_->scanner()->preview().isNull();
}

void ScanPreviewItem::paint(QPainter* painter)
{
    if (!hasPicture())
        return;
    const QImage& picture = model_->scanner()->preview();
    const QSizeF area = size();
    // Scaled until both sides are covered, then centred: a 640 by 480 picture in a 300 by 300 item
    // becomes 400 by 300 and starts at x = -50, losing 50 on each side.
    const QSizeF scaled = QSizeF(picture.size()).scaled(area, Qt::KeepAspectRatioByExpanding);
    const QRectF target((area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2,
                        scaled.width(), scaled.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, picture);
}

} // namespace tessaro
