#pragma once

#include "core/i18n/translate.h"
#include "domain/group_call/sfu_room_view.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace tessaro {

// The pill's size: min(available width − 30 rpx, 640 rpx) by 104 rpx.
[[nodiscard]] QSizeF groupCallPillSize(double availableWidth, double pixelsPerRpx);

// Where the pill sits: the dragged place, or at first 16 rpx from the left
// and 12 rpx under the status bar, always clamped into the window so it
// can never be lost off an edge. The place lives as long as the host.
class GroupCallPillPlacement {
public:
    [[nodiscard]] QPointF shownAt(QSizeF available, QSizeF pill, double pixelsPerRpx,
                                  double statusBarHeight) const;
    // A drag adds its movement to the place as drawn, so after a drag past
    // an edge the opposite movement takes effect at once.
    void drag(QPointF movement, QSizeF available, QSizeF pill, double pixelsPerRpx,
              double statusBarHeight);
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
