/*
 * Works out the display size of media messages from their payloads, and the badge of a file card.
 * imageBox and videoBox derive the available width first, then pick a box by mode or by known
 * dimensions; boxes with two known sides pass through shrunk. Nothing is kept between calls except
 * the constant colour table.
 */
#include "features/message_media/media_boxes.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace tessaro {

namespace {

constexpr double kLayoutReserve = 260;

bool positive(double v)
{
    return std::isfinite(v) && v > 0;
}

// Shrinks a box to the available width, keeping its aspect.
MediaBox shrunk(double width, double height, MediaFit fit, double available)
{
    // A 200 x 150 box in 100 px gets s = 0.5 and becomes 100 x 75; with room to spare s stays 1.
    const double s = available < width ? available / width : 1.0;
    return MediaBox{width * s, height * s, fit};
}

// The natural box of a sized picture or video: 200 wide when it is wider
// than high, else 240 high.
MediaBox sizedBox(double width, double height, MediaFit fit, double available)
{
    // 400 x 300 gives 200 x 150, 300 x 600 gives 120 x 240, and a square takes the second path as
    // 240 x 240.
    if (width > height)
        return shrunk(200, 200 / width * height, fit, available);
    return shrunk(240 / height * width, 240, fit, available);
}

} // namespace

double mediaAvailableWidth(double layoutWidth)
{
    // Infinity and NaN count as no room, which the floor below turns into 1; that floor also keeps
    // the scale in shrunk above zero.
    const double a = std::isfinite(layoutWidth) ? layoutWidth - kLayoutReserve : 0;
    return std::max(a, 1.0);
}

MediaBox imageBox(const ImagePayload& image, double layoutWidth)
{
    const double available = mediaAvailableWidth(layoutWidth);
    const bool sized = positive(image.width) && positive(image.height);
    // Mode 3 without usable sizes fails every test down to the last return and gets the 120 wide
    // box.
    if (image.fixMode == 3 && sized)
        return shrunk(image.width, image.height, MediaFit::Fill, available);
    if (image.fixMode == 2)
        return MediaBox{0, 240, MediaFit::FitHeight};
    if (image.fixMode == 1)
        return MediaBox{200, 0, MediaFit::FitWidth};
    if (sized)
        return sizedBox(image.width, image.height, MediaFit::Cover, available);
    return MediaBox{120, 0, MediaFit::FitWidth};
}

MediaBox videoBox(const VideoPayload& video, double layoutWidth)
{
    const double available = mediaAvailableWidth(layoutWidth);
    if (positive(video.width) && positive(video.height))
        return sizedBox(video.width, video.height, MediaFit::Cover, available);
    return shrunk(200, 120, MediaFit::Cover, available);
}

double voiceWidth(qint64 durationSeconds)
{
    // Ten seconds give 270; the ceiling is reached at 32 seconds, where 468 is cut to 460.
    // Negative durations count as 0.
    const double d = double(std::clamp<qint64>(durationSeconds, 0, 1000));
    return std::clamp(180 + 9 * d, 180.0, 460.0);
}

FileBadge fileBadgeOf(const QString& extension)
{
    static const QHash<QString, QRgb> colors{
        {QStringLiteral("pdf"), 0xFFE04F4F},  {QStringLiteral("doc"), 0xFF2B6CB0},
        {QStringLiteral("docx"), 0xFF2B6CB0}, {QStringLiteral("xls"), 0xFF2F855A},
        {QStringLiteral("xlsx"), 0xFF2F855A}, {QStringLiteral("ppt"), 0xFFDD6B20},
        {QStringLiteral("pptx"), 0xFFDD6B20}, {QStringLiteral("zip"), 0xFF805AD5},
        {QStringLiteral("rar"), 0xFF805AD5},  {QStringLiteral("7z"), 0xFF805AD5},
        {QStringLiteral("mp3"), 0xFFB7791F},  {QStringLiteral("wav"), 0xFFB7791F},
        {QStringLiteral("m4a"), 0xFFB7791F},  {QStringLiteral("mp4"), 0xFF319795},
        {QStringLiteral("mov"), 0xFF319795},  {QStringLiteral("avi"), 0xFF319795},
    };
    QString lower = extension.trimmed().toLower();
    // An "extension" read from an address without a file name ("example/dl")
    // is none.
    const bool plain = std::all_of(lower.cbegin(), lower.cend(),
                                   [](QChar c) { return c.isLetterOrNumber(); });
    if (!plain)
        lower.clear();
    // Only the shown text is cut: "torrent" reads "TORR", while the colour is looked up by the
    // whole lower-case extension and falls back to grey.
    const QString text = lower.isEmpty() ? QStringLiteral("?") : lower.toUpper().left(4);
    return FileBadge{text, QColor::fromRgba(colors.value(lower, 0xFF666666))};
}

} // namespace tessaro
