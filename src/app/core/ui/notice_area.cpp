/*
 * Picks the notice mark to cover on each relook() and copies its box into this item's own
 * geometry. The last visible mark with a real size wins, because the loop runs on after a match.
 */
#include "core/ui/notice_area.h"

namespace tessaro {

NoticeArea::NoticeArea(QQuickItem* parent) : OverlayFollower(parent) {}

void NoticeArea::relook()
{
    const OverlayMark* found = nullptr;
    if (OverlayMarks* marks = OverlayMarks::of(window())) {
        // The latest shown: the page on top.
        for (const OverlayMark* m : marks->marks()) {
            if (m->kind() == OverlayMark::Kind::notice && m->isVisible() && m->width() > 0 &&
                m->height() > 0)
                found = m;
        }
    }
    // With no mark found, the last box stays as it was and only shown_ changes.
    if (found && parentItem()) {
        const QRectF box = markBoxIn(found, parentItem());
        setPosition(box.topLeft());
        setSize(box.size());
    }
    if (bool(found) == shown_)
        return;
    shown_ = bool(found);
    emit shownChanged();
}

} // namespace tessaro
