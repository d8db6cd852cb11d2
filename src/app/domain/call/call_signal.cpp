/*
 * Builds outgoing call signals as flat JSON objects and reads received ones into CallSignal. A
 * received frame goes through parseCallSignal(), which picks the sender's fields, and then
 * fromExtends(), which reads the call's own values and puts SDP and candidate through the size and
 * line-break checks. Candidates share one shape on the way out, while the way in takes both an
 * object and a JSON text. Nothing here keeps state or reports an error; unusable input ends as a
 * default value.
 */
#include "domain/call/call_signal.h"

#include "core/util/json_value.h"

#include <QJsonDocument>

namespace tessaro {

namespace {

// A set 0 goes out as the number 0; only an unset value becomes the empty text.
QJsonValue numberOrEmpty(const std::optional<qint64>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QString());
}

// A candidate line fit to be handed on: a single line of bounded length.
bool usableCandidate(const QJsonObject& candidate)
{
    const QJsonValue line = candidate.value(u"candidate");
    // A missing or non-text line holds nothing to measure here, so the candidate passes as it is.
    if (!line.isString())
        return true;
    const QString text = line.toString();
    return text.size() <= kMaxCandidateLineChars && !text.contains(u'\n') &&
           !text.contains(u'\r');
}

QString cappedSdp(const QJsonValue& value)
{
    const QString sdp = asText(value);
    // An oversized SDP is dropped whole, since a cut one would be a broken description; exactly
    // 65536 characters still pass.
    return sdp.size() > kMaxSignalSdpChars ? QString() : sdp;
}

} // namespace

QJsonObject buildSignalRequest(const QString& id, const QString& msgId,
                               const QString& toContactId, qint64 type, const QString& event,
                               const SignalExtras& extras)
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("msg_id"), msgId},
        {QStringLiteral("toContactId"), toContactId},
        {QStringLiteral("type"), type},
        {QStringLiteral("event"), event},
        {QStringLiteral("status"), numberOrEmpty(extras.status)},
        {QStringLiteral("code"), numberOrEmpty(extras.code)},
        {QStringLiteral("callTime"), numberOrEmpty(extras.callTime)},
        {QStringLiteral("sdp"), extras.sdp},
        {QStringLiteral("iceCandidate"), encodeIceCandidate(extras.iceCandidate)},
    };
}

QJsonObject normalizeIceCandidate(const QJsonObject& candidate)
{
    QJsonObject result;
    for (const QString& key : {QStringLiteral("candidate"), QStringLiteral("sdpMLineIndex"),
                              QStringLiteral("sdpMid")}) {
        const QJsonValue value = candidate.value(key);
        // Inserting an undefined value into a QJsonObject removes the key, so absence must become
        // an explicit null to keep all three keys.
        result.insert(key, value.isUndefined() ? QJsonValue(QJsonValue::Null) : value);
    }
    return result;
}

QString encodeIceCandidate(const QJsonObject& candidate)
{
    // Checked before normalising, which would turn an empty object into three nulls and so into a
    // non-empty text.
    if (candidate.isEmpty())
        return {};
    return QString::fromUtf8(
        QJsonDocument(normalizeIceCandidate(candidate)).toJson(QJsonDocument::Compact));
}

QJsonObject decodeIceCandidate(const QJsonValue& value)
{
    QJsonObject candidate;
    if (value.isObject()) {
        candidate = value.toObject();
    } else if (value.isString()) {
        const QString text = value.toString();
        // The whole JSON text may be 4096 characters, twice the line cap, which leaves room for
        // the other keys and escapes; the line itself is checked after decoding.
        if (text.size() > 2 * kMaxCandidateLineChars || text.trimmed().isEmpty())
            return {};
        candidate = jsonObjectOf(text).value_or(QJsonObject());
    }
    return usableCandidate(candidate) ? candidate : QJsonObject();
}

CallSignal CallSignal::fromExtends(const QJsonValue& extendsValue, const QString& id,
                                   const QString& msgId, const QString& fromId,
                                   const QString& fromName, const QString& fromAvatar)
{
    const QJsonObject extends = asMap(extendsValue);
    CallSignal signal;
    signal.event = asText(extends.value(u"event"));
    signal.code = asInt(extends.value(u"code"));
    signal.status = asInt(extends.value(u"status"));
    signal.type = asInt(extends.value(u"type"));
    signal.sdp = cappedSdp(extends.value(u"sdp"));
    signal.iceCandidate = decodeIceCandidate(extends.value(u"iceCandidate"));
    signal.isMobile = asBool(extends.value(u"isMobile"));
    signal.id = id;
    signal.msgId = msgId;
    signal.fromId = fromId;
    signal.fromName = fromName;
    signal.fromAvatar = fromAvatar;
    return signal;
}

QString CallSignal::toString() const
{
    // One pass: texts from the wire may hold "%1".
    return QStringLiteral("CallSignal(%1, code=%2, status=%3, id=%4, msg=%5)")
        .arg(event, QString::number(code), QString::number(status), id, msgId);
}

CallSignal parseCallSignal(const QJsonValue& dataValue)
{
    const QJsonObject data = asMap(dataValue);
    const QJsonObject from = asMap(data.value(u"fromUser"));
    // A present but empty "id" stays empty; only an absent one falls back.
    const QJsonValue fromId =
        from.contains(u"id") ? from.value(u"id") : from.value(u"user_id");
    // The name follows the same rule as the id: an empty displayName hides a filled realname.
    const QJsonValue fromName =
        from.contains(u"displayName") ? from.value(u"displayName") : from.value(u"realname");
    return CallSignal::fromExtends(data.value(u"extends"), asText(data.value(u"id")),
                                   asText(data.value(u"msg_id")), asText(fromId),
                                   asText(fromName), asText(from.value(u"avatar")));
}

} // namespace tessaro
