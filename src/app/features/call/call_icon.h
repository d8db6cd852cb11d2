#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

// One of the call screens' icons ("qrc:/assets/icons/call-<name>.svg"),
// drawn in any colour at the item's size. The drawings are plain single
// colour shapes, so recolouring is a swap of their one fill colour.
class CallIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit CallIcon(QQuickItem* parent = nullptr);

    [[nodiscard]] const QString& name() const { return name_; }
    void setName(const QString& name);
    [[nodiscard]] const QColor& color() const { return color_; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

    // The icon's picture at size, or a null image for an unknown name.
    [[nodiscard]] static QImage render(const QString& name, const QColor& color, QSize size);

signals:
    void nameChanged();
    void colorChanged();

private:
    QString name_;
    QColor color_ = Qt::white;
    QImage cache_;
};

// A picture given as an image (a thumbnail), drawn to fit with rounded corners.
class CallPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit CallPicture(QQuickItem* parent = nullptr);

    [[nodiscard]] const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    [[nodiscard]] qreal radius() const { return radius_; }
    void setRadius(qreal radius);

    void paint(QPainter* painter) override;

signals:
    void imageChanged();
    void radiusChanged();

private:
    QImage image_;
    qreal radius_ = 0;
};

} // namespace tessaro
