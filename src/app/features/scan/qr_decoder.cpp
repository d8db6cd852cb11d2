/*
 * Turns a picture into the text of its QR code by reducing it to 8-bit gray, letting ZXing search
 * that, and trying the raw bytes as UTF-8 before falling back on the reader's own text.
 */
#include "features/scan/qr_decoder.h"

#include <QStringDecoder>

#include <ZXing/ReadBarcode.h>

namespace tessaro {

std::optional<QString> decodeQr(const QImage& picture)
{
    if (picture.isNull())
        return std::nullopt;
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows gray's pixels, so gray must outlive the read. Rows can be padded, hence the
    // explicit stride: 101 pixels may take 104 bytes.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
                                ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    // Our own codes carry UTF-8 without a marker; the reader would guess.
    const ZXing::ByteArray& raw = result.bytes();
    const QByteArray bytes(reinterpret_cast<const char*>(raw.data()), qsizetype(raw.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromStdWString(result.text());
}

} // namespace tessaro
