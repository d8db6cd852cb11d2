#pragma once

#include <QQuickPaintedItem>
#include <QtQmlIntegration>

namespace tessaro {

// The dashed rounded frame of the add, remove and create tiles: radius 6 px,
// a 1 px #999999 line of 5 px dashes with 4 px gaps. Its look never changes,
// so it is painted once per size.
class DashedFrame : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit DashedFrame(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
};

} // namespace tessaro
