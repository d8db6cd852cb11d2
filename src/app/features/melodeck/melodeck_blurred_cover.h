#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

class ImageLoader;

// The player page's background: the cover (http(s) only, through the
// window's ImageLoader) filling the item, enlarged 1.3 times about its
// centre and strongly blurred. The blur is made here, once per picture and
// size, so it also shows with the software renderer and in window grabs.
// Nothing is drawn while there is no picture (the page's gradient shows).
class MelodeckBlurredCover : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    explicit MelodeckBlurredCover(QQuickItem* parent = nullptr);

    [[nodiscard]] const QString& source() const { return source_; }
    void setSource(const QString& source);
    [[nodiscard]] bool ready() const { return !image_.isNull(); }
    // For tests without a window.
    void setLoader(ImageLoader* loader);

    void componentComplete() override;
    void paint(QPainter* painter) override;

    // A blurred picture of image for a box of size: covers the box, 1.3
    // times enlarged, the detail of a Gaussian of sigma 40 gone.
    [[nodiscard]] static QImage blurredFor(const QImage& image, QSize size);

signals:
    void sourceChanged();
    void readyChanged();

private:
    void load();

    QPointer<ImageLoader> loader_;
    QString source_;
    QImage image_;
    QImage blurred_;
    int generation_ = 0;
};

} // namespace tessaro
