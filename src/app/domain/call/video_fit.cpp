/*
 * Decides whether a video picture fills its view or is shown whole, by measuring how much filling
 * would crop.
 */
#include "domain/call/video_fit.h"

#include <algorithm>

namespace tessaro {

double coverVisibleFraction(const QSizeF& frame, const QSizeF& view)
{
    const double w = frame.width(), h = frame.height(), vw = view.width(), vh = view.height();
    if (!(w > 0) || !(h > 0) || !(vw > 0) || !(vh > 0))
        return 1;
    // A 640x480 frame in a 480x640 view scales by 4/3, so 360 of its 640 columns show: 0.5625.
    // That crops 0.4375, so fitFor chooses contain.
    const double s = std::max(vw / w, vh / h);
    const double visibleWidth = std::min(w, vw / s);
    const double visibleHeight = std::min(h, vh / s);
    return visibleWidth * visibleHeight / (w * h);
}

bool coverCropsTooMuch(const QSizeF& frame, const QSizeF& view)
{
    return 1 - coverVisibleFraction(frame, view) > 0.35;
}

VideoFit fitFor(const std::optional<QSizeF>& frame, const QSizeF& view, std::optional<bool> fill)
{
    if (fill)
        return *fill ? VideoFit::cover : VideoFit::contain;
    if (!frame || !(frame->width() > 0) || !(frame->height() > 0))
        return VideoFit::cover;
    return coverCropsTooMuch(*frame, view) ? VideoFit::contain : VideoFit::cover;
}

} // namespace tessaro
