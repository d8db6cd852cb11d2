#pragma once

#include <QSizeF>
#include <optional>

namespace tessaro {

enum class VideoFit { cover, contain };

// The share of a w x h frame that stays visible when it is scaled to cover a
// W x H view; 1 when any side is not positive.
[[nodiscard]] double coverVisibleFraction(const QSizeF& frame, const QSizeF& view);
// Covering would crop more than 35 % of the frame (strictly).
[[nodiscard]] bool coverCropsTooMuch(const QSizeF& frame, const QSizeF& view);
// A fill choice decides alone; without a usable frame size, cover; else
// contain when covering crops too much.
[[nodiscard]] VideoFit fitFor(const std::optional<QSizeF>& frame, const QSizeF& view,
                              std::optional<bool> fill = std::nullopt);

} // namespace tessaro
