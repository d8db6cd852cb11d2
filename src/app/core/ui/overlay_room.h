#pragma once

#include "core/ui/overlay_marks.h"

#include <QtQml/qqmlregistration.h>

namespace tessaro {

// The room a page leaves at its top for the floating overlays at their
// places (OverlayBox): how far down from its own top the shown boxes that
// cross it reach, 0 with none. Kept up to date before every frame, so it
// follows overlays that come, go or move.
class OverlayRoom : public OverlayFollower {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal reach READ reach NOTIFY reachChanged)

public:
    explicit OverlayRoom(QQuickItem* parent = nullptr);

    [[nodiscard]] qreal reach() const { return reach_; }

signals:
    void reachChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void relook() override;

private:
    qreal reach_ = 0;
};

} // namespace tessaro
