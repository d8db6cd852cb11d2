#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace tessaro {

// The text of the first QR code found in the picture: its bytes read as
// UTF-8 when they are valid UTF-8, else as the reader understood them.
// Nothing when the picture is null or holds no readable code.
[[nodiscard]] std::optional<QString> decodeQr(const QImage& picture);

} // namespace tessaro
