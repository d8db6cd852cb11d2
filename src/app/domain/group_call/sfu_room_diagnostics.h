#pragma once

#include "domain/group_call/sfu_room_view.h"
#include "domain/group_call/sfu_trace.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessaro {

// A room's sessions, subscriptions, published tracks and speaker at one
// moment, with its live trace, for the diagnostics sheet and the clipboard.
struct SfuRoomDiagnostics {
    QString roomId;
    SfuRoomPhase phase = SfuRoomPhase::idle;
    qint64 epoch = 0;
    std::optional<QString> publishSession;
    std::optional<QString> receiveSession;
    // "<user>|<track> → <mid>（发布者会话 <session>）", in held order.
    QStringList subscriptions;
    // "<track> → <mid>", in order.
    QStringList published;
    std::optional<QString> activeSpeaker;
    // The room's own trace, not a copy: it goes on recording.
    QPointer<const SfuTrace> trace;

    // The plain-text summary for the clipboard: fixed lines, then one line
    // per trace entry, each line ended by a line break.
    [[nodiscard]] QString summary() const;
};

// One subscription line of the diagnostics (an empty mid is shown as not
// received yet).
[[nodiscard]] QString sfuSubscriptionLine(const QString& key, const QString& mid,
                                          const QString& publisherSessionId);

} // namespace tessaro
