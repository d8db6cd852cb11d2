#pragma once

#include <QImage>
#include <QVideoFrame>

namespace tessaro::test {

// The mean luma (0..255) of a frame, sampled on a 4-pixel grid; -1 when the
// frame cannot be read. Below 16 is black.
inline double meanLuma(const QVideoFrame& frame)
{
    const QImage image = frame.toImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return -1;
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4, ++n) {
            const QRgb p = image.pixel(x, y);
            sum += 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
        }
    }
    return n ? sum / n : -1;
}

} // namespace tessaro::test
