/*
 * Works out the pill's size, position and texts from plain values, holding no state but the
 * dragged place. The size is computed first and handed to shownAt() and drag(), which clamp with
 * it.
 */
#include "features/group_call/group_call_mini_bar_rules.h"

#include "core/util/call_format.h"
#include "features/group_call/group_call_page_texts.h"

#include <algorithm>

namespace tessaro {

namespace {

QPointF clampInto(QPointF at, QSizeF available, QSizeF pill)
{
    // A pill larger than the window would give a negative limit, which std::clamp does not allow;
    // the floor of 0 pins it to the left or top edge.
    const double maxX = std::max(0.0, available.width() - pill.width());
    const double maxY = std::max(0.0, available.height() - pill.height());
    return {std::clamp(at.x(), 0.0, maxX), std::clamp(at.y(), 0.0, maxY)};
}

} // namespace

QSizeF groupCallPillSize(const GroupCallPillArea& area, double neededWidth)
{
    const double rpx = area.pixelsPerRpx;
    // At 0.5 pixels per rpx a narrow slot of 375 gives min(360, 320) = 320. On the wide layout the
    // slot's limit beats the 640 rpx minimum.
    const double width = area.wide
        ? std::min(std::max(neededWidth, 640 * rpx), area.slot.width() - 32 * rpx)
        : std::min(area.slot.width() - 30 * rpx, 640 * rpx);
    return {std::max(0.0, width), 104 * rpx};
}

QPointF GroupCallPillPlacement::shownAt(const GroupCallPillArea& area, QSizeF pill) const
{
    const double rpx = area.pixelsPerRpx;
    const double x = area.wide ? area.slot.right() - pill.width() - 16 * rpx
                               : area.slot.left() + 16 * rpx;
    const QPointF start(x, std::max(area.slot.top(), area.statusBarHeight) + 12 * rpx);
    // The stored place stays unclamped, so it returns when a shrunken window grows again.
    return clampInto(dragged_.value_or(start), area.window, pill);
}

void GroupCallPillPlacement::drag(QPointF movement, const GroupCallPillArea& area, QSizeF pill)
{
    // With a limit of 100, dragging from 90 by 50 stores 140 but draws 100; dragging back by 10
    // then gives 90.
    dragged_ = shownAt(area, pill) + movement;
}

GroupCallPillTexts groupCallPillTexts(const QString& name, SfuRoomPhase phase, int memberCount,
                                      qint64 elapsedSeconds, const Translate& t)
{
    GroupCallPillTexts texts;
    texts.title = name.isEmpty() ? t(QStringLiteral("group.call"), {}) : name;
    switch (phase) {
    case SfuRoomPhase::failed:
        texts.status = t(QStringLiteral("group.callFailed"), {});
        break;
    case SfuRoomPhase::rebuilding:
        texts.status = t(QStringLiteral("group.callReconnecting"), {});
        break;
    case SfuRoomPhase::joined:
        texts.status = groupCallPeopleLine(memberCount, 0, t);
        texts.returnChip = true;
        if (elapsedSeconds >= 1)
            texts.elapsed = formatCallDuration(elapsedSeconds);
        break;
    default:
        texts.status = t(QStringLiteral("group.callJoining"), {});
        break;
    }
    return texts;
}

} // namespace tessaro
