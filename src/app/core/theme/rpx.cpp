/*
 * Works out the width and insets that design pixels are measured against for one object, and keeps
 * them current. rewire() climbs the parent items to the nearest RpxScope, connecting to what it
 * passes, and ends in refresh(), which caches the scope's numbers, or the window's width, and
 * emits changed() when one differs. The free functions read the same cached values through the
 * attached object.
 */
#include "core/theme/rpx.h"

#include "core/theme/rpx_scope.h"

#include <QQuickWindow>
#include <qqml.h>

namespace tessaro {
namespace {

// The object itself counts, so an item comes straight back; null when no QObject parent is an item
// either.
QQuickItem* declaringItem(QObject* object)
{
    for (QObject* o = object; o; o = o->parent())
        if (auto* item = qobject_cast<QQuickItem*>(o))
            return item;
    return nullptr;
}

} // namespace

RpxAttached::RpxAttached(QObject* attachee) : QObject(attachee)
{
    if (auto* item = qobject_cast<QQuickItem*>(attachee)) {
        item_ = item;
    } else {
        // Looked up once, here: rewire() starts from this item and does not search the QObject
        // parents again.
        item_ = declaringItem(attachee);
        includeItself_ = true;
    }
    rewire();
}

qreal RpxAttached::unit() const
{
    // A layout width of 375 gives 0.5, so rpx(100) is 50; without a scope or window the unit is 0.
    return layoutWidth_ / RpxScope::kDesignWidth;
}

void RpxAttached::rewire()
{
    // The old links go first, since each run connects afresh and one change would otherwise call
    // the slots several times.
    for (const auto& link : std::as_const(links_))
        disconnect(link);
    links_.clear();
    scope_ = nullptr;

    QQuickItem* item = item_;
    if (item) {
        // Any reparenting on the way up may bring another scope nearer.
        links_ << connect(item, &QQuickItem::parentChanged, this, &RpxAttached::rewire);
        links_ << connect(item, &QQuickItem::windowChanged, this, &RpxAttached::rewire);
        QQuickItem* node = includeItself_ ? item : item->parentItem();
        for (; node; node = node->parentItem()) {
            if (auto* scope = qobject_cast<RpxScope*>(node)) {
                scope_ = scope;
                links_ << connect(scope, &RpxScope::metricsChanged, this, &RpxAttached::refresh);
                // Moves above this scope cannot bring a nearer one, so the watching stops here.
                break;
            }
            // The item's own parentChanged is already connected above.
            if (node != item)
                links_ << connect(node, &QQuickItem::parentChanged, this, &RpxAttached::rewire);
        }
        if (!scope_)
            if (QQuickWindow* window = item->window())
                links_ << connect(window, &QWindow::widthChanged, this, &RpxAttached::refresh);
    }
    refresh();
}

void RpxAttached::refresh()
{
    qreal width = 0;
    qreal top = 0;
    qreal bottom = 0;
    if (scope_) {
        width = scope_->referenceWidth();
        top = scope_->statusBarHeight();
        bottom = scope_->bottomSafeHeight();
    } else if (item_ && item_->window()) {
        width = item_->window()->width();
    }
    if (width == layoutWidth_ && top == statusBarHeight_ && bottom == bottomSafeHeight_)
        return;
    layoutWidth_ = width;
    statusBarHeight_ = top;
    bottomSafeHeight_ = bottom;
    emit changed();
}

RpxAttached* Rpx::of(QObject* object)
{
    return qobject_cast<RpxAttached*>(qmlAttachedPropertiesObject<Rpx>(object, true));
}

qreal rpx(QObject* item, qreal value)
{
    const RpxAttached* sizes = Rpx::of(item);
    return sizes ? sizes->rpx(value) : 0;
}

qreal customBarHeight(QObject* item)
{
    return rpx(item, 100);
}

qreal statusBarHeight(QObject* item)
{
    const RpxAttached* sizes = Rpx::of(item);
    return sizes ? sizes->statusBarHeight() : 0;
}

qreal bottomSafeHeight(QObject* item)
{
    const RpxAttached* sizes = Rpx::of(item);
    return sizes ? sizes->bottomSafeHeight() : 0;
}

} // namespace tessaro
