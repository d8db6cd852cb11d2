#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

namespace tessaro::test {

// The PNG bytes of a picture, as a server would send them.
inline QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The PNG bytes of a picture of one colour.
inline QByteArray pngOf(QColor color, QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return pngBytes(image);
}

} // namespace tessaro::test
