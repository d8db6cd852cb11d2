/*
 * Adapts the box rules to QML: plain numbers are packed into payloads, and the resulting box comes
 * back as a map.
 */
#include "features/message_media/media_box_rules.h"

#include "features/message_media/media_boxes.h"

#include <cmath>

namespace tessaro {

namespace {

QVariantMap mapOf(const MediaBox& box)
{
    return {{QStringLiteral("width"), box.width},
            {QStringLiteral("height"), box.height},
            {QStringLiteral("fit"), int(box.fit)}};
}

} // namespace

QVariantMap MediaBoxRules::imageBox(double fixMode, double width, double height,
                                    double layoutWidth) const
{
    ImagePayload image;
    // Casting NaN or a double beyond the integer's range is undefined, so such values become 0,
    // which selects no fixed mode; 3.7 becomes 3.
    image.fixMode = std::isfinite(fixMode) && std::abs(fixMode) < 1e6 ? qint64(fixMode) : 0;
    image.width = width;
    image.height = height;
    // Qualified, because the member of the same name hides the free function.
    return mapOf(tessaro::imageBox(image, layoutWidth));
}

QVariantMap MediaBoxRules::videoBox(double width, double height, double layoutWidth) const
{
    VideoPayload video;
    video.width = width;
    video.height = height;
    return mapOf(tessaro::videoBox(video, layoutWidth));
}

} // namespace tessaro
