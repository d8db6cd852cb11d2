#pragma once

#include <QPointer>
#include <QtGlobal>

class QQuickItem;

namespace tessaro {

// A real window at least this wide shows sheets as centred cards.
inline constexpr qreal kDesktopOverlayMinWidth = 900;
// The phone width that desktop dialogs and sheets present to their content.
inline constexpr qreal kDesktopPhoneWidth = 500;

// Whether sheets show as the centred desktop card rather than from the bottom.
[[nodiscard]] constexpr bool desktopOverlayLayout(bool desktopFeatures, qreal realWindowWidth)
{
    return desktopFeatures && realWindowWidth >= kDesktopOverlayMinWidth;
}

// Distances of a pop-up menu's box from the overlay's edges.
struct MenuPosition {
    qreal left = 0;
    qreal top = 0;
    qreal right = 0;
    qreal bottom = 0;
    bool operator==(const MenuPosition&) const = default;
};

// Places a menu just below anchor (gap pixels under it), aligned with its
// left edge, in the coordinates of the window's overlay. An anchor that is
// gone or not in context's window is replaced by context itself. Without a
// window there is nothing to place against and all distances are 0.
[[nodiscard]] MenuPosition appMenuPosition(const QQuickItem* context, const QQuickItem* anchor,
                                           qreal gap = 6);

} // namespace tessaro
