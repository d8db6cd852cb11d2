#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>

namespace tessaro {

class ImageLoader;

// A painted item that shows one picture of the window's ImageLoader (http(s)
// only, anything else never loads): the address, the picture once it came
// and whether it is still on its way. Only the answer for the current
// address counts. The picture is decoded at the item's size in pixels,
// covering it, so it waits for its layout before it loads, and loads again
// when it grows. Subclasses paint it.
class LoadedImageItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    // A picture is there (false while loading, after a failure or without one).
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    explicit LoadedImageItem(QQuickItem* parent = nullptr);

    [[nodiscard]] const QString& source() const { return source_; }
    void setSource(const QString& source);
    [[nodiscard]] bool ready() const { return !image_.isNull(); }

    // For tests without a window: the loader to use.
    void setLoader(ImageLoader* loader);

signals:
    void sourceChanged();
    void readyChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;
    [[nodiscard]] const QImage& image() const { return image_; }
    [[nodiscard]] bool loading() const { return loading_; }
    // After the picture changed (cleared for a new address, or arrived).
    virtual void imageChanged() {}

private:
    // With keepShown the picture shown stays until the new one comes (the
    // item grew).
    void load(bool keepShown = false);
    // The item's size in device pixels; empty before its layout.
    [[nodiscard]] QSize shownPixels() const;

    QPointer<ImageLoader> loader_;
    QString source_;
    QImage image_;
    int generation_ = 0;
    bool loading_ = false;
    // The size the picture under way or shown was asked for.
    QSize requested_;
};

} // namespace tessaro
