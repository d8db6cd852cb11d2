#include "features/melodeck/melodeck_blurred_cover.h"

#include <QPainter>
#include <algorithm>

namespace tessaro {

MelodeckBlurredCover::MelodeckBlurredCover(QQuickItem* parent) : LoadedImageItem(parent) {}

QImage MelodeckBlurredCover::blurredFor(const QImage& image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    // A Gaussian of sigma 40 leaves nothing finer than about a tenth of a
    // cover: shrinking that far and scaling back smoothly gives the same
    // soft wash at a fraction of the cost. Two rounds smooth the blocks.
    const QSize cover = image.size().scaled(size * 1.3, Qt::KeepAspectRatioByExpanding);
    QImage small = image.scaled(std::max(4, cover.width() / 40), std::max(4, cover.height() / 40),
                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    small = small.scaled(small.width() * 4, small.height() * 4, Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation)
                .scaled(std::max(4, cover.width() / 20), std::max(4, cover.height() / 20),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage large = small.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Centre crop to the box.
    return large.copy((large.width() - size.width()) / 2, (large.height() - size.height()) / 2,
                      size.width(), size.height());
}

void MelodeckBlurredCover::paint(QPainter* painter)
{
    const QSize box = QSizeF(width(), height()).toSize();
    if (image().isNull() || box.isEmpty())
        return;
    if (blurred_.size() != box)
        blurred_ = blurredFor(image(), box);
    painter->drawImage(QPointF(0, 0), blurred_);
}

} // namespace tessaro
