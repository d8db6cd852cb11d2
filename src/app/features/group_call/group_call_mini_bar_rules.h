#pragma once

#include "core/i18n/translate.h"
#include "domain/group_call/sfu_room_view.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace tessaro {

// Where the pill may be: the host's size (it is dragged anywhere inside),
// the free part of the page under its bars (the slot, in the host's
// coordinates), whether the wide layout shows, the size of one rpx and the
// status bar's height.
struct GroupCallPillArea {
    QSizeF window;
    QRectF slot;
    bool wide = false;
    double pixelsPerRpx = 1;
    double statusBarHeight = 0;
};

// The pill's size, 104 rpx high. Narrow: min(slot width − 30 rpx, 640 rpx).
// Wide: as wide as its texts need (neededWidth), at least 640 rpx, at most
// the slot's width less 16 rpx on each side.
[[nodiscard]] QSizeF groupCallPillSize(const GroupCallPillArea& area, double neededWidth);

// Where the pill sits: the dragged place, or at first 12 rpx under the top
// of the slot (and under the status bar), 16 rpx in from the slot's left
// on the narrow layout, from its right on the wide one; always clamped into
// the window so it can never be lost off an edge. The place lives as long
// as the host.
class GroupCallPillPlacement {
public:
    [[nodiscard]] QPointF shownAt(const GroupCallPillArea& area, QSizeF pill) const;
    // A drag adds its movement to the place as drawn, so after a drag past
    // an edge the opposite movement takes effect at once.
    void drag(QPointF movement, const GroupCallPillArea& area, QSizeF pill);
    [[nodiscard]] bool dragged() const { return dragged_.has_value(); }

private:
    std::optional<QPointF> dragged_;
};

// What the pill says: the session's name (or the group-call title), the
// call's state, and whether the "return" chip shows (joined only). The
// call's time ("00:01:05", joined after its first second) is apart from the
// status: the status gives way on a narrow pill, the time never does.
struct GroupCallPillTexts {
    QString title;
    QString status;
    bool returnChip = false;
    QString elapsed;
    bool operator==(const GroupCallPillTexts&) const = default;
};
[[nodiscard]] GroupCallPillTexts groupCallPillTexts(const QString& name, SfuRoomPhase phase,
                                                    int memberCount, qint64 elapsedSeconds,
                                                    const Translate& t);

} // namespace tessaro
