#pragma once

#include <QPointF>
#include <QRectF>

namespace tessaro {

// Where the phone layout's menu card of a message goes: its box, whether it
// stands above the pointer (tail pointing down) or below it, and the tail's
// tip measured from the card's left edge.
struct MenuCardGeometry {
    QRectF card;
    bool above = true;
    double tailX = 0;

    bool operator==(const MenuCardGeometry&) const = default;
};

// For count entries (at least one), the pointer, the window width and its
// top inset, all in px; unit is px per design pixel. Cells are 112 x 150
// design pixels, five to a row, inside a 12 inset with 2 between rows; the
// card keeps 16 from the window's edges and the tail's tip 28 from the
// card's corners.
[[nodiscard]] MenuCardGeometry menuCardGeometry(int count, QPointF pointer, double screenWidth,
                                                double topInset, double unit = 1);

} // namespace tessaro
