#include "core/platform/desktop_frame_tracker.h"

#include <QQuickWindow>

namespace tessaro {
namespace {

// Takes one frame out of frames once window has finished its next frame;
// at once (on the next turn) when there is no window left to wait for.
void takeOutAfterNextFrame(QQuickWindow* window, DesktopFrameCount* frames)
{
    if (!frames)
        return;
    const QPointer<DesktopFrameCount> target(frames);
    // The frame may end on the render thread; the count changes on its own
    // thread, on a later turn, never inside the frame.
    auto takeOut = [target] {
        if (target)
            QMetaObject::invokeMethod(
                target.data(), [target] { target->add(-1); }, Qt::QueuedConnection);
    };
    if (!window) {
        takeOut();
        return;
    }
    // Removing or hiding an item already asks the window for a new frame.
    QObject::connect(window, &QQuickWindow::afterFrameEnd, frames, takeOut,
                     Qt::SingleShotConnection);
}

} // namespace

DesktopFrameTracker::DesktopFrameTracker(QQuickItem* parent) : QQuickItem(parent) {}

DesktopFrameTracker::~DesktopFrameTracker()
{
    if (counted_)
        takeOutAfterNextFrame(countedIn_, frames_);
}

void DesktopFrameTracker::setFrames(DesktopFrameCount* frames)
{
    if (frames_ == frames)
        return;
    release();
    frames_ = frames;
    emit framesChanged();
    follow();
}

void DesktopFrameTracker::componentComplete()
{
    QQuickItem::componentComplete();
    follow();
}

void DesktopFrameTracker::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        follow();
}

bool DesktopFrameTracker::onScreen() const
{
    return frames_ && window() && isVisible() && isComponentComplete();
}

void DesktopFrameTracker::follow()
{
    if (!onScreen()) {
        release();
        return;
    }
    if (counted_ || waitingOn_ == window())
        return;
    waitingOn_ = window();
    connect(
        window(), &QQuickWindow::afterFrameEnd, this,
        [this] {
            QMetaObject::invokeMethod(
                this, [this] { countInIfStillShown(); }, Qt::QueuedConnection);
        },
        Qt::SingleShotConnection);
    window()->update();
}

void DesktopFrameTracker::countInIfStillShown()
{
    waitingOn_ = nullptr;
    if (counted_ || !onScreen())
        return;
    counted_ = true;
    countedIn_ = window();
    frames_->add(1);
}

void DesktopFrameTracker::release()
{
    if (!counted_)
        return;
    counted_ = false;
    takeOutAfterNextFrame(countedIn_, frames_);
    countedIn_ = nullptr;
}

} // namespace tessaro
