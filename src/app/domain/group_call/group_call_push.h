#pragma once

#include "core/i18n/fallback_translate.h"
#include "core/notify/message_notification.h"
#include "core/notify/push_data.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace tessaro {

// A group-call invitation as its ring push or its signalling frame describes it.
struct GroupCallPush {
    // How long after it was sent an invitation still rings.
    static constexpr qint64 freshForMs = 120'000;

    // The group's conversation; without one the invitation cannot be opened.
    QString conversationId;
    QString name;
    QString callerName;
    QString callId;
    // The frame as JSON text (the ring notification's launch payload).
    QString payload;
    // When it was sent, in milliseconds since the epoch.
    std::optional<qint64> sentAt;

    // No send time, or sent at most 120 s before nowMs (a send time in the
    // future counts as fresh).
    [[nodiscard]] bool isFresh(qint64 nowMs) const;

    // The ring notification's texts: the group's name (or the group-call
    // title) and the invitation, led by the caller's name when known.
    [[nodiscard]] MessageNotification toNotification(const FallbackTranslate& translate) const;

    bool operator==(const GroupCallPush&) const = default;
};

// "type" "group_call" with "event" "groupCalling".
[[nodiscard]] bool isGroupCallRingPush(const PushData& push);
// "type" "group_call" with "event" "groupCallEnded".
[[nodiscard]] bool isGroupCallEndPush(const PushData& push);
// The push's "call_id", trimmed (empty when missing).
[[nodiscard]] QString groupCallPushIdOf(const PushData& push);

// The invitation of a ring push; the frame is the JSON object of its
// "payload", and "call_id", "contact_id" and "title" stand in for what the
// frame lacks. None for any other push. Never throws on malformed input.
[[nodiscard]] std::optional<GroupCallPush> groupCallFromPush(const PushData& push);

// The invitation of a signalling frame: a "group_call" frame whose "extends"
// event is "groupCalling", else none.
[[nodiscard]] std::optional<GroupCallPush> groupCallFromSignal(const QJsonObject& frame);

} // namespace tessaro
