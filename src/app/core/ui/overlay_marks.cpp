/*
 * Keeps one list of marked items per window and fits overlays around them. A mark joins the list
 * of whatever window its scene belongs to and reports its own changes, which the list passes on as
 * one signal. Followers answer that signal with a polish and also look again after each animation
 * step, so both paths end in relook(). The slot's relook() reads the list back and sets the slot's
 * own position and size from it.
 */
#include "core/ui/overlay_marks.h"

#include <QQuickWindow>
#include <algorithm>
#include <limits>

namespace tessaro {

namespace {

const char* const kMarksName = "tessaroOverlayMarks";

} // namespace

QRectF markBoxIn(const QQuickItem* item, const QQuickItem* to)
{
    // Going through the scene lets the two items sit in unrelated branches. A rotated item gives
    // its bounding rectangle.
    return to->mapRectFromScene(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
}

OverlayMarks::OverlayMarks(QQuickWindow* window) : QObject(window)
{
    setObjectName(QLatin1String(kMarksName));
}

OverlayMarks* OverlayMarks::of(QQuickWindow* window)
{
    if (!window)
        return nullptr;
    // The object name is the key: a second call for the same window finds the first call's object.
    if (auto* found =
            window->findChild<OverlayMarks*>(QLatin1String(kMarksName), Qt::FindDirectChildrenOnly))
        return found;
    return new OverlayMarks(window);
}

void OverlayMarks::add(OverlayMark* mark)
{
    marks_.removeAll(nullptr);
    if (!marks_.contains(mark))
        marks_.append(mark);
    emit changed();
}

void OverlayMarks::remove(OverlayMark* mark)
{
    // A mark's destructor calls this while the QPointer still holds the mark, so it can be
    // matched; entries already cleared go next.
    marks_.removeAll(mark);
    marks_.removeAll(nullptr);
    emit changed();
}

QList<OverlayMark*> OverlayMarks::marks() const
{
    QList<OverlayMark*> out;
    for (const QPointer<OverlayMark>& m : marks_)
        if (m)
            out.append(m.data());
    return out;
}

OverlayMark::OverlayMark(Kind kind, QQuickItem* parent) : QQuickItem(parent), kind_(kind) {}

OverlayMark::~OverlayMark()
{
    if (marks_)
        marks_->remove(this);
}

void OverlayMark::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    // value.window is null when the mark leaves its scene. of() then returns null too, so the mark
    // ends up in no list. The old list must drop it before marks_ is overwritten.
    if (change == ItemSceneChange) {
        if (marks_)
            marks_->remove(this);
        marks_ = OverlayMarks::of(value.window);
        if (marks_)
            marks_->add(this);
    } else if (change == ItemVisibleHasChanged || change == ItemParentHasChanged) {
        touch();
    }
}

void OverlayMark::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    touch();
}

void OverlayMark::touch()
{
    if (marks_)
        marks_->touch();
}

OverlayFollower::OverlayFollower(QQuickItem* parent) : QQuickItem(parent) {}

void OverlayFollower::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        follow(value.window);
}

void OverlayFollower::follow(QQuickWindow* window)
{
    for (const QMetaObject::Connection& link : std::as_const(windowLinks_))
        disconnect(link);
    windowLinks_.clear();
    if (!window)
        return;
    // polish() only schedules, so many changes before a frame cost one relook().
    windowLinks_ << connect(OverlayMarks::of(window), &OverlayMarks::changed, this,
                            [this] { polish(); });
    // afterAnimating is emitted on the GUI thread, so items may be moved right here.
    windowLinks_ << connect(window, &QQuickWindow::afterAnimating, this, [this] { relook(); });
    polish();
}

void OverlayFollower::updatePolish()
{
    QQuickItem::updatePolish();
    relook();
}

OverlaySlot::OverlaySlot(QQuickItem* parent) : OverlayFollower(parent) {}

void OverlaySlot::setExclude(QQuickItem* item)
{
    if (exclude_ == item)
        return;
    exclude_ = item;
    emit excludeChanged();
    polish();
}

void OverlaySlot::itemChange(ItemChange change, const ItemChangeData& value)
{
    OverlayFollower::itemChange(change, value);
    // Entering a scene links the parent again; followParent() drops the old links first, so none
    // double up.
    if (change == ItemSceneChange && value.window)
        followParent(parentItem());
    else if (change == ItemParentHasChanged)
        followParent(value.item);
}

void OverlaySlot::followParent(QQuickItem* parent)
{
    for (const QMetaObject::Connection& link : std::as_const(parentLinks_))
        disconnect(link);
    parentLinks_.clear();
    if (!parent)
        return;
    parentLinks_ << connect(parent, &QQuickItem::widthChanged, this, [this] { polish(); });
    parentLinks_ << connect(parent, &QQuickItem::heightChanged, this, [this] { polish(); });
    polish();
}

void OverlaySlot::relook()
{
    QQuickItem* host = parentItem();
    OverlayMarks* marks = OverlayMarks::of(window());
    if (!host || !marks)
        return;
    const QRectF area(0, 0, host->width(), host->height());
    const QList<OverlayMark*> shown = [&] {
        QList<OverlayMark*> out;
        for (OverlayMark* m : marks->marks())
            if (m->isVisible() && m->width() > 0 && m->height() > 0 && m != exclude_)
                out.append(m);
        return out;
    }();

    QRectF region = area;
    double smallest = std::numeric_limits<double>::infinity();
    for (const OverlayMark* m : shown) {
        if (m->kind() != OverlayMark::Kind::region)
            continue;
        // Clipped first, so only the part inside the host counts: 300 by 600 beats 400 by 600, and
        // a region wholly outside has size 0 and is passed over.
        const QRectF box = markBoxIn(m, host).intersected(area);
        const double size = box.width() * box.height();
        if (size > 0 && size < smallest) {
            smallest = size;
            region = box;
        }
    }
    double top = region.top();
    for (const OverlayMark* m : shown) {
        if (m->kind() != OverlayMark::Kind::keepOut)
            continue;
        const QRectF box = markBoxIn(m, host);
        // Merely touching edges do not count. With keep-outs ending at 48 and 90, top becomes 90.
        if (box.left() < region.right() && box.right() > region.left() &&
            box.top() < region.bottom())
            top = std::max(top, box.bottom());
    }
    // Keeps the height from going negative when a keep-out reaches past the region.
    top = std::min(top, region.bottom());
    setPosition(QPointF(region.left(), top));
    setSize(QSizeF(region.width(), region.bottom() - top));
}

} // namespace tessaro
