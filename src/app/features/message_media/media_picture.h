#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

class ImageLoader;

// A message's picture (image, sticker, video poster, card cover), loaded
// through the window's ImageLoader off the frame and painted by the item
// itself, clipped to its corner radius, so it renders the same with the
// software renderer. Only http(s) addresses, or with allowLocal a file of
// our own folders (one's own message that has not gone out); anything else
// ends as failed at once. The picture is decoded at the item's size in
// pixels, covering it (never larger than it is): the item waits for its
// layout before it loads, and loads again when it grows past what came.
class MediaPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool allowLocal READ allowLocal WRITE setAllowLocal NOTIFY sourceChanged)
    // MediaFit: 0 fill, 1 fit height, 2 fit width, 3 cover, 4 contain.
    Q_PROPERTY(int fit READ fit WRITE setFit NOTIFY fitChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY fitChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // The loaded picture's size in pixels; empty until it is ready.
    Q_PROPERTY(QSizeF naturalSize READ naturalSize NOTIFY statusChanged)

public:
    enum Status { Empty = 0, Loading = 1, Ready = 2, Failed = 3 };
    Q_ENUM(Status)

    explicit MediaPicture(QQuickItem* parent = nullptr);

    [[nodiscard]] QString source() const { return source_; }
    void setSource(const QString& source);
    [[nodiscard]] bool allowLocal() const { return allowLocal_; }
    void setAllowLocal(bool allow);
    [[nodiscard]] int fit() const { return fit_; }
    void setFit(int fit);
    [[nodiscard]] qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    [[nodiscard]] Status status() const { return status_; }
    [[nodiscard]] QSizeF naturalSize() const { return image_.isNull() ? QSizeF() : QSizeF(image_.size()); }

    // For tests without a window: the loader to use.
    void setLoader(ImageLoader* loader);

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void fitChanged();
    void statusChanged();

protected:
    // No picture to paint, no node: see the definition.
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;

private:
    // With keepShown the picture shown stays until the new one comes.
    void load(bool keepShown = false);
    // The item's size in device pixels; empty before its layout.
    [[nodiscard]] QSize shownPixels() const;
    void setStatus(Status status);

    QPointer<ImageLoader> loader_;
    QString source_;
    bool allowLocal_ = false;
    int fit_ = 3;
    qreal radius_ = 0;
    QImage image_;
    int generation_ = 0;
    Status status_ = Empty;
    // The size the picture under way or shown was asked for.
    QSize requested_;
};

} // namespace tessaro
