#include "features/group_call/group_call_mini_bar_rules.h"

#include "core/util/call_format.h"
#include "features/group_call/group_call_page_texts.h"

#include <algorithm>

namespace tessaro {

namespace {

QPointF clampInto(QPointF at, QSizeF available, QSizeF pill)
{
    const double maxX = std::max(0.0, available.width() - pill.width());
    const double maxY = std::max(0.0, available.height() - pill.height());
    return {std::clamp(at.x(), 0.0, maxX), std::clamp(at.y(), 0.0, maxY)};
}

} // namespace

QSizeF groupCallPillSize(double availableWidth, double pixelsPerRpx)
{
    const double width = std::min(availableWidth - 30 * pixelsPerRpx, 640 * pixelsPerRpx);
    return {std::max(0.0, width), 104 * pixelsPerRpx};
}

QPointF GroupCallPillPlacement::shownAt(QSizeF available, QSizeF pill, double pixelsPerRpx,
                                        double statusBarHeight) const
{
    const QPointF start(16 * pixelsPerRpx, statusBarHeight + 12 * pixelsPerRpx);
    return clampInto(dragged_.value_or(start), available, pill);
}

void GroupCallPillPlacement::drag(QPointF movement, QSizeF available, QSizeF pill,
                                  double pixelsPerRpx, double statusBarHeight)
{
    dragged_ = shownAt(available, pill, pixelsPerRpx, statusBarHeight) + movement;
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
