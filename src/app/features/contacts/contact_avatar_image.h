#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

class ImageLoader;

// The picture of a contact avatar, clipped to rounded corners (a circle when
// the radius is half the edge) by the painter itself, so it renders the same
// with the software renderer: the picture scaled to cover the square from its
// top-left, or the placeholder fill while there is none. Pictures come from
// the window's ImageLoader (http(s) only; anything else stays a placeholder).
class ContactAvatarImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QColor placeholderColor MEMBER placeholderColor_ NOTIFY radiusChanged)
    // A picture is shown (false while loading, after a failure or without one).
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    // The placeholder shows: no picture, or its load failed.
    Q_PROPERTY(bool placeholder READ placeholder NOTIFY readyChanged)

public:
    explicit ContactAvatarImage(QQuickItem* parent = nullptr);

    [[nodiscard]] QString source() const { return source_; }
    void setSource(const QString& source);
    [[nodiscard]] qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    [[nodiscard]] bool ready() const { return !image_.isNull(); }
    [[nodiscard]] bool placeholder() const { return !loading_ && image_.isNull(); }

    // For tests without a window: the loader to use.
    void setLoader(ImageLoader* loader);

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void radiusChanged();
    void readyChanged();

protected:
    void componentComplete() override;

private:
    void load();

    QPointer<ImageLoader> loader_;
    QString source_;
    qreal radius_ = 0;
    QColor placeholderColor_{0xF0, 0xF0, 0xF0};
    QImage image_;
    int generation_ = 0;
    bool loading_ = false;
};

} // namespace tessaro
