#pragma once

#include "core/i18n/translate.h"
#include "core/notify/message_notification.h"
#include "core/notify/push_data.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace tessaro {

// A ringing one-to-one call as a push or a raw call signal describes it.
struct IncomingCallPush {
    // How long after it was sent an invitation still rings.
    static constexpr qint64 freshForMs = 50'000;

    // The caller's user id.
    QString peerId;
    // The caller's display name, trimmed.
    QString peerName;
    bool video = false;
    // The call signal it was read from; empty when the push carried none.
    QJsonObject signal;
    // When it was sent, in milliseconds since the epoch.
    std::optional<qint64> sentAt;

    // Only a signal with a caller can start the call machine again.
    [[nodiscard]] bool canRebuildSession() const { return !signal.isEmpty() && !peerId.isEmpty(); }

    // No send time, or sent at most 50 s before nowMs (a send time in the
    // future counts as fresh).
    [[nodiscard]] bool isFresh(qint64 nowMs) const;

    // The ring notification's texts: the caller (or the unknown-caller text)
    // and the call kind's preview; a tap leads to the caller's conversation.
    [[nodiscard]] MessageNotification toNotification(const Translate& translate) const;

    bool operator==(const IncomingCallPush&) const = default;
};

// "type" "webrtc" with "event" "calling".
[[nodiscard]] bool isIncomingCallPush(const PushData& push);
// "type" "webrtc" with "event" "callCanceled".
[[nodiscard]] bool isCallCancelPush(const PushData& push);

// The invitation of an incoming-call push: its "payload" (a JSON object) is
// the call signal, and "contact_id" and "title" stand in for the caller the
// signal lacks. None for another kind of push, a signal that is not an
// invitation, or the user's own call.
[[nodiscard]] std::optional<IncomingCallPush> incomingCallFromPush(const PushData& push,
                                                                   const QString& myUserId);

// The invitation of a call signal. An empty signal gives an invitation made of
// the fallbacks alone; a non-empty one must be a "webrtc" signal whose
// "extends" event is "calling". None for the user's own call.
[[nodiscard]] std::optional<IncomingCallPush>
incomingCallFromSignal(const QJsonObject& signal, const QString& myUserId,
                       const QString& fallbackPeerId = {}, const QString& fallbackName = {});

} // namespace tessaro
