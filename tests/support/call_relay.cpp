/*
 * Turns one call signal into a Result: the checks come first, then the record, the reply and the
 * deliveries. Nothing is sent here; the caller carries the deliveries out. Two maps keyed by call
 * id hold what must last from one signal to the next, while devices and sender maps are asked for
 * afresh on each signal.
 */
#include "call_relay.h"

#include "core/util/json_value.h"
#include "fake_state_helpers.h"

namespace tessaro::test {

using namespace Qt::StringLiterals;
using tessaro::asInt;
using tessaro::asText;

CallRelay::CallRelay(DevicesOf devicesOf, SenderOf senderOf)
    : devicesOf_(std::move(devicesOf)), senderOf_(std::move(senderOf))
{}

CallRelay::Result CallRelay::relay(const QString& fromUserId, int fromDevice,
                                   const QJsonObject& request, qint64 sendTimeMs)
{
    Result result;
    const QString callId = asText(request.value(u"id"));
    const QString toId = asText(request.value(u"toContactId"));
    const QString event = asText(request.value(u"event"));
    // Refusals return before the maps are touched, so a refused signal opens no record and uses up
    // no number.
    if (callId.isEmpty() || toId.isEmpty() || event.isEmpty()) {
        result.refusal = shown(QStringLiteral("id、toContactId、event 不能为空"),
                               QStringLiteral("id, toContactId and event are required"));
        return result;
    }
    if (toId == fromUserId) {
        result.refusal =
            shown(QStringLiteral("不能给自己打电话"), QStringLiteral("You cannot call yourself"));
        return result;
    }

    // An unknown call id reads as an empty string, which marks a new call. With nextRecord_ at 1
    // the first signal gets call-1 and newRecord; later signals of that call get call-1 again
    // without the flag.
    QString record = records_.value(callId);
    if (record.isEmpty()) {
        record = QStringLiteral("call-%1").arg(nextRecord_++);
        records_.insert(callId, record);
        result.newRecord = true;
    }
    result.recordId = record;
    // Noted before the reachability check, so a callee without devices is remembered too.
    if (event == u"calling")
        callees_.insert(callId, toId);

    const QList<int> receivers = devicesOf_(toId);
    const bool reachable = !receivers.isEmpty();
    result.reply = QJsonObject{{u"id"_s, callId},
                               {u"msg_id"_s, record},
                               {u"extends"_s, QJsonObject{{u"code"_s, reachable ? 0 : 907}}}};
    // The sender's other devices get nothing either in this case, though the record stays.
    if (!reachable)
        return result;

    // Fields the request lacks are left out of the frame, since a QJsonObject does not store
    // undefined values.
    const auto frame = [&](const QString& frameEvent, const QJsonValue& code) {
        const QJsonObject extends{
            {u"event"_s, frameEvent},
            {u"code"_s, code},
            {u"status"_s, request.value(u"status")},
            {u"type"_s, request.value(u"type")},
            {u"sdp"_s, request.value(u"sdp")},
            {u"iceCandidate"_s, request.value(u"iceCandidate")},
            {u"callTime"_s, request.value(u"callTime")},
            {u"isbtn"_s, 0},
            {u"isMobile"_s, 0},
        };
        return QJsonObject{{u"id"_s, callId},
                           {u"msg_id"_s, record},
                           {u"type"_s, u"webrtc"_s},
                           {u"sendTime"_s, sendTimeMs},
                           {u"toContactId"_s, toId},
                           {u"fromUser"_s, senderOf_(fromUserId)},
                           {u"extends"_s, extends}};
    };

    const QJsonObject data = frame(event, request.value(u"code"));
    QList<int> ownOthers = devicesOf_(fromUserId);
    ownOthers.removeAll(fromDevice);
    for (int device : receivers)
        result.deliveries.append({device, data});
    for (int device : ownOthers)
        result.deliveries.append({device, data});

    const qint64 code = asInt(request.value(u"code"));
    // If A calls B and B accepts on device 2, callees_ gives B, so B's device 3 gets the acceptRtc
    // frame and then otherOpt with 904. A 903 hangup from A fails the first test.
    const bool handledByCallee = callees_.value(callId) == fromUserId &&
                                 (event == u"acceptRtc" || (event == u"hangup" && code == 903));
    if (handledByCallee) {
        const QJsonObject other = frame(QStringLiteral("otherOpt"), event == u"acceptRtc" ? 904 : 903);
        for (int device : ownOthers)
            result.deliveries.append({device, other});
    }
    return result;
}

} // namespace tessaro::test
