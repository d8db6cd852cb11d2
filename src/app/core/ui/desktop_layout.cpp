/*
 * Turns an item's box into distances from the four edges of its window's content item.
 */
#include "core/ui/desktop_layout.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace tessaro {

MenuPosition appMenuPosition(const QQuickItem* context, const QQuickItem* anchor, qreal gap)
{
    if (!context || !context->window())
        return {};
    QQuickWindow* window = context->window();
    if (!anchor || anchor->window() != window)
        anchor = context;
    const QQuickItem* overlay = window->contentItem();
    const QRectF box = overlay->mapRectFromScene(
        anchor->mapRectToScene(QRectF(0, 0, anchor->width(), anchor->height())));
    // In an 800 by 600 overlay, an 80 by 20 anchor at (100, 50) with gap 6 gives left 100, top 76,
    // right 620, bottom 524.
    return {box.left(), box.bottom() + gap, overlay->width() - box.right(),
            overlay->height() - (box.bottom() + gap)};
}

} // namespace tessaro
