/*
 * Reads the SFU's JSON replies into plain structs. Keys that come in two spellings go through
 * either(), and texts whose absence matters go through nonEmptyText(), which makes an empty text
 * and no text the same. Replies with lists are built from the inside out: each array item is
 * parsed by its own struct's fromJson and appended in the order received. failedTracks() and
 * publishers() filter those lists afterwards and return copies.
 */
#include "data/api/sfu_replies.h"

#include "core/util/json_value.h"

#include <QJsonArray>

namespace tessaro {
namespace {

// The snake_case spelling unless it is missing or null.
QJsonValue either(const QJsonObject& object, QStringView snake, QStringView camel)
{
    // An empty text counts as present: {"track_name": "", "trackName": "cam"} gives "", not "cam".
    const QJsonValue value = object.value(snake);
    if (!value.isNull() && !value.isUndefined())
        return value;
    return object.value(camel);
}

std::optional<QString> nonEmptyText(const QJsonValue& value)
{
    QString text = asText(value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

SfuTrackResult SfuTrackResult::fromJson(const QJsonValue& value)
{
    const QJsonObject object = asMap(value);
    SfuTrackResult result;
    result.trackName = asText(either(object, u"track_name", u"trackName"));
    result.mid = nonEmptyText(object.value(u"mid"));
    result.errorCode = asText(either(object, u"error_code", u"errorCode"));
    result.errorDescription = asText(either(object, u"error_description", u"errorDescription"));
    return result;
}

SfuExchangeResult SfuExchangeResult::fromJson(const QJsonObject& data)
{
    const QJsonObject sdp = asMap(data.value(u"sdp"));
    SfuExchangeResult result;
    // The nested sdp.answer wins, and the flat sdp_answer is read only when the nested one is
    // missing or empty. The offer below follows the same rule, so one reply may mix both shapes.
    result.answer = nonEmptyText(sdp.value(u"answer"));
    if (!result.answer)
        result.answer = nonEmptyText(data.value(u"sdp_answer"));
    result.offer = nonEmptyText(sdp.value(u"offer"));
    if (!result.offer)
        result.offer = nonEmptyText(data.value(u"sdp_offer"));
    // Failed tracks stay in the list beside the good ones; callers that care must ask
    // failedTracks().
    for (const QJsonValue item : asList(data.value(u"tracks")))
        result.tracks.append(SfuTrackResult::fromJson(item));
    return result;
}

QList<SfuTrackResult> SfuExchangeResult::failedTracks() const
{
    QList<SfuTrackResult> failed;
    for (const SfuTrackResult& track : tracks) {
        if (track.failed())
            failed.append(track);
    }
    return failed;
}

SfuRoomMember SfuRoomMember::fromJson(const QJsonValue& value)
{
    const QJsonObject object = asMap(value);
    SfuRoomMember member;
    member.userId = asText(either(object, u"user_id", u"userId"));
    member.sessionId = asText(either(object, u"session_id", u"sessionId"));
    for (const QJsonValue track : asList(object.value(u"tracks"))) {
        QString name = asText(track);
        // Nameless entries are dropped, so the list may be shorter than the array in the reply.
        if (!name.isEmpty())
            member.tracks.append(std::move(name));
    }
    member.muted = asBool(object.value(u"muted"));
    return member;
}

SfuRoomState SfuRoomState::fromJson(const QJsonObject& data)
{
    SfuRoomState state;
    // Members without a session id are kept here, so members holds the whole room and only
    // publishers() narrows it.
    for (const QJsonValue item : asList(data.value(u"members")))
        state.members.append(SfuRoomMember::fromJson(item));
    state.epoch = asInt(data.value(u"epoch"));
    return state;
}

QList<SfuRoomMember> SfuRoomState::publishers() const
{
    QList<SfuRoomMember> publishing;
    for (const SfuRoomMember& member : members) {
        // The session id alone decides: a member with one is listed even when its tracks are empty
        // or it is muted.
        if (!member.sessionId.isEmpty())
            publishing.append(member);
    }
    return publishing;
}

SfuHeartbeat SfuHeartbeat::fromJson(const QJsonObject& data)
{
    return {asInt(data.value(u"epoch"))};
}

SfuLeaveResult SfuLeaveResult::fromJson(const QJsonObject& data)
{
    SfuLeaveResult result;
    result.announce = asBool(data.value(u"announce"));
    result.duration = asInt(data.value(u"duration"));
    result.participants = asInt(data.value(u"participants"));
    return result;
}

} // namespace tessaro
