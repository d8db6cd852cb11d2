/*
 * Places a menu card above the pointer if it fits there, otherwise below, and keeps it within the
 * window's sides.
 */
#include "features/chat/menu_card_geometry.h"

#include <algorithm>

namespace tessaro {

MenuCardGeometry menuCardGeometry(int count, QPointF pointer, double screenWidth, double topInset,
                                  double unit)
{
    const int n = std::max(count, 1);
    const int columns = std::min(n, 5);
    // Rounds up: 7 entries make (7 + 4) / 5 = 2 rows, so at unit 1 the card is 584 x 326.
    const int rows = (n + 4) / 5;
    const double width = (columns * 112 + 2 * 12) * unit;
    const double height = (rows * 150 + (rows - 1) * 2 + 2 * 12) * unit;
    const double tail = 16 * unit;
    const double gap = 10 * unit;
    const double margin = 16 * unit;

    MenuCardGeometry g;
    g.above = pointer.y() - height - tail - gap >= topInset + margin;
    const double top = g.above ? pointer.y() - height - tail - gap : pointer.y() + gap + tail;
    // The inner max keeps the upper bound from dropping below the lower, which std::clamp forbids;
    // a card too wide starts at the margin.
    const double left =
        std::clamp(pointer.x() - width / 2, margin, std::max(margin, screenWidth - width - margin));
    g.card = QRectF(left, top, width, height);
    g.tailX = std::clamp(pointer.x() - left, 28 * unit, std::max(28 * unit, width - 28 * unit));
    return g;
}

} // namespace tessaro
