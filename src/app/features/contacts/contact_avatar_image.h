#pragma once

#include "core/media/loaded_image_item.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

// The picture of a contact avatar, clipped to rounded corners (a circle when
// the radius is half the edge) by the painter itself, so it renders the same
// with the software renderer: the picture scaled to cover the square from its
// top-left, or the placeholder fill while there is none. Pictures come from
// the window's ImageLoader (http(s) only; anything else stays a placeholder).
class ContactAvatarImage : public LoadedImageItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QColor placeholderColor MEMBER placeholderColor_ NOTIFY radiusChanged)
    // The placeholder shows: no picture, or its load failed.
    Q_PROPERTY(bool placeholder READ placeholder NOTIFY readyChanged)

public:
    explicit ContactAvatarImage(QQuickItem* parent = nullptr);

    [[nodiscard]] qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    [[nodiscard]] bool placeholder() const { return !loading() && image().isNull(); }

    void paint(QPainter* painter) override;

signals:
    void radiusChanged();

private:
    qreal radius_ = 0;
    QColor placeholderColor_{0xF0, 0xF0, 0xF0};
};

} // namespace tessaro
