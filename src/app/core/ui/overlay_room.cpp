/*
 * Measures how far down the visible overlay boxes reach into this item and signals only a real
 * change. A resize just requests a polish; relook() does the measuring.
 */
#include "core/ui/overlay_room.h"

#include <algorithm>

namespace tessaro {

OverlayRoom::OverlayRoom(QQuickItem* parent) : OverlayFollower(parent) {}

void OverlayRoom::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    OverlayFollower::geometryChange(newGeometry, oldGeometry);
    polish();
}

void OverlayRoom::relook()
{
    OverlayMarks* marks = OverlayMarks::of(window());
    qreal reach = 0;
    if (marks) {
        for (const OverlayMark* m : marks->marks()) {
            if (m->kind() != OverlayMark::Kind::box || !m->isVisible() || m->width() <= 0 ||
                m->height() <= 0)
                continue;
            const QRectF box = markBoxIn(m, this);
            if (box.left() < width() && box.right() > 0 && box.top() < height() && box.bottom() > 0)
                reach = std::max(reach, box.bottom());
        }
    }
    // qFuzzyCompare is unreliable against 0, so both sides are shifted by 1: 0 against 0 becomes 1
    // against 1 and returns.
    if (qFuzzyCompare(reach + 1, reach_ + 1))
        return;
    reach_ = reach;
    emit reachChanged();
}

} // namespace tessaro
