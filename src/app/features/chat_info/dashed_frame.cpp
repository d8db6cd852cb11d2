#include "features/chat_info/dashed_frame.h"

#include <QPainter>
#include <QPen>

namespace tessaro {

DashedFrame::DashedFrame(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void DashedFrame::paint(QPainter* painter)
{
    QPen pen(QColor(0x99, 0x99, 0x99));
    pen.setWidthF(1.0);
    // In units of the pen's width: 5 px on, 4 px off.
    pen.setDashPattern({5.0, 4.0});
    pen.setCapStyle(Qt::FlatCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->drawRoundedRect(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0), 6.0, 6.0);
}

} // namespace tessaro
