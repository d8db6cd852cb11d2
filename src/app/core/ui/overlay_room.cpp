#include "core/ui/overlay_room.h"

#include "core/ui/overlay_marks.h"

#include <QQuickWindow>

#include <algorithm>

namespace tessaro {

OverlayRoom::OverlayRoom(QQuickItem* parent) : QQuickItem(parent) {}

void OverlayRoom::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        follow(value.window);
}

void OverlayRoom::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    polish();
}

void OverlayRoom::follow(QQuickWindow* window)
{
    for (const QMetaObject::Connection& link : std::as_const(windowLinks_))
        disconnect(link);
    windowLinks_.clear();
    if (!window)
        return;
    windowLinks_ << connect(OverlayMarks::of(window), &OverlayMarks::changed, this,
                            [this] { polish(); });
    // An overlay placed again, or this page sliding, tells the marks
    // nothing; whatever moved is drawn, so a look before each frame finds it.
    windowLinks_ << connect(window, &QQuickWindow::afterAnimating, this, [this] { measure(); });
    polish();
}

void OverlayRoom::updatePolish()
{
    QQuickItem::updatePolish();
    measure();
}

void OverlayRoom::measure()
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
    if (qFuzzyCompare(reach + 1, reach_ + 1))
        return;
    reach_ = reach;
    emit reachChanged();
}

} // namespace tessaro
