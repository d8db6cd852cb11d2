#pragma once

#include "domain/chat/message_payloads.h"

#include <QColor>
#include <QString>

namespace tessaro {

// How a picture fills the box it is given.
enum class MediaFit {
    // Stretched to the box.
    Fill = 0,
    // As high as the box; its width follows the picture.
    FitHeight = 1,
    // As wide as the box; its height follows the picture.
    FitWidth = 2,
    // Cropped to cover the box.
    Cover = 3,
    // Whole inside the box.
    Contain = 4,
};

// A content box in logical pixels. A side of 0 is left to the picture (its
// natural aspect decides it once it has loaded).
struct MediaBox {
    double width = 0;
    double height = 0;
    MediaFit fit = MediaFit::FitWidth;

    bool operator==(const MediaBox&) const = default;
};

// The room a picture or video bubble has: the layout width less 260 px,
// never below one pixel, so a very narrow layout still gives positive boxes.
[[nodiscard]] double mediaAvailableWidth(double layoutWidth);

// The box of a picture message for a layout of that width (px). Boxes are
// shrunk to the available width, never enlarged.
[[nodiscard]] MediaBox imageBox(const ImagePayload& image, double layoutWidth);

// The box of a video message's poster: 200 x 120 without sizes.
[[nodiscard]] MediaBox videoBox(const VideoPayload& video, double layoutWidth);

// The width of a voice bubble in rpx: 180 + 9 per second, within 180..460.
[[nodiscard]] double voiceWidth(qint64 durationSeconds);

// The extension badge of a file card.
struct FileBadge {
    // Upper case, at most four characters; "?" without an extension.
    QString text;
    QColor color;

    bool operator==(const FileBadge&) const = default;
};

[[nodiscard]] FileBadge fileBadgeOf(const QString& extension);

} // namespace tessaro
