#include "core/ui/notice_area.h"

#include "core/ui/overlay_marks.h"

#include <QQuickWindow>

namespace tessaro {

NoticeArea::NoticeArea(QQuickItem* parent) : QQuickItem(parent) {}

void NoticeArea::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        follow(value.window);
}

void NoticeArea::follow(QQuickWindow* window)
{
    for (const QMetaObject::Connection& link : std::as_const(windowLinks_))
        disconnect(link);
    windowLinks_.clear();
    if (!window)
        return;
    windowLinks_ << connect(OverlayMarks::of(window), &OverlayMarks::changed, this,
                            [this] { polish(); });
    // A page laid out, sliding in or changing layout tells its marks
    // nothing; whatever moved is drawn, so a look before each frame finds it.
    windowLinks_ << connect(window, &QQuickWindow::afterAnimating, this, [this] { place(); });
    polish();
}

void NoticeArea::updatePolish()
{
    QQuickItem::updatePolish();
    place();
}

void NoticeArea::place()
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
