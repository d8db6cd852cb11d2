#include "domain/group_call/group_call_push.h"

#include "core/util/json_value.h"

#include <QJsonDocument>

namespace tessaro {

namespace {

const QString kGroupCall = QStringLiteral("group_call");

// The match is exact: other letter case or a blank around either text makes it fail.
bool isGroupCallPush(const PushData& push, QStringView event)
{
    return push.value(QStringLiteral("type")) == kGroupCall &&
           push.value(QStringLiteral("event")) == event;
}

// What invitationOf() uses where the frame has no value. payload is the exception: it is taken as
// it is, with or without a frame.
struct Fallbacks {
    QString callId;
    QString conversationId;
    QString name;
    QString payload;
};

QString orElse(const QString& value, const QString& fallback)
{
    return value.isEmpty() ? fallback : value;
}

// Each field from the frame, its fallback where the frame's value is empty;
// without a frame every field is its fallback and there is no send time.
GroupCallPush invitationOf(const std::optional<QJsonObject>& frame, const Fallbacks& fallbacks)
{
    GroupCallPush push;
    push.payload = fallbacks.payload;
    // callerName stays empty and sentAt unset here, so isFresh() holds for such an invitation at
    // whatever time it is asked.
    if (!frame) {
        push.conversationId = fallbacks.conversationId;
        push.name = fallbacks.name;
        push.callId = fallbacks.callId;
        return push;
    }
    const QJsonObject extends = asMap(frame->value(QStringLiteral("extends")));
    const QJsonObject from = asMap(frame->value(QStringLiteral("fromUser")));
    push.conversationId = orElse(asText(frame->value(QStringLiteral("toContactId"))).trimmed(),
                                 fallbacks.conversationId);
    push.name = orElse(asText(extends.value(QStringLiteral("name"))).trimmed(), fallbacks.name);
    push.callerName = asText(from.value(QStringLiteral("displayName"))).trimmed();
    if (push.callerName.isEmpty())
        push.callerName = asText(from.value(QStringLiteral("realname"))).trimmed();
    // Tried in order: the "call_id" in "extends", the frame's own "id", then the fallback. With no
    // "call_id", a frame id m7 wins over a push's c1.
    push.callId = asText(extends.value(QStringLiteral("call_id"))).trimmed();
    if (push.callId.isEmpty())
        push.callId =
            orElse(asText(frame->value(QStringLiteral("id"))).trimmed(), fallbacks.callId);
    // A time of zero or below is left out; kept, it would make the invitation look decades old and
    // never fresh.
    if (const qint64 sendTime = asInt(frame->value(QStringLiteral("sendTime"))); sendTime > 0)
        push.sentAt = sendTime;
    return push;
}

} // namespace

bool GroupCallPush::isFresh(qint64 nowMs) const
{
    // Sent at 1,000,000, it is fresh up to and including 1,120,000 and stale from 1,120,001. A
    // later send time gives a negative difference, which passes.
    return !sentAt || nowMs - *sentAt <= freshForMs;
}

MessageNotification GroupCallPush::toNotification(const FallbackTranslate& translate) const
{
    const QString ring =
        translate(QStringLiteral("group.pushRing"), QStringLiteral("邀请你加入群语音"));
    const QString body = callerName.isEmpty() ? ring : callerName + u' ' + ring;
    const QString title =
        name.isEmpty() ? translate(QStringLiteral("group.pushTitle"), QStringLiteral("群语音通话"))
                       : name;
    return {conversationId, title, body};
}

bool isGroupCallRingPush(const PushData& push)
{
    return isGroupCallPush(push, u"groupCalling");
}

bool isGroupCallEndPush(const PushData& push)
{
    return isGroupCallPush(push, u"groupCallEnded");
}

QString groupCallPushIdOf(const PushData& push)
{
    return pushCallIdOf(push);
}

std::optional<GroupCallPush> groupCallFromPush(const PushData& push)
{
    if (!isGroupCallRingPush(push))
        return std::nullopt;
    const QString payload = push.value(QStringLiteral("payload"));
    // The raw text is kept beside the parsed frame, so the notification carries the payload as the
    // push brought it, even when it is no JSON object.
    return invitationOf(jsonObjectOf(payload),
                        {.callId = groupCallPushIdOf(push),
                         .conversationId = push.value(QStringLiteral("contact_id")).trimmed(),
                         .name = push.value(QStringLiteral("title")).trimmed(),
                         .payload = payload});
}

std::optional<GroupCallPush> groupCallFromSignal(const QJsonObject& frame)
{
    if (asText(frame.value(QStringLiteral("type"))) != kGroupCall ||
        asText(asMap(frame.value(QStringLiteral("extends"))).value(QStringLiteral("event"))) !=
            u"groupCalling")
        return std::nullopt;
    return invitationOf(
        frame, {.conversationId = asText(frame.value(QStringLiteral("toContactId"))).trimmed(),
                .payload = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact))});
}

} // namespace tessaro
