/*
 * Holds the reference width and safe insets for the items inside it, with one signal,
 * metricsChanged, announcing a change to any of them. Until a reference width is set, the item's
 * own width stands in.
 */
#include "core/theme/rpx_scope.h"

namespace tessaro {

RpxScope::RpxScope(QQuickItem* parent) : QQuickItem(parent) {}

qreal RpxScope::referenceWidth() const
{
    return referenceWidth_.value_or(width());
}

void RpxScope::setReferenceWidth(qreal width)
{
    // An unset optional equals no number, so the first call is stored even when it matches the
    // current width.
    if (referenceWidth_ == width)
        return;
    referenceWidth_ = width;
    emit metricsChanged();
}

void RpxScope::resetReferenceWidth()
{
    if (!referenceWidth_)
        return;
    // With a width of 500, resetting a reference of 500 is silent, while resetting one of 300
    // emits.
    const bool changes = *referenceWidth_ != width();
    referenceWidth_.reset();
    if (changes)
        emit metricsChanged();
}

void RpxScope::setStatusBarHeight(qreal height)
{
    if (statusBarHeight_ == height)
        return;
    statusBarHeight_ = height;
    emit metricsChanged();
}

void RpxScope::setBottomSafeHeight(qreal height)
{
    if (bottomSafeHeight_ == height)
        return;
    bottomSafeHeight_ = height;
    emit metricsChanged();
}

void RpxScope::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (!referenceWidth_ && newGeometry.width() != oldGeometry.width())
        emit metricsChanged();
}

} // namespace tessaro
