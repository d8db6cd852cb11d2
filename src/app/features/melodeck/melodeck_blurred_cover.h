#pragma once

#include "core/media/loaded_image_item.h"

#include <QImage>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

// The player page's background: the cover (http(s) only, through the
// window's ImageLoader) filling the item, enlarged 1.3 times about its
// centre and strongly blurred. The blur is made here, once per picture and
// size, so it also shows with the software renderer and in window grabs.
// Nothing is drawn while there is no picture (the page's gradient shows).
class MelodeckBlurredCover : public LoadedImageItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit MelodeckBlurredCover(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    // A blurred picture of image for a box of size: covers the box, 1.3
    // times enlarged, the detail of a Gaussian of sigma 40 gone.
    [[nodiscard]] static QImage blurredFor(const QImage& image, QSize size);

protected:
    void imageChanged() override { blurred_ = QImage(); }

private:
    // The blur of the picture for the current size.
    QImage blurred_;
};

} // namespace tessaro
