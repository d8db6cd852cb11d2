/*
 * Turns push data or a raw call signal into the invitation that rings the user. A push is first
 * recognised by its type and event, then its payload is parsed and handed to the signal reader
 * together with the push's own contact and title. That reader decides whether the call counts and
 * fills the result, which afterwards answers on its own whether it still rings and what its
 * notification says.
 */
#include "domain/call/incoming_call_push.h"

#include "core/util/json_value.h"
#include "data/model/conversation_rules.h"

namespace tessaro {

namespace {

const QString kWebrtc = QStringLiteral("webrtc");

bool isWebrtcPush(const PushData& push, QStringView event)
{
    return push.value(QStringLiteral("type")) == kWebrtc &&
           push.value(QStringLiteral("event")) == event;
}

// An empty text, text that is not JSON and JSON that is not an object all
// give the empty signal.
QJsonObject signalOf(const QString& payload)
{
    return jsonObjectOf(payload).value_or(QJsonObject());
}

} // namespace

bool IncomingCallPush::isFresh(qint64 nowMs) const
{
    // With 1,000,000 as the send time, 1,050,000 still rings and 1,050,001 does not.
    return !sentAt || nowMs - *sentAt <= freshForMs;
}

MessageNotification IncomingCallPush::toNotification(const Translate& translate) const
{
    const QString title =
        peerName.isEmpty() ? translate(QStringLiteral("call.incomingUnknown"), {}) : peerName;
    return {peerId, title, ConversationRules::preview(translate, kWebrtc, video)};
}

bool isIncomingCallPush(const PushData& push)
{
    return isWebrtcPush(push, u"calling");
}

bool isCallCancelPush(const PushData& push)
{
    return isWebrtcPush(push, u"callCanceled");
}

std::optional<IncomingCallPush> incomingCallFromPush(const PushData& push, const QString& myUserId)
{
    if (!isIncomingCallPush(push))
        return std::nullopt;
    return incomingCallFromSignal(signalOf(push.value(QStringLiteral("payload"))), myUserId,
                                  push.value(QStringLiteral("contact_id")),
                                  push.value(QStringLiteral("title")));
}

std::optional<IncomingCallPush> incomingCallFromSignal(const QJsonObject& signal,
                                                       const QString& myUserId,
                                                       const QString& fallbackPeerId,
                                                       const QString& fallbackName)
{
    const QJsonObject extends = asMap(signal.value(QStringLiteral("extends")));
    // An empty signal skips this test, because it stands for a push without a usable payload; the
    // fallbacks then describe the caller.
    if (!signal.isEmpty() && (asText(signal.value(QStringLiteral("type"))) != kWebrtc ||
                              asText(extends.value(QStringLiteral("event"))) != u"calling"))
        return std::nullopt;

    const QJsonObject from = asMap(signal.value(QStringLiteral("fromUser")));
    // "user_id" is read only when "id" is absent; an "id" that is present but empty still wins.
    QString peerId =
        asText(from.contains(QStringLiteral("id")) ? from.value(QStringLiteral("id"))
                                                   : from.value(QStringLiteral("user_id")));
    QString peerName = asText(from.value(QStringLiteral("displayName"))).trimmed();
    if (peerName.isEmpty())
        peerName = asText(from.value(QStringLiteral("realname"))).trimmed();
    // The user's own call, echoed by the server to the user's other devices.
    if (!myUserId.isEmpty() && !peerId.isEmpty() && peerId == myUserId)
        return std::nullopt;
    // The id and the name fall back separately, after the own-call test, so that test sees only
    // the id the signal gave.
    if (peerId.isEmpty())
        peerId = fallbackPeerId.trimmed();
    if (peerName.isEmpty())
        peerName = fallbackName.trimmed();

    IncomingCallPush call;
    call.peerId = peerId;
    call.peerName = peerName;
    call.video = asInt(extends.value(QStringLiteral("type"))) == 1;
    // A time below 1 leaves sentAt unset, which isFresh counts as fresh.
    if (const qint64 sendTime = asInt(signal.value(QStringLiteral("sendTime"))); sendTime >= 1)
        call.sentAt = sendTime;
    call.signal = signal;
    return call;
}

} // namespace tessaro
