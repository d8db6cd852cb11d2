#pragma once

#include "core/ui/overlay_marks.h"

#include <QtQml/qqmlregistration.h>

namespace tessaro {

// Lays itself over the notice place (NoticePlace) that shows in the window
// now, in its parent's coordinates, for the toasts to centre on; `shown` is
// false while none shows, and the toasts take the middle of the window.
// Kept up to date before every frame, so it follows the page as it is laid
// out, slides or changes layout.
class NoticeArea : public OverlayFollower {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    explicit NoticeArea(QQuickItem* parent = nullptr);

    [[nodiscard]] bool shown() const { return shown_; }

signals:
    void shownChanged();

protected:
    void relook() override;

private:
    bool shown_ = false;
};

} // namespace tessaro
