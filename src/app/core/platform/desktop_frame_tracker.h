#pragma once

#include "core/platform/desktop_frame_count.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace tessaro {

// Counts the area it stands in as a full-window desktop frame while it is on
// screen (in a window and visible): one frame after it first shows, it adds
// 1 to `frames`; once it is hidden, leaves the window or is destroyed, it
// takes that 1 away after the window's next frame. Both changes wait for a
// frame so that no observer (the desktop shell) relays out in the middle of
// building or tearing down the view tree. DesktopFrameScope is the view
// wrapper around it.
class DesktopFrameTracker : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tessaro::DesktopFrameCount* frames READ frames WRITE setFrames NOTIFY framesChanged)
public:
    explicit DesktopFrameTracker(QQuickItem* parent = nullptr);
    ~DesktopFrameTracker() override;

    [[nodiscard]] DesktopFrameCount* frames() const { return frames_; }
    void setFrames(DesktopFrameCount* frames);

signals:
    void framesChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    [[nodiscard]] bool onScreen() const;
    // Brings the count in line with whether the tracker is on screen.
    void follow();
    void countInIfStillShown();
    void release();

    QPointer<DesktopFrameCount> frames_;
    bool counted_ = false;
    // The window whose next frame will count the tracker in, if any.
    QPointer<QQuickWindow> waitingOn_;
    // The window the tracker was counted in.
    QPointer<QQuickWindow> countedIn_;
};

} // namespace tessaro
